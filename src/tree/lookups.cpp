// Lookups by a path of names, information queries by id, and the display
// name change by id.
#include <cstddef>
#include <cstring>

#include "qortree/obj_tree.h"
#include "qortree/typed_tree.h"
#include "tree/tree_internal.h"
#include "tree/undo_access.h"

QORTREE_NAMESPACE_BEGIN

using qortree_internal::Done;
using qortree_internal::Fail;

namespace {

// The sizes of the caller's buffers: given (the bounded forms), or none (the
// unbounded forms, whose caller has sized the buffers). A flag of its own,
// not a size value: a bounded caller may pass any size, the largest too.
struct Sizes {
  bool bounded;
};
constexpr Sizes kBounded{true};
constexpr Sizes kUnbounded{false};

// One text an information query hands out and the buffer it goes to.
struct TextCopy {
  const char* text;  // the node's own text; null when the node has none
  char* buffer;      // the caller's; null for an optional buffer not given
  std::size_t size;  // bytes in `buffer`, when the query is bounded
};

// Fits when the text and its NUL fit the buffer. A node's texts are its own
// NUL-terminated copies, so measuring them is safe.
bool Fits(const TextCopy& copy, Sizes sizes) {
  return !sizes.bounded || std::strlen(copy.text) < copy.size;
}

// Copies the required texts (each must have a buffer; a missing text is
// written as the empty text) and then those optional texts that have both a
// text and a buffer; a bounded optional buffer whose text the node lacks gets
// the empty text, so that a reused buffer keeps nothing of an earlier object.
// Every buffer is checked before the first is written, so a failure writes
// nothing. 1 when all were copied.
template <std::size_t kRequired, std::size_t kOptional>
int CopyTexts(TextCopy (&required)[kRequired], TextCopy (&optional)[kOptional], Sizes sizes) {
  for (TextCopy& copy : required) {
    if (copy.buffer == nullptr) return 0;
    if (copy.text == nullptr) copy.text = "";
    if (!Fits(copy, sizes)) return 0;
  }
  for (TextCopy& copy : optional) {
    if (copy.buffer == nullptr) continue;
    if (copy.text == nullptr && sizes.bounded) copy.text = "";
    if (copy.text == nullptr) continue;
    if (!Fits(copy, sizes)) return 0;
  }
  // Each text fits its buffer (checked above) or the buffer is one the
  // interface leaves unbounded.
  // NOLINTNEXTLINE(clang-analyzer-security.insecureAPI.strcpy): bounded as said
  for (const TextCopy& copy : required) std::strcpy(copy.buffer, copy.text);
  for (const TextCopy& copy : optional) {
    // NOLINTNEXTLINE(clang-analyzer-security.insecureAPI.strcpy): bounded as said
    if (copy.buffer != nullptr && copy.text != nullptr) std::strcpy(copy.buffer, copy.text);
  }
  return 1;
}

// Describes a node one step below its source (an area or a stream): the
// source's name, the node's name and its display name.
int DescribeSourceChild(const CQORObjTreeNode* node, char* source, std::size_t sourceSize,
                        char* name, std::size_t nameSize, char* displayName,
                        std::size_t displayNameSize, Sizes sizes) {
  if (node == nullptr) return 0;
  const CQORObjTreeNode* sourceNode = node->QORParent();
  if (sourceNode == nullptr) return 0;
  TextCopy required[] = {{sourceNode->Name(), source, sourceSize}, {node->Name(), name, nameSize}};
  TextCopy optional[] = {{node->DisplayName(), displayName, displayNameSize}};
  return CopyTexts(required, optional, sizes);
}

// Describes a source: its name and display name.
int DescribeSource(const CQORObjTreeNode* node, char* name, std::size_t nameSize, char* displayName,
                   std::size_t displayNameSize, Sizes sizes) {
  if (node == nullptr) return 0;
  TextCopy required[] = {{node->Name(), name, nameSize}};
  TextCopy optional[] = {{node->DisplayName(), displayName, displayNameSize}};
  return CopyTexts(required, optional, sizes);
}

// Describes a simulator model or component: the names of its source, its
// area and its own, then its display name and model text.
int DescribeAreaMember(const CQORObjTreeNode* node, char* source, std::size_t sourceSize,
                       char* area, std::size_t areaSize, char* name, std::size_t nameSize,
                       char* displayName, std::size_t displayNameSize, char* model,
                       std::size_t modelSize, Sizes sizes) {
  if (node == nullptr) return 0;
  const CQORObjTreeNode* areaNode = node->QORParent();
  const CQORObjTreeNode* sourceNode = areaNode != nullptr ? areaNode->QORParent() : nullptr;
  if (sourceNode == nullptr) return 0;
  TextCopy required[] = {{sourceNode->Name(), source, sourceSize},
                         {areaNode->Name(), area, areaSize},
                         {node->Name(), name, nameSize}};
  TextCopy optional[] = {{node->DisplayName(), displayName, displayNameSize},
                         {node->Model(), model, modelSize}};
  return CopyTexts(required, optional, sizes);
}

// The node filed under `name` in `collection` (null: none made yet), or
// null: the collection's FindItem, reached without the calls of the node's
// and the typed tree's finders, which a path of four names would pay four
// times over (as much as a warm step's own comparison).
CQORObjTreeNode* FindIn(const TBSTree<CQORObjTreeNode>* collection, const char* name) {
  if (collection == nullptr) return nullptr;
  const CTreeNode* entry = collection->Search(name);
  return entry != nullptr ? static_cast<CQORObjTreeNode*>(entry->Item()) : nullptr;
}

// The child `name` of `node`, as FindChildNode finds it; null for a null
// node or name.
CQORObjTreeNode* ChildOf(const CQORObjTreeNode* node, const char* name) {
  if (node == nullptr || name == nullptr) return nullptr;
  return FindIn(node->ExistingChildren(), name);
}

// The member `name` of the area's container `container`: a simulator model
// or a component, each kind found only in its own container.
CQORObjTreeNode* FindContainerMember(const CQORObjTree& tree, const char* source, const char* area,
                                     const char* container, const char* name) {
  return ChildOf(tree.GetAreaContainerNode(source, area, container), name);
}

unsigned long IdOf(const CQORObjTreeNode* node) {
  return node != nullptr ? node->Id() : 0;
}

}  // namespace

