// The id table: one array of slots indexed by id - firstId, counted out in
// steps of 4096 and enlarged by doubling when a step passes it; a free list of released slot
// indexes handed out again from its front; and one released mark per slot, in an array beside the
// slots, so that a second release of the same id can be refused without a search.
#include "qortree/id_pointers.h"

#include <algorithm>
#include <cassert>
#include <memory>
#include <utility>

#include "talista/id_list.h"

QORTREE_NAMESPACE_BEGIN

CIdPointers::CIdPointers(std::uint32_t first, std::uint32_t last) {
  Init();
  firstId = first;
  lastId = last;
}

// A failed allocation frees the parts built before it: the destructor does not
// run for a constructor that throws.
CIdPointers::CIdPointers(const CIdPointers& other) {
  try {
    CopyFrom(other);
  } catch (...) {
    ReleaseStorage();
    throw;
  }
}

CIdPointers& CIdPointers::operator=(const CIdPointers& other) {
  if (this == &other) return *this;
  // Build the whole copy first, then take it over: a failed allocation leaves
  // this table as it was.
  CIdPointers copy(other);
  Swap(copy);
  return *this;
}

CIdPointers::~CIdPointers() {
  ReleaseStorage();
}

int CIdPointers::AllocateId(CIdBased* object) {
  std::uint32_t id = 0;
  if (GetNextId(id) == 0) return 0;
  if (object != nullptr) object->SetId(id);
  std::uint32_t index = 0;
  const int found = ToIndex(id, index);
  assert(found != 0 && "an id just handed out lies below the high-water mark");
  (void)found;
  items[index] = object;
  // A reused slot is in use again: a later release of it is a first release.
  SetMark(index, false);
  return 1;
}

int CIdPointers::ReleaseId(std::uint32_t id) {
  std::uint32_t index = 0;
  if (ToIndex(id, index) == 0) return 0;
  // Putting the index on the free list twice would hand the id out twice.
  if (IsMarked(index)) return 0;
  return FreeIndex(index);
}

void CIdPointers::ReserveReleases(std::uint32_t count) {
  // At most every id handed out and still in use can be released, so more
  // room than that would never be used.
  const std::uint64_t releasable = topIndex - freeIndexes.GetLength();
  freeIndexes.Reserve(std::min<std::uint64_t>(count, releasable));
}

int CIdPointers::ReplaceItem(std::uint32_t id, CIdBased* object) {
  std::uint32_t index = 0;
  if (ToIndex(id, index) == 0) return 0;
  if (IsMarked(index)) return 0;
  if (object != nullptr) object->SetId(id);
  items[index] = object;
  return 1;
}

int CIdPointers::UndoAllocation(std::uint32_t id, bool fromTop) {
  std::uint32_t index = 0;
  if (ToIndex(id, index) == 0 || IsMarked(index)) return 0;
  if (fromTop) {
    if (index + 1 != topIndex) return 0;
    items[index] = nullptr;
    --topIndex;
    return 1;
  }
  // Back to the front it was taken from: handed out again first.
  freeIndexes.AddFirst(index, 0);
  items[index] = nullptr;
  SetMark(index, true);
  return 1;
}

int CIdPointers::UndoRelease(std::uint32_t id, CIdBased* object) {
  std::uint32_t index = 0;
  if (ToIndex(id, index) == 0 || !IsMarked(index)) return 0;
  const std::uint64_t length = freeIndexes.GetLength();
  std::uint64_t last = 0;
  if (length == 0 || freeIndexes.GetAt(static_cast<std::uint32_t>(length - 1), &last) == nullptr ||
      last != index) {
    return 0;
  }
  freeIndexes.RemoveAt(static_cast<std::uint32_t>(length - 1));
  items[index] = object;
  SetMark(index, false);
  if (object != nullptr) object->SetId(id);
  return 1;
}

std::uint32_t CIdPointers::NextIdInRoom() const {
  std::uint64_t index = 0;
  if (freeIndexes.GetAt(0, &index) == nullptr) {
    if (topIndex >= capacity) return 0;
    index = topIndex;
  }
  return firstId + static_cast<std::uint32_t>(index);
}

int CIdPointers::IsReleased(std::uint32_t id) const {
  std::uint32_t index = 0;
  if (ToIndex(id, index) == 0) return 0;
  return IsMarked(index) ? 1 : 0;
}

void CIdPointers::Init() {
  firstId = lastId = capacity = topIndex = room = 0;
  items = nullptr;
  releasedMarks = nullptr;
}

std::uint32_t CIdPointers::MaxIdCount() const {
  // A range whose last id is not above its first holds no id, not one.
  return lastId > firstId ? lastId - firstId + 1 : 0;
}

