// CStrList: the text items of the two forms, a short list's one block and a
// long list's pool with the hash index of equal-text rings that makes Delete
// O(1) on average.
#include "talista/str_list.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <limits>
#include <new>

TALISTA_NAMESPACE_BEGIN

namespace {

// The first bucket array, and the largest: the cached hash has 32 bits, and
// the array's byte size must fit a size_t. Past the cap, chains get longer.
constexpr std::size_t kFirstBuckets = 4;
constexpr std::size_t kMaxBuckets =
    sizeof(std::size_t) >= 8 ? std::size_t{1} << 31 : std::size_t{1} << 28;

// Longest text an item can hold: its length is kept in 32 bits.
constexpr std::size_t kMaxTextLength = std::numeric_limits<std::uint32_t>::max();

// Items are laid out in whole words, so that every one stays aligned.
constexpr std::size_t kWord = alignof(CDLLNode);

constexpr std::uint64_t kPrime1 = 0x9E3779B185EBCA87ull;
constexpr std::uint64_t kPrime2 = 0xC2B2AE3D27D4EB4Full;

std::uint64_t RotateLeft(std::uint64_t value, int bits) {
  return (value << bits) | (value >> (64 - bits));
}

// One multiply-rotate-multiply step per word, so that every input bit moves
// the whole accumulator.
std::uint64_t MixWord(std::uint64_t accumulator, std::uint64_t word) {
  return RotateLeft(accumulator + word * kPrime2, 31) * kPrime1;
}

std::uint64_t Load64(const char* bytes) {
  std::uint64_t word = 0;
  std::memcpy(&word, bytes, sizeof word);
  return word;
}

std::uint64_t Load32(const char* bytes) {
  std::uint32_t word = 0;
  std::memcpy(&word, bytes, sizeof word);
  return word;
}

std::uint64_t Byte(const char* bytes, std::size_t at) {
  return static_cast<unsigned char>(bytes[at]);
}

// The hash of `length` bytes: 8 at a time, then the 1 to 7 left over in one
// more word (never read past the text), then a final avalanche so that the
// low bits, which pick the bucket, depend on every byte. The length is mixed
// in first, so the few ways of packing the rest cannot make two texts of
// different lengths alike.
std::uint32_t HashText(const char* text, std::size_t length) {
  std::uint64_t hash = kPrime2 ^ (static_cast<std::uint64_t>(length) * kPrime1);
  std::size_t rest = length;
  for (; rest >= 8; rest -= 8, text += 8) hash = MixWord(hash, Load64(text));
  if (rest >= 4) {
    // Two four-byte reads that overlap cover 4 to 7 bytes.
    hash = MixWord(hash, (Load32(text) << 32) | Load32(text + rest - 4));
  } else if (rest != 0) {
    hash =
        MixWord(hash, (Byte(text, 0) << 16) | (Byte(text, rest / 2) << 8) | Byte(text, rest - 1));
  }
  hash ^= hash >> 33;
  hash *= 0xFF51AFD7ED558CCDull;
  hash ^= hash >> 33;
  hash *= 0xC4CEB9FE1A85EC53ull;
  hash ^= hash >> 33;
  return static_cast<std::uint32_t>(hash);
}

}  // namespace

// One text of the list: the list node and the length, then the bytes in the
// same storage. A long list's item has its index links (Ring) just before
// the node, so that the bytes stand at the same place after the node in both
// forms and Text/Length read either without knowing the form, and its hash
// after the bytes, at the next multiple of 4. A short list's item costs the
// node, the length and the bytes alone; a long list's the same and 20 bytes.
struct CStrList::Item : CDLLNode {
  // The index links of a long list's item; the header of str_list.h says
  // what they mean.
  struct Ring {
    Item* nextSame = nullptr;      // the next equal text in list order; the tail's is the head
    Item* nextInBucket = nullptr;  // on an entry: the next entry of its bucket; else null
  };
  struct Run;

  explicit Item(std::uint32_t textLength) : length(textLength) {}

  // The bytes follow the length, in what would be the object's padding and
  // past it: kTextOffset bytes from the start of the item.
  char* Text() { return reinterpret_cast<char*>(this) + kTextOffset; }
  const char* Text() const { return reinterpret_cast<const char*>(this) + kTextOffset; }
  bool Equals(const char* text, std::size_t textLength) const {
    return length == textLength && std::memcmp(Text(), text, length) == 0;
  }
  // For a long list's item.
  bool Holds(const char* text, std::size_t textLength, std::uint32_t textHash) const {
    return length == textLength && Hash() == textHash && std::memcmp(Text(), text, textLength) == 0;
  }

