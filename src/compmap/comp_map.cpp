// The component map: two ordered maps from area name to an owned text list,
// each with a hashed index of its entries beside it (a table of pointers),
// kept in a state that only this file knows. Every list is owned by exactly one entry; copies
// duplicate the lists.
#include "qortree/comp_map.h"

#include "compmap/area_index.h"
#include "compmap/comp_map_filing.h"
#include "compmap/comp_map_undo.h"

#include <cstring>

#include <cassert>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

QORTREE_NAMESPACE_BEGIN

namespace {

// Area name to its owned list, in key order: the total lists and the
// snapshot visits go in that order. The transparent comparison lets a lookup
// by the caller's text go without building a std::string first.
typedef std::map<std::string, std::unique_ptr<CStrList>, std::less<>> AreaLists;
typedef AreaLists::value_type Entry;

// The same entries by name, hashed (see area_index.h).
typedef qortree_internal::AreaIndex<Entry> AreaIndex;

bool IsAreaName(const char* area) {
  return area != nullptr && area[0] != '\0';
}

// One of the two maps: its entries in key order and their index by name.
struct Areas {
  AreaLists byKey;
  AreaIndex byName;
};

// The entry of `area` in `areas`, or null. Reads only: the const reads of
// several threads may look up in one map at once.
const Entry* Lookup(const Areas& areas, const char* area) {
  assert(IsAreaName(area));
  return areas.byName.Find(area, std::strlen(area));
}

// The entry of `area` in `areas`, or null. `last` is the entry that the
// previous lookup in `areas` found: the tree adds and deletes an area's
// components in a row, so most lookups compare one key instead of hashing it.
Entry* Find(Areas& areas, Entry*& last, const char* area) {
  assert(IsAreaName(area));
  // Keys are made from NUL-terminated names, so strcmp tells equality; it is
  // cheaper than comparing as std::string, which measures the name first.
  if (last != nullptr && std::strcmp(last->first.c_str(), area) == 0) return last;
  Entry* found = areas.byName.Find(area, std::strlen(area));
  if (found != nullptr) last = found;
  return found;
}

// Files `entry`, just made in `areas.byKey`, in the index. If making room
// fails the entry goes again, so that the map and its index change together
// or not at all.
void Index(Areas& areas, AreaLists::iterator entry) {
  try {
    areas.byName.Reserve(areas.byName.size() + 1);
  } catch (...) {
    areas.byKey.erase(entry);
    throw;
  }
  areas.byName.Insert(&*entry);
}

// AddItem/AddDispItem on one of the two maps, with their results.
int AddTo(Areas& areas, Entry*& last, const char* area, const char* text) {
  if (Entry* entry = Find(areas, last, area)) {
    entry->second->AddTextList(text, '\n');
    return 1;
  }
  // The list is filled before the entry is made, and the entry is undone
  // when indexing it fails: a failure on any leaves the map as it was.
  std::unique_ptr<CStrList> list = std::make_unique<CStrList>();
  list->AddTextList(text, '\n');
  const AreaLists::iterator entry = areas.byKey.emplace(area, std::move(list)).first;
  Index(areas, entry);
  last = &*entry;
  return 0;
}

// A copy of every entry of `from` with a copy of its list, indexed anew. On
// a failure the part made so far goes with the local map.
Areas CopyOf(const Areas& from) {
  Areas to;
  to.byName.Reserve(from.byKey.size());
  for (const Entry& entry : from.byKey) {
    Index(to, to.byKey.emplace_hint(to.byKey.end(), entry.first,
                                    std::make_unique<CStrList>(*entry.second)));
  }
  return to;
}

// Deletes from `list` the first item equal to each line of the `length`
// bytes at `text`.
void DeleteLines(CStrList& list, const char* text, std::size_t length) {
  // Adding split the text at line feeds, one item per non-empty line; taking
  // it back must delete those same items, or a text of several lines would
  // leave all its lines behind. A text of one line is one piece.
  if (text == nullptr) return;
  const char* const end = text + length;
  for (const char* piece = text; piece < end;) {
    const char* lineEnd =
        static_cast<const char*>(std::memchr(piece, '\n', static_cast<std::size_t>(end - piece)));
    if (lineEnd == nullptr) lineEnd = end;
    if (lineEnd != piece) list.Delete(piece, static_cast<std::size_t>(lineEnd - piece));
    piece = lineEnd + 1;
  }
}

}  // namespace

