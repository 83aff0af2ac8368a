// CStrList: the text items, each with its bytes in one block of the list's
// pool, and the hash index of equal-text rings that makes Delete O(1) on average.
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

// One text of the list. The bytes follow the item in the same allocation, so
// appending a text costs one allocation; the header of str_list.h says what
// the index fields mean.
struct CStrList::Item : CDLLNode {
  Item(std::uint32_t textLength, std::uint32_t textHash) : hash(textHash), length(textLength) {}

  char* Text() { return reinterpret_cast<char*>(this + 1); }
  const char* Text() const { return reinterpret_cast<const char*>(this + 1); }
  bool Holds(const char* text, std::size_t textLength, std::uint32_t textHash) const {
    return hash == textHash && length == textLength && std::memcmp(Text(), text, length) == 0;
  }

  // The bytes an item of a `length`-byte text takes in a pool: whole words,
  // so that every item in a chunk stays aligned.
  static std::size_t Footprint(std::size_t length) {
    return (sizeof(Item) + length + 1 + kWord - 1) / kWord * kWord;
  }
  static constexpr std::size_t kWord = alignof(CDLLNode);

  struct Run;

  Item* nextSame = nullptr;      // the next equal text in list order; the tail's is the head
  Item* nextInBucket = nullptr;  // on an entry: the next entry of its bucket; else null
  std::uint32_t hash;            // HashText of the bytes
  std::uint32_t length;          // bytes of Text(), without the NUL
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
    void*& head = free[bytes / Item::kWord];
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
    void*& head = free[bytes / Item::kWord];
    *static_cast<void**>(storage) = head;
    head = storage;
    assert(alive != 0);
    if (--alive == 0) ReleaseChunks();
  }

  // A chunk with room for at least `bytes` of items (a multiple of the word).
  void NewChunk(std::size_t bytes) {
    static_assert(sizeof(Chunk) % Item::kWord == 0, "items after the link stay aligned");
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

  void* free[kLargest / Item::kWord + 1] = {};  // by item size in words
  Chunk* chunks = nullptr;                      // the newest first
  Spare* spares = nullptr;                      // blocks kept for large items
  std::size_t chunkSize = 0;                    // of the newest chunk
  char* next = nullptr;                         // the unused bytes of the newest chunk
  char* end = nullptr;
  std::size_t alive = 0;  // items taken from chunks and not given back
};

CStrList::Item* CStrList::MakeItem(const char* text, std::size_t length, std::uint32_t textHash) {
  assert(text != nullptr && length != 0);
  if (length > kMaxTextLength) throw std::bad_alloc();
  if (pool_ == nullptr) pool_ = new (CDLLMemory::Allocate(sizeof(Pool))) Pool;
  void* storage = pool_->Take(Item::Footprint(length));
  Item* item = new (storage) Item(static_cast<std::uint32_t>(length), textHash);
  std::memcpy(item->Text(), text, length);
  item->Text()[length] = '\0';
  return item;
}

void CStrList::ReserveTextList(const char* text, char separator) {
  if (text == nullptr) return;
  // The pieces as AddTextList cuts them, measured only.
  std::size_t pieces = 0;
  std::size_t smallBytes = 0;
  std::size_t large = 0;
  std::size_t largest = 0;
  for (const char* piece = text; *piece != '\0';) {
    const char* end = piece;
    while (*end != '\0' && *end != separator) ++end;
    const std::size_t length = static_cast<std::size_t>(end - piece);
    if (length > kMaxTextLength) throw std::bad_alloc();
    if (length != 0) {
      ++pieces;
      const std::size_t bytes = Item::Footprint(length);
      if (bytes > Pool::kLargest) {
        ++large;
        largest = std::max(largest, bytes);
      } else {
        smallBytes += bytes;
      }
    }
    piece = *end != '\0' ? end + 1 : end;
  }
  if (pieces == 0) return;
  try {
    Reserve(distinct_ + pieces);
    if (pool_ == nullptr) pool_ = new (CDLLMemory::Allocate(sizeof(Pool))) Pool;
    pool_->Room(smallBytes, large, largest);
  } catch (...) {
    ReleaseRoom();
    throw;
  }
}

void CStrList::ReleaseRoom() noexcept {
  if (GetLength() != 0) return;
  // No text: nothing points into the index or the pool.
  CDLLMemory::Release(buckets_);
  buckets_ = nullptr;
  bucketCount_ = 0;
  if (pool_ != nullptr) pool_->ReleaseChunks();
}

void CStrList::DestroyItem(Item* item) noexcept {
  // Only the list's own items come here: a run's and the unlinked ones.
  assert(item != nullptr);
  const std::size_t bytes = Item::Footprint(item->length);
  item->~Item();
  pool_->Give(item, bytes);
}

