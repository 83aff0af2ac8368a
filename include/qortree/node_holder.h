// CQORObjTreeNodeHolder: an entry of a simulator model's links.
//
// A holder points to a node (a component mapped to the model) that it does not
// own; destroying the holder leaves the node alone. Its key is the linked
// node's name.
#ifndef QORTREE_NODE_HOLDER_H_
#define QORTREE_NODE_HOLDER_H_

#include <cstdint>

#include "qortree/export.h"
#include "qortree/tree_node.h"

QORTREE_NAMESPACE_BEGIN

class QORTREE_EXPORT CQORObjTreeNodeHolder {
 public:
  // A holder of `linked` (null: of no node).
  explicit CQORObjTreeNodeHolder(CQORObjTreeNode* linked = nullptr) : node(linked) {}
  // Copies hold the same node; none of them owns it.
  CQORObjTreeNodeHolder(const CQORObjTreeNodeHolder&) = default;
  CQORObjTreeNodeHolder& operator=(const CQORObjTreeNodeHolder&) = default;
  // Leaves the linked node alone.
  ~CQORObjTreeNodeHolder() = default;

  // The linked node, not owned.
  CQORObjTreeNode* Node() const { return node; }
  // The linked node's id, 0 when the holder holds no node.
  std::uint32_t Id() const { return node != nullptr ? node->Id() : 0; }
  // The linked node's name, null when the holder holds no node.
  const void* Key() const { return node != nullptr ? node->Key() : nullptr; }
  // The node comparison (case-insensitive names).
  static int CompareKeys(const void* a, const void* b) {
    return CQORObjTreeNode::CompareKeys(a, b);
  }
  // The node hash, which agrees with the node comparison.
  static std::uint32_t HashKey(const void* key) { return CQORObjTreeNode::HashKey(key); }

 private:
  CQORObjTreeNode* node;
};

QORTREE_NAMESPACE_END

#endif  // QORTREE_NODE_HOLDER_H_