struct CtaCompMap::State {
  State() = default;
  // A deep copy of both maps, each with its own index, remembering no entry
  // yet. A failure frees whatever the copy had made.
  State(const State& other) : items(CopyOf(other.items)), dispItems(CopyOf(other.dispItems)) {}
  State& operator=(const State&) = delete;
  ~State() = default;

  // The selected map: items for selector 0, display items for any other.
  const Areas& Selected(int selector) const { return selector == 0 ? items : dispItems; }

  Areas items;
  Areas dispItems;
  // The entries found last in each map, or null. Entries are never removed
  // but with the whole state, so a remembered entry is always live. Only the
  // operations that change the map use and write these: the const reads look
  // up in the index alone, so that threads reading at once share no write.
  Entry* lastItem = nullptr;
  Entry* lastDispItem = nullptr;
};

CtaCompMap::CtaCompMap(const CtaCompMap& other)
    : state(other.Read() != nullptr ? new State(*other.Read()) : nullptr) {}

CtaCompMap& CtaCompMap::operator=(const CtaCompMap& other) {
  if (this == &other) return *this;
  // Build the whole copy first; only the pointer swap touches this map.
  State* copy = other.Read() != nullptr ? new State(*other.Read()) : nullptr;
  delete state;
  state = copy;
  return *this;
}

CtaCompMap::~CtaCompMap() {
  Clear();
}

void CtaCompMap::Swap(CtaCompMap& other) noexcept {
  // The whole content hangs off the state pointer.
  std::swap(state, other.state);
}

CStrList& qortree_internal::CompMapFiling::ListOf(CtaCompMap& map, const char* area, int selector) {
  assert(IsAreaName(area));
  CtaCompMap::State& lists = map.Write();
  Areas& areas = selector == 0 ? lists.items : lists.dispItems;
  Entry*& last = selector == 0 ? lists.lastItem : lists.lastDispItem;
  if (Entry* entry = Find(areas, last, area)) return *entry->second;
  const AreaLists::iterator entry =
      areas.byKey.emplace_hint(areas.byKey.end(), area, std::make_unique<CStrList>());
  Index(areas, entry);
  last = &*entry;
  return *entry->second;
}

// ---- Room for a tree's filing -------------------------------------------------

namespace {

// An entry of one map made aside with its list filled.
struct AsideEntry {
  AreaLists::node_type entry;
};

void MakeIndexRoom(AreaIndex& index) {
  index.Reserve(index.size() + 1);
}

// Files `text` under `area` in `areas` through the room made for it: an
// existing entry's list or the entry made aside. Allocates only where that
// room is gone.
void FileInRoom(Areas& areas, Entry*& last, const char* area, const char* text, AsideEntry& aside) {
  if (Entry* entry = Find(areas, last, area)) {
    entry->second->AddTextList(text, '\n');
    return;
  }
  if (aside.entry.empty()) {
    AddTo(areas, last, area, text);
    return;
  }
  MakeIndexRoom(areas.byName);
  // Neither insertion allocates: the node is made, the index has room.
  const AreaLists::iterator placed = areas.byKey.insert(std::move(aside.entry)).position;
  areas.byName.Insert(&*placed);
  last = &*placed;
}

}  // namespace

struct qortree_internal::CompMapFiling::Room {
  AsideEntry aside[2];  // by selector
};