  // The ring links and the hash of a long list's item. REQUIRES: the item
  // was made by MakeItem.
  Ring& Links() { return *reinterpret_cast<Ring*>(reinterpret_cast<char*>(this) - sizeof(Ring)); }
  const Ring& Links() const {
    return *reinterpret_cast<const Ring*>(reinterpret_cast<const char*>(this) - sizeof(Ring));
  }
  Item*& NextSame() { return Links().nextSame; }
  Item* NextSame() const { return Links().nextSame; }
  Item*& NextInBucket() { return Links().nextInBucket; }
  Item* NextInBucket() const { return Links().nextInBucket; }
  std::uint32_t Hash() const {
    std::uint32_t hash = 0;
    std::memcpy(&hash, Text() + HashOffset(length), sizeof hash);
    return hash;
  }
  void SetHash(std::uint32_t hash) { std::memcpy(Text() + HashOffset(length), &hash, sizeof hash); }
  // Where the hash stands from the first byte of the text: after the NUL, at
  // a multiple of 4 from the item's start (kTextOffset is one).
  static std::size_t HashOffset(std::size_t length) { return (length + 1 + 3) / 4 * 4; }

  // The bytes an item of a `length`-byte text takes in a short list's block
  // and in a long list's pool: whole words, so that every item stays aligned.
  static std::size_t ShortFootprint(std::size_t length) {
    static_assert(sizeof(Ring) % kWord == 0, "an item after its ring stays aligned");
    // Never less than the object itself, whose padding the bytes begin in.
    return std::max(sizeof(Item), (kTextOffset + length + 1 + kWord - 1) / kWord * kWord);
  }
  static std::size_t LongFootprint(std::size_t length) {
    static_assert(kTextOffset % 4 == 0, "the hash after the bytes stays aligned");
    return sizeof(Ring) +
           (kTextOffset + HashOffset(length) + sizeof(std::uint32_t) + kWord - 1) / kWord * kWord;
  }

  std::uint32_t length;  // bytes of Text(), without the NUL

  static constexpr std::size_t kTextOffset = sizeof(CDLLNode) + sizeof(std::uint32_t);
};

// The storage of a list's items. Items of up to kLargest bytes are carved
// from chunks, each chunk twice the size of the one before up to kMaxChunk, and
// a destroyed item's bytes go on a free list of its size, for the next item of
// that size; larger items get a heap block each. The chunks go back to the heap
// as soon as no item made from them is alive, so a list emptied (by Delete,
// RemoveAll or destruction) holds none. A text thus costs no heap block of its
// own and only the bytes of its item rounded up to a word, where a block would
// round up to the allocator's granule and the allocator keep its header.
// Room made ahead (Room) is the unused bytes of the newest chunk and blocks
// kept aside for large items; it goes with the chunks.
struct CStrList::Pool {
  static constexpr std::size_t kLargest = 192;
  static constexpr std::size_t kFirstChunk = 256;
  static constexpr std::size_t kMaxChunk = 4096;

  // A chunk: its link to the one made before, then the items.
  struct Chunk {
    Chunk* older;
  };
  // A block kept aside for a large item, at the start of the block.
  struct Spare {
    Spare* next;
    std::size_t bytes;
  };

  Pool() = default;
  Pool(const Pool&) = delete;
  Pool& operator=(const Pool&) = delete;
  ~Pool() { ReleaseChunks(); }

  // Storage for an item of `bytes` (a Footprint). On std::bad_alloc nothing
  // changes.
  void* Take(std::size_t bytes) {
    if (bytes > kLargest) return TakeLarge(bytes);
    void*& head = free[bytes / kWord];
    void* storage = head;
    if (storage != nullptr) {
      head = *static_cast<void**>(storage);
    } else {
      if (static_cast<std::size_t>(end - next) < bytes) NewChunk(bytes);
      storage = next;
      next += bytes;
    }
    ++alive;
    return storage;
  }

