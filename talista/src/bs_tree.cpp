// CBSTree: the AVL tree with parent links, its rebalancing, and the hash
// index that large collections keep beside it.
#include "talista/bs_tree.h"

#include <algorithm>
#include <cassert>
#include <memory>
#include <new>
#include <utility>

#include "talista/id_list.h"

TALISTA_NAMESPACE_BEGIN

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

// Every step below that returns the new root of a subtree leaves that root's
// parent link to its caller, which hangs the subtree in place (SetLeft,
// SetRight, Attach); all links inside the subtree are right on return.
struct CBSTree::Avl {
  static int Height(const CTreeNode* node) { return node != nullptr ? node->height_ : 0; }

  static int Balance(const CTreeNode* node) { return Height(node->left_) - Height(node->right_); }

  static void UpdateHeight(CTreeNode* node) {
    const int left = Height(node->left_);
    const int right = Height(node->right_);
    node->height_ = 1 + (left > right ? left : right);
  }

  static void SetLeft(CTreeNode* node, CTreeNode* child) {
    node->left_ = child;
    if (child != nullptr) child->parent_ = node;
  }

  static void SetRight(CTreeNode* node, CTreeNode* child) {
    node->right_ = child;
    if (child != nullptr) child->parent_ = node;
  }

  // Hangs `now` where `old` hung below `parent` (null: at the root).
  static void Attach(CBSTree& tree, CTreeNode* parent, const CTreeNode* old, CTreeNode* now) {
    if (now != nullptr) now->parent_ = parent;
    if (parent == nullptr) {
      tree.root_ = now;
    } else if (parent->left_ == old) {
      parent->left_ = now;
    } else {
      assert(parent->right_ == old);
      parent->right_ = now;
    }
  }

  static CTreeNode* RotateRight(CTreeNode* node) {
    CTreeNode* pivot = node->left_;
    SetLeft(node, pivot->right_);
    // NOLINTNEXTLINE(readability-suspicious-call-argument): the old parent goes below
    SetRight(pivot, node);
    UpdateHeight(node);
    UpdateHeight(pivot);
    return pivot;
  }

