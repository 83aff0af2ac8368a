// The id registry's work on the tree (id_registry.cpp). Not part of the
// public API.
#ifndef QORTREE_SRC_TREE_ID_REGISTRY_H_
#define QORTREE_SRC_TREE_ID_REGISTRY_H_

#include "qortree/obj_tree.h"

QORTREE_NAMESPACE_BEGIN

namespace qortree_internal {

// Which table keeps a kind's ids, whether a tree holds a node, and taking a
// single node out. A friend of CQORObjTree.
struct Registry {
  // The table of `tree` that registers nodes of `kind`, or null (kinds 0
  // and 9).
  static CIdPointers* TableOf(const CQORObjTree& tree, QOR_OBJ_NODE_TYPE kind);
  // True when `node` is a node `tree` holds: the table of its kind gives
  // back that very pointer for its id.
  static bool Holds(const CQORObjTree& tree, const CQORObjTreeNode* node);
  // RemoveNode for a node the tree holds: no ownership question is asked.
  // REQUIRES: Holds(tree, node).
  static void RemoveHeld(CQORObjTree& tree, CQORObjTreeNode* node);
  // RemoveNode's work once the node is known to be the tree's and its id is
  // released: marks the watches, forgets lastContainer, takes the node out.
  static void TakeOut(CQORObjTree& tree, CQORObjTreeNode* node);
};

}  // namespace qortree_internal

QORTREE_NAMESPACE_END

#endif  // QORTREE_SRC_TREE_ID_REGISTRY_H_