  // Gives back what Take(bytes) returned.
  void Give(void* storage, std::size_t bytes) noexcept {
    if (bytes > kLargest) {
      CDLLMemory::Release(storage);
      // The room kept for large items goes with the last item too.
      if (alive == 0) ReleaseChunks();
      return;
    }
    void*& head = free[bytes / kWord];
    *static_cast<void**>(storage) = head;
    head = storage;
    assert(alive != 0);
    if (--alive == 0) ReleaseChunks();
  }

  // A chunk with room for at least `bytes` of items (a multiple of the word).
  void NewChunk(std::size_t bytes) {
    static_assert(sizeof(Chunk) % kWord == 0, "items after the link stay aligned");
    const std::size_t usual = chunks == nullptr ? kFirstChunk : std::min(2 * chunkSize, kMaxChunk);
    const std::size_t size = std::max(usual, sizeof(Chunk) + bytes);
    Chunk* chunk = static_cast<Chunk*>(CDLLMemory::Allocate(size));
    chunk->older = chunks;
    chunks = chunk;
    chunkSize = size;
    // The rest of the old chunk is too short for the item that asked; it
    // stays unused until the chunks go.
    next = reinterpret_cast<char*>(chunk) + sizeof(Chunk);
    end = reinterpret_cast<char*>(chunk) + size;
  }

  // Storage for a large item: a spare block that holds it, else a new block.
  void* TakeLarge(std::size_t bytes) {
    for (Spare** link = &spares; *link != nullptr; link = &(*link)->next) {
      Spare* spare = *link;
      if (spare->bytes < bytes) continue;
      *link = spare->next;
      return spare;
    }
    return CDLLMemory::Allocate(bytes);
  }

  // Room for items taking `smallBytes` from chunks in all and for `large`
  // large items of at most `largest` bytes each: the next Take calls for them
  // allocate nothing. Each such Take uses one spare block, and at least
  // `large` of them hold `largest` bytes, so every large item finds one.
  void Room(std::size_t smallBytes, std::size_t large, std::size_t largest) {
    if (static_cast<std::size_t>(end - next) < smallBytes) NewChunk(smallBytes);
    std::size_t fitting = 0;
    for (const Spare* spare = spares; spare != nullptr; spare = spare->next) {
      if (spare->bytes >= largest) ++fitting;
    }
    for (; fitting < large; ++fitting) {
      Spare* spare = static_cast<Spare*>(CDLLMemory::Allocate(largest));
      spare->next = spares;
      spare->bytes = largest;
      spares = spare;
    }
  }

  void ReleaseChunks() noexcept {
    while (chunks != nullptr) {
      Chunk* older = chunks->older;
      CDLLMemory::Release(chunks);
      chunks = older;
    }
    while (spares != nullptr) {
      Spare* later = spares->next;
      CDLLMemory::Release(spares);
      spares = later;
    }
    std::fill_n(free, sizeof free / sizeof free[0], nullptr);
    next = end = nullptr;
    chunkSize = 0;
  }

  void* free[kLargest / kWord + 1] = {};  // by item size in words
  Chunk* chunks = nullptr;                // the newest first
  Spare* spares = nullptr;                // blocks kept for large items
  std::size_t chunkSize = 0;              // of the newest chunk
  char* next = nullptr;                   // the unused bytes of the newest chunk
  char* end = nullptr;
  std::size_t alive = 0;  // items taken from chunks and not given back
};

// The long form's block: the pool of its items and the hash index.
struct CStrList::Long {
  Long() = default;
  Long(const Long&) = delete;
  Long& operator=(const Long&) = delete;
  ~Long() { CDLLMemory::Release(buckets); }

  Pool pool;
  Item** buckets = nullptr;     // owned, from CDLLMemory; bucketCount chains
  std::size_t bucketCount = 0;  // 0 or a power of two
  std::size_t distinct = 0;     // rings in the index
};

// The short form's block: this header, then the items, each at a whole word.
// A deleted item's bytes stay unused until the block is replaced.
struct CStrList::Short {
  std::uint32_t capacity;  // bytes for items after the header
  std::uint32_t used;      // bytes handed out, deleted items' included

  char* Items() { return reinterpret_cast<char*>(this + 1); }
  std::size_t Room() const { return capacity - used; }
};