  static CTreeNode* RotateLeft(CTreeNode* node) {
    CTreeNode* pivot = node->right_;
    SetRight(node, pivot->left_);
    // NOLINTNEXTLINE(readability-suspicious-call-argument): the old parent goes below
    SetLeft(pivot, node);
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
      if (Balance(node->left_) < 0) SetLeft(node, RotateLeft(node->left_));
      return RotateRight(node);
    }
    if (balance < -1) {
      if (Balance(node->right_) > 0) SetRight(node, RotateRight(node->right_));
      return RotateLeft(node);
    }
    return node;
  }

  // Where an entry for `key` belongs: the held entry whose key equals it, or
  // null with *parent (null for an empty tree) and *left telling where a new
  // leaf hangs. Keys often arrive in ascending order (a sorted export, a copy
  // of another collection): one comparison with the greatest key, reached
  // without comparing, settles those; other keys take one descent.
  static CTreeNode* Locate(const CBSTree& tree, const void* key, CTreeNode** parent, bool* left) {
    *parent = nullptr;
    *left = false;
    CTreeNode* node = tree.root_;
    if (node == nullptr) return nullptr;
    CTreeNode* greatest = node;
    while (greatest->right_ != nullptr) greatest = greatest->right_;
    int order = tree.CompareKeys(key, greatest->key_);
    if (order == 0) return greatest;
    if (order > 0) {
      *parent = greatest;
      return nullptr;
    }
    while (node != nullptr) {
      order = tree.CompareKeys(key, node->key_);
      if (order == 0) return node;
      *parent = node;
      *left = order < 0;
      node = *left ? node->left_ : node->right_;
    }
    return nullptr;
  }

  // Hangs `entry`, a new leaf, where Locate said, then restores heights and
  // balance along the parent links.
  static void InsertLeaf(CBSTree& tree, CTreeNode* parent, bool left, CTreeNode* entry) {
    if (parent == nullptr) {
      assert(tree.root_ == nullptr);
      Attach(tree, nullptr, nullptr, entry);
      return;
    }
    if (left) {
      SetLeft(parent, entry);
    } else {
      SetRight(parent, entry);
    }
    Climb(tree, parent);
  }

  // Rebalances from `node` upwards until a subtree keeps the height its
  // parent saw: above it nothing changed.
  static void Climb(CBSTree& tree, CTreeNode* node) {
    while (node != nullptr) {
      CTreeNode* up = node->parent_;
      const int heightSeen = node->height_;
      CTreeNode* subtree = Rebalance(node);
      Attach(tree, up, node, subtree);
      if (subtree->height_ == heightSeen) break;
      node = up;
    }
  }

  // Whether `entry` hangs in `tree`: its parent links lead to the tree's root.
  // O(log n) steps and no comparison of keys.
  static bool Holds(const CBSTree& tree, const CTreeNode* entry) {
    while (entry->parent_ != nullptr) entry = entry->parent_;
    return entry == tree.root_;
  }

  // Takes `entry`, which hangs in `tree`, out of it and rebalances upwards
  // along the parent links: no comparison of keys.
  static void Remove(CBSTree& tree, CTreeNode* entry) {
    assert(Holds(tree, entry));
    CTreeNode* parent = entry->parent_;
    CTreeNode* lowest = parent;  // the lowest entry whose subtree changed
    if (entry->left_ == nullptr || entry->right_ == nullptr) {
      Attach(tree, parent, entry, entry->left_ != nullptr ? entry->left_ : entry->right_);
    } else {
      // Relink the successor into the entry's place rather than moving its
      // item: entries that callers hold from Search must keep denoting their
      // items.
      CTreeNode* successor = entry->right_;
      while (successor->left_ != nullptr) successor = successor->left_;
      if (successor->parent_ == entry) {
        lowest = successor;
      } else {
        lowest = successor->parent_;
        SetLeft(lowest, successor->right_);
        SetRight(successor, entry->right_);
      }
      SetLeft(successor, entry->left_);
      successor->height_ = entry->height_;
      Attach(tree, parent, entry, successor);
    }
    entry->left_ = entry->right_ = entry->parent_ = nullptr;
    Climb(tree, lowest);
  }

  // Puts `item`, whose key equals that of `held`, into `held`'s entry and
  // passes the item it held to DeleteItem; the held item itself again changes
  // nothing. Equal keys hash equal, so the entry's place in the index stays.
  static void Replace(CBSTree& tree, CTreeNode* held, void* item, const void* key,
                      unsigned long data) {
    if (held->item_ == item) return;
    void* replaced = held->item_;
    held->item_ = item;
    held->key_ = key;
    held->data_ = data;
    assert(tree.buckets_ == nullptr || held->hash_ == tree.HashKey(key));
    // The tree is whole again before DeleteItem runs, which may look into it.
    tree.DeleteItem(replaced);
  }

  // Checks the subtree at `node` hanging below `parent`: links, heights,
  // balance and the order of keys (*previous is the greatest key seen so far,
  // in ascending order). Counts its entries into *count.
  static bool Check(const CBSTree& tree, const CTreeNode* node, const CTreeNode* parent,
                    const CTreeNode** previous, std::size_t* count) {
    if (node == nullptr) return true;
    if (node->parent_ != parent) return false;
    if (!Check(tree, node->left_, node, previous, count)) return false;
    if (*previous != nullptr && tree.CompareKeys((*previous)->key_, node->key_) >= 0) return false;
    *previous = node;
    ++*count;
    if (!Check(tree, node->right_, node, previous, count)) return false;
    const int balance = Balance(node);
    const int left = Height(node->left_);
    const int right = Height(node->right_);
    return node->height_ == 1 + (left > right ? left : right) && balance >= -1 && balance <= 1;
  }

  // The deepest path of an AVL tree of as many entries as memory can hold
  // (a height of h needs at least Fib(h + 2) - 1 entries: 96 levels, more
  // than 2^64 of them).
  static constexpr int kMaxHeight = 96;

  // A walk over the entries of a subtree in ascending key order: a loop
  // with the path of entries still to be visited on a stack, not a call per
  // entry. It waits on memory at every entry it goes down to; each right
  // subtree is fetched while the walk is still on its left side, so those
  // waits overlap. Writes nothing into the tree.
  class InOrder {
   public:
    // path_ is left unset: only its first depth_ places are ever read, and
    // clearing all of them would cost a small collection's walk more than
    // the walk itself.
    // NOLINTNEXTLINE(cppcoreguidelines-pro-type-member-init)
    explicit InOrder(const CTreeNode* root) : next_(root) {
      assert(root == nullptr || root->height_ <= kMaxHeight);
      if (root != nullptr) Descend();
    }
    // The next entry, or null after the last.
    const CTreeNode* Next() {
      const CTreeNode* entry = next_;
      if (entry == nullptr) return nullptr;
      // The successor: the least entry of the right subtree, or else the
      // nearest entry on the path whose left subtree this one ends.
      if (entry->right_ != nullptr) {
        next_ = entry->right_;
        Descend();
      } else {
        next_ = depth_ != 0 ? path_[--depth_] : nullptr;
      }
      return entry;
    }

   private:
    // From next_ down to the least entry of its subtree, keeping the path.
    void Descend() {
      while (next_->left_ != nullptr) {
        Prefetch(next_->right_);
        path_[depth_++] = next_;
        next_ = next_->left_;
      }
    }

    const CTreeNode* next_;
    const CTreeNode* path_[kMaxHeight];
    int depth_ = 0;
  };

  // Hands every item of a detached subtree to DeleteItem in ascending key
  // order and gives its entries back.
  static void DeleteItems(CBSTree& tree, CTreeNode* node) {
    if (node == nullptr) return;
    DeleteItems(tree, node->left_);
    CTreeNode* right = node->right_;
    void* item = node->item_;
    tree.GiveBack(node);
    tree.DeleteItem(item);
    DeleteItems(tree, right);
  }
};

