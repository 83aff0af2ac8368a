// The node record: texts, kind, relations, the key comparison, and the node's
// operations on its three collections. A node the tree makes has the
// collections of its kind in its own block; others are made on first use (a
// leaf node never needs one); everywhere but the three getters a missing
// collection stands for an empty one.
#include "qortree/tree_node.h"

#include <cassert>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <new>
#include <vector>

#include "node/key_folding.h"
#include "node/node_access.h"
#include "qortree/node_holder.h"
#include "qortree/typed_tree.h"
#include "tree/kinds.h"

QORTREE_NAMESPACE_BEGIN

using qortree_internal::FirstDifference;
using qortree_internal::FoldWord;
using qortree_internal::LoadWord;
using qortree_internal::NodeAccess;

namespace {

// The byte each byte compares as: A-Z folded to a-z, every other byte as it
// is; no locale. A table because names are compared on every step of every
// lookup and placement, and one load per byte beats a range test on mixed-case
// names, whose letters rarely match byte for byte.
struct FoldTable {
  constexpr FoldTable() : bytes() {
    for (int byte = 0; byte < 256; ++byte) {
      const bool upper = byte >= 'A' && byte <= 'Z';
      bytes[byte] = static_cast<unsigned char>(upper ? byte - 'A' + 'a' : byte);
    }
  }
  unsigned char bytes[256];
};
constexpr FoldTable kFold;

// The bytes a copy of `text` takes with its NUL; 0 for null.
std::size_t CopyBytes(const char* text) {
  return text != nullptr ? std::strlen(text) + 1 : 0;
}

using qortree_internal::HeldIn;
using qortree_internal::KindInfo;
using qortree_internal::Kinds;

// Whether nodes of some kind stand in the `where` collection of a `kind`.
constexpr bool Holds(QOR_OBJ_NODE_TYPE kind, HeldIn where) {
  for (const KindInfo& entry : Kinds::kAll) {
    if (entry.parent == kind && entry.heldIn == where) return true;
  }
  return false;
}

using NodeTree = TBSTree<CQORObjTreeNode>;
using LinkTree = TBSTree<CQORObjTreeNodeHolder>;
static_assert(alignof(NodeTree) <= alignof(CQORObjTreeNode) &&
                  alignof(LinkTree) <= alignof(CQORObjTreeNode) &&
                  sizeof(NodeTree) % alignof(NodeTree) == 0 &&
                  sizeof(LinkTree) % alignof(NodeTree) == 0,
              "collections follow the node aligned");

// Destroys `collection`: in the node's block only its destructor runs.
template <class Collection>
void DestroyCollection(Collection*& collection, bool inRoom) {
  if (inRoom) {
    collection->~Collection();
  } else {
    delete collection;
  }
  collection = nullptr;
}

}  // namespace

// The node's record is 128 bytes where pointers are 8 (docs/performance.md
// counts a component's bytes with it, and a tree holds one per object): a
// field more grows every node, and that figure with it.
static_assert(sizeof(void*) != 8 || sizeof(CQORObjTreeNode) == 128,
              "the node's record is 128 bytes: a new field changes the documented figure");

// NOLINTNEXTLINE(cppcoreguidelines-pro-type-member-init): Init() sets every field
CQORObjTreeNode::CQORObjTreeNode(const char* nodeName, QOR_OBJ_NODE_TYPE kind,
                                 const char* nodeDisplayName, const char* nodeModel,
                                 const char* nodeSource) {
  Init();
  // A failed text copy must not leak the copies already made.
  try {
    SetName(nodeName);
    SetNodeType(kind);
    SetDisplayName(nodeDisplayName);
    SetModel(nodeModel);
    SetSource(nodeSource);
  } catch (...) {
    // No collection exists yet; only the texts copied so far are released.
    ReleaseTexts();
    throw;
  }
}

// The base is not copied: a copy starts without an id, and the tree that
// registers it hands one out. Init() sets every field.
// NOLINTNEXTLINE(bugprone-copy-constructor-init,cppcoreguidelines-pro-type-member-init)
CQORObjTreeNode::CQORObjTreeNode(const CQORObjTreeNode& other) {
  Init();
  try {
    SetName(other.name);
    SetNodeType(other.nodeType);
    SetDisplayName(other.displayName);
    SetModel(other.model);
  } catch (...) {
    // No collection exists yet; only the texts copied so far are released.
    ReleaseTexts();
    throw;
  }
}

