// CBSTree: a balanced ordered tree of untyped items, at most one per key.
//
// The tree learns keys and their order from five virtual operations that a
// typed tree supplies (CopyItem, DeleteItem, CompareKeys, ItemKey, HashKey, in
// this order; the tree itself never calls CopyItem). It is an AVL tree whose
// entries also link to their parents: Place takes one descent of O(log n)
// comparisons (one comparison for a key above all held); DeleteNode and DeleteKey unhook an entry
// and rebalance by climbing the parent links, comparing no keys; forEach visits the items in
// ascending key order, forEachEntry the entries. Each entry also keeps a
// value the caller gave with its item (its data), which the tree never reads.
//
// Lookups. A collection of more than kSmallCount entries also keeps a chained
// hash index of its entries, so that Search hashes the key once and walks one
// bucket, comparing keys only where the cached hashes agree: O(1) expected. A
// smaller collection keeps no index (it costs no buckets) and searches the AVL
// tree. Invariants, relied on (and asserted) by every operation:
//   - the AVL tree holds every entry once, ordered by CompareKeys, with no two
//     keys equal; every entry's parent link names the entry whose child it
//     is (null for the root); count_ is the number of entries;
//   - more than kSmallCount entries means an index; an index means more than
//     kSmallCount / 2 entries (the gap keeps a collection that shrinks and
//     grows around the threshold from building and freeing its index over and
//     over);
//   - with an index, bucketCount_ is a power of two not below count_ (load at
//     most 1), every entry caches HashKey(its key) and sits in exactly one
//     chain, that of bucket hash & (bucketCount_ - 1). Without one the cached
//     hashes mean nothing.
// HashKey must agree with CompareKeys: keys that compare equal hash equal.
//
// Ownership: the tree holds item pointers as given, never copies of them, and
// passes every item it lets go of (DeleteNode, DeleteKey, DeleteAll, an item
// replaced by Place) to DeleteItem exactly once, after the tree and its index
// are consistent again. The key of an item is read once, when it is placed,
// and kept in its entry: an item's key must not change while the tree holds
// it.
//
// Failures: every allocation (an entry, a new bucket array) is made before the
// tree or its index is touched, so std::bad_alloc leaves both as they were.
//
// Entries come from slabs that the tree owns: the first holds
// kFirstSlabEntries (four), each further one twice as many as the one before,
// up to kMaxSlabEntries (CloneFrom and BuildFromSorted make one slab of
// exactly the entries they need; Reserve one of the next slab's size, or of
// the entries it needs when they are more). A
// removed entry goes back to the tree's free list for the next Place; the
// slabs go back to the heap when the tree holds no entry any more (the last
// removal, DeleteAll) or is destroyed. A collection of n entries thus costs
// about log2(n) heap blocks for its entries, and n of them at most
// 2n + kMaxSlabEntries entries' room.
//
// The destructor frees only the tree's own entries and buckets; a typed tree
// runs DeleteAll in its own destructor, where its DeleteItem is still the one
// reached. Heap objects of this class, and the bucket arrays, come from
// CDLLMemory. Copying is refused: the items' owner is the typed tree, which
// knows how to copy them.
#ifndef TALISTA_BS_TREE_H_
#define TALISTA_BS_TREE_H_

#include <cstddef>
#include <cstdint>

#include "talista/dll_memory.h"
#include "talista/export.h"

TALISTA_NAMESPACE_BEGIN

class CIdList;

// One entry of a CBSTree: an item, its key and the caller's data for it.
// Entries are made and freed by their tree only, in the tree's own slabs; a
// pointer to one stays valid until its entry is removed (DeleteNode,
// DeleteAll, destruction).
class TALISTA_EXPORT CTreeNode {
 public:
  // The item held in this entry.
  void* Item() const { return item_; }
  // The item's key, as ItemKey gave it when the item was placed.
  const void* Key() const { return key_; }
  // The data given with the item when it was placed (see Place, CloneFrom,
  // BuildFromSorted). The tree never reads it: a caller keeps there what it
  // would otherwise read from the item, so that a walk over the entries
  // (forEachEntry) need not touch the items.
  unsigned long Data() const { return data_; }

 private:
  friend class CBSTree;
  CTreeNode(void* item, const void* key, unsigned long data)
      : item_(item), key_(key), data_(data) {}