struct CBSTree::Slab {
  Slab* next;
  std::size_t capacity;

  CTreeNode* Entries() { return reinterpret_cast<CTreeNode*>(this + 1); }
};

std::size_t CBSTree::NextSlabCapacity() const noexcept {
  // Each slab twice the one before, so a collection of n entries takes about
  // log2(n) blocks. The first holds kFirstSlabEntries: most collections are
  // small (a model's links, a container of a few members), and a first slab
  // of two left such a collection with two or three blocks where one does.
  if (slabs_ == nullptr) return kFirstSlabEntries;
  return std::max(kFirstSlabEntries, std::min(2 * slabs_->capacity, kMaxSlabEntries));
}

CTreeNode* CBSTree::TakeEntry(void* item, const void* key, unsigned long data) {
  static_assert(sizeof(Slab) % alignof(CTreeNode) == 0, "entries follow the header aligned");
  if (freeEntries_ == nullptr) {
    const std::size_t capacity = NextSlabCapacity();
    LinkSlab(CDLLMemory::Allocate(sizeof(Slab) + capacity * sizeof(CTreeNode)), capacity);
  }
  CTreeNode* entry = freeEntries_;
  freeEntries_ = entry->left_;
  return ::new (entry) CTreeNode(item, key, data);
}

void CBSTree::LinkSlab(void* storage, std::size_t capacity) noexcept {
  Slab* slab = static_cast<Slab*>(storage);
  slab->next = slabs_;
  slab->capacity = capacity;
  slabs_ = slab;
  CTreeNode* entries = slab->Entries();
  for (std::size_t at = capacity; at-- > 0;) {
    // cppcheck-suppress legacyUninitvar ; made here by placement new, then linked
    CTreeNode* spare = ::new (&entries[at]) CTreeNode(nullptr, nullptr, 0);
    spare->left_ = freeEntries_;
    freeEntries_ = spare;
  }
}

void CBSTree::GiveBack(CTreeNode* entry) noexcept {
  entry->item_ = nullptr;
  entry->key_ = nullptr;
  entry->right_ = entry->parent_ = entry->nextInBucket_ = nullptr;
  entry->left_ = freeEntries_;
  freeEntries_ = entry;
}

void CBSTree::ReleaseSlabs() noexcept {
  while (slabs_ != nullptr) {
    Slab* next = slabs_->next;
    CDLLMemory::Release(slabs_);
    slabs_ = next;
  }
  freeEntries_ = nullptr;
}