// NOLINTNEXTLINE(cppcoreguidelines-pro-type-member-init): Init() sets every field
CQORObjTreeNode::CQORObjTreeNode(const Room& room, QOR_OBJ_NODE_TYPE kind,
                                 const TextSpan (&texts)[kTextFieldCount]) noexcept {
  Init();
  nodeType = kind;
  // The collections first, in the order of their bits, then the texts.
  roomTexts = room.collections;
  char* nextByte = reinterpret_cast<char*>(this + 1);
  if ((room.collections & kChildrenInRoom) != 0) {
    children = ::new (nextByte) NodeTree;
    nextByte += sizeof(NodeTree);
  }
  if ((room.collections & kLinksInRoom) != 0) {
    links = ::new (nextByte) LinkTree;
    nextByte += sizeof(LinkTree);
  }
  if ((room.collections & kStreamsInRoom) != 0) {
    streams = ::new (nextByte) NodeTree;
    nextByte += sizeof(NodeTree);
  }
  assert(nextByte == TextsInRoom());
  // The texts follow one another, each with its NUL; a null text takes no
  // bytes and stays null. A model text that waits comes first, where
  // RevealModel finds it.
  const auto lay = [&nextByte](const TextSpan& text) {
    char* laid = nextByte;
    // An empty text has no bytes to copy, only its NUL.
    if (text.length != 0) std::memcpy(laid, text.bytes, text.length);
    laid[text.length] = '\0';
    nextByte += text.length + 1;
    return laid;
  };
  const bool modelWaits = room.modelLater && texts[kModel].bytes != nullptr;
  if (modelWaits) {
    lay(texts[kModel]);
    roomTexts |= kModelLater;
  }
  for (int which = 0; which < kTextFieldCount; ++which) {
    const TextSpan& text = texts[which];
    if (text.bytes == nullptr || (which == kModel && modelWaits)) continue;
    this->*NodeAccess::kTextFields[which] = lay(text);
    roomTexts |= 1u << which;
  }
  assert(nextByte == reinterpret_cast<char*>(this + 1) + room.bytes);
}

unsigned CQORObjTreeNode::CollectionsOf(QOR_OBJ_NODE_TYPE kind) {
  // The children and streams that the kinds table places under the kind,
  // and a simulator model's links (of the components mapped to it).
  return (Holds(kind, HeldIn::kChildren) ? kChildrenInRoom : 0u) |
         (kind == QOR_NODE_SIM_MODEL ? kLinksInRoom : 0u) |
         (Holds(kind, HeldIn::kStreams) ? kStreamsInRoom : 0u);
}

std::size_t CQORObjTreeNode::CollectionBytes(unsigned bits) {
  return ((bits & kChildrenInRoom) != 0 ? sizeof(NodeTree) : 0) +
         ((bits & kLinksInRoom) != 0 ? sizeof(LinkTree) : 0) +
         ((bits & kStreamsInRoom) != 0 ? sizeof(NodeTree) : 0);
}

char* CQORObjTreeNode::TextsInRoom() {
  return reinterpret_cast<char*>(this + 1) + CollectionBytes(roomTexts);
}

void CQORObjTreeNode::RevealModel() noexcept {
  if ((roomTexts & kModelLater) == 0) return;
  // A model text set meanwhile (by the host's SetModel) has a heap block:
  // the room holds the one that waits.
  assert(!InRoom(kModel));
  delete[] model;
  model = TextsInRoom();
  roomTexts = (roomTexts & ~kModelLater) | (1u << kModel);
}

CQORObjTreeNode::TextSpan CQORObjTreeNode::SpanOf(const char* text) {
  return {text, text != nullptr ? std::strlen(text) : 0};
}

CQORObjTreeNode* CQORObjTreeNode::MakeFromSpans(QOR_OBJ_NODE_TYPE kind,
                                                const TextSpan (&texts)[kTextFieldCount],
                                                bool withCollections, bool modelLater) {
  Room room{0, 0, modelLater};
  if (withCollections) {
    room.collections = CollectionsOf(kind);
  }
  room.bytes = CollectionBytes(room.collections);
  for (const TextSpan& text : texts) room.bytes += text.bytes != nullptr ? text.length + 1 : 0;
  // The class's operator delete frees this block as it frees one from its
  // operator new: both come from the global operator new.
  void* storage = ::operator new(sizeof(CQORObjTreeNode) + room.bytes);
  // cppcheck-suppress legacyUninitvar ; made here by placement new
  return ::new (storage) CQORObjTreeNode(room, kind, texts);
}

