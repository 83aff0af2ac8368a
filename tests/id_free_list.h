// Test support: an id table's released slot indexes, front first, in the
// order the table will hand them out again.
#ifndef QORTREE_TESTS_ID_FREE_LIST_H_
#define QORTREE_TESTS_ID_FREE_LIST_H_

#include <cstdint>
#include <vector>

#include "qortree/id_pointers.h"
#include "talista/id_list.h"

inline std::vector<std::uint64_t> FreeList(const CIdPointers& table) {
  std::vector<std::uint64_t> values;
  const CIdList* list = table.FreeIndexes();
  for (CListNode* position = list->GetFirst(); position != nullptr;
       position = list->GetNext(position)) {
    values.push_back(list->Inspect(position));
  }
  return values;
}

#endif  // QORTREE_TESTS_ID_FREE_LIST_H_
