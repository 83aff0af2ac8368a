// The forEach callbacks that turn a collection into a list of ids. They only
// read: nothing is removed from a collection while it is visited.
#include "qortree/node_holder.h"

#include "qortree/tree_node.h"
#include "qortree/typed_tree.h"
#include "talista/id_list.h"

void CollectIds(const void* item, void* context) {
  if (item == nullptr || context == nullptr) return;
  const CQORObjTreeNode* node = static_cast<const CQORObjTreeNode*>(item);
  static_cast<CIdList*>(context)->AddId(node->Id(), 0);
}

void CollectLinkedIds(const void* item, void* context) {
  if (item == nullptr || context == nullptr) return;
  const CQORObjTreeNodeHolder* holder = static_cast<const CQORObjTreeNodeHolder*>(item);
  static_cast<CIdList*>(context)->AddId(holder->Id(), 0);
}
