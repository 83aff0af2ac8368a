// The deletion cascade: an object goes with everything that depends on it.
//
// Every deletion runs in the same stages: the callback hears the object while
// all of it can still be looked up; its dependants go, each through its own
// deletion (so their callbacks follow); a component's link and component map
// texts go; the id is released and the node destroyed; and only then does the
// report receive the dependants' ids. Ids are gathered first and deleted by id
// afterwards, because nothing may leave a collection while it is visited.
//
// While a deletion callback runs the structure is locked: the entry points
// below refuse to work, so a host cannot destroy nodes the running cascade
// still walks. The cascade's own nested calls happen between callbacks and
// are not affected.
#include <cassert>
#include <cstdint>

#include "qortree/obj_tree.h"
#include "tree/tree_internal.h"

using qortree_internal::IdAt;

namespace {

// Appends `ids` to `report` when a report is wanted.
void Report(CIdList* report, const CIdList& ids) {
  if (report != nullptr) report->AddIdList(&ids);
}

}  // namespace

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
  // The list may be the report itself: only the ids it held when the call
  // began are walked, by index, as reporting moves its storage. An id whose
  // object went earlier in this call (as a dependant) finds nothing now.
  const std::uint64_t count = ids->GetLength();
  for (std::uint64_t i = 0; i < count; ++i) {
    CQORObjTreeNode* node = GetNode(IdAt(*ids, i));
    if (node != nullptr) DispatchDelete(node, report);
  }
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
  CIdList sourceList;
  GetSources(&sourceList, QOR_ORIGIN_UNKNOWN);
  // Each source reports its dependants; the source ids themselves are not
  // reported.
  DeleteHeldOfKind(sourceList, QOR_NODE_SOURCE, report);
  return Done(1);
}

int CQORObjTree::DeleteSource(CQORObjTreeNode* node, CIdList* report) {
  if (StructureLocked()) return Fail(QOR_FAILURE_LOCKED);
  if (node == nullptr || node->IsSource() == 0 || !Holds(node)) {
    return Fail(QOR_FAILURE_NO_OBJECT);
  }
  DeleteHeldSource(node, report);
  return Done(1);
}

int CQORObjTree::DeleteArea(CQORObjTreeNode* node, CIdList* report) {
  if (StructureLocked()) return Fail(QOR_FAILURE_LOCKED);
  if (node == nullptr || node->IsArea() == 0 || !Holds(node)) {
    return Fail(QOR_FAILURE_NO_OBJECT);
  }
  DeleteHeldArea(node, report);
  return Done(1);
}

int CQORObjTree::DeleteSimModel(CQORObjTreeNode* node, CIdList* report) {
  if (StructureLocked()) return Fail(QOR_FAILURE_LOCKED);
  if (node == nullptr || node->IsSimModel() == 0 || !Holds(node)) {
    return Fail(QOR_FAILURE_NO_OBJECT);
  }
  DeleteHeldSimModel(node, report);
  return Done(1);
}

int CQORObjTree::DeleteTaComp(CQORObjTreeNode* node, CIdList* /*report*/) {
  if (StructureLocked()) return Fail(QOR_FAILURE_LOCKED);
  if (node == nullptr || node->IsTavrinComp() == 0 || !Holds(node)) {
    return Fail(QOR_FAILURE_NO_OBJECT);
  }
  DeleteHeldTaComp(node);
  return Done(1);
}

int CQORObjTree::DeleteStream(CQORObjTreeNode* node, CIdList* /*report*/) {
  if (StructureLocked()) return Fail(QOR_FAILURE_LOCKED);
  if (node == nullptr || node->IsStream() == 0 || !Holds(node)) {
    return Fail(QOR_FAILURE_NO_OBJECT);
  }
  RemoveHeld(node);
  return Done(1);
}

// ---- The cascade ------------------------------------------------------------------

void CQORObjTree::DeleteHeldOfKind(const CIdList& ids, QOR_OBJ_NODE_TYPE kind, CIdList* report) {
  const std::uint64_t count = ids.GetLength();
  for (std::uint64_t i = 0; i < count; ++i) {
    CQORObjTreeNode* node = GetNode(IdAt(ids, i));
    if (node != nullptr && node->NodeType() == kind) DispatchDelete(node, report);
  }
}

