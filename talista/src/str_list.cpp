#include "talista/str_list.h"

#include <cassert>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <new>
#include <string_view>
#include <unordered_map>

// One text of the list. The bytes follow the item in the same allocation, so
// appending a text costs one allocation.
struct CStrList::Item : CDLLNode {
  explicit Item(std::size_t textLength) : length(textLength) {}

  char* Text() { return reinterpret_cast<char*>(this + 1); }
  const char* Text() const { return reinterpret_cast<const char*>(this + 1); }

  // A new, unlinked item holding a copy of `length` bytes of `text`.
  static Item* Make(const char* text, std::size_t length);
  static void Destroy(Item* item) noexcept;

  Item* nextSame = nullptr;  // the next item with the same text, in list order
  std::size_t length;        // bytes of Text(), without the NUL
};

CStrList::Item* CStrList::Item::Make(const char* text, std::size_t length) {
  assert(text != nullptr && length != 0);
  if (length > std::numeric_limits<std::size_t>::max() - sizeof(Item) - 1) throw std::bad_alloc();
  void* storage = CDLLMemory::Allocate(sizeof(Item) + length + 1);
  Item* item = new (storage) Item(length);
  std::memcpy(item->Text(), text, length);
  item->Text()[length] = '\0';
  return item;
}

void CStrList::Item::Destroy(Item* item) noexcept {
  if (item == nullptr) return;
  item->~Item();
  CDLLMemory::Release(item);
}

namespace {

// A text as the index sees it. `text` is mutable so that an entry can be
// re-pointed at another item holding the same bytes: hash and equality depend
// only on the bytes, so the entry stays where it is.
struct TextKey {
  mutable const char* text;
  std::size_t length;
};

struct TextKeyHash {
  std::size_t operator()(const TextKey& key) const noexcept {
    return std::hash<std::string_view>()(std::string_view(key.text, key.length));
  }
};

struct TextKeyEqual {
  bool operator()(const TextKey& a, const TextKey& b) const noexcept {
    return a.length == b.length && std::memcmp(a.text, b.text, a.length) == 0;
  }
};

}  // namespace

// From each distinct text to its items in list order, so that Delete finds
// the first equal item without walking the list. Each entry's key points into
// the text of the first item of its chain.
struct CStrList::Index : CDLLMemory {
  struct Chain {
    Item* first;
    Item* last;
  };

  // Items made but not yet in the list, joined through `next` in list order.
  // Destroys what it still holds, so that a failure part way leaks nothing.
  struct Run {
    Run() = default;
    Run(const Run&) = delete;
    Run& operator=(const Run&) = delete;
    ~Run();

    void Push(const char* text, std::size_t length);
    Item* PopFront();

    Item* first = nullptr;
    Item* last = nullptr;
  };

  static TextKey KeyOf(const Item* item) { return TextKey{item->Text(), item->length}; }

  // Chains every item of `run`, in order. On std::bad_alloc the index is as
  // it was and `run` is untouched.
  void Enter(Run& run);
  // Takes the first item with `text` out of its chain; null when none.
  Item* TakeFirst(const char* text, std::size_t length) noexcept;

  std::unordered_map<TextKey, Chain, TextKeyHash, TextKeyEqual> chains;
};

CStrList::Index::Run::~Run() {
  while (Item* item = PopFront()) Item::Destroy(item);
}

void CStrList::Index::Run::Push(const char* text, std::size_t length) {
  Item* item = Item::Make(text, length);
  if (last != nullptr) {
    last->next = item;
  } else {
    first = item;
  }
  last = item;
}

CStrList::Item* CStrList::Index::Run::PopFront() {
  Item* item = first;
  if (item == nullptr) return nullptr;
  first = static_cast<Item*>(item->next);
  if (first == nullptr) last = nullptr;
  item->next = nullptr;
  return item;
}

