// CStrList: an ordered list of owned, non-empty texts.
//
// Texts are appended at the end and keep their order. A list never holds an
// empty text, and no text holds the separator it was split at, so joining a
// list with "\n" and splitting the result at line feeds gives back the same
// list. Delete removes the first text equal byte by byte to its argument in
// O(1) on average, so emptying a list of n texts one by one costs O(n), also
// when many texts are equal.
//
// Copies are deep. Heap objects of this class come from CDLLMemory; lists are
// deleted through the virtual destructor. A text of 4 GiB or more is refused
// with std::bad_alloc. A position (GetFirst/GetNext) is valid until the list
// next changes: adding a text may move the others.
//
// A list has two forms, and the object is the same size in both (the links
// of CDLList and one pointer):
//
// - Short (at most kShortTexts = 16 texts and kShortBytes = 4 KiB of
//   items): every text is one item (the list node, its length, the bytes)
//   in one block. The first texts get a block of just their size; an append
//   that finds no room replaces it by one for what the list holds and half
//   as much again (moving the items, and leaving out the ones deleted
//   since). Delete looks at each text in turn, which for so few texts is
//   O(1). An empty list holds no block at all.
// - Long: a list that an append or a reservation would take past either
//   bound becomes long, once, and stays so until it holds no text. Each text
//   is an item carved from chunks the list owns (the chunks double in size up
//   to 4 KiB; an item of more than 192 bytes gets a block of its own), a
//   removed text's bytes are reused for the next text of the same size, and a
//   hash index from each distinct text to its occurrences makes Delete O(1)
//   on average. The chunks' bookkeeping and the index's counts are one
//   block made with the long form, the bucket array another.
//
// When a list holds no text any more (by Delete, RemoveAll or ReleaseRoom)
// it gives back every block it had and is short again.
//
// The long form's index:
// - Equal texts form a ring in list order through the item's nextSame: the
//   first of them (the "head") is the one Delete takes, and the last (the
//   "tail") points back to the head. A text held once is a ring of one.
// - The tail of each ring is the ring's entry in the bucket array: the
//   entries of one bucket are chained through nextInBucket, which is null on
//   every item that is not an entry. Appending an equal text makes it the new
//   tail and entry, so both appending and taking the head are O(1) once the
//   entry is found.
// - Every item of a long list caches the hash of its bytes; an entry sits in
//   bucket hash & (bucketCount - 1).
//
// Invariants of the long form:
// - bucketCount is 0 (no array yet) or a power of two, and the array holds
//   bucketCount chains.
// - distinct is the number of rings (entries), and distinct <= bucketCount
//   unless the bucket count has reached its cap. The array grows by doubling,
//   before an append changes anything, as soon as the append could take the
//   distinct texts past the bucket count (every piece counted as new).
// - Every item of the list is in exactly one ring, every ring holds only
//   byte-equal texts, no two rings hold equal texts, and ring order is list
//   order.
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
  // knows how many texts are coming. A short list that `texts` would take
  // past its bound becomes long; a short list needs no index otherwise.
  // Changes no text and no order. On std::bad_alloc nothing changes.
  void Reserve(std::size_t texts);
  // Makes room for AddTextList(text, separator): the storage of every
  // piece's item (room in a short list's block; in a long list a share of a
  // chunk, or a block kept aside for a long piece) and room in the index. A
  // short list that the pieces would take past its bound becomes long. Until the room is used up by
  // other appends, or goes with the list's last text, that call allocates nothing, and neither does
  // making the same room again. Changes no text and no order. On
  // std::bad_alloc no text changed (part of the room may have been made).
  void ReserveTextList(const char* text, char separator);
  // Gives back the room ReserveTextList or Reserve made, when the list holds
  // no text (a list with texts keeps it for the next append). Never fails.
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
  struct Long;
  struct Short;
  struct Pieces;

  // The bounds of the short form (see above).
  static constexpr std::size_t kShortTexts = 16;
  static constexpr std::size_t kShortBytes = 4096;

  bool IsLong() const { return (store_ & kLongTag) != 0; }
  // The long form's block. REQUIRES: IsLong().
  Long& LongForm() const;
  // The short form's block, or null. REQUIRES: !IsLong().
  Short* ShortForm() const;
  // Frees the block of either form and makes the list short. REQUIRES: the
  // list holds no text.
  void FreeStore() noexcept;

  // ---- The short form
  // True when the list stays short with `texts` more texts of `bytes` of
  // items: then room for them has been made. False when the list is long,
  // or has become long (with room in the index for all its texts).
  // On std::bad_alloc nothing changes.
  bool ShortRoom(std::size_t texts, std::size_t bytes);
  // The bytes of the items the short list holds.
  std::size_t ShortLiveBytes() const noexcept;
  // A short item of `length` bytes from the room made, not linked.
  Item* MakeShortItem(const char* text, std::size_t length) noexcept;
  // Makes the list long, with room in the index for `texts` texts, moving
  // its items. On std::bad_alloc nothing changes.
  void MakeLong(std::size_t texts);

  // ---- The long form
  // A new, unlinked item holding a copy of `length` bytes of `text`, whose
  // hash is `textHash`, from the long form's pool. A text of 4 GiB or more
  // is refused with bad_alloc. On std::bad_alloc nothing changes.
  Item* MakeItem(const char* text, std::size_t length, std::uint32_t textHash);
  // Gives an unlinked item of this list's back to its pool.
  void DestroyItem(Item* item) noexcept;
  // Room in the index for `texts` distinct texts. On bad_alloc nothing changes.
  void ReserveIndex(std::size_t texts);

  // Appends one text of `length` bytes (no NUL among them, length > 0).
  void AppendPiece(const char* text, std::size_t length);
  // AddList into a list that is empty (a copy being made): the texts of a
  // long `other` held once each go in without looking for equal ones.
  int AppendCopies(const CStrList& other, bool fresh);

  // The chain of the bucket for `hash`. REQUIRES: a bucket array.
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

  // The block of the list's form, owned, from CDLLMemory: null (an empty
  // short list), a Short block, or a Long block with kLongTag set.
  static constexpr std::uintptr_t kLongTag = 1;
  std::uintptr_t store_ = 0;
};

TALISTA_NAMESPACE_END

#endif  // TALISTA_STR_LIST_H_
