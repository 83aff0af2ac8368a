// TBSTree<T>: a CBSTree of T items, ordered by T's key.
//
// Two instantiations exist, both compiled into the library:
//   - TBSTree<CQORObjTreeNode> owns its nodes: deleting an entry, emptying the
//     collection or destroying it destroys the nodes with their subtrees.
//     Children, streams and the tree's root collection are of this type.
//   - TBSTree<CQORObjTreeNodeHolder> owns its holders but not the nodes they
//     point to. A simulator model's links are of this type.
//
// T supplies a static CompareKeys(a, b) on two keys, Key(), copy construction
// and destruction.
//
// The visiting callbacks CollectIds and CollectLinkedIds turn a collection into
// ids: forEach(CollectIds, list) adds the id of every item to `list` (a
// CIdList*) in ascending key order; the list is not emptied first.
#ifndef QORTREE_TYPED_TREE_H_
#define QORTREE_TYPED_TREE_H_

#include "qortree/export.h"
#include "qortree/node_holder.h"
#include "qortree/tree_node.h"
#include "talista/bs_tree.h"

template <class T>
class TBSTree final : public CBSTree {
 public:
  TBSTree() = default;
  // Empties the collection here, where the typed DeleteItem is still reached.
  ~TBSTree() { DeleteAll(); }

  // The item filed under `key` (compared as T compares keys), or null.
  T* FindItem(const void* key) const {
    CTreeNode* entry = Search(key);
    return entry != nullptr ? static_cast<T*>(entry->Item()) : nullptr;
  }
  // Deletes the entry filed under `key`, which passes its item to DeleteItem.
  // 1 when there was one, 0 (nothing changed) when not.
  int RemoveItem(const void* key) {
    CTreeNode* entry = Search(key);
    if (entry == nullptr) return 0;
    DeleteNode(entry);
    return 1;
  }

 protected:
  // The item operations the ordered tree calls back, in its slot order.

  // A new T copied from `item` (a node copies name, kind, display name and
  // model only; a holder holds the same node); null for null.
  void* CopyItem(void* item) override {
    return item != nullptr ? new T(*static_cast<T*>(item)) : nullptr;
  }
  // Destroys `item`: a node with its subtree, a holder without its node.
  void DeleteItem(void* item) override { delete static_cast<T*>(item); }
  // T's key order: names compared without regard to case.
  int CompareKeys(const void* a, const void* b) const override { return T::CompareKeys(a, b); }
  // The item's name (a holder: its node's name), null for null.
  const void* ItemKey(const void* item) const override {
    return item != nullptr ? static_cast<const T*>(item)->Key() : nullptr;
  }
};

// The library instantiates both collections once; hosts use those.
extern template class QORTREE_EXPORT TBSTree<CQORObjTreeNode>;
extern template class QORTREE_EXPORT TBSTree<CQORObjTreeNodeHolder>;

// forEach callbacks. `item` is a node (any CIdBased) or a holder, `context` a
// CIdList*. Each adds the item's id (a holder: its linked node's id, 0 when it
// holds none) with data 0; a null item or context adds nothing.
QORTREE_EXPORT void CollectIds(const void* item, void* context);
QORTREE_EXPORT void CollectLinkedIds(const void* item, void* context);

#endif  // QORTREE_TYPED_TREE_H_
