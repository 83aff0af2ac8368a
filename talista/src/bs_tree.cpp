#include "talista/bs_tree.h"

#include <cassert>

namespace {

// A hint to load `entry` into the cache; no effect on the result.
inline void Prefetch(const CTreeNode* entry) {
#if defined(__GNUC__) || defined(__clang__)
  __builtin_prefetch(entry);
#else
  (void)entry;
#endif
}

}  // namespace

struct CBSTree::Avl {
  static int Height(const CTreeNode* node) { return node != nullptr ? node->height_ : 0; }

  static int Balance(const CTreeNode* node) { return Height(node->left_) - Height(node->right_); }

  static void UpdateHeight(CTreeNode* node) {
    const int left = Height(node->left_);
    const int right = Height(node->right_);
    node->height_ = 1 + (left > right ? left : right);
  }

  static CTreeNode* RotateRight(CTreeNode* node) {
    CTreeNode* pivot = node->left_;
    node->left_ = pivot->right_;
    pivot->right_ = node;
    UpdateHeight(node);
    UpdateHeight(pivot);
    return pivot;
  }

  static CTreeNode* RotateLeft(CTreeNode* node) {
    CTreeNode* pivot = node->right_;
    node->right_ = pivot->left_;
    pivot->left_ = node;
    UpdateHeight(node);
    UpdateHeight(pivot);
    return pivot;
  }

  // Restores the height and the AVL balance of `node`, whose subtrees are
  // balanced and differ in height by at most 2. Returns the subtree's new root.
  static CTreeNode* Rebalance(CTreeNode* node) {
    UpdateHeight(node);
    const int balance = Balance(node);
    if (balance > 1) {
      if (Balance(node->left_) < 0) node->left_ = RotateLeft(node->left_);
      return RotateRight(node);
    }
    if (balance < -1) {
      if (Balance(node->right_) > 0) node->right_ = RotateRight(node->right_);
      return RotateLeft(node);
    }
    return node;
  }

  // Adds `entry` under `node` unless an entry with an equal key is there;
  // that one is then left in place and written to *held, and nothing changes.
  // One descent serves both the lookup and the insertion. Returns the
  // subtree's new root.
  static CTreeNode* Insert(const CBSTree& tree, CTreeNode* node, CTreeNode* entry,
                           CTreeNode** held) {
    if (node == nullptr) return entry;
    const int order = tree.CompareKeys(entry->key_, node->key_);
    if (order == 0) {
      *held = node;
      return node;
    }
    if (order < 0) {
      node->left_ = Insert(tree, node->left_, entry, held);
    } else {
      node->right_ = Insert(tree, node->right_, entry, held);
    }
    // Nothing below changed when an equal key was found: skip the rebalance.
    return *held != nullptr ? node : Rebalance(node);
  }

  // Takes the leftmost entry out of the subtree at `node` into *least.
  // Returns the subtree's new root.
  static CTreeNode* DetachLeast(CTreeNode* node, CTreeNode** least) {
    if (node->left_ == nullptr) {
      *least = node;
      return node->right_;
    }
    node->left_ = DetachLeast(node->left_, least);
    return Rebalance(node);
  }

  // The subtree that takes the place of `node` once it is out.
  static CTreeNode* Unhook(CTreeNode* node) {
    if (node->left_ == nullptr) return node->right_;
    if (node->right_ == nullptr) return node->left_;
    // Relink the successor rather than moving its item into `node`: entries
    // that callers hold from Search must keep denoting their items.
    CTreeNode* successor = nullptr;
    CTreeNode* right = DetachLeast(node->right_, &successor);
    successor->left_ = node->left_;
    successor->right_ = right;
    return Rebalance(successor);
  }

  // Removes `entry` from the subtree at `node` when it is there, and sets
  // *removed. Returns the subtree's new root.
  static CTreeNode* Remove(const CBSTree& tree, CTreeNode* node, CTreeNode* entry, bool* removed) {
    if (node == nullptr) return nullptr;
    const int order = tree.CompareKeys(entry->key_, node->key_);
    if (order == 0) {
      // Keys are unique: an entry with this key that is not `entry` means
      // `entry` is not in this tree.
      if (node != entry) return node;
      *removed = true;
      CTreeNode* replacement = Unhook(node);
      node->left_ = nullptr;
      node->right_ = nullptr;
      return replacement;
    }
    if (order < 0) {
      node->left_ = Remove(tree, node->left_, entry, removed);
    } else {
      node->right_ = Remove(tree, node->right_, entry, removed);
    }
    return *removed ? Rebalance(node) : node;
  }

  static void Visit(const CTreeNode* node, CBSTreeVisit visit, void* context) {
    if (node == nullptr) return;
    Visit(node->left_, visit, context);
    visit(node->item_, context);
    Visit(node->right_, visit, context);
  }

  // Hands every item of a detached subtree to DeleteItem in ascending key
  // order and frees its entries.
  static void DeleteItems(CBSTree& tree, CTreeNode* node) {
    if (node == nullptr) return;
    DeleteItems(tree, node->left_);
    CTreeNode* right = node->right_;
    void* item = node->item_;
    delete node;
    tree.DeleteItem(item);
    DeleteItems(tree, right);
  }

  static void Free(CTreeNode* node) {
    if (node == nullptr) return;
    Free(node->left_);
    Free(node->right_);
    delete node;
  }
};

CBSTree::~CBSTree() {
  Avl::Free(root_);
}

void CBSTree::Place(void* item, unsigned long /*data*/) {
  if (item == nullptr) return;
  const void* key = ItemKey(item);
  // Allocate before touching the tree, so that bad_alloc changes nothing. An
  // entry made for a key already held is freed again: replacing is rare,
  // while every new item would otherwise pay a second descent.
  auto* entry = new CTreeNode(item, key);
  CTreeNode* held = nullptr;
  root_ = Avl::Insert(*this, root_, entry, &held);
  if (held == nullptr) {
    ++count_;
    return;
  }
  delete entry;
  // Placing the held item again must not delete it.
  if (held->item_ == item) return;
  void* replaced = held->item_;
  held->item_ = item;
  held->key_ = key;
  // The tree is whole again before DeleteItem runs, which may look into it.
  DeleteItem(replaced);
}

CTreeNode* CBSTree::Search(const void* key) const {
  CTreeNode* node = root_;
  while (node != nullptr) {
    // A descent waits on memory at every step; fetching both children while
    // the keys are compared hides part of that wait.
    Prefetch(node->left_);
    Prefetch(node->right_);
    const int order = CompareKeys(key, node->key_);
    if (order == 0) return node;
    node = order < 0 ? node->left_ : node->right_;
  }
  return nullptr;
}

void CBSTree::DeleteNode(CTreeNode* entry) {
  if (entry == nullptr || root_ == nullptr) return;
  bool removed = false;
  root_ = Avl::Remove(*this, root_, entry, &removed);
  if (!removed) return;
  assert(count_ != 0);
  --count_;
  void* item = entry->item_;
  delete entry;
  DeleteItem(item);
}

void CBSTree::DeleteAll() {
  // Detach first: DeleteItem then sees an empty tree, and a DeleteItem that
  // looks into it finds no entry that is being freed.
  CTreeNode* root = root_;
  root_ = nullptr;
  count_ = 0;
  Avl::DeleteItems(*this, root);
}

void CBSTree::forEach(CBSTreeVisit visit, void* context) const {
  if (visit == nullptr) return;
  Avl::Visit(root_, visit, context);
}
