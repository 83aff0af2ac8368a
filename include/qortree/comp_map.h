// CtaCompMap: per-area lists of component texts, kept beside the tree.
//
// For each area name the map keeps an item list and a display-item list
// (CStrList): one entry per name, so areas of one name in different sources
// of a tree share it. The tree adds a component's item text and display name when it
// adds the component and asks the map to delete them when it deletes it; the
// host reads the lists back. The tree's own lookups never consult the map.
//
// Keys are owned copies of area names compared byte by byte as unsigned values,
// with case: "Area1" and "AREA1" are two keys, and "AREA1" sorts first. (The
// tree's own names ignore case.) An entry is made only by AddItem/AddDispItem
// and removed only by Clear or destruction: deleting texts never removes one.
// The two maps are independent. Every list has exactly one owner, its entry;
// copies duplicate the lists.
//
// The class's layout is one pointer to a state that only the library's source
// knows, and this header names no standard-library type: a host built with
// other standard-library settings (a checked debug mode, say) shares the
// layout with the library. The state costs one
// allocation, made by the first AddItem/AddDispItem; a map never filled, or
// cleared since, holds none, and copying it allocates nothing.
//
// Threads: the const operations (GetOneList, GetTotalList, VisitLists) may
// run on one map from any number of threads at once, as long as no thread
// changes the map meanwhile. They write nothing that the map shares: the
// entries remembered to speed up lookups are written only by the operations
// that change the map.
// Every other use from two threads at once needs the caller's own locking.
#ifndef QORTREE_COMP_MAP_H_
#define QORTREE_COMP_MAP_H_

#include <cstddef>

#include "qortree/export.h"
#include "talista/str_list.h"
#include "talista/ta_string.h"

QORTREE_NAMESPACE_BEGIN

namespace qortree_internal {
struct CompMapFiling;
struct CompMapUndo;
}  // namespace qortree_internal

class QORTREE_EXPORT CtaCompMap {
 public:
  // Both maps empty. Allocates nothing: the state is made by the first
  // AddItem/AddDispItem.
  CtaCompMap() = default;
  // Deep copies: the same keys with the same texts in both maps. Assignment to
  // itself changes nothing. On std::bad_alloc the target is unchanged.
  CtaCompMap(const CtaCompMap& other);
  CtaCompMap& operator=(const CtaCompMap& other);
  // Clear, then both maps go.
  ~CtaCompMap();
  // Exchanges the whole content of this map and `other`: both maps' keys and
  // lists (and what their lookups remember). Never fails and allocates
  // nothing; O(1). A tree takes over a map built aside this way, so that
  // replacing its content cannot fail halfway.
  void Swap(CtaCompMap& other) noexcept;

  // Adds `text` to the item list of `area`, split at line feeds (one item per
  // non-empty line). Returns 1 when the area already had an entry; 0 when a new
  // entry was made for it, and 0 with nothing stored for a null or empty area
  // name. An empty text still makes the entry.
  int AddItem(const char* area, CtaString text);
  // The same on the display-item lists.
  int AddDispItem(const char* area, CtaString text);
  // Deletes the first `item` text from the item list of `area` and the first
  // `display` text from its display-item list, where those lists exist: it
  // takes back exactly what AddItem(area, item) and AddDispItem(area,
  // display) filed. `area` is matched byte for byte, with case, as the key
  // was filed; texts are compared byte for byte. A text of several lines is
  // taken back as adding filed it: the first item equal to each of its
  // non-empty lines goes.
  // An empty `item` or `display` (in the plain-text form below, a null one
  // too) takes nothing back from its list, just as adding it filed nothing:
  // pass one of them empty to delete from the other list only.
  // Returns 1 when either map holds `area` (whether or not a text matched);
  // 0, with nothing changed, when neither does or the name is null or empty.
  // Entries stay, even when their lists become empty; an emptied list gives
  // its storage back with its last text, so an emptied entry costs only
  // itself (its key, its empty list and a share of the index: some 130
  // bytes) until Clear.
  int DeleteItem(const char* area, CtaString item, CtaString display);

  // The same three operations on plain texts, which they only read and do not
  // copy first (null counts as the empty text). The tree uses these: a
  // component's add and delete then cost no string copies of their own.
  int AddItem(const char* area, const char* text);
  int AddDispItem(const char* area, const char* text);
  int DeleteItem(const char* area, const char* item, const char* display);
  // DeleteItem on texts given by their lengths in bytes, which need not be
  // terminated: a text that is part of a longer one (the tree's item text is
  // the tail of a component's name, cut to a length) is taken back without a
  // copy. Allocates nothing, so it cannot fail.
  int DeleteItem(const char* area, const char* item, std::size_t itemLength, const char* display,
                 std::size_t displayLength);
  // Sets `out` to exactly the texts of `area`'s list in the selected map
  // (selector 0: items; any other value: display items). Returns 1 when the
  // entry exists; 0, with `out` left as it was, when not or for a null or empty
  // name. On std::bad_alloc `out` is left as it was.
  int GetOneList(const char* area, CStrList& out, int selector) const;
  // Appends to `out` (not emptied first) the texts of every entry of the
  // selected map, entries in ascending key order. Returns 1. On
  // std::bad_alloc `out` holds the texts it held before, and only those.
  int GetTotalList(CStrList& out, int selector) const;
  // Calls `visit` once for each key of the selected map (selector 0: items;
  // any other value: display items), in ascending key order, with the key's
  // text and length in bytes and the key's list, all the map's own and valid
  // during the call, and `context`. The list is read in place
  // (GetFirst/GetNext, CStrList::Text and CStrList::Length): a snapshot of
  // the map writes its keys and lists this way, without copying one. No other
  // operation names the keys, and an entry with an empty list is visited too.
  // Allocates nothing and changes nothing; like the other const reads it may
  // run on one map from several threads at once.
  // REQUIRES: `visit` does not change the map.
  void VisitLists(int selector,
                  void (*visit)(const char* key, std::size_t keyLength, const CStrList& texts,
                                void* context),
                  void* context) const;
  // Deletes every list and removes every entry of both maps. Never fails.
  void Clear();

 private:
  // The library's own path to a key's list, for filing texts in bulk (a
  // snapshot being loaded).
  friend struct qortree_internal::CompMapFiling;
  // The undo journal's path: whole lists taken out and put back.
  friend struct qortree_internal::CompMapUndo;

  // The two maps and what the lookups remember, defined in the source only
  // (see the class comment).
  struct State;

  // The state for reading: null while none has been made. Const operations
  // reach the state only through this: the pointer itself would let them
  // change it, and concurrent readers rely on their writing nothing. They
  // never make the state either; a null one reads as empty.
  const State* Read() const { return state; }
  // The state for changing, made on first use. On std::bad_alloc nothing
  // changes.
  State& Write();
  // DeleteItem on texts of known lengths.
  int DeleteTexts(const char* area, const char* item, std::size_t itemLength, const char* display,
                  std::size_t displayLength);

  // Owned; null until the first AddItem/AddDispItem and after Clear. A null
  // state reads as two empty maps.
  State* state = nullptr;
};

QORTREE_NAMESPACE_END

#endif  // QORTREE_COMP_MAP_H_
