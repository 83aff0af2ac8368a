// The two node collections, instantiated once here for the library and its
// hosts, and the forEach callbacks that turn a collection into a list of ids.
// The export attribute sits on the extern declarations in the header; g++
// rejects repeating it on the definition.
#include "qortree/typed_tree.h"

#include "talista/id_list.h"

QORTREE_NAMESPACE_BEGIN

template class TBSTree<CQORObjTreeNode>;
template class TBSTree<CQORObjTreeNodeHolder>;

// The callbacks only read: nothing is removed from a collection while it is
// visited.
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

QORTREE_NAMESPACE_END
