// CIdList: an ordered list of (value, data) elements, each two unsigned 64-bit
// words. Ids and slot indexes go in as values; callers pass data 0.
//
// Elements stand in one contiguous array with a movable front, so that
//   - AddId appends at the end in amortised O(1),
//   - GetAt(0) and RemoveAt(0) take O(1) (id tables take their free slots from
//     the front),
//   - walking with GetFirst/GetNext/Inspect visits each element once, in order.
// A position (CListNode*) points into that array: it stays valid until the list
// is next changed (any add or remove), and then must not be used again.
//
// Copies are deep. Heap objects of this class come from CDLLMemory.
#ifndef TALISTA_ID_LIST_H_
#define TALISTA_ID_LIST_H_

#include <cstdint>

#include "talista/dll_memory.h"
#include "talista/export.h"

TALISTA_NAMESPACE_BEGIN

class CBSTree;

// One element of a CIdList.
struct TALISTA_EXPORT CListNode {
  std::uint64_t value;  // an id or a slot index
  std::uint64_t data;   // the caller's data word; 0 throughout the library
};

class TALISTA_EXPORT CIdList : public CDLLMemory {
 public:
  // An empty list; allocates nothing.
  CIdList() = default;
  // Deep copies: the new list holds the same elements in the same order.
  // On std::bad_alloc the target is unchanged.
  CIdList(const CIdList& other);
  CIdList& operator=(const CIdList& other);

  // Removes every element; keeps no storage.
  void RemoveAll();
  // Non-zero when the list holds no element.
  int IsEmpty() const { return count_ == 0 ? 1 : 0; }
  // Number of elements.
  std::uint64_t GetLength() const { return count_; }

  // The first element, or null for an empty list.
  CListNode* GetFirst() const;
  // The element after `position`, or null after the last one or when
  // `position` is null or is no position of this list.
  CListNode* GetNext(CListNode* position) const;
  // The value at `position`; 0 for a null position or one that is no
  // position of this list.
  std::uint64_t Inspect(CListNode* position) const;

  // The virtual operations, in this order.

  // Appends copies of every element of `other`, in its order; `other` stays as
  // it was. Adding a list to itself appends the elements it held before the
  // call, once. Null `other` changes nothing. On std::bad_alloc nothing is
  // added.
  virtual void AddIdList(const CIdList* other);
  // Appends one element. On std::bad_alloc nothing is added. Amortised O(1).
  virtual void AddId(std::uint64_t value, std::uint64_t data = 0);
  // The element at `index` (0 is the first), or null when index >= length.
  // Writes the element's value to *value and its data word to *data, each
  // only when its pointer is not null and the element exists.
  virtual CListNode* GetAt(std::uint32_t index, std::uint64_t* value,
                           std::uint64_t* data = nullptr) const;
  // Removes the element at `index`. 1 when removed, 0 when index >= length.
  // O(1) for the first and the last element, O(length) otherwise.
  virtual int RemoveAt(std::uint32_t index);

  // Frees the elements.
  virtual ~CIdList();

  // Puts one element in front of the first. Where removals from the front
  // left room there, O(1) with no allocation; otherwise the elements move up
  // by one (O(length)), allocating only when the storage is full. On
  // std::bad_alloc nothing is added.
  void AddFirst(std::uint64_t value, std::uint64_t data = 0);

  // Makes room for at least `extra` more elements at the end, so that the
  // next `extra` additions move no element. New storage holds at least twice
  // the elements there are, so reserving before each of many blocks keeps
  // appending amortised O(1). Where removals from the front have freed at
  // least half of the storage and the room suffices, the elements slide down
  // to its start instead, with no allocation. Changes no element's value or
  // order; every position held before a Reserve that made room (by either
  // way) is invalid after it. On std::bad_alloc nothing changes.
  void Reserve(std::uint64_t extra);
  // Exchanges the elements (and the storage) of this list and `other`.
  // Allocates nothing; O(1).
  void Swap(CIdList& other) noexcept;

 private:
  // An ordered tree writes a whole collection's ids in one block (see
  // CBSTree::AppendData).
  friend class CBSTree;
  // Makes room for `count` more elements as Reserve does, then appends
  // `count` elements that hold nothing yet and returns the first of them (the
  // end of the list when `count` is 0): the caller writes every one of them
  // before the list is read or changed again. The elements stand where
  // `count` AddId calls would have put them. On std::bad_alloc nothing
  // changes.
  CListNode* AppendUnset(std::uint64_t count);

  // Invariant: elements_[head_ .. head_ + count_) are the list, in order;
  // head_ + count_ <= capacity_; elements_ is null exactly when capacity_ is 0.
  CListNode* elements_ = nullptr;
  std::uint64_t head_ = 0;
  std::uint64_t count_ = 0;
  std::uint64_t capacity_ = 0;
};

TALISTA_NAMESPACE_END

#endif  // TALISTA_ID_LIST_H_
