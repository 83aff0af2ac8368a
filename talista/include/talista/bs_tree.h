// CBSTree: a balanced ordered tree of untyped items, at most one per key.
//
// The tree learns keys and their order from four virtual operations that a
// typed tree supplies (CopyItem, DeleteItem, CompareKeys, ItemKey, in this
// order). It is an AVL tree: Place, Search and DeleteNode take O(log n)
// comparisons; forEach visits the items in ascending key order.
//
// Ownership: the tree holds item pointers as given, never copies of them, and
// passes every item it lets go of (DeleteNode, DeleteAll, an item replaced by
// Place) to DeleteItem exactly once. The key of an item is read once, when it
// is placed, and kept in its entry: an item's key must not change while the
// tree holds it.
//
// The destructor frees only the tree's own entries; a typed tree runs DeleteAll
// in its own destructor, where its DeleteItem is still the one reached.
// Heap objects of this class come from CDLLMemory. Copying is refused: the
// items' owner is the typed tree, which knows how to copy them.
#ifndef TALISTA_BS_TREE_H_
#define TALISTA_BS_TREE_H_

#include <cstddef>

#include "qortree/export.h"
#include "talista/dll_memory.h"

// One entry of a CBSTree: an item and its key.
// Entries are made and freed by their tree only; a pointer to one stays valid
// until its entry is removed (DeleteNode, DeleteAll, destruction).
class QORTREE_EXPORT CTreeNode {
 public:
  // The item held in this entry.
  void* Item() const { return item_; }
  // The item's key, as ItemKey gave it when the item was placed.
  const void* Key() const { return key_; }

 private:
  friend class CBSTree;
  CTreeNode(void* item, const void* key) : item_(item), key_(key) {}

  void* item_;
  const void* key_;
  CTreeNode* left_ = nullptr;
  CTreeNode* right_ = nullptr;
  int height_ = 1;  // of the subtree rooted here; a leaf has height 1
};

// The visiting callback of forEach: an item and the caller's context.
typedef void (*CBSTreeVisit)(const void* item, void* context);

class QORTREE_EXPORT CBSTree : public CDLLMemory {
 public:
  CBSTree(const CBSTree&) = delete;
  CBSTree& operator=(const CBSTree&) = delete;

  // Non-zero when the tree holds no item.
  int IsEmpty() const { return root_ == nullptr ? 1 : 0; }
  // Number of items held.
  std::size_t GetCount() const { return count_; }

  // Holds `item` under ItemKey(item). When an item with an equal key is held,
  // `item` takes its entry and the held item goes to DeleteItem (after the
  // tree is consistent again); placing the held item itself again, or null,
  // changes nothing. `data` is not used; callers pass 0. One descent of
  // O(log n) comparisons. On std::bad_alloc nothing changes and `item` is
  // not taken.
  void Place(void* item, unsigned long data = 0);
  // The entry whose key compares equal to `key`, or null. O(log n)
  // comparisons.
  CTreeNode* Search(const void* key) const;
  // Removes `entry`, then passes its item to DeleteItem. An entry that is not
  // in this tree (null included) changes nothing.
  void DeleteNode(CTreeNode* entry);
  // Removes every entry, then passes each item to DeleteItem in ascending
  // key order. The tree is empty before the first DeleteItem runs.
  void DeleteAll();
  // Calls visit(item, context) once for every item, in ascending key order.
  // `visit` must not change this tree.
  void forEach(CBSTreeVisit visit, void* context) const;

 protected:
  CBSTree() = default;
  // Frees the entries still held without passing their items anywhere.
  ~CBSTree();

  // The item operations, in this order.
  virtual void* CopyItem(void* item) = 0;
  virtual void DeleteItem(void* item) = 0;
  virtual int CompareKeys(const void* a, const void* b) const = 0;
  virtual const void* ItemKey(const void* item) const = 0;

 private:
  // The AVL steps over entries (insert, remove, rotations, walks); a member so
  // that it may reach the entries' links and the item operations.
  struct Avl;

  CTreeNode* root_ = nullptr;
  std::size_t count_ = 0;
};

#endif  // TALISTA_BS_TREE_H_