// ---- Lookups by name -----------------------------------------------------------

CQORObjTreeNode* CQORObjTree::GetSourceNode(const char* source) const {
  // The root collection is the tree's own storage: never null.
  if (source == nullptr) return nullptr;
  return FindIn(sources, source);
}

CQORObjTreeNode* CQORObjTree::GetAreaNode(const char* source, const char* area) const {
  return ChildOf(GetSourceNode(source), area);
}

CQORObjTreeNode* CQORObjTree::GetAreaContainerNode(const char* source, const char* area,
                                                   const char* container) const {
  // An area's only children are its two containers, so any other name misses.
  return ChildOf(GetAreaNode(source, area), container);
}

CQORObjTreeNode* CQORObjTree::GetSimModelNode(const char* source, const char* area,
                                              const char* name) const {
  return FindContainerMember(*this, source, area, qortree_internal::kSimulatorContainer, name);
}

CQORObjTreeNode* CQORObjTree::GetTaCompNode(const char* source, const char* area,
                                            const char* name) const {
  return FindContainerMember(*this, source, area, qortree_internal::kTaCompContainer, name);
}

CQORObjTreeNode* CQORObjTree::GetStreamNode(const char* source, const char* name,
                                            unsigned long streamClass) const {
  // Stream names are unique in a source across the four classes, so the name
  // alone finds the stream and the class is not needed.
  (void)streamClass;
  const CQORObjTreeNode* sourceNode = GetSourceNode(source);
  if (sourceNode == nullptr || name == nullptr) return nullptr;
  return FindIn(sourceNode->ExistingStreams(), name);
}

unsigned long CQORObjTree::GetSourceId(const char* source) const {
  return IdOf(GetSourceNode(source));
}

unsigned long CQORObjTree::GetAreaId(const char* source, const char* area) const {
  return IdOf(GetAreaNode(source, area));
}

unsigned long CQORObjTree::GetSimModelId(const char* source, const char* area,
                                         const char* name) const {
  return IdOf(GetSimModelNode(source, area, name));
}

unsigned long CQORObjTree::GetTaCompId(const char* source, const char* area,
                                       const char* name) const {
  return IdOf(GetTaCompNode(source, area, name));
}

unsigned long CQORObjTree::GetStreamId(const char* source, const char* name,
                                       unsigned long streamClass) const {
  return IdOf(GetStreamNode(source, name, streamClass));
}

