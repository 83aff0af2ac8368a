// CIdList: the contiguous array of (value, data) elements with its movable
// front.
#include "talista/id_list.h"

#include <cassert>
#include <cstddef>
#include <cstring>
#include <limits>
#include <new>
#include <utility>

TALISTA_NAMESPACE_BEGIN

namespace {

// Smallest array worth allocating: id tables and listings add many elements.
constexpr std::uint64_t kMinCapacity = 16;

// Storage for `count` elements, throwing std::bad_alloc when the byte size
// would not fit in size_t.
CListNode* AllocateElements(std::uint64_t count) {
  if (count > std::numeric_limits<std::size_t>::max() / sizeof(CListNode)) throw std::bad_alloc();
  return static_cast<CListNode*>(
      CDLLMemory::Allocate(static_cast<std::size_t>(count) * sizeof(CListNode)));
}

void CopyElements(CListNode* to, const CListNode* from, std::uint64_t count) {
  if (count != 0) std::memcpy(to, from, static_cast<std::size_t>(count) * sizeof(CListNode));
}

// The index of `position` among the `count` elements from `front`, or `count`
// when it is none of them (null included). Compared as integers: ordering a
// pointer from elsewhere against this array with `<` would be undefined.
std::uint64_t IndexOf(const CListNode* front, std::uint64_t count, const CListNode* position) {
  if (count == 0 || position == nullptr) return count;
  const auto begin = reinterpret_cast<std::uintptr_t>(front);
  const auto at = reinterpret_cast<std::uintptr_t>(position);
  if (at < begin) return count;
  const std::uintptr_t offset = at - begin;
  if (offset % sizeof(CListNode) != 0) return count;
  const std::uint64_t index = offset / sizeof(CListNode);
  return index < count ? index : count;
}

}  // namespace

CIdList::CIdList(const CIdList& other) : CDLLMemory() {
  if (other.count_ == 0) return;
  elements_ = AllocateElements(other.count_);
  CopyElements(elements_, other.elements_ + other.head_, other.count_);
  count_ = other.count_;
  capacity_ = other.count_;
}

void CIdList::Swap(CIdList& other) noexcept {
  std::swap(elements_, other.elements_);
  std::swap(head_, other.head_);
  std::swap(count_, other.count_);
  std::swap(capacity_, other.capacity_);
}

CIdList& CIdList::operator=(const CIdList& other) {
  if (this == &other) return *this;
  // Allocate before releasing anything, so that bad_alloc leaves this list
  // as it was.
  CListNode* copy = other.count_ != 0 ? AllocateElements(other.count_) : nullptr;
  CopyElements(copy, other.elements_ + other.head_, other.count_);
  Release(elements_);
  elements_ = copy;
  head_ = 0;
  count_ = other.count_;
  capacity_ = other.count_;
  return *this;
}

CIdList::~CIdList() {
  Release(elements_);
}

void CIdList::RemoveAll() {
  Release(elements_);
  elements_ = nullptr;
  head_ = 0;
  count_ = 0;
  capacity_ = 0;
}

CListNode* CIdList::GetFirst() const {
  return count_ != 0 ? elements_ + head_ : nullptr;
}

CListNode* CIdList::GetNext(CListNode* position) const {
  const std::uint64_t index = IndexOf(elements_ + head_, count_, position);
  if (index + 1 >= count_) return nullptr;
  return elements_ + head_ + index + 1;
}

std::uint64_t CIdList::Inspect(CListNode* position) const {
  // A position of another list, or a stale one, reads as "no element".
  if (IndexOf(elements_ + head_, count_, position) >= count_) return 0;
  return position->value;
}

void CIdList::AddIdList(const CIdList* other) {
  if (other == nullptr || other->count_ == 0) return;
  // Take the count before growing: when `other` is this list, the elements it
  // held before the call are appended once.
  const std::uint64_t added = other->count_;
  Reserve(added);
  // Read the source only now: growing may have moved this list's elements,
  // and with them `other`'s when it is this list.
  const CListNode* from = other->elements_ + other->head_;
  CopyElements(elements_ + head_ + count_, from, added);
  count_ += added;
}

void CIdList::AddId(std::uint64_t value, std::uint64_t data) {
  Reserve(1);
  elements_[head_ + count_] = CListNode{value, data};
  ++count_;
}

CListNode* CIdList::AppendUnset(std::uint64_t count) {
  Reserve(count);
  CListNode* first = elements_ + head_ + count_;
  count_ += count;
  return first;
}

CListNode* CIdList::GetAt(std::uint32_t index, std::uint64_t* value, std::uint64_t* data) const {
  if (index >= count_) return nullptr;
  CListNode* element = elements_ + head_ + index;
  if (value != nullptr) *value = element->value;
  if (data != nullptr) *data = element->data;
  return element;
}

int CIdList::RemoveAt(std::uint32_t index) {
  if (index >= count_) return 0;
  CListNode* front = elements_ + head_;
  if (index == 0) {
    // The id tables take their free slots from here: just move the front.
    ++head_;
  } else if (index + 1 < count_) {
    // Close the gap from whichever side moves fewer elements.
    if (index < count_ / 2) {
      std::memmove(front + 1, front, static_cast<std::size_t>(index) * sizeof(CListNode));
      ++head_;
    } else {
      std::memmove(front + index, front + index + 1,
                   static_cast<std::size_t>(count_ - index - 1) * sizeof(CListNode));
    }
  }
  --count_;
  // An emptied list starts again at the front of its storage, which it keeps
  // for the adds that usually follow.
  if (count_ == 0) head_ = 0;
  return 1;
}

void CIdList::AddFirst(std::uint64_t value, std::uint64_t data) {
  if (head_ == 0) {
    Reserve(1);
    if (head_ == 0) {
      std::memmove(elements_ + 1, elements_, static_cast<std::size_t>(count_) * sizeof(CListNode));
      ++head_;
    }
  }
  --head_;
  elements_[head_] = CListNode{value, data};
  ++count_;
}

void CIdList::Reserve(std::uint64_t extra) {
  assert(head_ + count_ <= capacity_);
  if (extra <= capacity_ - head_ - count_) return;
  if (extra > std::numeric_limits<std::uint64_t>::max() - count_) throw std::bad_alloc();
  const std::uint64_t needed = count_ + extra;
  // When the front has moved past half of the storage, the elements fill at
  // most the other half: sliding them down costs no more than the removals
  // that made the room, and needs no allocation.
  if (head_ >= capacity_ / 2 && needed <= capacity_) {
    std::memmove(elements_, elements_ + head_,
                 static_cast<std::size_t>(count_) * sizeof(CListNode));
    head_ = 0;
    return;
  }
  // Double, so that appending costs amortised O(1).
  std::uint64_t capacity = kMinCapacity;
  if (count_ > kMinCapacity / 2) {
    capacity = count_ <= std::numeric_limits<std::uint64_t>::max() / 2 ? count_ * 2 : needed;
  }
  if (capacity < needed) capacity = needed;
  CListNode* grown = AllocateElements(capacity);
  CopyElements(grown, elements_ + head_, count_);
  Release(elements_);
  elements_ = grown;
  head_ = 0;
  capacity_ = capacity;
}

TALISTA_NAMESPACE_END
