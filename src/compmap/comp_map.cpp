// The component map: two ordered maps from area name to an owned text list.
// Every list is owned by exactly one entry; copies duplicate the lists.
#include "qortree/comp_map.h"

#include <cstring>

#include <cassert>
#include <memory>
#include <utility>

namespace {

bool IsAreaName(const char* area) {
  return area != nullptr && area[0] != '\0';
}

// Appends the texts of `list` to `out`, split again at line feeds; a list
// holds no empty text and no line feed, so `out` gets exactly its texts.
void AppendTexts(const CStrList& list, CStrList& out) {
  CtaString joined;
  list.GetTextList(joined, "\n");
  out.AddTextList(joined.Text(), '\n');
}

}  // namespace

CtaCompMap::CtaCompMap(const CtaCompMap& other) {
  // On a failed copy the lists made so far are deleted before the throw
  // leaves the constructor (the destructor does not run then).
  try {
    CopyLists(other.items, items);
    CopyLists(other.dispItems, dispItems);
  } catch (...) {
    Clear();
    throw;
  }
}

CtaCompMap& CtaCompMap::operator=(const CtaCompMap& other) {
  if (this == &other) return *this;
  // Build the whole copy first; only swapping touches this map.
  CtaCompMap copy(other);
  items.swap(copy.items);
  dispItems.swap(copy.dispItems);
  // The entries remembered were this map's old ones, now the copy's.
  lastItem = lastDispItem = nullptr;
  return *this;
}

CtaCompMap::~CtaCompMap() {
  Clear();
}

int CtaCompMap::AddItem(const char* area, CtaString text) {
  return AddItem(area, text.Text());
}

int CtaCompMap::AddDispItem(const char* area, CtaString text) {
  return AddDispItem(area, text.Text());
}

int CtaCompMap::DeleteItem(const char* area, CtaString item, CtaString display) {
  return DeleteTexts(area, item.Text(), item.Length(), display.Text(), display.Length());
}

int CtaCompMap::AddItem(const char* area, const char* text) {
  return AddTo(items, lastItem, area, text);
}

int CtaCompMap::AddDispItem(const char* area, const char* text) {
  return AddTo(dispItems, lastDispItem, area, text);
}

int CtaCompMap::DeleteItem(const char* area, const char* item, const char* display) {
  return DeleteTexts(area, item, item != nullptr ? std::strlen(item) : 0, display,
                     display != nullptr ? std::strlen(display) : 0);
}

int CtaCompMap::DeleteTexts(const char* area, const char* item, std::size_t itemLength,
                            const char* display, std::size_t displayLength) {
  if (!IsAreaName(area)) return 0;
  Entry* itemEntry = Find(items, lastItem, area);
  Entry* dispEntry = Find(dispItems, lastDispItem, area);
  if (itemEntry == nullptr && dispEntry == nullptr) return 0;
  // The entries stay even when their lists become empty.
  if (itemEntry != nullptr) DeleteLines(*itemEntry->second, item, itemLength);
  if (dispEntry != nullptr) DeleteLines(*dispEntry->second, display, displayLength);
  return 1;
}

void CtaCompMap::DeleteLines(CStrList& list, const char* text, std::size_t length) {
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

int CtaCompMap::GetOneList(const char* area, CStrList& out, int selector) const {
  if (!IsAreaName(area)) return 0;
  const AreaLists& lists = selector == 0 ? items : dispItems;
  const AreaLists::const_iterator entry = lists.find(area);
  if (entry == lists.end()) return 0;
  out.RemoveAll();
  AppendTexts(*entry->second, out);
  return 1;
}

int CtaCompMap::GetTotalList(CStrList& out, int selector) const {
  const AreaLists& lists = selector == 0 ? items : dispItems;
  for (const AreaLists::value_type& entry : lists) AppendTexts(*entry.second, out);
  return 1;
}

void CtaCompMap::Clear() {
  FreeLists(items);
  FreeLists(dispItems);
  items.clear();
  dispItems.clear();
  lastItem = lastDispItem = nullptr;
}

CtaCompMap::Entry* CtaCompMap::Find(AreaLists& lists, Entry*& last, const char* area) {
  assert(IsAreaName(area));
  // Keys are made from NUL-terminated names, so strcmp tells equality; it is
  // cheaper than comparing as std::string, which measures the name first.
  if (last != nullptr && std::strcmp(last->first.c_str(), area) == 0) return last;
  const AreaLists::iterator entry = lists.find(area);
  if (entry == lists.end()) return nullptr;
  last = &*entry;
  return last;
}

int CtaCompMap::AddTo(AreaLists& lists, Entry*& last, const char* area, const char* text) {
  if (!IsAreaName(area)) return 0;
  if (Entry* entry = Find(lists, last, area)) {
    entry->second->AddTextList(text, '\n');
    return 1;
  }
  // The new list is owned here until the map holds it, so a failed insertion
  // leaks nothing and stores nothing.
  std::unique_ptr<CStrList> list(new CStrList);
  list->AddTextList(text, '\n');
  last = &*lists.emplace(area, list.get()).first;
  list.release();
  return 0;
}

void CtaCompMap::CopyLists(const AreaLists& from, AreaLists& to) {
  assert(to.empty());
  for (const AreaLists::value_type& entry : from) {
    std::unique_ptr<CStrList> list(new CStrList(*entry.second));
    to.emplace_hint(to.end(), entry.first, list.get());
    list.release();
  }
}

void CtaCompMap::FreeLists(AreaLists& lists) {
  for (AreaLists::value_type& entry : lists) {
    delete entry.second;
    entry.second = nullptr;
  }
}