struct CBSTree::Index {
  // A bucket array of empty chains, freed again unless Take() hands it on:
  // growth allocates before anything changes, and a step that fails later
  // must not leak it. A count of 0 allocates nothing.
  class NewBuckets {
   public:
    explicit NewBuckets(std::size_t count) : count_(count) {
      if (count == 0) return;
      assert((count & (count - 1)) == 0);
      // NOLINTNEXTLINE(bugprone-sizeof-expression): an array of pointers
      slots_ = static_cast<CTreeNode**>(CDLLMemory::Allocate(count * sizeof(CTreeNode*)));
      std::fill(slots_, slots_ + count, nullptr);
    }
    NewBuckets(const NewBuckets&) = delete;
    NewBuckets& operator=(const NewBuckets&) = delete;
    ~NewBuckets() { CDLLMemory::Release(slots_); }

    std::size_t Count() const { return count_; }
    bool Empty() const { return slots_ == nullptr; }
    CTreeNode** Take() {
      CTreeNode** slots = slots_;
      slots_ = nullptr;
      return slots;
    }

   private:
    CTreeNode** slots_ = nullptr;
    std::size_t count_;
  };

  static CTreeNode** Chain(CTreeNode** buckets, std::size_t count, std::uint32_t hash) {
    return &buckets[hash & (count - 1)];
  }

  // The entry of `key` (hashed to `hash`), or null. Keys are compared only
  // where the hashes agree.
  static CTreeNode* Find(const CBSTree& tree, std::uint32_t hash, const void* key) {
    assert(tree.buckets_ != nullptr);
    CTreeNode* entry = *Chain(tree.buckets_, tree.bucketCount_, hash);
    for (; entry != nullptr; entry = entry->nextInBucket_) {
      if (entry->hash_ == hash && tree.CompareKeys(key, entry->key_) == 0) return entry;
    }
    return nullptr;
  }

  static void Link(CTreeNode** buckets, std::size_t count, CTreeNode* entry) {
    CTreeNode** head = Chain(buckets, count, entry->hash_);
    entry->nextInBucket_ = *head;
    *head = entry;
  }

  static void Unlink(CBSTree& tree, CTreeNode* entry) {
    CTreeNode** link = Chain(tree.buckets_, tree.bucketCount_, entry->hash_);
    // Every entry of the tree is in the chain of its hash.
    while (*link != entry) {
      assert(*link != nullptr);
      link = &(*link)->nextInBucket_;
    }
    *link = entry->nextInBucket_;
    entry->nextInBucket_ = nullptr;
  }

  // Hashes every entry of the subtree at `node` and links it into `buckets`.
  static void LinkAll(const CBSTree& tree, CTreeNode* node, CTreeNode** buckets,
                      std::size_t count) {
    if (node == nullptr) return;
    node->hash_ = tree.HashKey(node->key_);
    Link(buckets, count, node);
    LinkAll(tree, node->left_, buckets, count);
    LinkAll(tree, node->right_, buckets, count);
  }

  // Makes the tree's index from its entries, in `buckets`.
  static void Build(CBSTree& tree, NewBuckets& buckets) {
    assert(tree.buckets_ == nullptr && tree.count_ <= buckets.Count());
    const std::size_t count = buckets.Count();
    CTreeNode** slots = buckets.Take();
    LinkAll(tree, tree.root_, slots, count);
    tree.buckets_ = slots;
    tree.bucketCount_ = count;
  }

  // Moves every entry of the index into `buckets`, then frees the old array.
  // Nothing here can fail: the array was allocated before the tree changed.
  static void Rehash(CBSTree& tree, NewBuckets& buckets) {
    const std::size_t count = buckets.Count();
    CTreeNode** slots = buckets.Take();
    for (std::size_t bucket = 0; bucket < tree.bucketCount_; ++bucket) {
      CTreeNode* entry = tree.buckets_[bucket];
      while (entry != nullptr) {
        CTreeNode* next = entry->nextInBucket_;
        Link(slots, count, entry);
        entry = next;
      }
    }
    CDLLMemory::Release(tree.buckets_);
    tree.buckets_ = slots;
    tree.bucketCount_ = count;
  }

