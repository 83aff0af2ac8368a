// CStrList: an ordered list of owned, non-empty texts.
//
// Texts are appended at the end and keep their order. A list never holds an
// empty text, and no text holds the separator it was split at, so joining a
// list with "\n" and splitting the result at line feeds gives back the same
// list. Delete removes the first text equal byte by byte to its argument in
// O(1) on average: the list keeps a hash index from each distinct text to its
// occurrences in list order, so emptying a list of n texts one by one costs
// O(n), also when many texts are equal.
//
// Copies are deep. Heap objects of this class come from CDLLMemory; lists are
// deleted through the virtual destructor. A text of 4 GiB or more is refused
// with std::bad_alloc.
//
// The index costs no allocation per text. Each text is one item (the list
// node, the index fields and the bytes together), carved from chunks that the
// list owns: a text costs no heap block of its own, only a share of a chunk
// (the chunks double in size up to 4 KiB, and a text of more than about 150
// bytes gets a block of its own). A removed text's bytes are reused for the
// next text of the same size; the chunks (and room made ahead by
// ReserveTextList) go back to the heap when the list holds no text any more. The other allocations
// are the bucket array and the chunks' bookkeeping.
//
// - Equal texts form a ring in list order through Item::nextSame: the first
//   of them (the "head") is the one Delete takes, and the last (the "tail")
//   points back to the head. A text held once is a ring of one.
// - The tail of each ring is the ring's entry in the bucket array: the
//   entries of one bucket are chained through Item::nextInBucket, which is
//   null on every item that is not an entry. Appending an equal text makes it
//   the new tail and entry, so both appending and taking the head are O(1)
//   once the entry is found.
// - Item::hash caches the hash of the bytes; an entry sits in bucket
//   hash & (bucketCount_ - 1).
//
// Invariants:
// - bucketCount_ is 0 (no array yet; then the list is empty) or a power of
//   two, and buckets_ holds bucketCount_ chains.
// - distinct_ is the number of rings (entries), and distinct_ <= bucketCount_
//   unless the bucket count has reached its cap. The array grows by doubling,
//   before an append changes anything, as soon as the append could take the
//   distinct texts past the bucket count (every piece counted as new).
// - Every item of the list is in exactly one ring, every ring holds only
//   byte-equal texts, no two rings hold equal texts, and ring order is list
//   order.
// - RemoveAll keeps the (emptied) array, for the texts to come; a Delete
//   that takes the last text frees it, so that a list emptied text by text
//   does not keep the array of its largest size; the destructor frees it.
#ifndef TALISTA_STR_LIST_H_
#define TALISTA_STR_LIST_H_

#include <cstddef>
#include <cstdint>

#include "talista/dl_list.h"
#include "talista/export.h"
#include "talista/ta_string.h"

TALISTA_NAMESPACE_BEGIN

class TALISTA_EXPORT CStrList : public CDLList {
 public:
  CStrList() = default;
  // Deep copies: the same texts in the same order. On std::bad_alloc the
  // target is unchanged.
  CStrList(const CStrList& other);
  CStrList& operator=(const CStrList& other);
  // Removes every text, then frees the index.
  ~CStrList() override;