// Items made but not yet in the list, joined through `next` in list order.
// Destroys what it still holds, so that a failure part way leaks nothing.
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
  // the originals: nothing is measured or hashed again.
  void PushCopies(const CStrList& other) {
    for (const CDLLNode* position = other.GetFirst(); position != nullptr;
         position = other.GetNext(position)) {
      const Item* item = static_cast<const Item*>(position);
      Push(item->Text(), item->length, item->hash);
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
  // linked, so that a failure leaves the list as it was.
  int LinkAll() {
    if (first == nullptr) return 0;
    list.Reserve(list.distinct_ + count);
    while (Item* item = PopFront()) {
      list.Enter(item);
      list.LinkLast(item);
    }
    return 1;
  }

  CStrList& list;  // whose pool the items come from
  Item* first = nullptr;
  Item* last = nullptr;
  std::size_t count = 0;
};

CStrList::CStrList(const CStrList& other) {
  try {
    CopyFrom(other);
  } catch (...) {
    // No destructor runs for a constructor that throws: the pool the copy
    // made (its items already given back) goes here.
    FreePool();
    throw;
  }
}

CStrList& CStrList::operator=(const CStrList& other) {
  if (this != &other) CopyFrom(other);
  return *this;
}

CStrList::~CStrList() {
  CStrList::RemoveAll();
  CDLLMemory::Release(buckets_);
  FreePool();
}

void CStrList::FreePool() noexcept {
  if (pool_ == nullptr) return;
  pool_->~Pool();
  CDLLMemory::Release(pool_);
  pool_ = nullptr;
}

int CStrList::AddTextList(const char* text, char separator) {
  if (text == nullptr) return 0;
  Item::Run run(*this);
  const char* piece = text;
  while (*piece != '\0') {
    const char* end = piece;
    while (*end != '\0' && *end != separator) ++end;
    // Empty pieces are dropped: a list never holds an empty text.
    const std::size_t length = static_cast<std::size_t>(end - piece);
    if (length != 0) run.Push(piece, length, HashText(piece, length));
    piece = *end != '\0' ? end + 1 : end;
  }
  // Every piece is made before the first is linked.
  return run.LinkAll();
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
  // As in AddTextList, every copy is made and the index has room for all of
  // them before the first is linked. The run is complete before linking
  // starts, so a list appended to itself copies each text once.
  Item::Run run(*this);
  run.PushCopies(other);
  return run.LinkAll();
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
  if (text == nullptr || length == 0 || distinct_ == 0) return 0;
  const Item* first = static_cast<const Item*>(GetFirst());
  assert(first != nullptr);
  Item** link = nullptr;
  if (first->length == length && std::memcmp(first->Text(), text, length) == 0) {
    // The first item is the first equal text in list order: no need to hash
    // the argument, the item's cached hash leads to its ring.
    link = EntryLinkOf(first);
  } else if (length <= kMaxTextLength) {
    link = FindEntryLink(text, length, HashText(text, length));
  }
  if (link == nullptr) return 0;
  Item* item = TakeHead(link);
  Unlink(item);
  DestroyItem(item);
  // The array stays as large as the most distinct texts the list ever held:
  // a list that its deletions empty (an area's list once its components are
  // gone) gives it back, or every such list would keep its peak for good.
  if (distinct_ == 0) {
    CDLLMemory::Release(buckets_);
    buckets_ = nullptr;
    bucketCount_ = 0;
  }
  return 1;
}

bool CStrList::PositionOf(const char* text, std::size_t length, std::size_t& position) const {
  std::size_t at = 0;
  for (const CDLLNode* node = GetFirst(); node != nullptr; node = GetNext(node), ++at) {
    const Item* item = static_cast<const Item*>(node);
    if (item->length == length && std::memcmp(item->Text(), text, length) == 0) {
      position = at;
      return true;
    }
  }
  return false;
}

void CStrList::InsertTaken(std::size_t position, const char* text, std::size_t length) {
  assert(text != nullptr && length != 0 && std::memchr(text, '\0', length) == nullptr);
  Reserve(distinct_ + 1);
  Item* item = MakeItem(text, length, HashText(text, length));
  CDLLNode* before =
      const_cast<CDLLNode*>(GetFirst());  // NOLINT(cppcoreguidelines-pro-type-const-cast)
  for (std::size_t at = 0; at < position && before != nullptr; ++at) before = before->next;
  Item** link = FindEntryLink(text, length, item->hash);
  if (link == nullptr) {
    EnterNew(item);
  } else {
    // It was the first of its equal texts: the ring's new head, the tail
    // staying the entry.
    Item* tail = *link;
    item->nextSame = tail->nextSame;
    tail->nextSame = item;
  }
  LinkBefore(item, before);
}

void CStrList::RemoveAll() {
  // The index points into the items: empty it before they go. The array is
  // kept for the texts to come; an index without rings has empty buckets.
  if (distinct_ != 0) std::fill_n(buckets_, bucketCount_, nullptr);
  distinct_ = 0;
  CDLList::RemoveAll();
}

const char* CStrList::Text(const CDLLNode* position) {
  return position != nullptr ? static_cast<const Item*>(position)->Text() : nullptr;
}

std::size_t CStrList::Length(const CDLLNode* position) {
  return position != nullptr ? static_cast<const Item*>(position)->length : 0;
}

void CStrList::DestroyNode(CDLLNode* node) {
  DestroyItem(static_cast<Item*>(node));
}

void CStrList::AppendPiece(const char* text, std::size_t length) {
  assert(text != nullptr && length != 0);
  Item::Run run(*this);
  run.Push(text, length, HashText(text, length));
  run.LinkAll();
}

void CStrList::CopyFrom(const CStrList& other) {
  assert(this != &other);
  // Copy every text and make room for the copies in the index before this
  // list lets go of anything: on bad_alloc it keeps its old texts. The copies
  // keep the hashes of their originals.
  Item::Run run(*this);
  run.PushCopies(other);
  Reserve(other.distinct_);
  RemoveAll();
  // Texts that `other` holds once each make a ring each: they go straight to
  // their buckets, without looking for an equal text first.
  const bool allDistinct = other.distinct_ == other.GetLength();
  while (Item* item = run.PopFront()) {
    if (allDistinct) {
      EnterNew(item);
    } else {
      Enter(item);
    }
    LinkLast(item);
  }
}

CStrList::Item** CStrList::BucketOf(std::uint32_t hash) const {
  assert(bucketCount_ != 0);
  return &buckets_[hash & (bucketCount_ - 1)];
}

void CStrList::Reserve(std::size_t texts) {
  if (texts <= bucketCount_) return;
  std::size_t count = bucketCount_ != 0 ? bucketCount_ : kFirstBuckets;
  while (count < texts && count < kMaxBuckets) count *= 2;
  if (count == bucketCount_) return;
  // The only step that can fail comes first.
  // NOLINTNEXTLINE(bugprone-sizeof-expression): an array of pointers
  Item** fresh = static_cast<Item**>(CDLLMemory::Allocate(count * sizeof(Item*)));
  std::fill_n(fresh, count, nullptr);
  for (std::size_t bucket = 0; bucket < bucketCount_; ++bucket) {
    Item* entry = buckets_[bucket];
    while (entry != nullptr) {
      Item* next = entry->nextInBucket;
      Item*& chain = fresh[entry->hash & (count - 1)];
      entry->nextInBucket = chain;
      chain = entry;
      entry = next;
    }
  }
  CDLLMemory::Release(buckets_);
  buckets_ = fresh;
  bucketCount_ = count;
}

void CStrList::Enter(Item* item) noexcept {
  assert(item->nextSame == nullptr && item->nextInBucket == nullptr);
  assert(item->hash == HashText(item->Text(), item->length));
  Item** link = FindEntryLink(item->Text(), item->length, item->hash);
  if (link != nullptr) {
    // The new item joins the ring as its tail, and so takes the old tail's
    // place in the bucket.
    Item* tail = *link;
    item->nextSame = tail->nextSame;
    tail->nextSame = item;
    item->nextInBucket = tail->nextInBucket;
    tail->nextInBucket = nullptr;
    *link = item;
    return;
  }
  EnterNew(item);
}

void CStrList::EnterNew(Item* item) noexcept {
  assert(FindEntryLink(item->Text(), item->length, item->hash) == nullptr);
  assert(distinct_ < bucketCount_ || bucketCount_ == kMaxBuckets);
  Item** bucket = BucketOf(item->hash);
  item->nextSame = item;
  item->nextInBucket = *bucket;
  *bucket = item;
  ++distinct_;
}

CStrList::Item* CStrList::TakeHead(Item** link) noexcept {
  assert(link != nullptr && *link != nullptr);
  Item* tail = *link;
  Item* head = tail->nextSame;
  assert(head != nullptr && head->length == tail->length);
  if (head == tail) {
    // The last of its text: the ring and its entry go.
    *link = tail->nextInBucket;
    tail->nextInBucket = nullptr;
    --distinct_;
  } else {
    tail->nextSame = head->nextSame;
  }
  head->nextSame = nullptr;
  return head;
}

CStrList::Item** CStrList::EntryLinkOf(const Item* head) const noexcept {
  // The ring's tail is the entry whose next equal text is `head`; entries of
  // other rings never point at it, so the pointers alone decide.
  Item** link = BucketOf(head->hash);
  while ((*link)->nextSame != head) {
    link = &(*link)->nextInBucket;
    assert(*link != nullptr);
  }
  return link;
}

CStrList::Item** CStrList::FindEntryLink(const char* text, std::size_t length,
                                         std::uint32_t hash) const noexcept {
  // Asked only where the list holds a text (Delete) or is about to (Enter,
  // after the index made room): the array is there.
  assert(bucketCount_ != 0);
  for (Item** link = BucketOf(hash); *link != nullptr; link = &(*link)->nextInBucket) {
    if ((*link)->Holds(text, length, hash)) return link;
  }
  return nullptr;
}

TALISTA_NAMESPACE_END
