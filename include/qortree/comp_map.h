// CtaCompMap: per-area lists of component texts, kept beside the tree.
//
// For each area name the map keeps an item list and a display-item list
// (CStrList). The tree adds a component's item text and display name when it
// adds the component and asks the map to delete them when it deletes it; the
// host reads the lists back. The tree's own lookups never consult the map.
//
// Keys are owned copies of area names compared byte by byte as unsigned values,
// with case: "Area1" and "AREA1" are two keys, and "AREA1" sorts first. (The
// tree's own names ignore case.) An entry is made only by AddItem/AddDispItem
// and removed only by Clear or destruction: deleting texts never removes one.
// The two maps are independent. Every list has exactly one owner, its entry;
// copies duplicate the lists.
#ifndef QORTREE_COMP_MAP_H_
#define QORTREE_COMP_MAP_H_

#include <cstddef>
#include <functional>
#include <map>
#include <string>

#include "qortree/export.h"
#include "talista/str_list.h"
#include "talista/ta_string.h"

class QORTREE_EXPORT CtaCompMap {
 public:
  // Both maps empty.
  CtaCompMap() = default;
  // Deep copies: the same keys with the same texts in both maps. Assignment to
  // itself changes nothing. On std::bad_alloc the target is unchanged.
  CtaCompMap(const CtaCompMap& other);
  CtaCompMap& operator=(const CtaCompMap& other);
  // Clear, then both maps go.
  ~CtaCompMap();

  // Adds `text` to the item list of `area`, split at line feeds (one item per
  // non-empty line). Returns 1 when the area already had an entry; 0 when a new
  // entry was made for it, and 0 with nothing stored for a null or empty area
  // name. An empty text still makes the entry.
  int AddItem(const char* area, CtaString text);
  // The same on the display-item lists.
  int AddDispItem(const char* area, CtaString text);
  // Deletes the first `item` text from the item list of `area` and the first
  // `display` text from its display-item list, where those lists exist. A
  // text of several lines is taken back as adding filed it: the first item
  // equal to each of its non-empty lines goes.
  // Returns 1 when either map holds `area` (whether or not a text matched);
  // 0, with nothing changed, when neither does or the name is null or empty.
  // Entries stay, even when their lists become empty.
  int DeleteItem(const char* area, CtaString item, CtaString display);

  // The same three operations on plain texts, which they only read and do not
  // copy first (null counts as the empty text). The tree uses these: a
  // component's add and delete then cost no string copies of their own.
  int AddItem(const char* area, const char* text);
  int AddDispItem(const char* area, const char* text);
  int DeleteItem(const char* area, const char* item, const char* display);
  // Sets `out` to exactly the texts of `area`'s list in the selected map
  // (selector 0: items; any other value: display items). Returns 1 when the
  // entry exists; 0, with `out` left as it was, when not or for a null or empty
  // name. On std::bad_alloc `out` may be left empty.
  int GetOneList(const char* area, CStrList& out, int selector) const;
  // Appends to `out` (not emptied first) the texts of every entry of the
  // selected map, entries in ascending key order. Returns 1. On
  // std::bad_alloc `out` keeps the texts of the entries appended before.
  int GetTotalList(CStrList& out, int selector) const;
  // Deletes every list and removes every entry of both maps. Never fails.
  void Clear();

 private:
  // Area name to its owned list. The transparent comparison lets a lookup by
  // the caller's text go without building a std::string first.
  typedef std::map<std::string, CStrList*, std::less<>> AreaLists;

  typedef AreaLists::value_type Entry;

  // The entry of `area` in `lists`, or null. `last` is the entry that the
  // previous lookup in `lists` found: the tree adds and deletes an area's
  // components in a row, so most lookups compare one key instead of
  // descending the map.
  static Entry* Find(AreaLists& lists, Entry*& last, const char* area);
  // AddItem/AddDispItem on one of the two maps, with their results.
  static int AddTo(AreaLists& lists, Entry*& last, const char* area, const char* text);
  // Fills the empty `to` with a copy of every entry and list of `from`.
  static void CopyLists(const AreaLists& from, AreaLists& to);
  // Deletes every list of `lists`; the entries stay, holding null.
  static void FreeLists(AreaLists& lists);
  // DeleteItem on texts of known lengths.
  int DeleteTexts(const char* area, const char* item, std::size_t itemLength, const char* display,
                  std::size_t displayLength);
  // Deletes from `list` the first item equal to each line of the `length`
  // bytes at `text`.
  static void DeleteLines(CStrList& list, const char* text, std::size_t length);

  AreaLists items;
  AreaLists dispItems;
  // The entries found last in each map, or null. Entries are never removed
  // but by Clear, which forgets these, so a remembered entry is always live.
  Entry* lastItem = nullptr;
  Entry* lastDispItem = nullptr;
};

#endif  // QORTREE_COMP_MAP_H_