  // Whether every entry of the subtree at `node` caches its key's hash and
  // is in the chain of that hash.
  static bool Check(const CBSTree& tree, const CTreeNode* node) {
    if (node == nullptr) return true;
    if (node->hash_ != tree.HashKey(node->key_)) return false;
    const CTreeNode* entry = *Chain(tree.buckets_, tree.bucketCount_, node->hash_);
    while (entry != nullptr && entry != node) entry = entry->nextInBucket_;
    return entry == node && Check(tree, node->left_) && Check(tree, node->right_);
  }

  // Whether the chains hold `count` entries in all.
  static bool ChainsHold(const CBSTree& tree, std::size_t count) {
    std::size_t chained = 0;
    for (std::size_t bucket = 0; bucket < tree.bucketCount_; ++bucket) {
      for (const CTreeNode* entry = tree.buckets_[bucket]; entry != nullptr;
           entry = entry->nextInBucket_) {
        ++chained;
      }
    }
    return chained == count;
  }

  static void Drop(CBSTree& tree) {
    CDLLMemory::Release(tree.buckets_);
    tree.buckets_ = nullptr;
    tree.bucketCount_ = 0;
  }

  // Holds `entry`, a new entry of a key not held, where Probe found room for
  // it: the entry's hash (given by Probe) joins its chain, after the doubled
  // bucket array, allocated by the caller, when the load would pass 1.
  static void Hold(CBSTree& tree, CTreeNode* entry, const Spot& spot, NewBuckets& grown) {
    entry->hash_ = spot.hash;
    Avl::InsertLeaf(tree, spot.parent, spot.left, entry);
    if (!grown.Empty()) Rehash(tree, grown);
    Link(tree.buckets_, tree.bucketCount_, entry);
  }
};

CBSTree::~CBSTree() {
  // The entries still held live in the slabs: they go with them.
  ReleaseSlabs();
  CDLLMemory::Release(buckets_);
}

void CBSTree::Swap(CBSTree& other) noexcept {
  std::swap(root_, other.root_);
  std::swap(count_, other.count_);
  std::swap(buckets_, other.buckets_);
  std::swap(bucketCount_, other.bucketCount_);
  std::swap(freeEntries_, other.freeEntries_);
  std::swap(slabs_, other.slabs_);
}

CTreeNode* CBSTree::Place(void* item, unsigned long data) {
  if (item == nullptr) return nullptr;
  const void* key = ItemKey(item);
  Spot spot;
  CTreeNode* held = Probe(key, spot);
  if (held != nullptr) {
    Avl::Replace(*this, held, item, key, data);
    return held;
  }
  return HoldAt(spot, item, key, data);
}

CTreeNode* CBSTree::Probe(const void* key, Spot& spot) const {
  spot = Spot();
  // With an index a held key is found in its bucket without a descent; a key
  // not held still needs the descent that orders it.
  if (buckets_ != nullptr) {
    assert((count_ > kSmallCount / 2 || reserving_) && count_ <= bucketCount_);
    spot.hash = HashKey(key);
    CTreeNode* held = Index::Find(*this, spot.hash, key);
    if (held != nullptr) return held;
  }
  return Avl::Locate(*this, key, &spot.parent, &spot.left);
}

CTreeNode* CBSTree::PlaceAt(const Spot& spot, void* item, unsigned long data) {
  assert(item != nullptr);
  return HoldAt(spot, item, ItemKey(item), data);
}

CTreeNode* CBSTree::HoldAt(const Spot& spot, void* item, const void* key, unsigned long data) {
  // The spot is still where Probe found room for this key: the place is
  // free. (Its order is not compared again here: that would be the search
  // the spot saves; IsConsistent checks it.)
  assert(spot.parent == nullptr
             ? root_ == nullptr
             : (spot.left ? spot.parent->left_ : spot.parent->right_) == nullptr);
  // Allocate before touching the tree, so that bad_alloc changes nothing: the
  // entry, and the buckets when this entry makes the tree large (a
  // reservation for that many has made the index already) or the load of
  // the index would pass 1.
  if (buckets_ != nullptr) {
    Index::NewBuckets grown(count_ + 1 > bucketCount_ ? 2 * bucketCount_ : 0);
    CTreeNode* entry = TakeEntry(item, key, data);
    Index::Hold(*this, entry, spot, grown);
    ++count_;
    return entry;
  }
  assert(count_ <= kSmallCount);
  Index::NewBuckets first(count_ == kSmallCount ? kFirstBucketCount : 0);
  CTreeNode* entry = TakeEntry(item, key, data);
  Avl::InsertLeaf(*this, spot.parent, spot.left, entry);
  ++count_;
  if (!first.Empty()) Index::Build(*this, first);
  return entry;
}