CQORObjTreeNode* CQORObjTreeNode::MakeWithTexts(const char* nodeName, QOR_OBJ_NODE_TYPE kind,
                                                const char* nodeDisplayName, const char* nodeModel,
                                                const char* nodeSource, bool modelLater) {
  // The texts not given (the configuration) are none.
  TextSpan texts[kTextFieldCount] = {};
  texts[kName] = SpanOf(nodeName);
  texts[kDisplayName] = SpanOf(nodeDisplayName);
  texts[kModel] = SpanOf(nodeModel);
  texts[kSource] = SpanOf(nodeSource);
  return MakeFromSpans(kind, texts, true, modelLater);
}

CQORObjTreeNode* CQORObjTreeNode::MakeClone(const CQORObjTreeNode& original) {
  // Made with the display text the original was made with, and given its
  // present one as the original was: the copy's deletion takes back what the
  // original's would.
  TextSpan texts[kTextFieldCount] = {};
  for (int which = 0; which < kTextFieldCount; ++which) {
    texts[which] = SpanOf(NodeAccess::Text(original, which));
  }
  texts[kDisplayName] = SpanOf(original.MadeDisplay());
  // Without collections: the copy makes those it fills.
  std::unique_ptr<CQORObjTreeNode> clone(MakeFromSpans(original.nodeType, texts, false));
  if (original.DisplayChangedSinceMade()) clone->KeepMadeDisplay(original.displayName);
  clone->originType = original.originType;
  clone->data = original.data;
  clone->CIdBased::SetId(original.Id());
  return clone.release();
}

void* CQORObjTreeNode::operator new(std::size_t size) {
  return ::operator new(size);
}

void CQORObjTreeNode::operator delete(void* storage) noexcept {
  ::operator delete(storage);
}

CQORObjTreeNode::~CQORObjTreeNode() {
  assert(!IsHeld() && "a held node destroyed other than by the collection holding it");
  ReleaseTexts();
  // Each typed tree empties itself in its destructor, which destroys the
  // child and stream nodes and only the link holders.
  DestroyCollection(children, (roomTexts & kChildrenInRoom) != 0);
  DestroyCollection(links, (roomTexts & kLinksInRoom) != 0);
  DestroyCollection(streams, (roomTexts & kStreamsInRoom) != 0);
  roomTexts = 0;
}

void CQORObjTreeNode::Init() {
  children = nullptr;
  links = nullptr;
  streams = nullptr;
  for (char* CQORObjTreeNode::*field : NodeAccess::kTextFields) this->*field = nullptr;
  nodeType = QOR_NODE_UNKNOWN;
  originType = QOR_ORIGIN_UNKNOWN;
  parent = creator = prev = next = nullptr;
  data = 0;
  heldBy = nullptr;
  roomTexts = 0;
}

void CQORObjTreeNode::ReleaseTexts() {
  for (int which = 0; which < kTextFieldCount; ++which) {
    char*& text = this->*NodeAccess::kTextFields[which];
    if (!InRoom(static_cast<TextField>(which))) delete[] text;
    text = nullptr;
  }
  // The collections stay where they are.
  roomTexts &= kCollectionsInRoom;
}

void CQORObjTreeNode::ReplaceText(char*& field, TextField which, const char* text) {
  const unsigned bit = 1u << which;
  const std::size_t bytes = CopyBytes(text);
  // A text in the node's own block can take any text no longer than itself:
  // no allocation, and memmove copes with `text` being the field's own.
  if (text != nullptr && InRoom(which) && bytes <= std::strlen(field) + 1) {
    std::memmove(field, text, bytes);
    return;
  }
  // Copy before releasing: `text` may be the field's own copy.
  char* copy = nullptr;
  if (text != nullptr) {
    copy = new char[bytes];
    std::memcpy(copy, text, bytes);
  }
  if (!InRoom(which)) delete[] field;
  field = copy;
  roomTexts &= ~bit;
}

void CQORObjTreeNode::SetName(const char* text) {
  // The holding collection is ordered by the name.
  if (IsHeld()) return;
  ReplaceText(name, kName, text);
}