qortree_internal::CompMapFiling::Room* qortree_internal::CompMapFiling::MakeRoom(
    CtaCompMap& map, const char* area, const char* item, const char* display) {
  if (!IsAreaName(area)) return nullptr;
  CtaCompMap::State& lists = map.Write();
  std::unique_ptr<Room> room;
  try {
    for (int selector = 0; selector < 2; ++selector) {
      Areas& areas = selector == 0 ? lists.items : lists.dispItems;
      Entry*& last = selector == 0 ? lists.lastItem : lists.lastDispItem;
      const char* text = selector == 0 ? item : display;
      if (Entry* entry = Find(areas, last, area)) {
        entry->second->ReserveTextList(text, '\n');
        continue;
      }
      if (room == nullptr) room.reset(new Room);
      // The map's node is made in a map of its own and taken out of it.
      std::unique_ptr<CStrList> list = std::make_unique<CStrList>();
      list->AddTextList(text, '\n');
      AreaLists lonely;
      lonely.emplace(area, std::move(list));
      room->aside[selector].entry = lonely.extract(lonely.begin());
      MakeIndexRoom(areas.byName);
    }
  } catch (...) {
    Drop(map, room.release(), area);
    throw;
  }
  return room.release();
}

void qortree_internal::CompMapFiling::File(CtaCompMap& map, Room* room, const char* area,
                                           const char* item, const char* display) {
  std::unique_ptr<Room> owned(room);
  if (!IsAreaName(area)) return;
  AsideEntry none[2];
  AsideEntry* aside = owned != nullptr ? owned->aside : none;
  CtaCompMap::State& lists = map.Write();
  FileInRoom(lists.items, lists.lastItem, area, item, aside[0]);
  try {
    FileInRoom(lists.dispItems, lists.lastDispItem, area, display, aside[1]);
  } catch (...) {
    // All or nothing: the item alone would leave half a component filed.
    map.DeleteItem(area, item, nullptr);
    throw;
  }
}

void qortree_internal::CompMapFiling::Drop(CtaCompMap& map, Room* room, const char* area) noexcept {
  delete room;
  CtaCompMap::State* lists = map.state;
  if (lists == nullptr || !IsAreaName(area)) return;
  if (Entry* entry = Find(lists->items, lists->lastItem, area)) entry->second->ReleaseRoom();
  if (Entry* entry = Find(lists->dispItems, lists->lastDispItem, area)) {
    entry->second->ReleaseRoom();
  }
}

CtaCompMap::State& CtaCompMap::Write() {
  if (state == nullptr) state = new State;
  return *state;
}

// The three CtaString forms take their texts by value, as their declared
// signatures do; they only read them. (The checkers' suppressions below say
// so at each parameter.)
// clang-format off
int CtaCompMap::AddItem(const char* area,
                        // cppcheck-suppress passedByValue ; the interface's signature
                        CtaString text) {  // NOLINT(performance-unnecessary-value-param)
  return AddItem(area, text.Text());
}

int CtaCompMap::AddDispItem(const char* area,
                            // cppcheck-suppress passedByValue ; the interface's signature
                            CtaString text) {  // NOLINT(performance-unnecessary-value-param)
  return AddDispItem(area, text.Text());
}

int CtaCompMap::DeleteItem(const char* area,
                           // cppcheck-suppress passedByValue ; the interface's signature
                           CtaString item,  // NOLINT(performance-unnecessary-value-param)
                           // cppcheck-suppress passedByValue ; the interface's signature
                           CtaString display) {  // NOLINT(performance-unnecessary-value-param)
  return DeleteTexts(area, item.Text(), item.Length(), display.Text(), display.Length());
}
// clang-format on

int CtaCompMap::AddItem(const char* area, const char* text) {
  if (!IsAreaName(area)) return 0;
  State& lists = Write();
  return AddTo(lists.items, lists.lastItem, area, text);
}

int CtaCompMap::AddDispItem(const char* area, const char* text) {
  if (!IsAreaName(area)) return 0;
  State& lists = Write();
  return AddTo(lists.dispItems, lists.lastDispItem, area, text);
}

