// Calling the host back, and keeping what an operation holds across a
// callback safe: the adding and deletion notices, the structure lock held
// while a deletion callback runs, and the watches that tell an operation
// whether the host deleted its node from inside the callback.
#include <cassert>

#include "qortree/obj_tree.h"
#include "tree/tree_internal.h"

QORTREE_NAMESPACE_BEGIN

namespace {

// Holds the structure lock for as long as it lives, so that the count is
// restored when a callback throws.
class StructureLock {
 public:
  explicit StructureLock(int& depth) : depth_(depth) { ++depth_; }
  ~StructureLock() { --depth_; }
  StructureLock(const StructureLock&) = delete;
  StructureLock& operator=(const StructureLock&) = delete;

 private:
  int& depth_;
};

}  // namespace

// ---- Notices ---------------------------------------------------------------------

namespace qortree_internal {

void Notices::NotifyAdded(const CQORObjTree& tree, unsigned long id, enumQORObjTreeReason reason) {
  assert(reason == QOR_REASON_TACOMP_ADDED || reason == QOR_REASON_SIMMODEL_ADDED ||
         reason == QOR_REASON_AREA_ADDED || reason == QOR_REASON_SOURCE_ADDED);
  CallBack(tree, id, reason);
}

void Notices::NotifyDeleting(CQORObjTree& tree, unsigned long id, enumQORObjTreeReason reason) {
  assert(reason == QOR_REASON_TACOMP_DELETED || reason == QOR_REASON_SIMMODEL_DELETED ||
         reason == QOR_REASON_AREA_DELETED || reason == QOR_REASON_SOURCE_DELETED);
  if (!HasCallBack(tree)) return;
  const StructureLock lock(tree.deletionCallbacks);
  CallBack(tree, id, reason);
}

// ---- Watches ---------------------------------------------------------------------

Watches::WatchScope::WatchScope(CQORObjTree& tree, const CQORObjTreeNode* node)
    : tree_(tree), watch_{node, false, tree.watches} {
  tree.watches = &watch_;
}

Watches::WatchScope::~WatchScope() {
  assert(tree_.watches == &watch_);
  tree_.watches = watch_.outer;
}

void Watches::MarkWatchesGone(CQORObjTree& tree, const CQORObjTreeNode* removed) {
  // Watched nodes are whole until they are removed, and a watch is never
  // followed once it is gone, so walking up from a live watch is safe.
  for (CQORObjTree::Watch* watch = tree.watches; watch != nullptr; watch = watch->outer) {
    if (watch->gone) continue;
    for (const CQORObjTreeNode* node = watch->node; node != nullptr; node = node->Parent()) {
      if (node == removed) {
        watch->gone = true;
        break;
      }
    }
  }
}

void Watches::MarkAllWatchesGone(CQORObjTree& tree) {
  for (CQORObjTree::Watch* watch = tree.watches; watch != nullptr; watch = watch->outer) {
    watch->gone = true;
  }
}

}  // namespace qortree_internal

QORTREE_NAMESPACE_END
