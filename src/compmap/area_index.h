// The component map's index of its entries by name: a lookup in random
// order costs one hash and a probe instead of a descent among thousands of
// names with a long common prefix. An open-addressing table of pointers to
// entries that live elsewhere (the ordered map's nodes: `Entry` is its value
// type, the key in `first`), with linear probing and at most half full, so
// that an entry costs the index one slot and no block of its own. The
// pointers stay valid because map nodes never move; an entry leaves the
// index before its node goes. Not part of the public API.
#ifndef QORTREE_SRC_COMPMAP_AREA_INDEX_H_
#define QORTREE_SRC_COMPMAP_AREA_INDEX_H_

#include <cassert>
#include <cstddef>
#include <cstring>
#include <functional>
#include <string_view>

#include "qortree/export.h"

QORTREE_NAMESPACE_BEGIN

namespace qortree_internal {

template <class Entry>
class AreaIndex {
 public:
  AreaIndex() = default;
  AreaIndex(const AreaIndex&) = delete;
  AreaIndex& operator=(const AreaIndex&) = delete;
  // A moved-from index holds no entry.
  AreaIndex(AreaIndex&& other) noexcept { Take(other); }
  AreaIndex& operator=(AreaIndex&&) = delete;
  ~AreaIndex() { Free(); }

  std::size_t size() const { return size_; }

  // The entry of the `length` bytes at `key`, or null. Reads only.
  Entry* Find(const char* key, std::size_t length) const {
    if (size_ == 0) return nullptr;
    for (std::size_t slot = HashOf(key, length) & mask_;; slot = (slot + 1) & mask_) {
      Entry* entry = slots_[slot];
      if (entry == nullptr) return nullptr;
      if (entry->first.size() == length && std::memcmp(entry->first.data(), key, length) == 0) {
        return entry;
      }
    }
  }

  // Room for `count` entries in all, so that inserting up to that many
  // allocates nothing. On std::bad_alloc nothing changes.
  void Reserve(std::size_t count) {
    if (2 * count <= capacity_) return;
    std::size_t capacity = capacity_ != 0 ? capacity_ : kFirstCapacity;
    while (capacity < 2 * count) capacity *= 2;
    Entry** fresh = new Entry*[capacity]();
    Entry** old = slots_;
    const std::size_t oldCapacity = capacity_;
    slots_ = fresh;
    capacity_ = capacity;
    mask_ = capacity - 1;
    for (std::size_t slot = 0; slot < oldCapacity; ++slot) {
      if (old[slot] != nullptr) Place(old[slot]);
    }
    delete[] old;
  }

  // Enters `entry`, whose key the index does not hold. REQUIRES: room for
  // it (Reserve).
  void Insert(Entry* entry) noexcept {
    assert(2 * (size_ + 1) <= capacity_);
    Place(entry);
    ++size_;
  }

  // Takes `entry`, which the index holds, out of it. Never fails.
  void Remove(const Entry* entry) noexcept {
    std::size_t hole = HashOf(entry->first.data(), entry->first.size()) & mask_;
    while (slots_[hole] != entry) {
      assert(slots_[hole] != nullptr);
      hole = (hole + 1) & mask_;
    }
    // Later entries of the run that may stand in the hole move back into it,
    // so that no probe stops short of its entry (no markers left behind).
    for (std::size_t slot = (hole + 1) & mask_; slots_[slot] != nullptr;
         slot = (slot + 1) & mask_) {
      const std::size_t home =
          HashOf(slots_[slot]->first.data(), slots_[slot]->first.size()) & mask_;
      // The entry may move to the hole when its home is not in (hole, slot].
      if (((slot - home) & mask_) >= ((slot - hole) & mask_)) {
        slots_[hole] = slots_[slot];
        hole = slot;
      }
    }
    slots_[hole] = nullptr;
    --size_;
  }

 private:
  static constexpr std::size_t kFirstCapacity = 8;

  static std::size_t HashOf(const char* key, std::size_t length) {
    return std::hash<std::string_view>()(std::string_view(key, length));
  }

  void Place(Entry* entry) noexcept {
    std::size_t slot = HashOf(entry->first.data(), entry->first.size()) & mask_;
    while (slots_[slot] != nullptr) slot = (slot + 1) & mask_;
    slots_[slot] = entry;
  }
  void Take(AreaIndex& other) noexcept {
    slots_ = other.slots_;
    capacity_ = other.capacity_;
    mask_ = other.mask_;
    size_ = other.size_;
    other.slots_ = nullptr;
    other.capacity_ = other.mask_ = other.size_ = 0;
  }
  void Free() noexcept { delete[] slots_; }

  Entry** slots_ = nullptr;   // owned; capacity_ slots, null where free
  std::size_t capacity_ = 0;  // 0 or a power of two
  std::size_t mask_ = 0;      // capacity_ - 1
  std::size_t size_ = 0;      // entries held
};

}  // namespace qortree_internal

QORTREE_NAMESPACE_END

#endif  // QORTREE_SRC_COMPMAP_AREA_INDEX_H_