void CStrList::Index::Enter(Run& run) {
  // Make the entries of new texts first: only that step allocates, and its
  // failure is undone by erasing the entries this call made.
  Item* item = run.first;
  try {
    for (; item != nullptr; item = static_cast<Item*>(item->next)) {
      chains.try_emplace(KeyOf(item), Chain{item, item});
    }
  } catch (...) {
    for (Item* made = run.first; made != item; made = static_cast<Item*>(made->next)) {
      auto entry = chains.find(KeyOf(made));
      if (entry != chains.end() && entry->second.first == made) chains.erase(entry);
    }
    throw;
  }
  // Then chain the rest behind the items already held; nothing fails here.
  for (item = run.first; item != nullptr; item = static_cast<Item*>(item->next)) {
    auto entry = chains.find(KeyOf(item));
    assert(entry != chains.end());
    Chain& chain = entry->second;
    if (chain.first == item) continue;
    chain.last->nextSame = item;
    chain.last = item;
  }
}

CStrList::Item* CStrList::Index::TakeFirst(const char* text, std::size_t length) noexcept {
  auto entry = chains.find(TextKey{text, length});
  if (entry == chains.end()) return nullptr;
  Chain& chain = entry->second;
  Item* item = chain.first;
  if (item->nextSame == nullptr) {
    chains.erase(entry);
    return item;
  }
  chain.first = item->nextSame;
  // The key must not point into the item about to go away.
  entry->first.text = chain.first->Text();
  item->nextSame = nullptr;
  return item;
}

CStrList::CStrList(const CStrList& other) : CDLList() {
  CopyFrom(other);
}

CStrList& CStrList::operator=(const CStrList& other) {
  if (this != &other) CopyFrom(other);
  return *this;
}

CStrList::~CStrList() {
  RemoveAll();
  delete index_;
}

int CStrList::AddTextList(const char* text, char separator) {
  if (text == nullptr) return 0;
  Index::Run run;
  const char* piece = text;
  while (*piece != '\0') {
    const char* end = piece;
    while (*end != '\0' && *end != separator) ++end;
    // Empty pieces are dropped: a list never holds an empty text.
    if (end != piece) run.Push(piece, static_cast<std::size_t>(end - piece));
    piece = *end != '\0' ? end + 1 : end;
  }
  if (run.first == nullptr) return 0;
  if (index_ == nullptr) index_ = new Index;
  // Every piece is made and indexed before the first is linked, so that a
  // failure leaves the list as it was.
  index_->Enter(run);
  while (Item* item = run.PopFront()) LinkLast(item);
  return 1;
}

int CStrList::AddText(const char* text) {
  if (text == nullptr || *text == '\0') return 0;
  AppendPiece(text, std::strlen(text));
  return 1;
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
  if (text == nullptr || *text == '\0' || index_ == nullptr) return 0;
  Item* item = index_->TakeFirst(text, std::strlen(text));
  if (item == nullptr) return 0;
  Unlink(item);
  Item::Destroy(item);
  return 1;
}

void CStrList::RemoveAll() {
  // The index points into the items: empty it before they go.
  if (index_ != nullptr) index_->chains.clear();
  CDLList::RemoveAll();
}

const char* CStrList::Text(const CDLLNode* position) {
  return position != nullptr ? static_cast<const Item*>(position)->Text() : nullptr;
}

void CStrList::DestroyNode(CDLLNode* node) {
  Item::Destroy(static_cast<Item*>(node));
}

void CStrList::AppendPiece(const char* text, std::size_t length) {
  assert(text != nullptr && length != 0);
  Index::Run run;
  run.Push(text, length);
  if (index_ == nullptr) index_ = new Index;
  index_->Enter(run);
  LinkLast(run.PopFront());
}

void CStrList::CopyFrom(const CStrList& other) {
  assert(this != &other);
  // Copy every text and index the copies in a fresh index before this list
  // lets go of anything: on bad_alloc it keeps its old texts.
  Index::Run run;
  for (const CDLLNode* position = other.GetFirst(); position != nullptr;
       position = other.GetNext(position)) {
    const Item* item = static_cast<const Item*>(position);
    run.Push(item->Text(), item->length);
  }
  std::unique_ptr<Index> fresh;
  if (run.first != nullptr) {
    fresh.reset(new Index);
    fresh->Enter(run);
  }
  RemoveAll();
  delete index_;
  index_ = fresh.release();
  while (Item* item = run.PopFront()) LinkLast(item);
}