void CQORObjTreeNode::SetDisplayName(const char* text) {
  // A component its tree made (its name in the room) and holds, changed for
  // the first time: the display text it was made with, in the room or none,
  // is what its add filed.
  const bool firstChangeOfFiled = IsHeld() && IsTavrinComp() != 0 && InRoom(kName) &&
                                  !DisplayChangedSinceMade() &&
                                  (InRoom(kDisplayName) || displayName == nullptr);
  if (firstChangeOfFiled) {
    KeepMadeDisplay(text);
    return;
  }
  ReplaceText(displayName, kDisplayName, text);
}

void CQORObjTreeNode::KeepMadeDisplay(const char* text) {
  assert(!DisplayChangedSinceMade() && InRoom(kName));
  char* copy = nullptr;
  if (text != nullptr) {
    const std::size_t bytes = CopyBytes(text);
    copy = new char[bytes];
    std::memcpy(copy, text, bytes);
  }
  roomTexts |= InRoom(kDisplayName) ? kMadeDisplayKept : kMadeWithoutDisplay;
  roomTexts &= ~(1u << kDisplayName);
  displayName = copy;
}

char* CQORObjTreeNode::KeptDisplay() const {
  // The room holds the name first, then the display text it was made with;
  // a held node's name never changes.
  return name + std::strlen(name) + 1;
}

const char* CQORObjTreeNode::MadeDisplay() const {
  if ((roomTexts & kMadeDisplayKept) != 0) return KeptDisplay();
  if ((roomTexts & kMadeWithoutDisplay) != 0) return nullptr;
  return displayName;
}

void CQORObjTreeNode::RestoreMadeDisplay() noexcept {
  if (!DisplayChangedSinceMade()) return;
  delete[] displayName;  // a heap copy, or null: never in the room here
  if ((roomTexts & kMadeDisplayKept) != 0) {
    displayName = KeptDisplay();
    roomTexts |= 1u << kDisplayName;
  } else {
    displayName = nullptr;
  }
  roomTexts &= ~(kMadeDisplayKept | kMadeWithoutDisplay);
}

void CQORObjTreeNode::SetModel(const char* text) {
  ReplaceText(model, kModel, text);
}
void CQORObjTreeNode::SetConfig(const char* text) {
  ReplaceText(config, kConfig, text);
}
void CQORObjTreeNode::SetSource(const char* text) {
  ReplaceText(source, kSource, text);
}

void CQORObjTreeNode::SetNodeType(QOR_OBJ_NODE_TYPE kind) {
  // A held node's id belongs to the table of its kind.
  if (IsHeld()) return;
  nodeType = kind;
}

std::uint32_t CQORObjTreeNode::GetClassId() const {
  // A kind outside the enumeration has none.
  return qortree_internal::Kinds::Of(nodeType).classCode;
}

void CQORObjTreeNode::SetParent(CQORObjTreeNode* node) {
  // The tree relies on a held node's parent to find the collection holding it.
  if (IsHeld()) return;
  parent = node;
}

namespace {

// True when `target` is one of the nodes that `root`'s children and streams
// collections own, at any depth. Walks with a stack of its own: a subtree a
// host built may be deep.
bool OwnsSomewhere(const CQORObjTreeNode* root, const CQORObjTreeNode* target) {
  std::vector<const TBSTree<CQORObjTreeNode>*> pending;
  const auto collectionsOf = [&pending](const CQORObjTreeNode* node) {
    // A collection never asked for does not exist, and holds nothing.
    if (node->ExistingChildren() != nullptr) pending.push_back(node->ExistingChildren());
    if (node->ExistingStreams() != nullptr) pending.push_back(node->ExistingStreams());
  };
  collectionsOf(root);
  while (!pending.empty()) {
    const TBSTree<CQORObjTreeNode>* collection = pending.back();
    pending.pop_back();
    for (const CTreeNode* entry = collection->FirstEntry(); entry != nullptr;
         entry = collection->NextEntry(entry)) {
      const CQORObjTreeNode* member = static_cast<const CQORObjTreeNode*>(entry->Item());
      if (member == target) return true;
      collectionsOf(member);
    }
  }
  return false;
}

}  // namespace

