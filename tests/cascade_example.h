// Test support: the small tree of the cascade examples, and reading an id list.
//
// Source S holds areas A and B and the streams s1 (utility) and s2 (process);
// A holds the simulator models m1, m2 and the components c1, c2; B holds the
// model m3 and the component d1; d1 is mapped to m1 and c1 to m2. Every
// collection visits its members in the order named here (their names sort
// that way).
#ifndef QORTREE_TESTS_CASCADE_EXAMPLE_H_
#define QORTREE_TESTS_CASCADE_EXAMPLE_H_

#include <vector>

#include "qortree/obj_tree.h"
#include "talista/id_list.h"

struct CascadeIds {
  unsigned long S, A, B;
  unsigned long m1, m2, m3;
  unsigned long c1, c2, d1;
  unsigned long s1, s2;
};

// Fills `tree`; a zero id in the result shows which step failed.
inline CascadeIds BuildCascadeExample(CQORObjTree& tree) {
  CascadeIds ids{};
  ids.S = tree.AddSource("S", "Source S", QOR_ORIGIN_SIMULATOR);
  ids.A = tree.AddArea("S", "A", "Area A", QOR_ORIGIN_SIMULATOR);
  ids.B = tree.AddArea("S", "B", "Area B", QOR_ORIGIN_USER);
  ids.m1 = tree.AddSimModel("S", "A", "m1", nullptr, nullptr);
  ids.m2 = tree.AddSimModel("S", "A", "m2", nullptr, nullptr);
  ids.m3 = tree.AddSimModel("S", "B", "m3", nullptr, nullptr);
  ids.c1 = tree.AddTaComp("S", "A", "c1", "C one", nullptr);
  ids.c2 = tree.AddTaComp("S", "A", "c2", "C two", nullptr);
  ids.d1 = tree.AddTaComp("S", "B", "d1", "D one", nullptr);
  if (tree.SetMappingLink(ids.m1, ids.d1) == 0) ids.d1 = 0;
  if (tree.SetMappingLink(ids.m2, ids.c1) == 0) ids.c1 = 0;
  ids.s1 = tree.AddUtilityStream("S", "s1", nullptr);
  ids.s2 = tree.AddProcessStream("S", "s2", nullptr);
  return ids;
}

inline bool AllSet(const CascadeIds& ids) {
  const unsigned long all[] = {ids.S,  ids.A,  ids.B,  ids.m1, ids.m2, ids.m3,
                               ids.c1, ids.c2, ids.d1, ids.s1, ids.s2};
  for (unsigned long id : all) {
    if (id == 0) return false;
  }
  return true;
}

// The values of `list`, in order.
inline std::vector<unsigned long> IdsOf(const CIdList& list) {
  std::vector<unsigned long> ids;
  for (CListNode* entry = list.GetFirst(); entry != nullptr; entry = list.GetNext(entry)) {
    ids.push_back(static_cast<unsigned long>(list.Inspect(entry)));
  }
  return ids;
}

#endif  // QORTREE_TESTS_CASCADE_EXAMPLE_H_
