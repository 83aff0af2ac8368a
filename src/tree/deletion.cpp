// The deletion cascade: an object goes with everything that depends on it.
//
// Every deletion runs in the same stages: the callback hears the object while
// all of it can still be looked up; its dependants go, each through its own
// deletion (so their callbacks follow); a component's link and component map
// texts go; the id is released and the node destroyed; and only then does the
// report receive the dependants' ids.
//
// A deletion allocates only before it begins: it first walks the whole
// cascade into a plan (deletion_plan.h) and reserves the room the report and
// the id tables' free lists will need; then it carries the plan out, which
// allocates nothing. So running out of memory leaves the tree as it was.
// Nothing else can change the tree meanwhile: while a deletion callback runs
// the structure is locked and the entry points below refuse to work, so the
// plan stays true to the end. A callback that throws stops the deletion
// before anything of its object goes; what went before it (the host heard
// each) stays deleted.
#include <cassert>
#include <cstdint>
#include <cstring>

#include "qortree/obj_tree.h"
#include "tree/deletion_plan.h"
#include "tree/tree_internal.h"

using qortree_internal::IdAt;

// ---- Entry points by id, node and list ---------------------------------------
// Each entry point asks once whether the structure is locked and whether the
// node is this tree's (an id found by GetNode is, by construction); the
// cascade below them only asserts both.

int CQORObjTree::Delete(unsigned long id, CIdList* report) {
  if (StructureLocked()) return Fail(QOR_FAILURE_LOCKED);
  CQORObjTreeNode* node = GetNode(id);
  if (node == nullptr) return Fail(QOR_FAILURE_NO_OBJECT);
  DispatchDelete(node, report);
  return Done(1);
}

int CQORObjTree::Delete(CQORObjTreeNode* node, CIdList* report) {
  if (StructureLocked()) return Fail(QOR_FAILURE_LOCKED);
  if (node == nullptr) return Fail(QOR_FAILURE_NO_OBJECT);
  // Kinds that are not deleted, and nodes this tree does not hold, are left
  // alone; the answer is 1 all the same.
  if (Holds(node)) DispatchDelete(node, report);
  return Done(1);
}

int CQORObjTree::Delete(CIdList* ids, CIdList* report) {
  if (StructureLocked()) return Fail(QOR_FAILURE_LOCKED);
  if (ids == nullptr) return Fail(QOR_FAILURE_NO_LIST);
  // The list may be the report itself: the plan reads it whole before the
  // report gets anything. An id whose object an earlier one takes along (as a
  // dependant) is skipped.
  DeleteHeldList(*ids, report);
  return Done(1);
}

int CQORObjTree::DeleteSet(CIdList* ids, QOR_OBJ_NODE_TYPE kind, CIdList* report) {
  if (StructureLocked()) return Fail(QOR_FAILURE_LOCKED);
  if (ids == nullptr) return Fail(QOR_FAILURE_NO_LIST);
  DeleteHeldOfKind(*ids, kind, report);
  return Done(1);
}

int CQORObjTree::DeleteStreamsSet(CIdList* ids, CIdList* report, QOR_OBJ_NODE_TYPE kind) {
  if (StructureLocked()) return Fail(QOR_FAILURE_LOCKED);
  if (ids == nullptr) return Fail(QOR_FAILURE_NO_LIST);
  if (kind != QOR_NODE_UNKNOWN) {
    DeleteHeldOfKind(*ids, kind, report);
    return Done(1);
  }
  DeleteHeldStreams(*ids, report);
  return Done(1);
}

int CQORObjTree::DeleteAllSources(CIdList* report) {
  if (StructureLocked()) return Fail(QOR_FAILURE_LOCKED);
  if (sourceIds == nullptr || sources == nullptr) return Fail(QOR_FAILURE_NO_OBJECT);
  // Each source reports its dependants; the source ids themselves are not
  // reported.
  DeleteHeldSources(report);
  return Done(1);
}

int CQORObjTree::DeleteSource(CQORObjTreeNode* node, CIdList* report) {
  if (StructureLocked()) return Fail(QOR_FAILURE_LOCKED);
  if (node == nullptr || node->IsSource() == 0 || !Holds(node)) {
    return Fail(QOR_FAILURE_NO_OBJECT);
  }
  DispatchDelete(node, report);
  return Done(1);
}

int CQORObjTree::DeleteArea(CQORObjTreeNode* node, CIdList* report) {
  if (StructureLocked()) return Fail(QOR_FAILURE_LOCKED);
  if (node == nullptr || node->IsArea() == 0 || !Holds(node)) {
    return Fail(QOR_FAILURE_NO_OBJECT);
  }
  DispatchDelete(node, report);
  return Done(1);
}

int CQORObjTree::DeleteSimModel(CQORObjTreeNode* node, CIdList* report) {
  if (StructureLocked()) return Fail(QOR_FAILURE_LOCKED);
  if (node == nullptr || node->IsSimModel() == 0 || !Holds(node)) {
    return Fail(QOR_FAILURE_NO_OBJECT);
  }
  DispatchDelete(node, report);
  return Done(1);
}