CTreeNode* CBSTree::Search(const void* key) const {
  if (buckets_ != nullptr) return Index::Find(*this, HashKey(key), key);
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

int CBSTree::DeleteNode(CTreeNode* entry) {
  if (entry == nullptr || root_ == nullptr || !Avl::Holds(*this, entry)) return 0;
  Avl::Remove(*this, entry);
  FreeRemoved(entry);
  return 1;
}

int CBSTree::DeleteKey(const void* key) {
  // One lookup (a bucket, or a descent on a small tree); the removal itself
  // climbs the parent links and compares no keys.
  CTreeNode* entry = Search(key);
  if (entry == nullptr) return 0;
  Avl::Remove(*this, entry);
  FreeRemoved(entry);
  return 1;
}

void CBSTree::FreeRemoved(CTreeNode* removed) {
  void* item = Unhook(removed);
  // The tree is whole again before DeleteItem runs, which may look into it.
  DeleteItem(item);
}

void* CBSTree::Unhook(CTreeNode* removed) noexcept {
  assert(count_ != 0);
  if (buckets_ != nullptr) Index::Unlink(*this, removed);
  --count_;
  // A reservation keeps the room it made until Unreserve.
  const bool keep = reserving_;
  if (buckets_ != nullptr && count_ <= kSmallCount / 2 && !keep) Index::Drop(*this);
  void* item = removed->item_;
  GiveBack(removed);
  // With no entry left in use the slabs go back to the heap.
  if (count_ == 0 && !keep) ReleaseSlabs();
  return item;
}

void* CBSTree::TakeOut(CTreeNode* entry) {
  if (entry == nullptr || root_ == nullptr || !Avl::Holds(*this, entry)) return nullptr;
  Avl::Remove(*this, entry);
  return Unhook(entry);
}

namespace {

// The least power of two not below `count` (and not below `least`).
std::size_t PowerOfTwoFor(std::size_t count, std::size_t least) {
  std::size_t power = least;
  while (power < count) power *= 2;
  return power;
}

}  // namespace

void CBSTree::Reserve(std::size_t places) {
  if (places == 0) return;
  std::size_t free = 0;
  for (const CTreeNode* entry = freeEntries_; entry != nullptr && free < places;
       entry = entry->left_) {
    ++free;
  }
  const std::size_t needed = count_ + places;
  // Everything is allocated before anything changes. A tree that the places
  // make large gets its index now, so that Place makes none.
  const bool grow = buckets_ != nullptr && needed > bucketCount_;
  const bool first = buckets_ == nullptr && needed > kSmallCount;
  Index::NewBuckets buckets(grow || first ? PowerOfTwoFor(needed, kFirstBucketCount) : 0);
  void* storage = nullptr;
  const std::size_t extra = places - free;
  // The slab Place would take next, or more when the places need more.
  const std::size_t capacity = extra != 0 ? std::max(extra, NextSlabCapacity()) : 0;
  if (capacity != 0) storage = CDLLMemory::Allocate(sizeof(Slab) + capacity * sizeof(CTreeNode));
  // From here nothing fails.
  reserving_ = true;
  if (storage != nullptr) LinkSlab(storage, capacity);
  if (grow) Index::Rehash(*this, buckets);
  if (first) Index::Build(*this, buckets);
}

void CBSTree::Unreserve() noexcept {
  if (!reserving_) return;
  reserving_ = false;
  if (buckets_ != nullptr && count_ <= kSmallCount / 2) Index::Drop(*this);
  if (count_ == 0) ReleaseSlabs();
}

void CBSTree::DeleteAll() {
  // Detach first: DeleteItem then sees an empty tree, and a DeleteItem that
  // looks into it finds no entry that is being freed.
  CTreeNode* root = root_;
  root_ = nullptr;
  count_ = 0;
  Index::Drop(*this);
  Avl::DeleteItems(*this, root);
  // Every entry is back unless a DeleteItem placed items again meanwhile.
  if (count_ == 0) ReleaseSlabs();
}

void CBSTree::CloneFrom(const CBSTree& other, CBSTreeClone clone, void* context) {
  assert(root_ == nullptr && count_ == 0 && slabs_ == nullptr);
  if (other.root_ == nullptr) return;
  // Both blocks come first: a failure here changes nothing.
  Index::NewBuckets buckets(other.bucketCount_);
  const std::size_t capacity = other.count_;
  std::unique_ptr<void, void (*)(void*)> storage(
      CDLLMemory::Allocate(sizeof(Slab) + capacity * sizeof(CTreeNode)), &CDLLMemory::Release);
  Slab* slab = static_cast<Slab*>(storage.get());
  slab->next = nullptr;
  slab->capacity = capacity;
  CTreeNode* const entries = slab->Entries();
  CTreeNode* next = entries;
  CTreeNode* root = nullptr;
  try {
    root = CloneSubtree(other.root_, next, clone, context);
  } catch (...) {
    // The entries were taken in ascending key order; those below `next`
    // hold clones, the one a clone failed for holds none.
    for (CTreeNode* made = entries; made != next; ++made) {
      if (made->item_ != nullptr) DeleteItem(made->item_);
    }
    throw;
  }
  assert(next == entries + capacity);
  root->parent_ = nullptr;
  slabs_ = static_cast<Slab*>(storage.release());
  root_ = root;
  count_ = other.count_;
  if (!buckets.Empty()) {
    // The chains of the copy need not run as the original's: each entry
    // just goes to the bucket of the hash it took over.
    buckets_ = buckets.Take();
    bucketCount_ = other.bucketCount_;
    for (CTreeNode* entry = entries; entry != next; ++entry) {
      Index::Link(buckets_, bucketCount_, entry);
    }
  }
  // Order, shape and the index as the original's (checked in debug builds).
  assert(IsConsistent());
}

CTreeNode* CBSTree::CloneSubtree(const CTreeNode* from, CTreeNode*& next, CBSTreeClone clone,
                                 void* context) {
  if (from == nullptr) return nullptr;
  CTreeNode* left = CloneSubtree(from->left_, next, clone, context);
  // The entry is made (with no item) before its clone, so that the clean-up
  // of a failure finds every entry taken in ascending order.
  // cppcheck-suppress legacyUninitvar ; made here by placement new
  CTreeNode* entry = ::new (next++) CTreeNode(nullptr, nullptr, from->data_);
  Avl::SetLeft(entry, left);
  void* item = clone(from->item_, entry, context);
  assert(item != nullptr);
  entry->item_ = item;
  entry->key_ = ItemKey(item);
  entry->hash_ = from->hash_;
  entry->height_ = from->height_;
  Avl::SetRight(entry, CloneSubtree(from->right_, next, clone, context));
  return entry;
}

int CBSTree::BuildFromSorted(void* const* items, std::size_t count, CTreeNode** entries,
                             const unsigned long* data) {
  assert(root_ == nullptr && count_ == 0 && slabs_ == nullptr);
  if (count == 0) return 1;
  // The order first: a refusal then costs no allocation.
  const void* previous = ItemKey(items[0]);
  for (std::size_t i = 1; i < count; ++i) {
    const void* key = ItemKey(items[i]);
    if (CompareKeys(previous, key) >= 0) return 0;
    previous = key;
  }
  // The index of a large collection as growing to `count` by Place would
  // have made it: the first bucket count, doubled until it holds them all.
  std::size_t bucketCount = 0;
  if (count > kSmallCount) {
    bucketCount = kFirstBucketCount;
    while (bucketCount < count) bucketCount *= 2;
  }
  Index::NewBuckets buckets(bucketCount);
  void* storage = CDLLMemory::Allocate(sizeof(Slab) + count * sizeof(CTreeNode));
  // Nothing below can fail.
  Slab* slab = static_cast<Slab*>(storage);
  slab->next = nullptr;
  slab->capacity = count;
  CTreeNode* const made = slab->Entries();
  for (std::size_t i = 0; i < count; ++i) {
    // cppcheck-suppress legacyUninitvar ; made here by placement new
    entries[i] =
        ::new (&made[i]) CTreeNode(items[i], ItemKey(items[i]), data != nullptr ? data[i] : 0);
  }
  CTreeNode* root = LinkBalanced(made, made + count);
  root->parent_ = nullptr;
  slabs_ = slab;
  root_ = root;
  count_ = count;
  if (!buckets.Empty()) {
    buckets_ = buckets.Take();
    bucketCount_ = bucketCount;
    for (CTreeNode* entry = made; entry != made + count; ++entry) {
      entry->hash_ = HashKey(entry->key_);
      Index::Link(buckets_, bucketCount_, entry);
    }
  }
  // No IsConsistent() assertion here: it would compare every key again, and
  // the build is to compare neighbours only (its tests check the shape).
  return 1;
}

CTreeNode* CBSTree::LinkBalanced(CTreeNode* begin, CTreeNode* end) {
  if (begin == end) return nullptr;
  // The middle entry roots the range; the halves differ in size by one at
  // most, so their heights differ by one at most.
  CTreeNode* middle = begin + (end - begin) / 2;
  Avl::SetLeft(middle, LinkBalanced(begin, middle));
  Avl::SetRight(middle, LinkBalanced(middle + 1, end));
  Avl::UpdateHeight(middle);
  return middle;
}

const CTreeNode* CBSTree::FirstEntry() const {
  const CTreeNode* entry = root_;
  if (entry == nullptr) return nullptr;
  while (entry->left_ != nullptr) entry = entry->left_;
  return entry;
}

const CTreeNode* CBSTree::NextEntry(const CTreeNode* entry) const {
  assert(entry != nullptr);
  // The least entry of the right subtree, or else the first ancestor that
  // `entry` lies to the left of.
  if (entry->right_ != nullptr) {
    entry = entry->right_;
    while (entry->left_ != nullptr) entry = entry->left_;
    return entry;
  }
  const CTreeNode* child = entry;
  const CTreeNode* parent = entry->parent_;
  while (parent != nullptr && parent->right_ == child) {
    child = parent;
    parent = parent->parent_;
  }
  return parent;
}

void CBSTree::forEach(CBSTreeVisit visit, void* context) const {
  if (visit == nullptr) return;
  Avl::InOrder walk(root_);
  while (const CTreeNode* entry = walk.Next()) visit(entry->item_, context);
}

void CBSTree::forEachEntry(CBSTreeEntryVisit visit, void* context) const {
  if (visit == nullptr) return;
  Avl::InOrder walk(root_);
  while (const CTreeNode* entry = walk.Next()) visit(entry, context);
}

std::size_t CBSTree::AppendData(CIdList* list) const {
  assert(list != nullptr);
  // The room first: a failure appends nothing, and then no element is left
  // unwritten.
  CListNode* next = list->AppendUnset(count_);
  std::size_t unrecorded = 0;
  Avl::InOrder walk(root_);
  while (const CTreeNode* entry = walk.Next()) {
    const unsigned long data = entry->data_;
    unrecorded += data == 0 ? 1 : 0;
    next->value = data;
    next->data = 0;
    ++next;
  }
  return unrecorded;
}

bool CBSTree::IsConsistent() const {
  const CTreeNode* previous = nullptr;
  std::size_t entries = 0;
  if (!Avl::Check(*this, root_, nullptr, &previous, &entries) || entries != count_) return false;
  if (buckets_ == nullptr) return count_ <= kSmallCount;
  const bool sized = (count_ > kSmallCount / 2 || reserving_) && count_ <= bucketCount_ &&
                     (bucketCount_ & (bucketCount_ - 1)) == 0;
  return sized && Index::Check(*this, root_) && Index::ChainsHold(*this, count_);
}

TALISTA_NAMESPACE_END
