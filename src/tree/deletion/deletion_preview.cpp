// The deletion preview: the report a deletion would give, without deleting.
//
// A host asks before it deletes ("this will delete 8 objects"), so the
// preview must match the report exactly, order included. It is the
// deletion's own walk (deletion_plan.h), run on the tree as it stands
// without deleting.
#include "qortree/obj_tree.h"
#include "tree/deletion/deletion_plan.h"
#include "tree/tree_internal.h"

QORTREE_NAMESPACE_BEGIN

using qortree_internal::StructureLocked;

int CQORObjTree::GetDeletionIds(unsigned long id, CIdList* list) const {
  if (list == nullptr || StructureLocked(*this)) return 0;
  const CQORObjTreeNode* node = GetNode(id);
  if (node == nullptr) return 0;
  // Gathered aside, so that the caller's list is untouched when memory runs
  // out on the way.
  qortree_internal::Deletion::Walk walk(*this, qortree_internal::Deletion::Walk::Preview{});
  walk.Object(node);
  list->Reserve(walk.Part().size());
  for (const std::uint32_t reported : walk.Part()) list->AddId(reported, 0);
  return 1;
}

QORTREE_NAMESPACE_END
