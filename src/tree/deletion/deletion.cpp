// The deletion cascade: an object goes with everything that depends on it.
//
// Every deletion runs in the same stages: the callback hears the object while
// all of it can still be looked up; its dependants go, each through its own
// deletion (so their callbacks follow); a component's link and component map
// texts go; the id is released and the node destroyed; and only then does the
// report receive the dependants' ids.
//
// A deletion allocates only before it begins: it first counts the most room
// the report, the id tables' free lists and its own walk can need
// (deletion_plan.h) and reserves it; then it walks the cascade and deletes,
// which allocates nothing. So running out of memory leaves the tree as it
// was. Nothing else can change the tree meanwhile: while a deletion callback
// runs the structure is locked and the entry points below refuse to work, so
// the count stays true to the end. A callback that throws stops the deletion
// before anything of its object goes; what went before it (the host heard
// each) stays deleted.
#include <cassert>
#include <cstdint>
#include <cstring>
#include <vector>

#include "qortree/obj_tree.h"
#include "tree/deletion/deletion_plan.h"
#include "tree/id_registry.h"
#include "tree/tree_internal.h"
#include "tree/undo_access.h"

QORTREE_NAMESPACE_BEGIN

using qortree_internal::Done;
using qortree_internal::Fail;
using qortree_internal::StructureLocked;

using qortree_internal::Deletion;
using qortree_internal::IdAt;

// ---- Entry points by id, node and list ---------------------------------------
// Each entry point asks once whether the structure is locked and whether the
// node is this tree's (an id found by GetNode is, by construction); the
// cascade below them only asserts both.

int CQORObjTree::Delete(unsigned long id, CIdList* report) {
  if (StructureLocked(*this)) return Fail(*this, QOR_FAILURE_LOCKED);
  CQORObjTreeNode* node = GetNode(id);
  if (node == nullptr) return Fail(*this, QOR_FAILURE_NO_OBJECT);
  Deletion::Dispatch(*this, node, report);
  return Done(*this, 1);
}

int CQORObjTree::Delete(CQORObjTreeNode* node, CIdList* report) {
  if (StructureLocked(*this)) return Fail(*this, QOR_FAILURE_LOCKED);
  if (node == nullptr) return Fail(*this, QOR_FAILURE_NO_OBJECT);
  // Kinds that are not deleted, and nodes this tree does not hold, are left
  // alone; the answer is 1 all the same.
  if (qortree_internal::Registry::Holds(*this, node)) Deletion::Dispatch(*this, node, report);
  return Done(*this, 1);
}

int CQORObjTree::Delete(CIdList* ids, CIdList* report) {
  if (StructureLocked(*this)) return Fail(*this, QOR_FAILURE_LOCKED);
  if (ids == nullptr) return Fail(*this, QOR_FAILURE_NO_LIST);
  // The list may be the report itself: the plan reads it whole before the
  // report gets anything. An id whose object an earlier one takes along (as a
  // dependant) is skipped.
  Deletion::HeldList(*this, *ids, report);
  return Done(*this, 1);
}

int CQORObjTree::DeleteSet(CIdList* ids, QOR_OBJ_NODE_TYPE kind, CIdList* report) {
  if (StructureLocked(*this)) return Fail(*this, QOR_FAILURE_LOCKED);
  if (ids == nullptr) return Fail(*this, QOR_FAILURE_NO_LIST);
  Deletion::HeldOfKind(*this, *ids, kind, report);
  return Done(*this, 1);
}

int CQORObjTree::DeleteStreamsSet(CIdList* ids, CIdList* report, QOR_OBJ_NODE_TYPE kind) {
  if (StructureLocked(*this)) return Fail(*this, QOR_FAILURE_LOCKED);
  if (ids == nullptr) return Fail(*this, QOR_FAILURE_NO_LIST);
  if (kind != QOR_NODE_UNKNOWN) {
    Deletion::HeldOfKind(*this, *ids, kind, report);
    return Done(*this, 1);
  }
  Deletion::HeldStreams(*this, *ids, report);
  return Done(*this, 1);
}

int CQORObjTree::DeleteAllSources(CIdList* report) {
  if (StructureLocked(*this)) return Fail(*this, QOR_FAILURE_LOCKED);
  if (sourceIds == nullptr || sources == nullptr) return Fail(*this, QOR_FAILURE_NO_OBJECT);
  // Each source reports its dependants; the source ids themselves are not
  // reported.
  Deletion::HeldSources(*this, report);
  return Done(*this, 1);
}

int CQORObjTree::DeleteSource(CQORObjTreeNode* node, CIdList* report) {
  return Deletion::OfKind(*this, node, &CQORObjTreeNode::IsSource, report);
}

int CQORObjTree::DeleteArea(CQORObjTreeNode* node, CIdList* report) {
  return Deletion::OfKind(*this, node, &CQORObjTreeNode::IsArea, report);
}

