// The tree's frame: what it owns, the id range of each kind, finding a node by
// id and the stream class <-> kind mapping.
#include <cassert>
#include <cstddef>
#include <utility>

#include "qortree/obj_tree.h"
#include "tree/filed_texts.h"
#include "tree/kinds.h"
#include "tree/tree_internal.h"
#include "tree/undo_access.h"

QORTREE_NAMESPACE_BEGIN

using qortree_internal::Done;

using qortree_internal::Notices;
using qortree_internal::TreeContent;
using qortree_internal::Watches;

using qortree_internal::KindInfo;
using qortree_internal::Kinds;

// NOLINTNEXTLINE(cppcoreguidelines-pro-type-member-init): Init() sets every field
CQORObjTree::CQORObjTree() {
  Init();
}

// NOLINTNEXTLINE(cppcoreguidelines-pro-type-member-init): Init() sets every field
CQORObjTree::CQORObjTree(CQORObjTree&& other) noexcept {
  // REQUIRES: nothing of `other` runs (see the declaration).
  assert(TreeContent::Idle(other));
  Init();
  TreeContent::Exchange(*this, other);
  TreeContent::ExchangeCallBack(*this, other);
  std::swap(undo, other.undo);
  other.lastFailure = QOR_FAILURE_NONE;
}

// NOLINTNEXTLINE(performance-noexcept-move-constructor): its callbacks may throw (see there)
CQORObjTree& CQORObjTree::operator=(CQORObjTree&& other) {
  if (TreeContent::AssignmentEnds(*this, other)) return *this;
  assert(TreeContent::Idle(other));
  // This tree's history ends with its content; the other's goes with its
  // content. Dropped first, so the deletions below record nothing.
  qortree_internal::UndoAccess::Drop(*this);
  // The old content goes as at destruction: heard when a callback is set
  // (the deletions reserve their room before the first callback, so
  // std::bad_alloc leaves both trees as they were), else unheard, with
  // `old` below.
  if (Notices::HasCallBack(*this)) DeleteAllSources(nullptr);
  CQORObjTree old;
  TreeContent::Exchange(old, *this);
  TreeContent::Exchange(*this, other);
  TreeContent::ExchangeCallBack(*this, other);
  std::swap(undo, other.undo);
  other.SetCallBack(nullptr);
  other.lastFailure = QOR_FAILURE_NONE;
  Done(*this, 1);
  return *this;
  // `old` has no callback: what it still holds goes unheard.
}

void CQORObjTree::swap(CQORObjTree& other) noexcept {
  assert(TreeContent::Idle(*this) && TreeContent::Idle(other));
  if (this == &other) return;
  TreeContent::Exchange(*this, other);
  TreeContent::ExchangeCallBack(*this, other);
  // The journal's kept objects point into the content: it travels with it.
  std::swap(undo, other.undo);
}

namespace qortree_internal {

void TreeContent::Exchange(CQORObjTree& a, CQORObjTree& b) noexcept {
  a.sources->Swap(*b.sources);
  for (const KindInfo& entry : Kinds::kIdTables) {
    (a.*entry.table)->Swap(*(b.*entry.table));
  }
  a.cmpMap.Swap(b.cmpMap);
  std::swap(a.filedTexts, b.filedTexts);
  for (CQORObjTree* tree : {&a, &b}) {
    Watches::MarkAllWatchesGone(*tree);
    tree->lastContainer = nullptr;
    tree->lastContainerName = nullptr;
  }
}

bool TreeContent::AssignmentEnds(CQORObjTree& target, const CQORObjTree& other) {
  // The running deletion cascade still walks the nodes an assignment would
  // free. Asked before self-assignment: that is an assignment there too.
  if (StructureLocked(target)) {
    Fail(target, QOR_FAILURE_LOCKED);
    return true;
  }
  if (&target == &other) {
    Done(target, 1);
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
  // The journal's objects are out of the tree: nobody hears them go.
  qortree_internal::UndoAccess::Drop(*this);
  // A host with a callback hears every object still in the tree go before
  // anything is freed; what the cascade leaves (nothing, normally) goes
  // without callbacks. The cascade reserves its room before its first
  // callback. A destructor must not throw, so when memory runs out there (no
  // callback has fired) or a callback throws midway, the objects not yet
  // deleted go without their callbacks: freeing them reads no other node.
  // Without a callback nobody can see the cascade (its releases of ids and
  // of component map texts change only what is freed right after), so the
  // nodes go that way at once.
  if (Notices::HasCallBack(*this)) {
    try {
      DeleteAllSources(nullptr);
    } catch (...) {
    }
  }
  TreeContent::FreeAll(*this);
}

void CQORObjTree::Init() {
  sources = &sourceStorage;
  for (std::size_t i = 0; i < Kinds::kIdTableCount; ++i) {
    const KindInfo& entry = Kinds::kIdTables[i];
    CIdPointers ranged(entry.first, entry.last);
    idTableStorage[i].Swap(ranged);
    this->*entry.table = &idTableStorage[i];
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
  undo = nullptr;
}

void TreeContent::FreeAll(CQORObjTree& tree) {
  // The tables go first: they only point to nodes, and the root collection
  // then destroys whatever nodes are left with their subtrees. The frame
  // stays, empty: each table starts its range again.
  for (const KindInfo& entry : Kinds::kIdTables) {
    CIdPointers emptied(entry.first, entry.last);
    (tree.*entry.table)->Swap(emptied);
  }
  tree.sources->DeleteAll();
  delete tree.filedTexts;
  tree.filedTexts = nullptr;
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
  return Kinds::StreamKindOf(streamClass);
}

unsigned long CQORObjTree::NodeTypeToStreamClass(QOR_OBJ_NODE_TYPE kind) {
  return Kinds::IsStreamKind(kind) ? Kinds::Of(kind).classCode : 0;
}

CIdPointers* CQORObjTree::SelectStreamIdPointer(QOR_OBJ_NODE_TYPE kind) const {
  return Kinds::IsStreamKind(kind) ? this->*Kinds::Of(kind).table : nullptr;
}

CIdPointers* CQORObjTree::SelectStreamIdPointer(unsigned long id) const {
  const KindInfo* entry = Kinds::IdTableHolding(id);
  return entry != nullptr && entry->stream ? this->*entry->table : nullptr;
}

QORTREE_NAMESPACE_END