int CtaCompMap::DeleteItem(const char* area, const char* item, const char* display) {
  return DeleteTexts(area, item, item != nullptr ? std::strlen(item) : 0, display,
                     display != nullptr ? std::strlen(display) : 0);
}

int CtaCompMap::DeleteItem(const char* area, const char* item, std::size_t itemLength,
                           const char* display, std::size_t displayLength) {
  return DeleteTexts(area, item, itemLength, display, displayLength);
}

int CtaCompMap::DeleteTexts(const char* area, const char* item, std::size_t itemLength,
                            const char* display, std::size_t displayLength) {
  // No state, no entry: nothing to look up, and nothing made for it.
  if (!IsAreaName(area) || state == nullptr) return 0;
  Entry* itemEntry = Find(state->items, state->lastItem, area);
  Entry* dispEntry = Find(state->dispItems, state->lastDispItem, area);
  if (itemEntry == nullptr && dispEntry == nullptr) return 0;
  // The entries stay even when their lists become empty.
  if (itemEntry != nullptr) DeleteLines(*itemEntry->second, item, itemLength);
  if (dispEntry != nullptr) DeleteLines(*dispEntry->second, display, displayLength);
  return 1;
}

int CtaCompMap::GetOneList(const char* area, CStrList& out, int selector) const {
  const State* lists = Read();
  if (!IsAreaName(area) || lists == nullptr) return 0;
  const Entry* const entry = Lookup(lists->Selected(selector), area);
  if (entry == nullptr) return 0;
  // A list's copy assignment visits its texts; on a failure `out` keeps its
  // own.
  out = *entry->second;
  return 1;
}

int CtaCompMap::GetTotalList(CStrList& out, int selector) const {
  const State* lists = Read();
  if (lists == nullptr) return 1;
  const AreaLists& entries = lists->Selected(selector).byKey;
  // All or nothing: an empty `out` is filled in place and emptied again on
  // a failure; texts the caller had are kept apart from the new ones until
  // all are copied (one more copy of them, which AddList makes at once).
  if (out.IsEmpty() != 0) {
    try {
      for (const Entry& entry : entries) out.AddList(*entry.second);
    } catch (...) {
      out.RemoveAll();
      throw;
    }
    return 1;
  }
  CStrList collected;
  for (const Entry& entry : entries) collected.AddList(*entry.second);
  out.AddList(collected);
  return 1;
}

void CtaCompMap::VisitLists(int selector,
                            void (*visit)(const char* key, std::size_t keyLength,
                                          const CStrList& texts, void* context),
                            void* context) const {
  const State* lists = Read();
  if (lists == nullptr || visit == nullptr) return;
  for (const Entry& entry : lists->Selected(selector).byKey) {
    visit(entry.first.c_str(), entry.first.size(), *entry.second, context);
  }
}

void CtaCompMap::Clear() {
  // The entries, their lists and the remembered entries all go with the
  // state; the next AddItem/AddDispItem makes a new one.
  delete state;
  state = nullptr;
}

// ---- The undo journal's path -----------------------------------------------------

struct qortree_internal::CompMapUndo::Kept {
  std::string key;
  int selector = 0;
  // The entry's node, empty for an absent entry.
  AreaLists::node_type entry;
};

bool qortree_internal::CompMapUndo::Length(CtaCompMap& map, const char* area, int selector,
                                           std::size_t& length) {
  if (map.state == nullptr || !IsAreaName(area)) return false;
  // Through the entries the adds remember: the texts about to be filed go
  // under this key next.
  CtaCompMap::State& lists = *map.state;
  const Entry* entry = selector == 0 ? Find(lists.items, lists.lastItem, area)
                                     : Find(lists.dispItems, lists.lastDispItem, area);
  if (entry == nullptr) return false;
  length = static_cast<std::size_t>(entry->second->GetLength());
  return true;
}

