// The library's own path to a node's collections, for the tree's code outside
// its member functions. Not part of the public API.
#ifndef QORTREE_SRC_NODE_NODE_ACCESS_H_
#define QORTREE_SRC_NODE_NODE_ACCESS_H_

#include "qortree/tree_node.h"

QORTREE_NAMESPACE_BEGIN

namespace qortree_internal {

// Places and files without the checks that keep a host from breaking a held
// node (see "Held nodes" in tree_node.h): the tree has made sure the name is
// free. Each gives what the node's AddChild, AddStream and AddLink give.
struct NodeAccess {
  static int PlaceChild(CQORObjTreeNode* parent, CQORObjTreeNode* node) {
    return parent->PlaceChild(node);
  }
  static int PlaceStream(CQORObjTreeNode* parent, CQORObjTreeNode* node) {
    return parent->PlaceStream(node);
  }
  static int FileLink(CQORObjTreeNode* model, CQORObjTreeNode* node) {
    return model->FileLink(node);
  }
  // The display text a component was made with, which its add filed (see
  // kMadeDisplayKept in tree_node.h); null for none.
  static const char* MadeDisplay(const CQORObjTreeNode* node) { return node->MadeDisplay(); }
  static bool DisplayChangedSinceMade(const CQORObjTreeNode* node) {
    return node->DisplayChangedSinceMade();
  }
  static void RestoreMadeDisplay(CQORObjTreeNode* node) { node->RestoreMadeDisplay(); }
};

}  // namespace qortree_internal

QORTREE_NAMESPACE_END

#endif  // QORTREE_SRC_NODE_NODE_ACCESS_H_
