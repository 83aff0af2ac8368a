// The callback of either form: the plain function of SetCallBack, or the one
// of SetCallBackEx with its tree and context, which alone hears that an
// assignment replaced the tree.
#include "qortree/obj_tree.h"

QORTREE_NAMESPACE_BEGIN

void CQORObjTree::CallBack(unsigned long id, enumQORObjTreeReason reason) const {
  if (callBack != nullptr) {
    callBack(id, reason);
    return;
  }
  if (callBackEx == nullptr) return;
  // Only the changing operations of a tree call back, and a changing
  // operation runs on a tree that is not const; the callback may change it,
  // as it is allowed to.
  // NOLINTNEXTLINE(cppcoreguidelines-pro-type-const-cast): not const, as said above
  callBackEx(const_cast<CQORObjTree*>(this), id, reason, callBackContext);
}

void CQORObjTree::NotifyReplaced() {
  if (callBackEx != nullptr) callBackEx(this, 0, QOR_REASON_TREE_REPLACED, callBackContext);
}

QORTREE_NAMESPACE_END