// What AddTextList will add for a text: its pieces, measured only.
struct CStrList::Pieces {
  Pieces(const char* text, char separator) {
    for (const char* piece = text; *piece != '\0';) {
      const char* end = piece;
      while (*end != '\0' && *end != separator) ++end;
      const std::size_t length = static_cast<std::size_t>(end - piece);
      if (length > kMaxTextLength) throw std::bad_alloc();
      if (length != 0) {
        ++count;
        shortBytes += Item::ShortFootprint(length);
        const std::size_t bytes = Item::LongFootprint(length);
        if (bytes > Pool::kLargest) {
          ++large;
          largest = std::max(largest, bytes);
        } else {
          smallBytes += bytes;
        }
      }
      piece = *end != '\0' ? end + 1 : end;
    }
  }

  std::size_t count = 0;
  std::size_t shortBytes = 0;  // of the items in a short list
  std::size_t smallBytes = 0;  // of the items a long list carves from chunks
  std::size_t large = 0;       // items a long list gives blocks of their own
  std::size_t largest = 0;     // the largest of those
};

CStrList::Long& CStrList::LongForm() const {
  assert(IsLong());
  // The storage word is a pointer with its lowest bit as the tag (see store_).
  // NOLINTNEXTLINE(performance-no-int-to-ptr)
  return *reinterpret_cast<Long*>(store_ & ~kLongTag);
}

CStrList::Short* CStrList::ShortForm() const {
  assert(!IsLong());
  // NOLINTNEXTLINE(performance-no-int-to-ptr): the word is the pointer
  return reinterpret_cast<Short*>(store_);
}

void CStrList::FreeStore() noexcept {
  assert(GetLength() == 0);
  if (IsLong()) {
    Long* form = &LongForm();
    form->~Long();
    CDLLMemory::Release(form);
  } else {
    CDLLMemory::Release(ShortForm());
  }
  store_ = 0;
}

// ---- The short form -----------------------------------------------------------

std::size_t CStrList::ShortLiveBytes() const noexcept {
  std::size_t bytes = 0;
  for (const CDLLNode* node = GetFirst(); node != nullptr; node = GetNext(node)) {
    bytes += Item::ShortFootprint(static_cast<const Item*>(node)->length);
  }
  return bytes;
}

bool CStrList::ShortRoom(std::size_t texts, std::size_t bytes) {
  if (IsLong()) return false;
  Short* block = ShortForm();
  if (block != nullptr && block->Room() >= bytes && GetLength() + texts <= kShortTexts) return true;
  const std::size_t live = block != nullptr ? ShortLiveBytes() : 0;
  if (GetLength() + texts > kShortTexts || bytes > kShortBytes - live) {
    MakeLong(GetLength() + texts);
    return false;
  }
  // A new block for what the list holds and the new texts, with half as much
  // again ahead for a list that is growing (none for its first texts: a list
  // of one text costs that text alone), within the bound.
  const std::size_t needed = live + bytes;
  std::size_t capacity = live != 0 ? std::min(needed + needed / 2, kShortBytes) : needed;
  capacity = capacity / kWord * kWord;
  assert(capacity >= needed);
  Short* fresh = static_cast<Short*>(CDLLMemory::Allocate(sizeof(Short) + capacity));
  fresh->capacity = static_cast<std::uint32_t>(capacity);
  fresh->used = 0;
  // The items move, in list order, and the deleted ones' bytes stay behind.
  const CDLLNode* node = GetFirst();
  ForgetAll();
  while (node != nullptr) {
    const Item* item = static_cast<const Item*>(node);
    node = node->next;
    const std::size_t footprint = Item::ShortFootprint(item->length);
    Item* moved = reinterpret_cast<Item*>(fresh->Items() + fresh->used);
    std::memcpy(static_cast<void*>(moved), item, footprint);
    moved->prev = moved->next = nullptr;
    fresh->used += static_cast<std::uint32_t>(footprint);
    LinkLast(moved);
  }
  CDLLMemory::Release(block);
  store_ = reinterpret_cast<std::uintptr_t>(fresh);
  return true;
}

CStrList::Item* CStrList::MakeShortItem(const char* text, std::size_t length) noexcept {
  Short* block = ShortForm();
  const std::size_t footprint = Item::ShortFootprint(length);
  assert(block != nullptr && block->Room() >= footprint);
  Item* item = new (block->Items() + block->used) Item(static_cast<std::uint32_t>(length));
  block->used += static_cast<std::uint32_t>(footprint);
  std::memcpy(item->Text(), text, length);
  item->Text()[length] = '\0';
  return item;
}

// ---- The long form ------------------------------------------------------------

