// CIdPointers: an id table over one fixed, inclusive range of ids.
//
// The table hands out ids of [first, last], remembers the object registered
// under each, finds it again in O(1) and takes ids back for reuse. Slot i
// stands for id first + i. It does not own the registered objects.
//
// Invariants:
//   - TopIndex() <= Capacity() <= the range size; slots below TopIndex() have
//     each been handed out at least once.
//   - Every index on the free list is below TopIndex(), its slot is null, and
//     it is on the list once: a second release of a released id is refused.
//   - A released id is handed out again before any id above the high-water
//     mark, the oldest released first.
// Slots grow in steps of 4096 (the last step cut to the range size), and
// Capacity() counts them. They lie in one array, which a step enlarges only
// when the step passes what the array holds: then to twice its size (again
// cut to the range size), copying the slots. So handing out n ids copies
// fewer than n slots in all (O(1) per id) however large the range is, and
// most steps allocate nothing; slots are never given back while the table
// lives. A lookup is one comparison and one read of the array. Enlarging the
// array moves the slots, which is sound because nothing keeps a slot's
// address across a change of the table (Slots() holds until the next one)
// and no reader runs beside a change.
//
// Copies are deep: the same slots, free list, high-water mark and so the same
// next id; the copy's slots point to the same objects as the original's.
#ifndef QORTREE_ID_POINTERS_H_
#define QORTREE_ID_POINTERS_H_

#include <cstddef>
#include <cstdint>

#include "qortree/export.h"
#include "qortree/id_based.h"
#include "talista/id_list.h"

QORTREE_NAMESPACE_BEGIN

class QORTREE_EXPORT CIdPointers {
 public:
  // A table of the ids first..last. A range whose last id is not above its
  // first holds no id at all. Id 0 stands for "no id" on an object
  // (CIdBased), so a range that starts at 0 hands its first object an id it
  // cannot tell from none: ranges of a host's own start at 1 or above.
  // Allocates nothing yet: no slot, an empty free list.
  CIdPointers(std::uint32_t first, std::uint32_t last);
  // A table of no range, which hands out no id: a place to swap a table into.
  CIdPointers() : CIdPointers(0, 0) {}
  // See "Copies" above. Linear in the capacity of `other` plus its free list;
  // on std::bad_alloc nothing leaks.
  CIdPointers(const CIdPointers& other);
  // Self-assignment changes nothing. On std::bad_alloc the target is
  // unchanged.
  CIdPointers& operator=(const CIdPointers& other);
  // Releases the slots and the free list; the registered objects are left
  // alone and keep their ids.
  ~CIdPointers();

  // Hands out the next id and registers `object` under it (a released id
  // first, else the next one above the high-water mark). Returns 1 and sets
  // object->Id() when an id was handed out; 0 when the range is exhausted, and
  // then neither the table nor `object` changes. `object` may be null: the id
  // is consumed and its slot stays empty. On std::bad_alloc (a growth step)
  // nothing changes either. O(1) except for a growth step.
  int AllocateId(CIdBased* object);
  // Takes `id` back for reuse. Returns 1 when released; 0, with nothing
  // changed, for an id outside the handed-out part of the range or one that is
  // already released. The registered object is not told and keeps its id.
  // On std::bad_alloc nothing changes. Amortised O(1).
  int ReleaseId(std::uint32_t id);
  // Makes room on the free list so that the next `count` releases allocate
  // nothing (and so cannot fail): an operation that must not fail halfway
  // reserves for all its releases before its first change. Room beyond what
  // can still be released (the ids handed out and not yet released) is not
  // made. Changes no id, slot or order of reuse. On std::bad_alloc nothing
  // changes. O(length of the free list) when its storage grows.
  void ReserveReleases(std::uint32_t count);
  // The object registered under `id`, or null (released, registered as null,
  // or never handed out). One comparison and one read of the slots.
  CIdBased* GetItem(std::uint32_t id) const { return GetItemAt(id - firstId); }
  // GetItem of the id at `index` (id - FirstId()), for a caller that knows
  // the first id already: one comparison and one read. An id below the first
  // wraps around to an index no high-water mark reaches.
  CIdBased* GetItemAt(std::uint32_t index) const {
    return index < topIndex ? items[index] : nullptr;
  }
  // The slots as they stand, Capacity() of them from FirstId() on: slot i
  // holds what GetItemAt(i) gives (null at and above TopIndex()). For a
  // caller that compares an index with Capacity() itself and then reads one
  // slot; since Capacity() never exceeds the range size, that one comparison
  // of id - FirstId() also tells an id of the range from any other. Valid
  // until the table next changes (a growth step moves the slots).
  CIdBased* const* Slots() const { return items; }
  // Registers `object` under `id`, which must be handed out and not released,
  // in place of what the slot held; sets object->Id() when object is not null.
  // Returns 1 when done, 0 (nothing changed) otherwise. Used to point a copied
  // table at copied objects.
  int ReplaceItem(std::uint32_t id, CIdBased* object);
  // Exchanges the whole state of this table and `other`: ranges, slots, free
  // lists. Allocates nothing; O(1).
  void Swap(CIdPointers& other) noexcept;