  // The links a walk follows come first, with the data next to them.
  CTreeNode* left_ = nullptr;
  CTreeNode* right_ = nullptr;
  void* item_;
  const void* key_;
  unsigned long data_;
  CTreeNode* parent_ = nullptr;        // null at the root
  CTreeNode* nextInBucket_ = nullptr;  // the next entry of its hash chain
  std::uint32_t hash_ = 0;             // HashKey(key_) while the tree has an index
  int height_ = 1;                     // of the subtree rooted here; a leaf has height 1
};

// The visiting callback of forEach: an item and the caller's context.
typedef void (*CBSTreeVisit)(const void* item, void* context);
// The visiting callback of forEachEntry: an entry and the caller's context.
typedef void (*CBSTreeEntryVisit)(const CTreeNode* entry, void* context);
// The cloning callback of CloneFrom: a new item equal in key to `item`, to be
// held in `entry` (whose Item() and Key() are not set yet), and the caller's
// context.
typedef void* (*CBSTreeClone)(const void* item, CTreeNode* entry, void* context);

class TALISTA_EXPORT CBSTree : public CDLLMemory {
 public:
  CBSTree(const CBSTree&) = delete;
  CBSTree& operator=(const CBSTree&) = delete;

  // Non-zero when the tree holds no item.
  int IsEmpty() const { return root_ == nullptr ? 1 : 0; }
  // Number of items held.
  std::size_t GetCount() const { return count_; }