  // Splits `text` at every `separator` and appends each non-empty piece, in
  // order. Null or empty `text` adds nothing. Returns 1 when at least one
  // piece was added, else 0. On std::bad_alloc the list is unchanged.
  int AddTextList(const char* text, char separator);
  // Appends `text` as one item, unsplit. Null or empty `text` adds nothing.
  // Returns 1 when added, else 0.
  int AddText(const char* text);
  // AddText of the `length` bytes at `text` (which need not be terminated
  // there), for a caller that knows the length: the text is not measured
  // again, only scanned for a NUL, since the list's texts are read as C texts
  // and a piece holding one is refused. Returns 1 when added, 0 for an empty
  // or refused piece.
  int AddText(const char* text, std::size_t length);
  // Appends a copy of every text of `other`, in `other`'s order; `other` may
  // be this list, whose texts then stand twice. Returns 1 when at least one
  // text was added, 0 when `other` is empty. On std::bad_alloc the list is
  // unchanged. Each copy takes a share of the list's chunks (see above; a
  // larger index when needed); the texts are neither split, measured nor
  // hashed again.
  int AddList(const CStrList& other);
  // Sets `out` to every text in list order with `separator` between
  // neighbours (null separator: nothing between). An empty list gives the
  // empty text. Returns 1.
  int GetTextList(CtaString& out, const char* separator) const;
  // Removes the first text that is byte-equal to `text`, and only that one.
  // Returns 1 when one was removed, 0 when none matched (null and the empty
  // text included). O(length of `text`) on average.
  int Delete(const char* text);
  // Delete of the `length` bytes at `text` (which need not be terminated
  // there), for a caller that knows the length: the same result, without
  // measuring the text. A piece holding a NUL matches nothing.
  int Delete(const char* text, std::size_t length);
  // The position (0 for the first text) of the first text byte-equal to the
  // `length` bytes at `text`; false when the list holds none. O(n).
  bool PositionOf(const char* text, std::size_t length, std::size_t& position) const;
  // Puts back a text that Delete took at `position` (the list as it was just
  // after that Delete): the text comes before the one now at `position`
  // (last when none), as the first of its equal texts. Allocates nothing
  // when ReserveTextList made room for it. O(position). REQUIRES: length > 0,
  // no NUL among the bytes, no equal text before `position`.
  void InsertTaken(std::size_t position, const char* text, std::size_t length);
  // Removes every text.
  // cppcheck-suppress virtualCallInConstructor ; the copy constructor empties its own new list
  void RemoveAll() override;
  // Makes room in the index for `texts` distinct texts (up to the index's
  // cap), so that appending that many grows it no more: for a caller that
  // knows how many texts are coming. Changes no text and no order. On
  // std::bad_alloc nothing changes.
  void Reserve(std::size_t texts);
  // Makes room for AddTextList(text, separator): room in the index, and the
  // storage of every piece's item (a share of a chunk, or a block kept aside
  // for a long piece). Until the room is used up by other appends, or goes
  // with the list's last text, that call allocates nothing, and neither does
  // making the same room again. Changes no text and no order. On
  // std::bad_alloc no text changed (part of the room may have been made).
  void ReserveTextList(const char* text, char separator);
  // Gives back the room ReserveTextList made, when the list holds no text
  // (a list with texts keeps it for the next append). Never fails.
  void ReleaseRoom() noexcept;

  // The text at a position from GetFirst/GetNext; null for a null position.
  static const char* Text(const CDLLNode* position);
  // The length in bytes of the text at a position, as the list keeps it (no
  // measuring); 0 for a null position.
  static std::size_t Length(const CDLLNode* position);

 protected:
  // Frees one text item that the list has unlinked.
  void DestroyNode(CDLLNode* node) override;

 private:
  struct Item;
  struct Pool;

  // A new, unlinked item holding a copy of `length` bytes of `text`, whose
  // hash is `textHash`, from this list's pool. A text of 4 GiB or more is
  // refused with bad_alloc. On std::bad_alloc nothing changes.
  Item* MakeItem(const char* text, std::size_t length, std::uint32_t textHash);
  // Gives an unlinked item of this list's back to its pool.
  void DestroyItem(Item* item) noexcept;
  // Frees the pool and whatever chunks it still has.
  void FreePool() noexcept;

  // Appends one text of `length` bytes (no NUL among them, length > 0).
  void AppendPiece(const char* text, std::size_t length);
  void CopyFrom(const CStrList& other);

  // The chain of the bucket for `hash`. REQUIRES: bucketCount_ != 0.
  Item** BucketOf(std::uint32_t hash) const;
  // Enters `item`, which is about to be linked last, into the index.
  // REQUIRES: room for one more distinct text.
  void Enter(Item* item) noexcept;
  // Enter of an item whose text the list does not hold yet: a ring of its
  // own, without looking for an equal text.
  // REQUIRES: room for one more distinct text; no equal text in the list.
  void EnterNew(Item* item) noexcept;
  // Takes the head of the ring whose entry `*link` is out of the index.
  Item* TakeHead(Item** link) noexcept;
  // The link that holds the entry of `head`'s ring.
  Item** EntryLinkOf(const Item* head) const noexcept;
  // The link that holds the entry of the ring of `text`; null when none.
  Item** FindEntryLink(const char* text, std::size_t length, std::uint32_t hash) const noexcept;

  Item** buckets_ = nullptr;     // owned, from CDLLMemory; bucketCount_ chains
  std::size_t bucketCount_ = 0;  // 0 or a power of two
  std::size_t distinct_ = 0;     // rings in the index
  Pool* pool_ = nullptr;         // owned; made by the first text, kept until destruction
};

TALISTA_NAMESPACE_END

#endif  // TALISTA_STR_LIST_H_
