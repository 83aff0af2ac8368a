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
};

}  // namespace qortree_internal

QORTREE_NAMESPACE_END

#endif  // QORTREE_SRC_COMPMAP_COMP_MAP_FILING_H_