  // Holds `item` under ItemKey(item) and returns the entry that holds it
  // (null for a null item). When an item with an equal key is held, `item`
  // takes its entry and the held item goes to DeleteItem (after the tree is
  // consistent again); placing the held item itself again, or null, changes
  // nothing. The entry keeps `data` (an item that takes a held entry: its
  // own `data`), for the caller only. A key above every key held
  // costs one comparison; any other key one descent of O(log n) comparisons,
  // and with an index a held key is found in its bucket instead. On
  // std::bad_alloc nothing changes and `item` is not taken.
  CTreeNode* Place(void* item, unsigned long data = 0);
  // Where Place would hold a key that the tree does not hold, as Probe found
  // it; good for one PlaceAt until the tree next changes.
  struct Spot {
    CTreeNode* parent = nullptr;  // the entry the new one hangs from; null: the root
    bool left = false;            // on the parent's left
    std::uint32_t hash = 0;       // HashKey(key) while the tree has an index
  };
  // The entry whose key compares equal to `key`, as Search gives it; when
  // there is none, `spot` tells where Place would hold the key. With PlaceAt,
  // a caller that must refuse a held key places a new one with the
  // comparisons and hashing of one Place, where Search and Place each
  // search. Changes nothing.
  CTreeNode* Probe(const void* key, Spot& spot) const;
  // Place of `item` at `spot`, without searching again: holds it and returns
  // its new entry, with `data`. On std::bad_alloc nothing changes and `item`
  // is not taken.
  // REQUIRES: `spot` is what Probe gave for a key comparing equal to
  // ItemKey(item), which is not held, and the tree has not changed since.
  CTreeNode* PlaceAt(const Spot& spot, void* item, unsigned long data = 0);
  // The entry whose key compares equal to `key`, or null. One hash and one
  // bucket with an index, O(log n) comparisons without.
  CTreeNode* Search(const void* key) const;
  // Removes `entry`, then passes its item to DeleteItem, and returns 1. An
  // entry that is not in this tree (null included) changes nothing and gives
  // 0; telling which climbs the entry's parent links, O(log n) steps, and
  // compares no keys.
  int DeleteNode(CTreeNode* entry);
  // Removes the entry whose key compares equal to `key`, then passes its item
  // to DeleteItem: 1, or 0 (nothing changed) when no key is equal. One lookup
  // as Search; the removal itself compares no keys.
  int DeleteKey(const void* key);
  // Removes every entry, then passes each item to DeleteItem in ascending
  // key order. The tree is empty before the first DeleteItem runs.
  void DeleteAll();
  // Fills this empty tree with clones of the items of `other`: calls
  // clone(item, entry, context) once for every item of `other`, in ascending
  // key order, and holds the result in `entry`, the entry in the place of the
  // original's, which also takes the original entry's data. The tree takes
  // the shape of `other` and its index (the same buckets, the hashes its
  // entries cached), so no key is compared or hashed.
  // On std::bad_alloc or an exception from `clone`, this tree stays empty and
  // every clone made so far has gone to DeleteItem, in ascending key order.
  // One allocation for all the entries, and one for the index of a large
  // collection.
  // REQUIRES: this tree is empty; both trees order keys alike; each clone's
  // ItemKey compares equal to, and hashes as, its original's key; null
  // clones are not allowed; `clone` does not touch either tree.
  void CloneFrom(const CBSTree& other, CBSTreeClone clone, void* context);
  // Fills this empty tree with the `count` items at `items`, which must come
  // in strictly ascending key order, in a balanced shape, and writes the
  // entry of items[i] to entries[i]; that entry keeps data[i] as its data (0
  // for every entry when `data` is null). Each key is compared with its
  // neighbour's only (count - 1 comparisons): the order is verified, not
  // trusted, so that items from outside (a file) that are out of order or
  // share a key are refused. Returns 1 when done; 0 when two neighbours are
  // not strictly ascending, and then the tree stays empty, has taken no item
  // and `entries` holds nothing of use. A large collection hashes each key
  // once for its index. On std::bad_alloc the same as a refusal: the tree
  // stays empty and the items remain the caller's. One allocation for all
  // the entries, and one for the index of a large collection.
  // REQUIRES: this tree is empty; no item is null; `entries` has room for
  // `count` entries; `data`, when given, holds `count` values.
  int BuildFromSorted(void* const* items, std::size_t count, CTreeNode** entries,
                      const unsigned long* data = nullptr);
  // The entry of the least key, or null when the tree is empty. With
  // NextEntry, a walk over the entries in ascending key order that allocates
  // nothing and compares no keys; O(n) for the whole walk, O(log n) for one
  // step at most.
  const CTreeNode* FirstEntry() const;
  // The entry after `entry` in ascending key order, or null after the last.
  // REQUIRES: `entry` is an entry of this tree.
  const CTreeNode* NextEntry(const CTreeNode* entry) const;
  // Calls visit(item, context) once for every item, in ascending key order;
  // a null `visit` visits nothing. `visit` must not change this tree. O(n).
  void forEach(CBSTreeVisit visit, void* context) const;
  // Calls visit(entry, context) once for every entry, in ascending key order;
  // a null `visit` visits nothing. `visit` must not change this tree. O(n),
  // and reads the entries only: a visit that needs no more than an entry's
  // Data() never touches the items.
  void forEachEntry(CBSTreeEntryVisit visit, void* context) const;
  // Checks every invariant stated at the top of this file: order, parent
  // links, heights and balance, count and index. O(n); for tests and
  // debugging. While a reservation holds (see Reserve), the index may serve
  // fewer entries than it otherwise would.
  bool IsConsistent() const;

  // Makes room for `places` Places of keys not held yet, so that they
  // allocate nothing until Unreserve: the entries are made and the index is
  // grown (or made, when the places make the tree large) now, and meanwhile
  // removals keep that room (an emptied tree keeps its entries, a shrinking
  // one its index). For a caller that must not fail halfway through a series of
  // removals and placements. Reserving again adds to the room. On
  // std::bad_alloc nothing changes. O(free entries + the index's size).
  void Reserve(std::size_t places);
  // Ends the reservation: the room left goes as removals would have let it
  // go. Never fails; nothing without a reservation.
  void Unreserve() noexcept;
  // Removes `entry` as DeleteNode does, but hands its item to the caller,
  // who owns it then, instead of to DeleteItem. Null, with nothing changed,
  // for an entry that is not in this tree (null included).
  void* TakeOut(CTreeNode* entry);

 protected:
  CBSTree() = default;
  // Frees the entries still held without passing their items anywhere.
  ~CBSTree();
  // Exchanges every entry (and the storage, index included) of this tree
  // and `other`; the items are not touched and each entry stays valid, now
  // in the other tree. Allocates nothing; O(1). Protected: both trees must
  // hold items of one type, which the typed class checks.
  void Swap(CBSTree& other) noexcept;