// ---- Information by id ---------------------------------------------------------
// The unbounded forms are the bounded ones with no size to respect (and no
// empty text for an optional buffer whose text the node lacks). Each form
// finds the node in the table of its own kind; the Describe helpers take
// every step up before anything is copied.

int CQORObjTree::GetInfoSource(unsigned long id, char* name, char* displayName) const {
  return DescribeSource(GetSourceNode(id), name, 0, displayName, 0, kUnbounded);
}

int CQORObjTree::GetInfoArea(unsigned long id, char* source, char* area, char* displayName) const {
  return DescribeSourceChild(GetAreaNode(id), source, 0, area, 0, displayName, 0, kUnbounded);
}

int CQORObjTree::GetInfoSimModel(unsigned long id, char* source, char* area, char* name,
                                 char* displayName, char* model) const {
  return DescribeAreaMember(GetSimModelNode(id), source, 0, area, 0, name, 0, displayName, 0, model,
                            0, kUnbounded);
}

int CQORObjTree::GetInfoTaComp(unsigned long id, char* source, char* area, char* name,
                               char* displayName, char* model) const {
  return DescribeAreaMember(GetTaCompNode(id), source, 0, area, 0, name, 0, displayName, 0, model,
                            0, kUnbounded);
}

int CQORObjTree::GetInfoStream(unsigned long id, char* source, char* name,
                               unsigned long& streamClass, char* displayName) const {
  const CQORObjTreeNode* node = GetStreamNode(id);
  if (DescribeSourceChild(node, source, 0, name, 0, displayName, 0, kUnbounded) == 0) return 0;
  streamClass = NodeTypeToStreamClass(node->NodeType());
  return 1;
}

int CQORObjTree::GetInfoSource(unsigned long id, char* name, std::size_t nameSize,
                               char* displayName, std::size_t displayNameSize) const {
  return DescribeSource(GetSourceNode(id), name, nameSize, displayName, displayNameSize, kBounded);
}

int CQORObjTree::GetInfoArea(unsigned long id, char* source, std::size_t sourceSize, char* area,
                             std::size_t areaSize, char* displayName,
                             std::size_t displayNameSize) const {
  return DescribeSourceChild(GetAreaNode(id), source, sourceSize, area, areaSize, displayName,
                             displayNameSize, kBounded);
}

int CQORObjTree::GetInfoSimModel(unsigned long id, char* source, std::size_t sourceSize, char* area,
                                 std::size_t areaSize, char* name, std::size_t nameSize,
                                 char* displayName, std::size_t displayNameSize, char* model,
                                 std::size_t modelSize) const {
  return DescribeAreaMember(GetSimModelNode(id), source, sourceSize, area, areaSize, name, nameSize,
                            displayName, displayNameSize, model, modelSize, kBounded);
}

int CQORObjTree::GetInfoTaComp(unsigned long id, char* source, std::size_t sourceSize, char* area,
                               std::size_t areaSize, char* name, std::size_t nameSize,
                               char* displayName, std::size_t displayNameSize, char* model,
                               std::size_t modelSize) const {
  return DescribeAreaMember(GetTaCompNode(id), source, sourceSize, area, areaSize, name, nameSize,
                            displayName, displayNameSize, model, modelSize, kBounded);
}

int CQORObjTree::GetInfoStream(unsigned long id, char* source, std::size_t sourceSize, char* name,
                               std::size_t nameSize, unsigned long& streamClass, char* displayName,
                               std::size_t displayNameSize) const {
  const CQORObjTreeNode* node = GetStreamNode(id);
  if (DescribeSourceChild(node, source, sourceSize, name, nameSize, displayName, displayNameSize,
                          kBounded) == 0) {
    return 0;
  }
  streamClass = NodeTypeToStreamClass(node->NodeType());
  return 1;
}

int CQORObjTree::SetDisplayName(unsigned long id, const char* displayName) {
  if (displayName == nullptr) return Fail(*this, QOR_FAILURE_NO_NAME);
  CQORObjTreeNode* node = GetNode(id);
  if (node == nullptr) return Fail(*this, QOR_FAILURE_NO_OBJECT);
  // The map keeps the display text the add filed, which a component keeps
  // beside its new one, for its deletion to take back.
  if (undo != nullptr) {
    qortree_internal::UndoAccess::SetDisplay(*this, node, displayName);
  } else {
    node->SetDisplayName(displayName);
  }
  return Done(*this, 1);
}

QORTREE_NAMESPACE_END