CStrList::Item* CStrList::MakeItem(const char* text, std::size_t length, std::uint32_t textHash) {
  assert(text != nullptr && length != 0);
  if (length > kMaxTextLength) throw std::bad_alloc();
  void* storage = LongForm().pool.Take(Item::LongFootprint(length));
  Item::Ring* ring = new (storage) Item::Ring;
  Item* item = new (ring + 1) Item(static_cast<std::uint32_t>(length));
  std::memcpy(item->Text(), text, length);
  item->Text()[length] = '\0';
  item->SetHash(textHash);
  return item;
}

void CStrList::DestroyItem(Item* item) noexcept {
  // Only the list's own items come here: a run's and the unlinked ones.
  assert(item != nullptr);
  const std::size_t bytes = Item::LongFootprint(item->length);
  Item::Ring* ring = &item->Links();
  item->~Item();
  ring->~Ring();
  LongForm().pool.Give(ring, bytes);
}

// Items made but not yet in a long list, joined through `next` in list
// order. Destroys what it still holds, so that a failure part way leaks
// nothing.
struct CStrList::Item::Run {
  explicit Run(CStrList& owner) : list(owner) {}
  Run(const Run&) = delete;
  Run& operator=(const Run&) = delete;
  ~Run() {
    while (Item* item = PopFront()) list.DestroyItem(item);
  }

  void Push(const char* text, std::size_t textLength, std::uint32_t textHash) {
    Item* item = list.MakeItem(text, textLength, textHash);
    if (last != nullptr) {
      last->next = item;
    } else {
      first = item;
    }
    last = item;
    ++count;
  }

  // Pushes a copy of every text of `other`, in order, with the hashes of
  // the originals where `other` is long: nothing is measured, and only a
  // short list's texts are hashed.
  void PushCopies(const CStrList& other) {
    const bool hashed = other.IsLong();
    for (const CDLLNode* position = other.GetFirst(); position != nullptr;
         position = other.GetNext(position)) {
      const Item* item = static_cast<const Item*>(position);
      Push(item->Text(), item->length,
           hashed ? item->Hash() : HashText(item->Text(), item->length));
    }
  }

  Item* PopFront() {
    Item* item = first;
    if (item == nullptr) return nullptr;
    first = static_cast<Item*>(item->next);
    if (first == nullptr) last = nullptr;
    item->next = nullptr;
    --count;
    return item;
  }

  // Links every item of the run last in the list, in order: 1, or 0 for an
  // empty run. The index gets room for all of them before the first is
  // linked, so that a failure leaves the list as it was. `distinct`: the
  // list was empty and the run's texts are distinct, so each goes in
  // without looking for an equal one.
  int LinkAll(bool distinct = false) {
    if (first == nullptr) return 0;
    list.ReserveIndex(list.LongForm().distinct + count);
    while (Item* item = PopFront()) {
      if (distinct) {
        list.EnterNew(item);
      } else {
        list.Enter(item);
      }
      list.LinkLast(item);
    }
    return 1;
  }

  CStrList& list;  // whose pool the items come from
  Item* first = nullptr;
  Item* last = nullptr;
  std::size_t count = 0;
};

void CStrList::MakeLong(std::size_t texts) {
  assert(!IsLong());
  // The long items are made in a run, as appends make them (so the pool's
  // chunks come as they would have for a list that was long from its first
  // text), while the short ones stay linked: a failure gives the run back
  // and leaves the list as it was.
  Short* block = ShortForm();
  Long* form = new (CDLLMemory::Allocate(sizeof(Long))) Long;
  store_ = reinterpret_cast<std::uintptr_t>(form) | kLongTag;
  try {
    ReserveIndex(std::max<std::size_t>(texts, GetLength()));
    Item::Run run(*this);
    for (const CDLLNode* node = GetFirst(); node != nullptr; node = GetNext(node)) {
      const Item* item = static_cast<const Item*>(node);
      run.Push(item->Text(), item->length, HashText(item->Text(), item->length));
    }
    ForgetAll();
    while (Item* item = run.PopFront()) {
      Enter(item);
      LinkLast(item);
    }
  } catch (...) {
    form->~Long();
    CDLLMemory::Release(form);
    store_ = reinterpret_cast<std::uintptr_t>(block);
    throw;
  }
  CDLLMemory::Release(block);
}

// ---- Both forms ---------------------------------------------------------------