void CQORObjTree::DeleteHeldStreams(const CIdList& ids, CIdList* report) {
  // The stream kinds in the order of their tables.
  for (const IdTable& entry : kIdTables) {
    if (SelectStreamIdPointer(entry.kind) != nullptr) DeleteHeldOfKind(ids, entry.kind, report);
  }
}

void CQORObjTree::DispatchDelete(CQORObjTreeNode* node, CIdList* report) {
  assert(!StructureLocked() && Holds(node));
  switch (node->NodeType()) {
    case QOR_NODE_SOURCE:
      DeleteHeldSource(node, report);
      return;
    case QOR_NODE_AREA:
      DeleteHeldArea(node, report);
      return;
    case QOR_NODE_SIM_MODEL:
      DeleteHeldSimModel(node, report);
      return;
    case QOR_NODE_TAVRIN_COMP:
      DeleteHeldTaComp(node);
      return;
    case QOR_NODE_PROCESS_STREAM:
    case QOR_NODE_PREMAP_STREAM:
    case QOR_NODE_UTILITY_STREAM:
    case QOR_NODE_USER_STREAM:
      RemoveHeld(node);
      return;
    default:
      // Unknown nodes and containers are not deleted on their own.
      return;
  }
}

void CQORObjTree::DeleteHeldSource(CQORObjTreeNode* node, CIdList* report) {
  assert(!StructureLocked() && node->IsSource() != 0 && Holds(node));
  const unsigned long id = node->Id();
  NotifyDeleting(id, QOR_REASON_SOURCE_DELETED);

  CIdList areas;
  GetSourceAreas(id, &areas);
  CIdList areaReport;
  DeleteHeldOfKind(areas, QOR_NODE_AREA, report != nullptr ? &areaReport : nullptr);
  // The streams are reported as one block in name order, although they go
  // kind by kind; their deletions report nothing.
  CIdList streams;
  GetSourceStreamIds(id, &streams, 0);
  DeleteHeldStreams(streams, nullptr);

  RemoveHeld(node);
  Report(report, areas);
  Report(report, areaReport);
  Report(report, streams);
}

void CQORObjTree::DeleteHeldArea(CQORObjTreeNode* node, CIdList* report) {
  assert(!StructureLocked() && node->IsArea() != 0 && Holds(node));
  const unsigned long id = node->Id();
  NotifyDeleting(id, QOR_REASON_AREA_DELETED);

  CIdList models;
  GetAreaSimIds(id, &models);
  CIdList taComps;
  GetAreaTaCompIds(id, &taComps);
  // Components first: each takes its own link along, so that the models'
  // links then hold only components of other areas, which go with them and
  // are reported once, after this area's own.
  CIdList sideReport;
  CIdList* side = report != nullptr ? &sideReport : nullptr;
  DeleteHeldOfKind(taComps, QOR_NODE_TAVRIN_COMP, side);
  DeleteHeldOfKind(models, QOR_NODE_SIM_MODEL, side);

  // The two containers, empty by now, go with the area.
  RemoveHeld(node);
  Report(report, models);
  Report(report, taComps);
  Report(report, sideReport);
}

void CQORObjTree::DeleteHeldSimModel(CQORObjTreeNode* node, CIdList* report) {
  assert(!StructureLocked() && node->IsSimModel() != 0 && Holds(node));
  const unsigned long id = node->Id();
  NotifyDeleting(id, QOR_REASON_SIMMODEL_DELETED);

  CIdList mapped;
  GetSimModelImpactIds(id, &mapped);
  // Each component deletion takes its holder out of this model's links, so
  // no component is left naming a destroyed model as its creator.
  DeleteHeldOfKind(mapped, QOR_NODE_TAVRIN_COMP, nullptr);

  RemoveHeld(node);
  Report(report, mapped);
}

void CQORObjTree::DeleteHeldTaComp(CQORObjTreeNode* node) {
  assert(!StructureLocked() && node->IsTavrinComp() != 0 && Holds(node));
  NotifyDeleting(node->Id(), QOR_REASON_TACOMP_DELETED);

  TakeBackMapTexts(node);
  RemoveSimModelLink(node);
  // A component takes no other object along: nothing to report.
  RemoveHeld(node);
}

// ---- Helpers ---------------------------------------------------------------------

bool CQORObjTree::Holds(const CQORObjTreeNode* node) const {
  if (node == nullptr || node->Id() == 0) return false;
  const CIdPointers* table = TableOf(node->NodeType());
  return table != nullptr && table->GetItem(node->Id()) == node;
}
