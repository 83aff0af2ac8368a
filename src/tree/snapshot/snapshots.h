// The tree's side of its snapshots, shared by the writer and the reader. Not
// part of the public API.
#ifndef QORTREE_SRC_TREE_SNAPSHOT_SNAPSHOTS_H_
#define QORTREE_SRC_TREE_SNAPSHOT_SNAPSHOTS_H_

#include <cstddef>

#include "qortree/obj_tree.h"

QORTREE_NAMESPACE_BEGIN

namespace qortree_internal {

class SnapshotEncoder;

// Save's and Load's work on the tree (snapshot_write.cpp,
// snapshot_read.cpp). A friend of CQORObjTree.
struct Snapshots {
  // Records a snapshot operation's outcome (Save and Load only) and gives its
  // result: 1 for QOR_FAILURE_NONE, else 0.
  static int SnapshotOutcome(const CQORObjTree& tree, enumQORFailure outcome);
  // Fills `tree`, new and empty, from the snapshot bytes, checking them as it
  // goes. 1 when they hold a valid snapshot; 0 otherwise, with the tree left
  // partly filled (the caller discards it through FreeAll).
  static int BuildFromSnapshot(CQORObjTree& tree, const unsigned char* data, std::size_t size);
  // Checks the tree as Validate does and encodes its snapshot into
  // `encoder`, in one walk; false when the check fails (what was encoded
  // then is of no use).
  static bool EncodeSnapshot(const CQORObjTree& tree, SnapshotEncoder& encoder);
};

}  // namespace qortree_internal

QORTREE_NAMESPACE_END

#endif  // QORTREE_SRC_TREE_SNAPSHOT_SNAPSHOTS_H_