void CStrList::ReserveTextList(const char* text, char separator) {
  if (text == nullptr) return;
  const Pieces pieces(text, separator);
  if (pieces.count == 0 || ShortRoom(pieces.count, pieces.shortBytes)) return;
  try {
    ReserveIndex(LongForm().distinct + pieces.count);
    LongForm().pool.Room(pieces.smallBytes, pieces.large, pieces.largest);
  } catch (...) {
    ReleaseRoom();
    throw;
  }
}

void CStrList::ReleaseRoom() noexcept {
  // No text: nothing points into the block.
  if (GetLength() == 0) FreeStore();
}

CStrList::CStrList(const CStrList& other) {
  try {
    AppendCopies(other, true);
  } catch (...) {
    // No destructor runs for a constructor that throws: the block the copy
    // made (its items already given back) goes here.
    FreeStore();
    throw;
  }
}

CStrList& CStrList::operator=(const CStrList& other) {
  if (this == &other) return *this;
  // The copy is made aside: on bad_alloc this list keeps its texts.
  CStrList copy(other);
  SwapLinks(copy);
  std::swap(store_, copy.store_);
  return *this;
}

CStrList::~CStrList() {
  CStrList::RemoveAll();
}

int CStrList::AddTextList(const char* text, char separator) {
  if (text == nullptr) return 0;
  // Only a short list measures the pieces first, for the room they need; a
  // long one makes them in a run as it cuts them.
  bool isShort = false;
  if (!IsLong()) {
    const Pieces pieces(text, separator);
    if (pieces.count == 0) return 0;
    isShort = ShortRoom(pieces.count, pieces.shortBytes);
  }
  // Every piece is made before the first is linked: in a short list the
  // room is there, in a long one a run holds them until all are made.
  Item::Run run(*this);
  for (const char* piece = text; *piece != '\0';) {
    const char* end = piece;
    while (*end != '\0' && *end != separator) ++end;
    // Empty pieces are dropped: a list never holds an empty text.
    const std::size_t length = static_cast<std::size_t>(end - piece);
    if (length != 0) {
      if (isShort) {
        LinkLast(MakeShortItem(piece, length));
      } else {
        run.Push(piece, length, HashText(piece, length));
      }
    }
    piece = *end != '\0' ? end + 1 : end;
  }
  return isShort ? 1 : run.LinkAll();
}

int CStrList::AddText(const char* text) {
  if (text == nullptr || *text == '\0') return 0;
  AppendPiece(text, std::strlen(text));
  return 1;
}

int CStrList::AddText(const char* text, std::size_t length) {
  if (text == nullptr || length == 0 || std::memchr(text, '\0', length) != nullptr) return 0;
  AppendPiece(text, length);
  return 1;
}

int CStrList::AddList(const CStrList& other) {
  return AppendCopies(other, false);
}

int CStrList::AppendCopies(const CStrList& other, bool fresh) {
  const std::size_t texts = static_cast<std::size_t>(other.GetLength());
  if (texts == 0) return 0;
  // The bytes of the copies matter only where they may stay short.
  const std::size_t bytes =
      !IsLong() && GetLength() + texts <= kShortTexts ? other.ShortLiveBytes() : 0;
  if (ShortRoom(texts, bytes)) {
    // The first `texts` items of `other`: when it is this list, the copies
    // come after them. The room is made, so nothing below can fail.
    const CDLLNode* position = other.GetFirst();
    for (std::size_t copied = 0; copied < texts; ++copied, position = position->next) {
      const Item* item = static_cast<const Item*>(position);
      LinkLast(MakeShortItem(item->Text(), item->length));
    }
    return 1;
  }
  // As in AddTextList, every copy is made and the index has room for all of
  // them before the first is linked. The run is complete before linking
  // starts, so a list appended to itself copies each text once.
  Item::Run run(*this);
  run.PushCopies(other);
  // A new list copying a short one stays short: a fresh copy here is of a
  // long list, whose index counts its distinct texts.
  assert(!fresh || other.IsLong());
  return run.LinkAll(fresh && other.LongForm().distinct == texts);
}

int CStrList::GetTextList(CtaString& out, const char* separator) const {
  const std::size_t separatorLength = separator != nullptr ? std::strlen(separator) : 0;
  // Build aside, so that out keeps its text if an allocation fails.
  CtaString joined;
  for (const CDLLNode* position = GetFirst(); position != nullptr; position = GetNext(position)) {
    if (position != GetFirst()) joined.Append(separator, separatorLength);
    const Item* item = static_cast<const Item*>(position);
    joined.Append(item->Text(), item->length);
  }
  out = joined;
  return 1;
}

