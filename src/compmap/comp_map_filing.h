// The library's own path into the component map, for code that fills a map
// in bulk: a snapshot being loaded files every text of a key into that key's
// list, looked up once, with the lengths it has read.
#ifndef QORTREE_SRC_COMPMAP_COMP_MAP_FILING_H_
#define QORTREE_SRC_COMPMAP_COMP_MAP_FILING_H_

#include "qortree/comp_map.h"
#include "talista/str_list.h"

QORTREE_NAMESPACE_BEGIN

namespace qortree_internal {

struct CompMapFiling {
  // The list of `area` in the selected map (selector 0: items; any other
  // value: display items), made empty with its entry when there is none, as
  // AddItem/AddDispItem with an empty text would. An entry made after the
  // last key in order goes in without a search, so keys given in ascending
  // order cost no descent. On std::bad_alloc nothing changes.
  // REQUIRES: `area` is neither null nor empty.
  static CStrList& ListOf(CtaCompMap& map, const char* area, int selector);

  // A tree's add files one component's item text and display text under its
  // key after the adding callback, which may itself change the map (file
  // under the same key, clear or swap the map, replace the tree's content).
  // The room filing needs is made before the callback: room in the key's
  // lists where the key has entries, and a whole entry made aside (with its
  // texts) where it has none.
  struct Room;
  // Makes the room for filing `item` and `display` (split at line feeds, as
  // AddItem/AddDispItem split them) under `area`. The room made aside, or
  // null when the key had both entries (nothing is made aside then). Nothing
  // is filed and no entry is made. On std::bad_alloc no text is filed.
  static Room* MakeRoom(CtaCompMap& map, const char* area, const char* item, const char* display);
  // Files the texts as AddItem and AddDispItem would, both or neither, and
  // frees `room`. Allocates nothing while the room made for them is still
  // there: always, unless the map was changed since MakeRoom under this key
  // or as a whole. Otherwise it allocates as AddItem does; on std::bad_alloc
  // neither text is filed (an entry may have been made).
  static void File(CtaCompMap& map, Room* room, const char* area, const char* item,
                   const char* display);
  // Frees `room` unused, and gives back the room made in the key's lists
  // where they hold no text. Never fails.
  static void Drop(CtaCompMap& map, Room* room, const char* area) noexcept;
};

}  // namespace qortree_internal

QORTREE_NAMESPACE_END

#endif  // QORTREE_SRC_COMPMAP_COMP_MAP_FILING_H_