int CIdPointers::Grow() {
  const std::uint32_t rangeSize = MaxIdCount();
  if (rangeSize == 0) return 0;
  if (capacity >= rangeSize) return 0;
  const auto newCapacity = static_cast<std::uint32_t>(
      std::min<std::uint64_t>(std::uint64_t{capacity} + kGrowBy, rangeSize));
  if (newCapacity > room) Enlarge(newCapacity);
  // The slots from the old capacity on are null and their marks clear: the
  // arrays were made so, and nothing writes at or above topIndex.
  capacity = newCapacity;
  return 1;
}

void CIdPointers::Enlarge(std::uint32_t atLeast) {
  // Doubling keeps the copies of all steps below the number of slots made
  // (O(1) per id handed out); the range size caps it, so a full range wastes
  // no slot.
  const std::uint64_t doubled = 2 * std::uint64_t{room};
  const auto newRoom = static_cast<std::uint32_t>(
      std::min<std::uint64_t>(std::max<std::uint64_t>(doubled, atLeast), MaxIdCount()));
  assert(newRoom >= atLeast);

  // Both arrays are allocated before anything changes, so a failure leaves
  // the table as it was.
  std::unique_ptr<CIdBased*[]> newItems(new CIdBased*[newRoom]);
  std::unique_ptr<std::uint64_t[]> newMarks(new std::uint64_t[MarkWords(newRoom)]);
  // Slots above the old room are null, their marks clear (the bits of the
  // old last word beyond the old room are clear already).
  std::copy_n(items, room, newItems.get());
  std::fill(newItems.get() + room, newItems.get() + newRoom, nullptr);
  std::copy_n(releasedMarks, MarkWords(room), newMarks.get());
  std::fill(newMarks.get() + MarkWords(room), newMarks.get() + MarkWords(newRoom), 0);

  delete[] items;
  delete[] releasedMarks;
  items = newItems.release();
  releasedMarks = newMarks.release();
  room = newRoom;
}

int CIdPointers::NextFreeIndex(std::uint32_t& index) {
  if (freeIndexes.IsEmpty() != 0) return 0;
  std::uint64_t value = 0;
  if (freeIndexes.GetAt(0, &value, nullptr) == nullptr) return 0;
  freeIndexes.RemoveAt(0);
  index = static_cast<std::uint32_t>(value);
  assert(index < topIndex && IsMarked(index));
  return 1;
}

int CIdPointers::NextTopIndex(std::uint32_t& index) {
  if (topIndex >= capacity && Grow() == 0) return 0;
  assert(topIndex < capacity);
  index = topIndex;
  ++topIndex;
  return 1;
}

int CIdPointers::GetNextIndex(std::uint32_t& index) {
  // Released ids go out again before any id above the high-water mark.
  if (NextFreeIndex(index) != 0) return 1;
  return NextTopIndex(index);
}

int CIdPointers::ToId(std::uint32_t index, std::uint32_t& id) const {
  const std::uint32_t candidate = firstId + index;
  if (candidate > lastId) return 0;
  id = candidate;
  return 1;
}

int CIdPointers::FreeIndex(std::uint32_t index) {
  assert(index < topIndex);
  // Add to the list first: if that throws, the slot is still in use.
  freeIndexes.AddId(index, 0);
  items[index] = nullptr;
  SetMark(index, true);
  return 1;
}

int CIdPointers::GetNextId(std::uint32_t& id) {
  std::uint32_t index = 0;
  if (GetNextIndex(index) == 0) return 0;
  return ToId(index, id);
}

void CIdPointers::ReleaseStorage() {
  delete[] items;
  delete[] releasedMarks;
  items = nullptr;
  releasedMarks = nullptr;
  capacity = topIndex = room = 0;
  freeIndexes.RemoveAll();
}

void CIdPointers::Swap(CIdPointers& other) noexcept {
  std::swap(firstId, other.firstId);
  std::swap(lastId, other.lastId);
  std::swap(capacity, other.capacity);
  std::swap(topIndex, other.topIndex);
  std::swap(room, other.room);
  std::swap(items, other.items);
  freeIndexes.Swap(other.freeIndexes);
  std::swap(releasedMarks, other.releasedMarks);
}

void CIdPointers::CopyFrom(const CIdPointers& other) {
  assert(items == nullptr && releasedMarks == nullptr && freeIndexes.IsEmpty() != 0);
  freeIndexes = other.freeIndexes;
  if (other.capacity != 0) {
    // Both arrays are held before `capacity` counts them, so that
    // ReleaseStorage frees exactly what was made.
    std::unique_ptr<CIdBased*[]> slots(new CIdBased*[other.capacity]);
    std::unique_ptr<std::uint64_t[]> marks(new std::uint64_t[MarkWords(other.capacity)]);
    std::copy_n(other.items, other.capacity, slots.get());
    std::copy_n(other.releasedMarks, MarkWords(other.capacity), marks.get());
    items = slots.release();
    releasedMarks = marks.release();
    capacity = room = other.capacity;
  }
  firstId = other.firstId;
  lastId = other.lastId;
  topIndex = other.topIndex;
}

QORTREE_NAMESPACE_END