int CQORObjTree::DeleteSimModel(CQORObjTreeNode* node, CIdList* report) {
  return Deletion::OfKind(*this, node, &CQORObjTreeNode::IsSimModel, report);
}

// A component and a stream take nothing along: their reports stay untouched.
int CQORObjTree::DeleteTaComp(CQORObjTreeNode* node, CIdList* /*report*/) {
  return Deletion::OfKind(*this, node, &CQORObjTreeNode::IsTavrinComp, nullptr);
}

int CQORObjTree::DeleteStream(CQORObjTreeNode* node, CIdList* /*report*/) {
  return Deletion::OfKind(*this, node, &CQORObjTreeNode::IsStream, nullptr);
}

int Deletion::OfKind(CQORObjTree& tree, CQORObjTreeNode* node,
                     int (CQORObjTreeNode::*isKind)() const, CIdList* report) {
  if (StructureLocked(tree)) return Fail(tree, QOR_FAILURE_LOCKED);
  if (node == nullptr || (node->*isKind)() == 0 || !qortree_internal::Registry::Holds(tree, node)) {
    return Fail(tree, QOR_FAILURE_NO_OBJECT);
  }
  Dispatch(tree, node, report);
  return Done(tree, 1);
}

// ---- The cascade ------------------------------------------------------------------
// Each deletion names its objects twice, the same way: once to count the room
// they need, then, that room reserved, to delete them.

namespace {

// Calls visit(node) for the node of each id of `ids` that `wanted` accepts,
// in list order; ids that find nothing are skipped. Each id is looked up when
// its turn comes, so an object that an earlier visit took along is skipped
// too. The list may grow meanwhile (it may be the report): only the ids it
// held at the start are read.
template <class Wanted, class Visit>
void ForEachFound(const CQORObjTree& tree, const CIdList& ids, Wanted wanted, Visit visit) {
  const std::uint64_t count = ids.GetLength();
  for (std::uint64_t i = 0; i < count; ++i) {
    CQORObjTreeNode* node = tree.GetNode(IdAt(ids, i));
    if (node != nullptr && wanted(node)) visit(node);
  }
}

auto AnyKind() {
  return [](const CQORObjTreeNode*) { return true; };
}

auto KindIs(QOR_OBJ_NODE_TYPE kind) {
  return [kind](const CQORObjTreeNode* node) { return node->NodeType() == kind; };
}

}  // namespace

template <class ForEachNamed>
void Deletion::NamedObjects(CQORObjTree& tree, ForEachNamed forEachNamed, CIdList* report) {
  const qortree_internal::UndoAccess::Scope step(tree);
  Room room;
  forEachNamed([&](const CQORObjTreeNode* node) { room.AddObject(node); });
  Walk walk(tree);
  ReserveRoom(tree, room, walk, report);
  if (tree.undo != nullptr) {
    forEachNamed([&](const CQORObjTreeNode* node) {
      qortree_internal::UndoAccess::BeforeDeleting(tree, node);
    });
  }
  forEachNamed([&](const CQORObjTreeNode* node) { Named(walk, node, report); });
}

void Deletion::HeldList(CQORObjTree& tree, const CIdList& ids, CIdList* report) {
  NamedObjects(
      tree, [&](auto visit) { ForEachFound(tree, ids, AnyKind(), visit); }, report);
}

void Deletion::HeldOfKind(CQORObjTree& tree, const CIdList& ids, QOR_OBJ_NODE_TYPE kind,
                          CIdList* report) {
  NamedObjects(
      tree, [&](auto visit) { ForEachFound(tree, ids, KindIs(kind), visit); }, report);
}

void Deletion::HeldStreams(CQORObjTree& tree, const CIdList& ids, CIdList* report) {
  // The stream kinds in the order of their tables.
  auto eachStream = [&](auto visit) {
    for (const qortree_internal::KindInfo& entry : qortree_internal::Kinds::kIdTables) {
      if (entry.stream) ForEachFound(tree, ids, KindIs(entry.kind), visit);
    }
  };
  NamedObjects(tree, eachStream, report);
}

void Deletion::HeldSources(CQORObjTree& tree, CIdList* report) {
  // No source takes another along, so the sources can be listed before the
  // first goes: the collection must not change while it is visited.
  std::vector<const CQORObjTreeNode*> named;
  named.reserve(tree.sources->GetCount());
  tree.sources->forEach(
      [](const void* item, void* context) {
        static_cast<std::vector<const CQORObjTreeNode*>*>(context)->push_back(
            static_cast<const CQORObjTreeNode*>(item));
      },
      &named);
  auto eachSource = [&](auto visit) {
    for (const CQORObjTreeNode* source : named) visit(source);
  };
  NamedObjects(tree, eachSource, report);
}

QORTREE_NAMESPACE_END
