// The deletion preview: the report a deletion would give, without deleting.
//
// A host asks before it deletes ("this will delete 8 objects"), so the
// preview must match the report exactly, order included. It is the
// deletion's own plan (deletion_plan.h), walked on the tree as it stands,
// keeping only the report.
#include "qortree/obj_tree.h"
#include "tree/deletion_plan.h"

int CQORObjTree::GetDeletionIds(unsigned long id, CIdList* list) const {
  if (list == nullptr || StructureLocked()) return 0;
  const CQORObjTreeNode* node = GetNode(id);
  if (node == nullptr) return 0;
  // Gathered aside, so that the caller's list is untouched when memory runs
  // out on the way.
  DeletionPlan plan(*this, DeletionPlan::Keep::kReport, DeletionPlan::Roots::kDisjoint);
  plan.AddObject(node);
  list->AddIdList(&plan.Report());
  return 1;
}