int CStrList::Delete(const char* text) {
  if (text == nullptr) return 0;
  return Delete(text, std::strlen(text));
}

int CStrList::Delete(const char* text, std::size_t length) {
  if (text == nullptr || length == 0 || GetLength() == 0) return 0;
  Item* item = nullptr;
  if (!IsLong()) {
    // So few texts: the first equal one is found by looking at each.
    for (CDLLNode* node =
             const_cast<CDLLNode*>(GetFirst());  // NOLINT(cppcoreguidelines-pro-type-const-cast)
         node != nullptr && item == nullptr; node = node->next) {
      if (static_cast<Item*>(node)->Equals(text, length)) item = static_cast<Item*>(node);
    }
    if (item == nullptr) return 0;
    // Its bytes stay in the block until the block is replaced.
    Unlink(item);
  } else {
    const Item* first = static_cast<const Item*>(GetFirst());
    Item** link = nullptr;
    if (first->Equals(text, length)) {
      // The first item is the first equal text in list order: no need to
      // hash the argument, the item's cached hash leads to its ring.
      link = EntryLinkOf(first);
    } else if (length <= kMaxTextLength) {
      link = FindEntryLink(text, length, HashText(text, length));
    }
    if (link == nullptr) return 0;
    item = TakeHead(link);
    Unlink(item);
    DestroyItem(item);
  }
  // A list that its deletions empty (an area's list once its components are
  // gone) gives its block back, or every such list would keep its peak for
  // good.
  if (GetLength() == 0) FreeStore();
  return 1;
}

bool CStrList::PositionOf(const char* text, std::size_t length, std::size_t& position) const {
  std::size_t at = 0;
  for (const CDLLNode* node = GetFirst(); node != nullptr; node = GetNext(node), ++at) {
    if (static_cast<const Item*>(node)->Equals(text, length)) {
      position = at;
      return true;
    }
  }
  return false;
}

void CStrList::InsertTaken(std::size_t position, const char* text, std::size_t length) {
  assert(text != nullptr && length != 0 && std::memchr(text, '\0', length) == nullptr);
  Item* item = nullptr;
  if (ShortRoom(1, Item::ShortFootprint(length))) {
    item = MakeShortItem(text, length);
  } else {
    ReserveIndex(LongForm().distinct + 1);
    item = MakeItem(text, length, HashText(text, length));
    Item** link = FindEntryLink(text, length, item->Hash());
    if (link == nullptr) {
      EnterNew(item);
    } else {
      // It was the first of its equal texts: the ring's new head, the tail
      // staying the entry.
      Item* tail = *link;
      item->NextSame() = tail->NextSame();
      tail->NextSame() = item;
    }
  }
  // The position is found after the room is made: making it may move items.
  CDLLNode* before =
      const_cast<CDLLNode*>(GetFirst());  // NOLINT(cppcoreguidelines-pro-type-const-cast)
  for (std::size_t at = 0; at < position && before != nullptr; ++at) before = before->next;
  LinkBefore(item, before);
}

void CStrList::RemoveAll() {
  if (IsLong()) {
    // The index points into the items: empty it before they go.
    Long& form = LongForm();
    if (form.distinct != 0) std::fill_n(form.buckets, form.bucketCount, nullptr);
    form.distinct = 0;
    CDLList::RemoveAll();
  } else {
    // A short list's items go with its block.
    ForgetAll();
  }
  FreeStore();
}

const char* CStrList::Text(const CDLLNode* position) {
  return position != nullptr ? static_cast<const Item*>(position)->Text() : nullptr;
}

std::size_t CStrList::Length(const CDLLNode* position) {
  return position != nullptr ? static_cast<const Item*>(position)->length : 0;
}

void CStrList::DestroyNode(CDLLNode* node) {
  // Reached only from CDLList::RemoveAll, which a short list does not use.
  DestroyItem(static_cast<Item*>(node));
}

void CStrList::AppendPiece(const char* text, std::size_t length) {
  assert(text != nullptr && length != 0);
  if (length > kMaxTextLength) throw std::bad_alloc();
  if (ShortRoom(1, Item::ShortFootprint(length))) {
    LinkLast(MakeShortItem(text, length));
    return;
  }
  // One item needs no run: the index's room comes first, then the item, and
  // either failing leaves the texts as they were.
  ReserveIndex(LongForm().distinct + 1);
  Item* item = MakeItem(text, length, HashText(text, length));
  Enter(item);
  LinkLast(item);
}

