// The tree's frame: what it owns, the id range of each kind, finding a node by
// id and the stream class <-> kind mapping.
#include <cassert>
#include <cstddef>
#include <utility>

#include "qortree/obj_tree.h"
#include "tree/filed_texts.h"
#include "tree/tree_internal.h"

using qortree_internal::InRange;
using qortree_internal::TreeContent;

namespace {

// A stream class code and the node kind it is kept as. One table serves both
// directions of the mapping.
struct StreamClass {
  unsigned long code;
  QOR_OBJ_NODE_TYPE kind;
};

// The class codes do not run in the order of the kinds: 3105 is the utility
// class and 3205 the pre-mapped one.
constexpr StreamClass kStreamClasses[] = {
    {QOR_CLASS_PROCESS_STREAM, QOR_NODE_PROCESS_STREAM},
    {QOR_CLASS_PREMAP_STREAM, QOR_NODE_PREMAP_STREAM},
    {QOR_CLASS_UTILITY_STREAM, QOR_NODE_UTILITY_STREAM},
    {QOR_CLASS_USER_STREAM, QOR_NODE_USER_STREAM},
};

// True for the four stream kinds (5 to 8).
bool IsStreamKind(QOR_OBJ_NODE_TYPE kind) {
  return kind >= QOR_NODE_PROCESS_STREAM && kind <= QOR_NODE_USER_STREAM;
}

}  // namespace

// NOLINTNEXTLINE(cppcoreguidelines-pro-type-member-init): Init() sets every field
CQORObjTree::CQORObjTree() {
  // GetNode, inline in the header, names the four main ranges and their
  // members itself (see there): they must be the ones kIdTables describes.
  constexpr auto describes = [](QOR_OBJ_NODE_TYPE kind, std::uint32_t first, std::uint32_t last,
                                CIdPointers* CQORObjTree::*table) {
    return IdTableOf(kind).first == first && IdTableOf(kind).last == last &&
           IdTableOf(kind).table == table;
  };
  static_assert(describes(QOR_NODE_TAVRIN_COMP, QOR_FIRST_TACOMP_ID, QOR_LAST_TACOMP_ID,
                          &CQORObjTree::taCompIds),
                "GetNode's component range");
  static_assert(describes(QOR_NODE_SIM_MODEL, QOR_FIRST_SIM_MODEL_ID, QOR_LAST_SIM_MODEL_ID,
                          &CQORObjTree::simModelIds),
                "GetNode's simulator model range");
  static_assert(
      describes(QOR_NODE_AREA, QOR_FIRST_AREA_ID, QOR_LAST_AREA_ID, &CQORObjTree::areaIds),
      "GetNode's area range");
  static_assert(
      describes(QOR_NODE_SOURCE, QOR_FIRST_SOURCE_ID, QOR_LAST_SOURCE_ID, &CQORObjTree::sourceIds),
      "GetNode's source range");
  Init();
}

// NOLINTNEXTLINE(cppcoreguidelines-pro-type-member-init): Init() sets every field
CQORObjTree::CQORObjTree(CQORObjTree&& other) noexcept {
  // REQUIRES: nothing of `other` runs (see the declaration).
  assert(TreeContent::Idle(other));
  Init();
  TreeContent::Exchange(*this, other);
  TreeContent::ExchangeCallBack(*this, other);
  other.lastFailure = QOR_FAILURE_NONE;
}

// NOLINTNEXTLINE(performance-noexcept-move-constructor): its callbacks may throw (see there)
CQORObjTree& CQORObjTree::operator=(CQORObjTree&& other) {
  if (TreeContent::AssignmentEnds(*this, other)) return *this;
  assert(TreeContent::Idle(other));
  // The old content goes as at destruction: heard when a callback is set
  // (the deletions reserve their room before the first callback, so
  // std::bad_alloc leaves both trees as they were), else unheard, with
  // `old` below.
  if (HasCallBack()) DeleteAllSources(nullptr);
  CQORObjTree old;
  TreeContent::Exchange(old, *this);
  TreeContent::Exchange(*this, other);
  TreeContent::ExchangeCallBack(*this, other);
  other.SetCallBack(nullptr);
  other.lastFailure = QOR_FAILURE_NONE;
  Done(1);
  return *this;
  // `old` has no callback: what it still holds goes unheard.
}

void CQORObjTree::swap(CQORObjTree& other) noexcept {
  assert(TreeContent::Idle(*this) && TreeContent::Idle(other));
  if (this == &other) return;
  TreeContent::Exchange(*this, other);
  TreeContent::ExchangeCallBack(*this, other);
}