bool CQORObjTreeNode::CanHold(const CQORObjTreeNode* node) const {
  // A node that a collection already owns would get a second owner, and both
  // would destroy it.
  if (node == nullptr || node->IsHeld()) return false;
  // Holding itself or an ancestor would make the node own its own subtree:
  // destroying it would never end. Walks the parents, a few levels in a
  // tree. A host's SetParent on nodes that are not held may have made them
  // circle: a second walker, two parents a step, then meets the first, and
  // the add is refused (this node is its own ancestor there).
  const CQORObjTreeNode* ahead = this;
  for (const CQORObjTreeNode* ancestor = this; ancestor != nullptr; ancestor = ancestor->parent) {
    if (ancestor == node) return false;
    for (int step = 0; step < 2 && ahead != nullptr; ++step) ahead = ahead->parent;
    if (ahead == ancestor->parent && ahead != nullptr) return false;
  }
  // AddChild and AddStream set no parent, so a subtree a host builds with
  // them has none to walk: `node` may own this node all the same. Only a
  // held node can be owned, and only a node with collections can own.
  return !IsHeld() || !OwnsSomewhere(node, this);
}

CQORObjTreeNode* CQORObjTreeNode::QORParent() const {
  // Containers are passed over. Where a host's SetParent made containers
  // circle, a second walker, two parents a step, meets the first inside the
  // circle, and no parent stands outside it.
  CQORObjTreeNode* ancestor = parent;
  const CQORObjTreeNode* ahead = parent;
  while (ancestor != nullptr && ancestor->IsCollection() != 0) {
    ancestor = ancestor->parent;
    for (int step = 0; step < 2 && ahead != nullptr && ahead->IsCollection() != 0; ++step) {
      ahead = ahead->parent;
    }
    if (ancestor == ahead && ancestor != nullptr && ancestor->IsCollection() != 0) return nullptr;
  }
  return ancestor;
}

void CQORObjTreeNode::SetCreator(CQORObjTreeNode* node) {
  // The creator of a held component is kept in step with the model's links.
  if (IsHeld()) return;
  creator = node;
}

int CQORObjTreeNode::CompareKeys(const void* a, const void* b) {
  if (a == b) return 0;
  if (a == nullptr || b == nullptr) return a == nullptr ? -1 : 1;
  const unsigned char* first = static_cast<const unsigned char*>(a);
  const unsigned char* second = static_cast<const unsigned char*>(b);
  // Both texts hold every byte up to the shorter one's NUL, which settles a
  // prefix (the NUL differs from the other text's byte): those bytes are
  // compared a folded word at a time, the last word overlapping the one
  // before it, and the first byte that differs gives the result.
  const std::size_t firstLength = std::strlen(static_cast<const char*>(a));
  const std::size_t secondLength = std::strlen(static_cast<const char*>(b));
  const std::size_t span = (firstLength < secondLength ? firstLength : secondLength) + 1;
  if (span >= 8) {
    std::size_t at = 0;
    // Words whose bytes agree as they are need no folding: the names of one
    // area share long prefixes, mostly written alike.
    for (; span - at >= 8; at += 8) {
      const std::uint64_t word = LoadWord(first + at);
      const std::uint64_t otherWord = LoadWord(second + at);
      if (word == otherWord) continue;
      const std::uint64_t folded = FoldWord(word);
      const std::uint64_t other = FoldWord(otherWord);
      if (folded != other) return FirstDifference(folded, other);
    }
    if (at == span) return 0;
    // Its bytes before `at` are known to agree.
    const std::uint64_t word = LoadWord(first + span - 8);
    const std::uint64_t otherWord = LoadWord(second + span - 8);
    if (word == otherWord) return 0;
    const std::uint64_t folded = FoldWord(word);
    const std::uint64_t other = FoldWord(otherWord);
    return folded == other ? 0 : FirstDifference(folded, other);
  }
  for (;; ++first, ++second) {
    const int folded = kFold.bytes[*first];
    const int other = kFold.bytes[*second];
    if (folded != other || folded == 0) return folded - other;
  }
}

std::uint32_t CQORObjTreeNode::HashKey(const void* key) {
  if (key == nullptr) return 0;
  const unsigned char* text = static_cast<const unsigned char*>(key);
  // Folded words are mixed in with one multiplication each; the last,
  // partial word (empty when the length is a multiple of eight) is padded
  // with zeros. A folded byte is never 0, so the padding marks where the text
  // ends and texts of different lengths never pack alike.
  constexpr std::uint64_t kMultiplier = 0x9E3779B97F4A7C15u;
  std::size_t rest = std::strlen(static_cast<const char*>(key));
  std::uint64_t hash = 0;
  for (; rest >= 8; rest -= 8, text += 8) {
    hash = (hash ^ FoldWord(LoadWord(text))) * kMultiplier;
    hash ^= hash >> 32;
  }
  std::uint64_t last = 0;
  std::memcpy(&last, text, rest);
  hash = (hash ^ FoldWord(last)) * kMultiplier;
  hash ^= hash >> 32;
  // Buckets are chosen by the low bits: spread every bit into them.
  hash ^= hash >> 33;
  hash *= 0xFF51AFD7ED558CCDu;
  hash ^= hash >> 33;
  return static_cast<std::uint32_t>(hash);
}

