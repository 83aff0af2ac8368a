// The undo journal's path into the component map: a key's list of one of the
// two maps kept aside whole (the entry with its key and list, or the fact that
// there was none) and exchanged with the map's in O(1), so that taking a step
// back and forth moves lists, not texts. Not part of the public API.
#ifndef QORTREE_SRC_COMPMAP_COMP_MAP_UNDO_H_
#define QORTREE_SRC_COMPMAP_COMP_MAP_UNDO_H_

#include <cstddef>

#include "qortree/comp_map.h"

QORTREE_NAMESPACE_BEGIN

namespace qortree_internal {

struct CompMapUndo {
  // One key's list kept aside; opaque.
  struct Kept;

  // Whether the selected map (0: items, else display items) has an entry for
  // `area`, and the length of its list then. Remembers the entry found, as
  // the adds do: for a changing operation only.
  static bool Length(CtaCompMap& map, const char* area, int selector, std::size_t& length);
  // A new kept list: when `present`, an entry for `area` with a copy of the
  // first `length` texts of its list as the map holds it now (fewer when it
  // holds fewer); else the absence of an entry. std::bad_alloc: nothing
  // made. REQUIRES: `area` neither null nor empty.
  static Kept* Copy(const CtaCompMap& map, const char* area, int selector, bool present,
                    std::size_t length);
  // Makes sure that `exchanges` calls of Exchange allocate nothing. On
  // std::bad_alloc nothing visible changes.
  static void Ready(CtaCompMap& map, std::size_t exchanges);
  // Exchanges the map's entry for the kept key (or its absence) with the
  // kept one. Allocates nothing after Ready.
  static void Exchange(CtaCompMap& map, Kept& kept) noexcept;
  static void Free(Kept* kept) noexcept;

  // A deletion's path, for a step that keeps the texts it takes rather than
  // whole lists. Take removes the first text of the selected list of `area`
  // equal to the `length` bytes at `text`, as a deletion does, and sets
  // `position` to where it stood; false when the list holds none. Allocates
  // nothing.
  static bool Take(CtaCompMap& map, const char* area, int selector, const char* text,
                   std::size_t length, std::size_t& position) noexcept;
  // Makes room for PutBack of the texts of `texts` (joined by line feeds) in
  // the selected list of `area`. On std::bad_alloc no text changed.
  static void Room(CtaCompMap& map, const char* area, int selector, const char* texts);
  // Puts back at `position` a text Take took (the list as Take left it).
  // Allocates nothing after Room made room for it.
  static void PutBack(CtaCompMap& map, const char* area, int selector, std::size_t position,
                      const char* text, std::size_t length);
  // PutBack into a kept list (present, of the selector the text came from).
  static void PutBack(Kept& kept, std::size_t position, const char* text, std::size_t length);

 private:
  // The selected list of `area`, or null.
  static CStrList* ListOf(CtaCompMap& map, const char* area, int selector) noexcept;
};

}  // namespace qortree_internal

QORTREE_NAMESPACE_END

#endif  // QORTREE_SRC_COMPMAP_COMP_MAP_UNDO_H_
