// The tree's frame: what it owns, the id range of each kind, finding a node by
// id and the stream class <-> kind mapping.
#include <cassert>

#include "qortree/obj_tree.h"
#include "tree/filed_texts.h"
#include "tree/kinds.h"
#include "tree/tree_internal.h"

using qortree_internal::KindInfo;
using qortree_internal::Kinds;

// NOLINTNEXTLINE(cppcoreguidelines-pro-type-member-init): Init() sets every field
CQORObjTree::CQORObjTree() {
  Init();
  // If any allocation throws, the parts already made are freed here: a
  // constructor that throws runs no destructor of its own.
  try {
    sources = new TBSTree<CQORObjTreeNode>;
    for (const KindInfo& entry : Kinds::kIdTables) {
      this->*entry.table = new CIdPointers(entry.first, entry.last);
    }
  } catch (...) {
    FreeAll();
    throw;
  }
}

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
  sources = nullptr;
  for (const KindInfo& entry : Kinds::kIdTables) this->*entry.table = nullptr;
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
  // then destroys whatever nodes are left with their subtrees.
  for (const KindInfo& entry : Kinds::kIdTables) {
    delete (this->*entry.table);
    this->*entry.table = nullptr;
  }
  delete sources;
  sources = nullptr;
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