  // The exact inverses of AllocateId and ReleaseId, for an undo journal that
  // takes its steps back last first. Each leaves the table exactly as it was
  // before the step it takes back: the same slots, free list in the same
  // order, high-water mark and so the same next id.
  // UndoAllocation takes back the allocation of `id`, which the last change
  // of the table handed out from above the high-water mark (`fromTop`) or
  // from the front of the free list; 0, with nothing changed, when `id` is
  // not handed out and in use, or (`fromTop`) is not the last below the
  // high-water mark. The free list's front is taken back with no
  // allocation after ReserveReleases(1), else it may allocate; on
  // std::bad_alloc nothing changes.
  int UndoAllocation(std::uint32_t id, bool fromTop);
  // UndoRelease takes back the release of `id`, which must be the last
  // index on the free list, and registers `object` under it again; 0, with
  // nothing changed, otherwise. Allocates nothing.
  int UndoRelease(std::uint32_t id, CIdBased* object);
  // The id the next AllocateId would hand out without growing, or 0 when it
  // would have to grow (or the range is exhausted).
  std::uint32_t NextIdInRoom() const;

  // Read-only views of the table's state, for checks and tests.
  std::uint32_t FirstId() const { return firstId; }
  std::uint32_t LastId() const { return lastId; }
  std::uint32_t Capacity() const { return capacity; }
  std::uint32_t TopIndex() const { return topIndex; }
  // The released slot indexes in the order they will be handed out again.
  const CIdList* FreeIndexes() const { return &freeIndexes; }
  // 1 when `id` is handed out and currently released, else 0.
  int IsReleased(std::uint32_t id) const;

 protected:
  // The table's own steps. Results are 1 (done) or 0 (failed); an index or id
  // passed by reference is written only on success.

  // Resets every field to an empty table of no range. Only for a table that
  // owns nothing yet: it does not release slots.
  void Init();
  // Number of ids in the range: last - first + 1 when last is above first,
  // else 0 (and so also 0 for the whole 32-bit range, whose count wraps).
  std::uint32_t MaxIdCount() const;
  // Enlarges the slots by one step of kGrowBy, cut to the range size. When
  // the arrays do not hold that many, they are first made twice as large
  // (at least the new capacity, at most the range size), the slots and
  // release marks copied and the old arrays freed. 0 when the range holds no
  // id or is fully allocated. On std::bad_alloc nothing changes.
  int Grow();
  // Takes the front of the free list. 0 when it is empty.
  int NextFreeIndex(std::uint32_t& index);
  // Takes the slot above the high-water mark, growing first when needed. 0
  // when the range is exhausted.
  int NextTopIndex(std::uint32_t& index);
  // A released slot first, else one from the top.
  int GetNextIndex(std::uint32_t& index);
  // first + index. 0 when that lies above the last id.
  int ToId(std::uint32_t index, std::uint32_t& id) const;
  // id - first. 0 for an id below the first or at or above first + the
  // high-water mark (never handed out).
  int ToIndex(std::uint32_t id, std::uint32_t& index) const {
    // One comparison: an id below firstId wraps around to at least
    // 2^32 - firstId, which no topIndex passes (the slots handed out lie
    // within the range).
    const std::uint32_t candidate = id - firstId;
    if (candidate >= topIndex) return 0;
    index = candidate;
    return 1;
  }
  // Words of release marks for `slots` slots.
  static std::size_t MarkWords(std::uint32_t slots) { return (std::size_t{slots} + 63) / 64; }
  // The release mark of slot `index`, which must lie below Capacity().
  bool IsMarked(std::uint32_t index) const {
    return ((releasedMarks[index / 64] >> (index % 64)) & 1u) != 0;
  }
  void SetMark(std::uint32_t index, bool released) {
    const std::uint64_t bit = std::uint64_t{1} << (index % 64);
    std::uint64_t& word = releasedMarks[index / 64];
    word = released ? word | bit : word & ~bit;
  }
  // Appends `index` (below the high-water mark, not released) to the free
  // list and empties its slot. On std::bad_alloc nothing changes.
  int FreeIndex(std::uint32_t index);
  // GetNextIndex, then ToId.
  int GetNextId(std::uint32_t& id);

 private:
  // Slots added by a growth step.
  static constexpr std::uint32_t kGrowBy = 4096;

  // Makes the arrays hold at least `atLeast` slots (twice their room when
  // that is more, never more than the range size), keeping every slot and
  // mark. On std::bad_alloc nothing changes.
  // REQUIRES: room < atLeast <= MaxIdCount().
  void Enlarge(std::uint32_t atLeast);
  // Frees the slots, the release marks and the free list, and leaves the
  // table owning nothing.
  void ReleaseStorage();
  // Builds the parts of `other` into this table, which owns nothing yet. On
  // std::bad_alloc this table owns what was built so far (ReleaseStorage
  // frees it).
  void CopyFrom(const CIdPointers& other);

  std::uint32_t firstId = 0;
  std::uint32_t lastId = 0;
  std::uint32_t capacity = 0;
  std::uint32_t topIndex = 0;
  // Slots the arrays hold: at least `capacity`, at most the range size.
  std::uint32_t room = 0;
  // `room` slots, owned; slot i holds the object registered under id
  // firstId + i, or null (always null at and above topIndex).
  CIdBased** items = nullptr;
  CIdList freeIndexes;
  // One bit per slot (bit i % 64 of word i / 64): set while the slot's index
  // waits on freeIndexes. Lets a double release be refused in O(1). Owned,
  // MarkWords(room) words.
  std::uint64_t* releasedMarks = nullptr;
};

QORTREE_NAMESPACE_END

#endif  // QORTREE_ID_POINTERS_H_
