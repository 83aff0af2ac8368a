// A small tree holding every kind of object, mapping links within an area,
// across areas and across sources, released ids waiting for reuse, and host
// values; shared by the copy and consistency tests.
#ifndef QORTREE_TESTS_SAMPLE_TREE_H_
#define QORTREE_TESTS_SAMPLE_TREE_H_

#include "qortree/obj_tree.h"

struct SampleIds {
  unsigned long s1, s2;
  unsigned long areaA, areaB, areaC;
  unsigned long m1, m2;
  unsigned long c1, d1, c2, u1;
  unsigned long process, premap, utility, user, process2;
  unsigned long releasedTaComp, releasedSource;
};

// Fills an empty `tree`. Every step is expected to succeed; a zero id in the
// result shows which did not.
inline SampleIds BuildSampleTree(CQORObjTree& tree) {
  SampleIds ids{};
  ids.s1 = tree.AddSource("S1", "Source one", QOR_ORIGIN_SIMULATOR);
  ids.releasedSource = tree.AddSource("Gone", nullptr, QOR_ORIGIN_USER);
  ids.s2 = tree.AddSource("S2", "Source two", QOR_ORIGIN_USER);
  ids.areaA = tree.AddArea("S1", "A", "Area A", QOR_ORIGIN_SIMULATOR);
  ids.areaB = tree.AddArea("S1", "B", nullptr, QOR_ORIGIN_USER);
  ids.areaC = tree.AddArea("S2", "C", "Area C", QOR_ORIGIN_IMPORT);
  ids.m1 = tree.AddSimModel("S1", "A", "Pump-101", "Feed pump", "centrifugal");
  ids.m2 = tree.AddSimModel("S1", "A", "Heater", nullptr, nullptr);
  ids.releasedTaComp = tree.AddTaComp("S1", "A", "Temporary", nullptr, nullptr);
  ids.c1 = tree.AddMappedTaComp("S1", "A", "Pump-101", ids.m1, "Pump", "P-101 model");
  ids.d1 = tree.AddMappedTaComp("S1", "B", "Downstream-pump-17", ids.m1, "Second pump", nullptr);
  ids.c2 = tree.AddTaComp("S2", "C", "Heat-exchanger-east", "Exchanger", "shell and tube");
  ids.u1 = tree.AddTaComp("S1", "A", "Valve", nullptr, nullptr);
  if (tree.SetMappingLink(ids.m2, ids.c2) == 0) ids.c2 = 0;
  ids.process = tree.AddProcessStream("S1", "Feed", "Feed stream");
  ids.premap = tree.AddPremapStream("S1", "Premapped", nullptr);
  ids.utility = tree.AddUtilityStream("S1", "Steam", "LP steam");
  ids.user = tree.AddUserStream("S1", "Notes", nullptr);
  ids.process2 = tree.AddProcessStream("S2", "Product", nullptr);
  if (tree.Delete(ids.releasedTaComp) == 0) ids.releasedTaComp = 0;
  if (tree.Delete(ids.releasedSource) == 0) ids.releasedSource = 0;
  if (CQORObjTreeNode* node = tree.GetNode(ids.c1)) node->SetData(0x1234567890ULL);
  if (CQORObjTreeNode* node = tree.GetNode(ids.m1)) node->SetConfig("model configuration");
  return ids;
}

// True when no step of BuildSampleTree failed.
inline bool AllSet(const SampleIds& ids) {
  const unsigned long all[] = {ids.s1,
                               ids.s2,
                               ids.areaA,
                               ids.areaB,
                               ids.areaC,
                               ids.m1,
                               ids.m2,
                               ids.c1,
                               ids.d1,
                               ids.c2,
                               ids.u1,
                               ids.process,
                               ids.premap,
                               ids.utility,
                               ids.user,
                               ids.process2,
                               ids.releasedTaComp,
                               ids.releasedSource};
  for (unsigned long id : all) {
    if (id == 0) return false;
  }
  return true;
}

#endif  // QORTREE_TESTS_SAMPLE_TREE_H_