namespace qortree_internal {

void TreeContent::Exchange(CQORObjTree& a, CQORObjTree& b) noexcept {
  a.sources->Swap(*b.sources);
  for (const CQORObjTree::IdTable& entry : CQORObjTree::kIdTables) {
    (a.*entry.table)->Swap(*(b.*entry.table));
  }
  a.cmpMap.Swap(b.cmpMap);
  std::swap(a.filedTexts, b.filedTexts);
  for (CQORObjTree* tree : {&a, &b}) {
    tree->MarkAllWatchesGone();
    tree->lastContainer = nullptr;
    tree->lastContainerName = nullptr;
  }
}

bool TreeContent::AssignmentEnds(CQORObjTree& target, const CQORObjTree& other) {
  // The running deletion cascade still walks the nodes an assignment would
  // free. Asked before self-assignment: that is an assignment there too.
  if (target.StructureLocked()) {
    target.Fail(QOR_FAILURE_LOCKED);
    return true;
  }
  if (&target == &other) {
    target.Done(1);
    return true;
  }
  return false;
}

void TreeContent::ExchangeCallBack(CQORObjTree& a, CQORObjTree& b) noexcept {
  std::swap(a.callBack, b.callBack);
  std::swap(a.callBackEx, b.callBackEx);
  std::swap(a.callBackContext, b.callBackContext);
}

}  // namespace qortree_internal

CQORObjTree::~CQORObjTree() {
  // A host with a callback hears every object still in the tree go before
  // anything is freed; what the cascade leaves (nothing, normally) goes
  // without callbacks. The cascade reserves its room before its first
  // callback. A destructor must not throw, so when memory runs out there (no
  // callback has fired) or a callback throws midway, the objects not yet
  // deleted go without their callbacks: freeing them reads no other node.
  // Without a callback nobody can see the cascade (its releases of ids and
  // of component map texts change only what is freed right after), so the
  // nodes go that way at once.
  if (HasCallBack()) {
    try {
      DeleteAllSources(nullptr);
    } catch (...) {
    }
  }
  FreeAll();
}

void CQORObjTree::Init() {
  sources = &sourceStorage;
  for (std::size_t i = 0; i < kIdTableCount; ++i) {
    CIdPointers ranged(kIdTables[i].first, kIdTables[i].last);
    idTableStorage[i].Swap(ranged);
    this->*kIdTables[i].table = &idTableStorage[i];
  }
  callBack = nullptr;
  callBackEx = nullptr;
  callBackContext = nullptr;
  deletionCallbacks = 0;
  watches = nullptr;
  lastContainer = nullptr;
  lastContainerName = nullptr;
  lastFailure = QOR_FAILURE_NONE;
  filedTexts = nullptr;
}

void CQORObjTree::FreeAll() {
  // The tables go first: they only point to nodes, and the root collection
  // then destroys whatever nodes are left with their subtrees. The frame
  // stays, empty: each table starts its range again.
  for (const IdTable& entry : kIdTables) {
    CIdPointers emptied(entry.first, entry.last);
    (this->*entry.table)->Swap(emptied);
  }
  sources->DeleteAll();
  delete filedTexts;
  filedTexts = nullptr;
}

// ---- Finding a node by id ----------------------------------------------------

CQORObjTreeNode* CQORObjTree::GetSourceNode(unsigned long id) const {
  return GetIdPointerNode(sourceIds, id);
}

CQORObjTreeNode* CQORObjTree::GetAreaNode(unsigned long id) const {
  return GetIdPointerNode(areaIds, id);
}

CQORObjTreeNode* CQORObjTree::GetSimModelNode(unsigned long id) const {
  return GetIdPointerNode(simModelIds, id);
}

CQORObjTreeNode* CQORObjTree::GetTaCompNode(unsigned long id) const {
  return GetIdPointerNode(taCompIds, id);
}

CQORObjTreeNode* CQORObjTree::GetStreamNode(unsigned long id) const {
  return GetIdPointerNode(SelectStreamIdPointer(id), id);
}

CQORObjTreeNode* CQORObjTree::GetIdPointerNode(const CIdPointers* table, unsigned long id) {
  if (table == nullptr) return nullptr;
  // Ids are 64 bits wide here and 32 bits in the table: an id above 32 bits
  // must find nothing rather than the object of its low 32 bits.
  if (id > 0xFFFFFFFFUL) return nullptr;
  // A table registers only nodes of its own kind (the tree puts nothing else
  // there), so the downcast is sound.
  return static_cast<CQORObjTreeNode*>(table->GetItem(static_cast<std::uint32_t>(id)));
}

// ---- Stream classes and tables -----------------------------------------------

QOR_OBJ_NODE_TYPE CQORObjTree::StreamClassToNodeType(unsigned long streamClass) {
  for (const StreamClass& entry : kStreamClasses) {
    if (entry.code == streamClass) return entry.kind;
  }
  return QOR_NODE_UNKNOWN;
}

unsigned long CQORObjTree::NodeTypeToStreamClass(QOR_OBJ_NODE_TYPE kind) {
  for (const StreamClass& entry : kStreamClasses) {
    if (entry.kind == kind) return entry.code;
  }
  return 0;
}

CIdPointers* CQORObjTree::SelectStreamIdPointer(QOR_OBJ_NODE_TYPE kind) const {
  return IsStreamKind(kind) ? TableOf(kind) : nullptr;
}

CIdPointers* CQORObjTree::SelectStreamIdPointer(unsigned long id) const {
  const IdTable* entry = IdTableHolding(id);
  return entry != nullptr && IsStreamKind(entry->kind) ? this->*entry->table : nullptr;
}