TBSTree<CQORObjTreeNode>* CQORObjTreeNode::Children() {
  if (children == nullptr) children = new TBSTree<CQORObjTreeNode>;
  return children;
}

TBSTree<CQORObjTreeNodeHolder>* CQORObjTreeNode::Links() {
  if (links == nullptr) links = new TBSTree<CQORObjTreeNodeHolder>;
  return links;
}

TBSTree<CQORObjTreeNode>* CQORObjTreeNode::Streams() {
  if (streams == nullptr) streams = new TBSTree<CQORObjTreeNode>;
  return streams;
}

void CQORObjTreeNode::SetId(std::uint32_t newId) {
  // The id table of a tree registers a held node under the id it has.
  if (IsHeld()) return;
  CIdBased::SetId(newId);
}

int CQORObjTreeNode::AddChild(CQORObjTreeNode* node) {
  if (!CanHold(node)) return 0;
  // Replacing a held node's child would free a node a tree may register.
  if (IsHeld() && FindChildNode(node->Name()) != nullptr) return 0;
  return PlaceChild(node);
}

int CQORObjTreeNode::PlaceChild(CQORObjTreeNode* node) {
  // The entry records the id, which a held node keeps, for the listings.
  node->MarkHeld(Children()->Place(node, node->Id()));
  return 1;
}

std::uint32_t CQORObjTreeNode::FindChild(const void* key) const {
  const CQORObjTreeNode* child = FindChildNode(key);
  return child != nullptr ? child->Id() : 0;
}

CQORObjTreeNode* CQORObjTreeNode::FindChildNode(const void* key) const {
  return children != nullptr ? children->FindItem(key) : nullptr;
}

int CQORObjTreeNode::AddStream(CQORObjTreeNode* node) {
  if (!CanHold(node)) return 0;
  if (IsHeld() && FindStreamNode(node->Name()) != nullptr) return 0;
  return PlaceStream(node);
}

int CQORObjTreeNode::PlaceStream(CQORObjTreeNode* node) {
  node->MarkHeld(Streams()->Place(node, node->Id()));
  return 1;
}

std::uint32_t CQORObjTreeNode::FindStream(const void* key) const {
  const CQORObjTreeNode* stream = FindStreamNode(key);
  return stream != nullptr ? stream->Id() : 0;
}

CQORObjTreeNode* CQORObjTreeNode::FindStreamNode(const void* key) const {
  return streams != nullptr ? streams->FindItem(key) : nullptr;
}

int CQORObjTreeNode::AddLink(CQORObjTreeNode* node) {
  // A held model's links are kept by its tree in step with the components'
  // creators: a holder filed here would outlive its component.
  if (IsHeld()) return 0;
  return FileLink(node);
}

int CQORObjTreeNode::FileLink(CQORObjTreeNode* node) {
  if (node == nullptr) return 0;
  TBSTree<CQORObjTreeNodeHolder>* linkTree = Links();
  // Place takes the holder only when it succeeds.
  std::unique_ptr<CQORObjTreeNodeHolder> holder(new CQORObjTreeNodeHolder(node));
  // Only a held node's id is fixed: a link to another records 0, which has
  // the listing read the node.
  linkTree->Place(holder.get(), node->IsHeld() ? node->Id() : 0);
  static_cast<void>(holder.release());  // now the collection's
  return 1;
}

std::uint32_t CQORObjTreeNode::FindLink(const void* key) const {
  if (links == nullptr) return 0;
  const CQORObjTreeNodeHolder* holder = links->FindItem(key);
  return holder != nullptr ? holder->Id() : 0;
}

int CQORObjTreeNode::HasChildren() const {
  return children != nullptr && children->IsEmpty() == 0 ? 1 : 0;
}

int CQORObjTreeNode::HasLinks() const {
  return links != nullptr && links->IsEmpty() == 0 ? 1 : 0;
}

int CQORObjTreeNode::HasStreams() const {
  return streams != nullptr && streams->IsEmpty() == 0 ? 1 : 0;
}

QORTREE_NAMESPACE_END