  // Appends the data of every entry to `list`, in ascending key order, each
  // as a value with data word 0, where as many CIdList::AddId calls would
  // have put them: as one block, its room made once, and without calling
  // AddId (an override of it in a class derived from CIdList is not
  // reached). Returns how many of the entries appended have data 0, for a
  // caller that keeps ids as data and reads those from the items instead.
  // On std::bad_alloc nothing is appended. O(n), reading the entries only.
  // Protected: the typed class knows what the data mean (its ids).
  // REQUIRES: `list` is not null.
  std::size_t AppendData(CIdList* list) const;

  // The item operations, in this order.

  // A new copy of `item`, owned by the caller. Not called by this class.
  virtual void* CopyItem(void* item) = 0;
  // Destroys an item the tree has let go of (see "Ownership" above).
  virtual void DeleteItem(void* item) = 0;
  // Below 0, 0 or above 0 as key `a` sorts before, equal to or after `b`.
  // Must be a strict weak order on the keys held.
  virtual int CompareKeys(const void* a, const void* b) const = 0;
  // The key of `item`; read once, when the item is placed.
  virtual const void* ItemKey(const void* item) const = 0;
  // A hash of `key` such that keys that CompareKeys finds equal hash equal.
  // Must not throw.
  virtual std::uint32_t HashKey(const void* key) const = 0;

 private:
  // Up to this many entries a tree keeps no hash index.
  static constexpr std::size_t kSmallCount = 8;
  // The bucket count of a new index; a power of two above kSmallCount.
  static constexpr std::size_t kFirstBucketCount = 16;

  // The AVL steps over entries (insert, remove, rotations, walks); a member so
  // that it may reach the entries' links and the item operations.
  struct Avl;

  // The hash index over the entries (bucket array, chains, growth).
  struct Index;

  // A block of entries: this header, then `capacity` entries.
  struct Slab;
  // The entries of a tree's first slab, and the most entries one slab holds.
  static constexpr std::size_t kFirstSlabEntries = 4;
  static constexpr std::size_t kMaxSlabEntries = 256;

  // Hangs the entries [begin, end) of a fresh slab, whose items are already
  // set, as a balanced subtree; returns its root with its parent link left to
  // the caller.
  static CTreeNode* LinkBalanced(CTreeNode* begin, CTreeNode* end);
  // Clones the subtree at `from` into the `next` entries of a fresh slab
  // (advancing it), in ascending key order; returns the new subtree's root
  // with its parent link left to the caller.
  CTreeNode* CloneSubtree(const CTreeNode* from, CTreeNode*& next, CBSTreeClone clone,
                          void* context);
  // A new entry of `item` under `key` with `data`, from the free list, which
  // a new slab refills when it is empty. On std::bad_alloc nothing changes.
  CTreeNode* TakeEntry(void* item, const void* key, unsigned long data);
  // The entries of the slab TakeEntry makes next (see "Entries" above).
  std::size_t NextSlabCapacity() const noexcept;
  // Links the slab at `storage`, room for `capacity` entries after its
  // header, in front of the others, its entries on the free list.
  void LinkSlab(void* storage, std::size_t capacity) noexcept;
  // Puts `entry`, which hangs nowhere, back on the free list.
  void GiveBack(CTreeNode* entry) noexcept;
  // Frees every slab. REQUIRES: no entry is in use.
  void ReleaseSlabs() noexcept;

  // Unhooks `removed`, already out of the AVL tree, from the index, frees it
  // and passes its item to DeleteItem.
  void FreeRemoved(CTreeNode* removed);
  // The same without DeleteItem: gives the item back.
  void* Unhook(CTreeNode* removed) noexcept;
  // PlaceAt of `item` under `key` (its ItemKey).
  CTreeNode* HoldAt(const Spot& spot, void* item, const void* key, unsigned long data);

  CTreeNode* root_ = nullptr;
  std::size_t count_ = 0;
  CTreeNode** buckets_ = nullptr;  // null: no index
  std::size_t bucketCount_ = 0;
  CTreeNode* freeEntries_ = nullptr;    // unused entries, chained through left_
  Slab* slabs_ = nullptr;               // the newest slab first
  bool reserving_ = false;              // a reservation holds (see Reserve)
};

TALISTA_NAMESPACE_END

#endif  // TALISTA_BS_TREE_H_