CStrList::Item** CStrList::BucketOf(std::uint32_t hash) const {
  const Long& form = LongForm();
  assert(form.bucketCount != 0);
  return &form.buckets[hash & (form.bucketCount - 1)];
}

void CStrList::Reserve(std::size_t texts) {
  if (!IsLong()) {
    // A short list needs no index; one that `texts` would take past its
    // bound becomes long now.
    if (texts > kShortTexts) MakeLong(texts);
    return;
  }
  ReserveIndex(texts);
}

void CStrList::ReserveIndex(std::size_t texts) {
  Long& form = LongForm();
  if (texts <= form.bucketCount) return;
  std::size_t count = form.bucketCount != 0 ? form.bucketCount : kFirstBuckets;
  while (count < texts && count < kMaxBuckets) count *= 2;
  if (count == form.bucketCount) return;
  // The only step that can fail comes first.
  // NOLINTNEXTLINE(bugprone-sizeof-expression): an array of pointers
  Item** fresh = static_cast<Item**>(CDLLMemory::Allocate(count * sizeof(Item*)));
  std::fill_n(fresh, count, nullptr);
  for (std::size_t bucket = 0; bucket < form.bucketCount; ++bucket) {
    Item* entry = form.buckets[bucket];
    while (entry != nullptr) {
      Item* next = entry->NextInBucket();
      Item*& chain = fresh[entry->Hash() & (count - 1)];
      entry->NextInBucket() = chain;
      chain = entry;
      entry = next;
    }
  }
  CDLLMemory::Release(form.buckets);
  form.buckets = fresh;
  form.bucketCount = count;
}

void CStrList::Enter(Item* item) noexcept {
  assert(item->NextSame() == nullptr && item->NextInBucket() == nullptr);
  assert(item->Hash() == HashText(item->Text(), item->length));
  Item** link = FindEntryLink(item->Text(), item->length, item->Hash());
  if (link != nullptr) {
    // The new item joins the ring as its tail, and so takes the old tail's
    // place in the bucket.
    Item* tail = *link;
    item->NextSame() = tail->NextSame();
    tail->NextSame() = item;
    item->NextInBucket() = tail->NextInBucket();
    tail->NextInBucket() = nullptr;
    *link = item;
    return;
  }
  EnterNew(item);
}

void CStrList::EnterNew(Item* item) noexcept {
  assert(FindEntryLink(item->Text(), item->length, item->Hash()) == nullptr);
  Long& form = LongForm();
  assert(form.distinct < form.bucketCount || form.bucketCount == kMaxBuckets);
  Item** bucket = BucketOf(item->Hash());
  item->NextSame() = item;
  item->NextInBucket() = *bucket;
  *bucket = item;
  ++form.distinct;
}

CStrList::Item* CStrList::TakeHead(Item** link) noexcept {
  assert(link != nullptr && *link != nullptr);
  Item* tail = *link;
  Item* head = tail->NextSame();
  assert(head != nullptr && head->length == tail->length);
  if (head == tail) {
    // The last of its text: the ring and its entry go.
    *link = tail->NextInBucket();
    tail->NextInBucket() = nullptr;
    --LongForm().distinct;
  } else {
    tail->NextSame() = head->NextSame();
  }
  head->NextSame() = nullptr;
  return head;
}

CStrList::Item** CStrList::EntryLinkOf(const Item* head) const noexcept {
  // The ring's tail is the entry whose next equal text is `head`; entries of
  // other rings never point at it, so the pointers alone decide.
  Item** link = BucketOf(head->Hash());
  while ((*link)->NextSame() != head) {
    link = &(*link)->NextInBucket();
    assert(*link != nullptr);
  }
  return link;
}

CStrList::Item** CStrList::FindEntryLink(const char* text, std::size_t length,
                                         std::uint32_t hash) const noexcept {
  // Asked only of a long list with its bucket array (Delete, or Enter after
  // the index made room).
  for (Item** link = BucketOf(hash); *link != nullptr; link = &(*link)->NextInBucket()) {
    if ((*link)->Holds(text, length, hash)) return link;
  }
  return nullptr;
}

TALISTA_NAMESPACE_END
