// The id table: slots indexed by id - firstId, a free list of released slot
// indexes handed out again from its front, and one released mark per slot so
// that a second release of the same id can be refused without a search.
#include "qortree/id_pointers.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <memory>
#include <utility>

#include "talista/id_list.h"

CIdPointers::CIdPointers(std::uint32_t first, std::uint32_t last) {
  Init();
  firstId = first;
  lastId = last;
}

// Holds nothing until CopyFrom has built every part, so a failed allocation
// leaks nothing.
CIdPointers::CIdPointers(const CIdPointers& other) {
  CopyFrom(other);
}

CIdPointers& CIdPointers::operator=(const CIdPointers& other) {
  if (this == &other) return *this;
  // Build the whole copy first, then take it over: a failed allocation leaves
  // this table as it was.
  CIdPointers copy(other);
  std::swap(firstId, copy.firstId);
  std::swap(lastId, copy.lastId);
  std::swap(capacity, copy.capacity);
  std::swap(topIndex, copy.topIndex);
  std::swap(growBy, copy.growBy);
  std::swap(items, copy.items);
  std::swap(freeIndexes, copy.freeIndexes);
  std::swap(releasedMarks, copy.releasedMarks);
  return *this;
}

CIdPointers::~CIdPointers() {
  delete[] items;
  delete[] releasedMarks;
  if (freeIndexes != nullptr) {
    freeIndexes->RemoveAll();
    delete freeIndexes;
  }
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

int CIdPointers::ReplaceItem(std::uint32_t id, CIdBased* object) {
  std::uint32_t index = 0;
  if (ToIndex(id, index) == 0) return 0;
  if (IsMarked(index)) return 0;
  if (object != nullptr) object->SetId(id);
  items[index] = object;
  return 1;
}

int CIdPointers::IsReleased(std::uint32_t id) const {
  std::uint32_t index = 0;
  if (ToIndex(id, index) == 0) return 0;
  return IsMarked(index) ? 1 : 0;
}

void CIdPointers::Init() {
  freeIndexes = nullptr;
  firstId = lastId = capacity = topIndex = 0;
  growBy = 4096;
  items = nullptr;
  releasedMarks = nullptr;
  freeIndexes = new CIdList;
}

std::uint32_t CIdPointers::MaxIdCount() const {
  // A range whose last id is not above its first holds no id, not one.
  return lastId > firstId ? lastId - firstId + 1 : 0;
}

int CIdPointers::Grow() {
  const std::uint32_t rangeSize = MaxIdCount();
  if (rangeSize == 0) return 0;
  if (capacity >= rangeSize) return 0;
  // Compare before adding so that a range near the top of 32 bits cannot wrap.
  const std::uint32_t newCapacity = rangeSize - capacity > growBy ? capacity + growBy : rangeSize;

  // Both arrays are allocated before anything changes, so a failure of the
  // second leaves the table as it was.
  // Only the new slots are cleared: the old ones are copied over, and writing
  // them twice would double the cost of a step that already copies the whole
  // array.
  std::unique_ptr<CIdBased*[]> newItems(new CIdBased*[newCapacity]);
  const std::size_t oldWords = MarkWords(capacity);
  const std::size_t newWords = MarkWords(newCapacity);
  std::unique_ptr<std::uint64_t[]> newMarks(new std::uint64_t[newWords]);
  if (items != nullptr) {
    std::memcpy(newItems.get(), items, sizeof(CIdBased*) * capacity);
    std::memcpy(newMarks.get(), releasedMarks, sizeof(std::uint64_t) * oldWords);
  }
  std::fill(newItems.get() + capacity, newItems.get() + newCapacity, nullptr);
  // Bits above the old capacity in its last word are clear already: slots
  // there never existed, so nothing marked them.
  std::fill(newMarks.get() + oldWords, newMarks.get() + newWords, 0);
  delete[] items;
  delete[] releasedMarks;
  items = newItems.release();
  releasedMarks = newMarks.release();
  capacity = newCapacity;
  return 1;
}

int CIdPointers::NextFreeIndex(std::uint32_t& index) {
  if (freeIndexes->IsEmpty() != 0) return 0;
  std::uint64_t value = 0;
  if (freeIndexes->GetAt(0, &value, nullptr) == nullptr) return 0;
  freeIndexes->RemoveAt(0);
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
  freeIndexes->AddId(index, 0);
  items[index] = nullptr;
  SetMark(index, true);
  return 1;
}

int CIdPointers::GetNextId(std::uint32_t& id) {
  std::uint32_t index = 0;
  if (GetNextIndex(index) == 0) return 0;
  return ToId(index, id);
}

void CIdPointers::CopyFrom(const CIdPointers& other) {
  // Runs on a table that owns nothing yet; every part is built before any is
  // stored.
  assert(items == nullptr && releasedMarks == nullptr && freeIndexes == nullptr);
  std::unique_ptr<CIdList> newFree(new CIdList(*other.freeIndexes));
  std::unique_ptr<CIdBased*[]> newItems;
  std::unique_ptr<std::uint64_t[]> newMarks;
  if (other.capacity != 0) {
    const std::size_t words = MarkWords(other.capacity);
    newItems.reset(new CIdBased*[other.capacity]);
    newMarks.reset(new std::uint64_t[words]);
    std::memcpy(newItems.get(), other.items, sizeof(CIdBased*) * other.capacity);
    std::memcpy(newMarks.get(), other.releasedMarks, sizeof(std::uint64_t) * words);
  }
  firstId = other.firstId;
  lastId = other.lastId;
  capacity = other.capacity;
  topIndex = other.topIndex;
  growBy = other.growBy;
  items = newItems.release();
  releasedMarks = newMarks.release();
  freeIndexes = newFree.release();
}
