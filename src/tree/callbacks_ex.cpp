// The callback of either form: the plain function of SetCallBack, or the one
// of SetCallBackEx with its tree and context, which alone hears that an
// assignment replaced the tree.
#include "qortree/obj_tree.h"
#include "tree/tree_internal.h"

QORTREE_NAMESPACE_BEGIN

namespace qortree_internal {

void Notices::CallBack(const CQORObjTree& tree, unsigned long id, enumQORObjTreeReason reason) {
  if (tree.callBack != nullptr) {
    tree.callBack(id, reason);
    return;
  }
  if (tree.callBackEx == nullptr) return;
  // Only the changing operations of a tree call back, and a changing
  // operation runs on a tree that is not const; the callback may change it,
  // as it is allowed to.
  // NOLINTNEXTLINE(cppcoreguidelines-pro-type-const-cast): not const, as said above
  tree.callBackEx(const_cast<CQORObjTree*>(&tree), id, reason, tree.callBackContext);
}

void Notices::NotifyReplaced(CQORObjTree& tree) {
  if (tree.callBackEx != nullptr) {
    tree.callBackEx(&tree, 0, QOR_REASON_TREE_REPLACED, tree.callBackContext);
  }
}

}  // namespace qortree_internal

QORTREE_NAMESPACE_END