int CQORObjTree::DeleteTaComp(CQORObjTreeNode* node, CIdList* /*report*/) {
  if (StructureLocked()) return Fail(QOR_FAILURE_LOCKED);
  if (node == nullptr || node->IsTavrinComp() == 0 || !Holds(node)) {
    return Fail(QOR_FAILURE_NO_OBJECT);
  }
  DispatchDelete(node, nullptr);
  return Done(1);
}

int CQORObjTree::DeleteStream(CQORObjTreeNode* node, CIdList* /*report*/) {
  if (StructureLocked()) return Fail(QOR_FAILURE_LOCKED);
  if (node == nullptr || node->IsStream() == 0 || !Holds(node)) {
    return Fail(QOR_FAILURE_NO_OBJECT);
  }
  DispatchDelete(node, nullptr);
  return Done(1);
}

// ---- The cascade ------------------------------------------------------------------

void CQORObjTree::DeleteHeldList(const CIdList& ids, CIdList* report) {
  DeletionPlan plan(*this, DeletionPlan::KeepFor(report), DeletionPlan::Roots::kOverlapping);
  plan.AddList(ids);
  CarryOut(plan, report);
}

void CQORObjTree::DeleteHeldOfKind(const CIdList& ids, QOR_OBJ_NODE_TYPE kind, CIdList* report) {
  DeletionPlan plan(*this, DeletionPlan::KeepFor(report), DeletionPlan::Roots::kOverlapping);
  plan.AddOfKind(ids, kind);
  CarryOut(plan, report);
}

void CQORObjTree::DeleteHeldStreams(const CIdList& ids, CIdList* report) {
  DeletionPlan plan(*this, DeletionPlan::KeepFor(report), DeletionPlan::Roots::kOverlapping);
  plan.AddStreams(ids);
  CarryOut(plan, report);
}

void CQORObjTree::DeleteHeldSources(CIdList* report) {
  // No source takes another along, nor any of another's areas or streams.
  DeletionPlan plan(*this, DeletionPlan::KeepFor(report), DeletionPlan::Roots::kDisjoint);
  plan.AddAllSources();
  CarryOut(plan, report);
}

void CQORObjTree::DispatchDelete(CQORObjTreeNode* node, CIdList* report) {
  assert(!StructureLocked() && Holds(node));
  DeletionPlan plan(*this, DeletionPlan::KeepFor(report), DeletionPlan::Roots::kDisjoint);
  plan.AddObject(node);
  CarryOut(plan, report);
}

void CQORObjTree::CarryOut(const DeletionPlan& plan, CIdList* report) {
  assert(!StructureLocked());
  // 1. Every allocation the steps need, before the first of them: room for
  // the report and for each table's released ids. Room changes nothing the
  // host can see.
  if (report != nullptr) report->Reserve(plan.Report().GetLength());
  for (const IdTable& entry : kIdTables) {
    CIdPointers* table = this->*entry.table;
    if (table != nullptr) table->ReserveReleases(plan.Releases(entry.kind));
  }
  // 2. The steps, which allocate nothing. The plan's nodes are this tree's
  // own, reached through const walks: changing them is this tree's right.
  std::uint64_t reported = 0;
  for (const DeletionPlan::Step& step : plan.Steps()) {
    auto* node = const_cast<CQORObjTreeNode*>(step.node);
    switch (step.action) {
      case DeletionPlan::Action::kCallBack:
        NotifyDeleting(node->Id(), DeletionReasonOf(node->NodeType()));
        break;
      case DeletionPlan::Action::kTaComp:
        NotifyDeleting(node->Id(), QOR_REASON_TACOMP_DELETED);
        TakeBackMapTexts(node);
        RemoveSimModelLink(node);
        RemoveHeld(node);
        break;
      case DeletionPlan::Action::kRemove:
        RemoveHeld(node);
        break;
      case DeletionPlan::Action::kEndObject:
        // The named object is done: its part of the report goes out.
        if (report != nullptr) {
          for (; reported < step.reportEnd; ++reported) {
            report->AddId(IdAt(plan.Report(), reported), 0);
          }
        }
        break;
    }
  }
}

enumQORObjTreeReason CQORObjTree::DeletionReasonOf(QOR_OBJ_NODE_TYPE kind) {
  switch (kind) {
    case QOR_NODE_SOURCE:
      return QOR_REASON_SOURCE_DELETED;
    case QOR_NODE_AREA:
      return QOR_REASON_AREA_DELETED;
    case QOR_NODE_SIM_MODEL:
      return QOR_REASON_SIMMODEL_DELETED;
    default:
      assert(kind == QOR_NODE_TAVRIN_COMP);
      return QOR_REASON_TACOMP_DELETED;
  }
}


// ---- Helpers ---------------------------------------------------------------------

bool CQORObjTree::Holds(const CQORObjTreeNode* node) const {
  if (node == nullptr || node->Id() == 0) return false;
  const CIdPointers* table = TableOf(node->NodeType());
  return table != nullptr && table->GetItem(node->Id()) == node;
}