qortree_internal::CompMapUndo::Kept* qortree_internal::CompMapUndo::Copy(const CtaCompMap& map,
                                                                         const char* area,
                                                                         int selector, bool present,
                                                                         std::size_t length) {
  assert(IsAreaName(area));
  std::unique_ptr<Kept> kept(new Kept);
  kept->key = area;
  kept->selector = selector;
  if (!present) return kept.release();
  std::unique_ptr<CStrList> list = std::make_unique<CStrList>();
  const CtaCompMap::State* lists = map.Read();
  const Entry* entry = lists != nullptr ? Lookup(lists->Selected(selector), area) : nullptr;
  if (entry != nullptr) {
    const CStrList& from = *entry->second;
    std::size_t copied = 0;
    for (const CDLLNode* at = from.GetFirst(); at != nullptr && copied < length;
         at = from.GetNext(at), ++copied) {
      list->AddText(CStrList::Text(at), CStrList::Length(at));
    }
  }
  // The map's node is made in a map of its own and taken out of it.
  AreaLists lonely;
  lonely.emplace(area, std::move(list));
  kept->entry = lonely.extract(lonely.begin());
  return kept.release();
}

void qortree_internal::CompMapUndo::Ready(CtaCompMap& map, std::size_t exchanges) {
  CtaCompMap::State& lists = map.Write();
  lists.items.byName.Reserve(lists.items.byName.size() + exchanges);
  lists.dispItems.byName.Reserve(lists.dispItems.byName.size() + exchanges);
}

void qortree_internal::CompMapUndo::Exchange(CtaCompMap& map, Kept& kept) noexcept {
  assert(map.state != nullptr);
  CtaCompMap::State& lists = *map.state;
  Areas& areas = kept.selector == 0 ? lists.items : lists.dispItems;
  // The remembered entries may be the one that goes.
  lists.lastItem = nullptr;
  lists.lastDispItem = nullptr;
  AreaLists::node_type entry;
  const AreaLists::iterator held = areas.byKey.find(kept.key);
  if (held != areas.byKey.end()) {
    areas.byName.Remove(&*held);
    entry = areas.byKey.extract(held);
  }
  if (!kept.entry.empty()) {
    // Ready made the index's room.
    const AreaLists::iterator placed = areas.byKey.insert(std::move(kept.entry)).position;
    areas.byName.Insert(&*placed);
  }
  kept.entry = std::move(entry);
}

void qortree_internal::CompMapUndo::Free(Kept* kept) noexcept {
  delete kept;
}

CStrList* qortree_internal::CompMapUndo::ListOf(CtaCompMap& map, const char* area,
                                                int selector) noexcept {
  if (map.state == nullptr) return nullptr;
  const Entry* entry = Lookup(map.state->Selected(selector), area);
  return entry != nullptr ? entry->second.get() : nullptr;
}

bool qortree_internal::CompMapUndo::Take(CtaCompMap& map, const char* area, int selector,
                                         const char* text, std::size_t length,
                                         std::size_t& position) noexcept {
  CStrList* list = ListOf(map, area, selector);
  if (list == nullptr || !list->PositionOf(text, length, position)) return false;
  return list->Delete(text, length) != 0;
}

void qortree_internal::CompMapUndo::Room(CtaCompMap& map, const char* area, int selector,
                                         const char* texts) {
  CStrList* list = ListOf(map, area, selector);
  assert(list != nullptr);
  if (list != nullptr) list->ReserveTextList(texts, '\n');
}

void qortree_internal::CompMapUndo::PutBack(CtaCompMap& map, const char* area, int selector,
                                            std::size_t position, const char* text,
                                            std::size_t length) {
  CStrList* list = ListOf(map, area, selector);
  assert(list != nullptr);
  if (list != nullptr) list->InsertTaken(position, text, length);
}

void qortree_internal::CompMapUndo::PutBack(Kept& kept, std::size_t position, const char* text,
                                            std::size_t length) {
  assert(!kept.entry.empty());
  kept.entry.mapped()->InsertTaken(position, text, length);
}
QORTREE_NAMESPACE_END
