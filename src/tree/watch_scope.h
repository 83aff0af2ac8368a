// Watching a node across a callback (see CQORObjTree::Watch). Not part of
// the public API.
#ifndef QORTREE_SRC_TREE_WATCH_SCOPE_H_
#define QORTREE_SRC_TREE_WATCH_SCOPE_H_

#include <cassert>

#include "qortree/obj_tree.h"

// Watches a node across a callback: linked into the tree's watches for as
// long as it lives, also when the callback throws.
class CQORObjTree::WatchScope {
 public:
  WatchScope(CQORObjTree& tree, const CQORObjTreeNode* node) : tree_(tree) {
    watch_.node = node;
    watch_.gone = false;
    watch_.outer = tree.watches;
    tree.watches = &watch_;
  }
  ~WatchScope() {
    assert(tree_.watches == &watch_);
    tree_.watches = watch_.outer;
  }
  WatchScope(const WatchScope&) = delete;
  WatchScope& operator=(const WatchScope&) = delete;

  bool Gone() const { return watch_.gone; }

 private:
  CQORObjTree& tree_;
  Watch watch_;
};

#endif  // QORTREE_SRC_TREE_WATCH_SCOPE_H_
