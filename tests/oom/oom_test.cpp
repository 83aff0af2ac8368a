// Every public operation of the tree and of the component map, run with the
// k-th allocation failing, for k = 1, 2, ... until the operation completes
// without a failure. After each failure: std::bad_alloc reached the caller,
// Validate() holds, the tree is still usable (the operation runs again
// cleanly) and destructible (LeakSanitizer, in the sanitizer run, finds no
// leak at exit). Whether the tree was left exactly as before the call (the
// strong guarantee) or only valid (the basic one) is compared with the table
// below, which says what each operation promises.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "differential/tree_dump.h"
#include "oom/alloc_hook.h"
#include "qortree/obj_tree.h"
#include "test_directory.h"
#include "undo_script.h"

namespace {

using differential::DumpTree;
using differential::TextsOf;

enum Guarantee { kBasic, kStrong };

void QuietCallback(unsigned long, enumQORObjTreeReason) {}

// Counts the notices that the tree was replaced, in the int it is handed.
void CountReplacements(CQORObjTree*, unsigned long, enumQORObjTreeReason reason, void* context) {
  if (reason == QOR_REASON_TREE_REPLACED) ++*static_cast<int*>(context);
}

// The ids of the fixture tree.
struct Ids {
  unsigned long S, T, A, B, TA, m1, m2, m3, tm1, c1, c2, d1, x1, tc1, s1, s2, s3, s4;
};

// What one case works on; built before the allocation hook is armed.
struct Env {
  CQORObjTree& tree;
  const Ids& ids;
  CIdList& out;
  CStrList& texts;
  CQORObjTree& spare;                    // a second tree, for copies
  std::unique_ptr<CQORObjTree>& made;    // a tree made by the case
  std::unique_ptr<CtaCompMap>& madeMap;  // a map made by the case
  int& replacements;                     // notices that the tree was replaced
};

// Source S (simulator) with areas A (models m1 m2; components c1 -> m2, c2)
// and B (model m3; component d1 -> m1), and streams of all four classes;
// source T (user) with an area also named A (model tm1; components x1 and
// tc1, which shares c1's name).
Ids BuildFixture(CQORObjTree& tree) {
  Ids ids{};
  ids.S = tree.AddSource("S", "Source S", QOR_ORIGIN_SIMULATOR);
  ids.T = tree.AddSource("T", nullptr, QOR_ORIGIN_USER);
  ids.A = tree.AddArea("S", "A", "Area A", QOR_ORIGIN_SIMULATOR);
  ids.B = tree.AddArea("S", "B", nullptr, QOR_ORIGIN_USER);
  ids.TA = tree.AddArea("T", "A", nullptr, QOR_ORIGIN_USER);
  ids.m1 = tree.AddSimModel("S", "A", "m1", "Model 1", "model-text");
  ids.m2 = tree.AddSimModel("S", "A", "m2", nullptr, nullptr);
  ids.m3 = tree.AddSimModel("S", "B", "m3", nullptr, nullptr);
  ids.tm1 = tree.AddSimModel("T", "A", "m1", nullptr, nullptr);
  ids.c1 = tree.AddMappedTaComp("S", "A", "TAVRIN_COMP_00c1", ids.m2, "Comp c1", "c-model");
  ids.c2 = tree.AddTaComp("S", "A", "TAVRIN_COMP_00c2", "Comp c2", nullptr);
  ids.d1 = tree.AddMappedTaComp("S", "B", "TAVRIN_COMP_00d1", ids.m1, "Comp d1", nullptr);
  ids.x1 = tree.AddTaComp("T", "A", "TAVRIN_COMP_00x1", "Comp x1", nullptr);
  ids.tc1 = tree.AddTaComp("T", "A", "TAVRIN_COMP_00C1", nullptr, nullptr);
  ids.s1 = tree.AddUtilityStream("S", "s1", "Stream 1");
  ids.s2 = tree.AddProcessStream("S", "s2", nullptr);
  ids.s3 = tree.AddPremapStream("S", "s3", nullptr);
  ids.s4 = tree.AddUserStream("S", "s4", nullptr);
  return ids;
}

const std::vector<std::string> kMapKeys = {"A", "B", "N", "a"};

struct Case {
  const char* name;
  Guarantee promised;
  void (*run)(Env& env);
};

// clang-format off
const Case kCases[] = {
  // Frame.
  {"CQORObjTree()", kStrong, [](Env& e) { e.made = std::make_unique<CQORObjTree>(); }},
  {"CQORObjTree(const CQORObjTree&)", kStrong,
   [](Env& e) { e.made = std::make_unique<CQORObjTree>(e.tree); }},
  {"operator= (into a filled tree)", kStrong, [](Env& e) { e.tree = e.spare; }},
  {"operator= (from a filled tree)", kStrong, [](Env& e) { e.spare = e.tree; }},
  {"operator= (self)", kStrong, [](Env& e) { CQORObjTree& t = e.tree; t = e.tree; }},
  {"operator= (callback with context)", kStrong, [](Env& e) {
     e.tree.SetCallBackEx(CountReplacements, &e.replacements);
     e.tree = e.spare;
   }},
  {"CQORObjTree(CQORObjTree&&)", kStrong, [](Env& e) {
     e.made = std::make_unique<CQORObjTree>(std::move(e.spare));
   }},
  {"operator= (move, into a filled tree with a callback)", kStrong, [](Env& e) {
     e.tree.SetCallBack(QuietCallback);
     e.tree = std::move(e.spare);
   }},
  {"swap", kStrong, [](Env& e) { swap(e.tree, e.spare); }},
  {"Save (to memory)", kStrong, [](Env& e) {
     std::string bytes;
     e.tree.Save([](const void* at, std::size_t size, void* to) {
       static_cast<std::string*>(to)->append(static_cast<const char*>(at), size);
       return 1;
     }, &bytes);
   }},
  // Into the filled tree: once the old content's deletions have begun, as
  // with assignment, only the basic guarantee holds.
  {"Load (into a filled tree)", kStrong, [](Env& e) {
     static const std::string bytes = undo_script::Bytes(e.spare);
     e.tree.Load(bytes.data(), bytes.size());
   }},
  {"Load (a corrupted snapshot)", kStrong, [](Env& e) {
     static const std::string bytes = undo_script::Bytes(e.spare).substr(0, 200);
     e.tree.Load(bytes.data(), bytes.size());
   }},
  {"GetNode", kStrong, [](Env& e) { e.tree.GetNode(e.ids.c1); }},
  {"SetCallBack", kStrong, [](Env& e) { e.tree.SetCallBack(nullptr); }},
  {"GetCmpMap", kStrong, [](Env& e) { e.tree.GetCmpMap(); }},
  {"Validate", kStrong, [](Env& e) { CtaString why; e.tree.Validate(&why); }},
  // Lookups and information.
  {"GetSourceNode/Id", kStrong, [](Env& e) { e.tree.GetSourceNode("s"); e.tree.GetSourceId("S"); }},
  {"GetAreaNode/Id", kStrong, [](Env& e) { e.tree.GetAreaNode("S", "a"); e.tree.GetAreaId("S", "B"); }},
  {"GetAreaContainerNode", kStrong,
   [](Env& e) { e.tree.GetAreaContainerNode("S", "A", QOR_CONTAINER_TAVRIN_OBJECTS); }},
  {"GetSimModelNode/Id", kStrong,
   [](Env& e) { e.tree.GetSimModelNode("S", "A", "M1"); e.tree.GetSimModelId("S", "A", "m2"); }},
  {"GetTaCompNode/Id", kStrong, [](Env& e) {
     e.tree.GetTaCompNode("S", "A", "TAVRIN_COMP_00C1");
     e.tree.GetTaCompId("S", "B", "TAVRIN_COMP_00d1");
   }},
  {"GetStreamNode/Id", kStrong,
   [](Env& e) { e.tree.GetStreamNode("S", "S1", 0); e.tree.GetStreamId("S", "s2", 3005); }},
  {"GetInfoSource/Area/SimModel/TaComp/Stream", kStrong, [](Env& e) {
     char a[64], b[64], c[64], d[64], m[64];
     unsigned long cls = 0;
     e.tree.GetInfoSource(e.ids.S, a, d);
     e.tree.GetInfoArea(e.ids.A, a, b, d);
     e.tree.GetInfoSimModel(e.ids.m1, a, b, c, d, m);
     e.tree.GetInfoTaComp(e.ids.c1, a, b, c, d, m);
     e.tree.GetInfoStream(e.ids.s1, a, c, cls, d);
   }},
  {"GetInfo* bounded", kStrong, [](Env& e) {
     char a[64], b[64], c[64], d[64], m[64];
     unsigned long cls = 0;
     e.tree.GetInfoSource(e.ids.S, a, 64, d, 64);
     e.tree.GetInfoArea(e.ids.A, a, 64, b, 64, d, 64);
     e.tree.GetInfoSimModel(e.ids.m1, a, 64, b, 64, c, 64, d, 64, m, 64);
     e.tree.GetInfoTaComp(e.ids.c1, a, 64, b, 64, c, 64, d, 64, m, 64);
     e.tree.GetInfoStream(e.ids.s1, a, 64, c, 64, cls, d, 64);
   }},
  {"SetDisplayName", kStrong, [](Env& e) { e.tree.SetDisplayName(e.ids.c2, "a new display name"); }},
  // Building.
  {"AddSource", kStrong, [](Env& e) { e.tree.AddSource("N", "new source", QOR_ORIGIN_IMPORT); }},
  {"AddArea", kStrong, [](Env& e) { e.tree.AddArea("S", "N", "new area", QOR_ORIGIN_USER); }},
  {"AddSimModel", kStrong, [](Env& e) { e.tree.AddSimModel("S", "B", "m4", "display", "model"); }},
  {"AddTaComp (new map entry)", kBasic,
   [](Env& e) { e.tree.AddTaComp("T", "a", "TAVRIN_COMP_00n1", "display", "model"); }},
  {"AddTaComp", kBasic,
   [](Env& e) { e.tree.AddTaComp("S", "A", "TAVRIN_COMP_00c3\nsecond line", "display", "model"); }},
  {"AddStream", kStrong, [](Env& e) { e.tree.AddStream("S", "s5", 3205, "display"); }},
  {"AddProcessStream", kStrong, [](Env& e) { e.tree.AddProcessStream("T", "p", nullptr); }},
  {"AddPremapStream", kStrong, [](Env& e) { e.tree.AddPremapStream("T", "q", "display"); }},
  {"AddUtilityStream", kStrong, [](Env& e) { e.tree.AddUtilityStream("T", "u", nullptr); }},
  {"AddUserStream", kStrong, [](Env& e) { e.tree.AddUserStream("T", "v", nullptr); }},
  {"AddMappedTaComp", kBasic,
   [](Env& e) { e.tree.AddMappedTaComp("S", "B", "TAVRIN_COMP_00d2", e.ids.m3, "display", "m"); }},
  // Listings.
  {"GetSources", kStrong, [](Env& e) { e.tree.GetSources(&e.out, QOR_ORIGIN_UNKNOWN); }},
  {"GetSources (origin)", kStrong, [](Env& e) { e.tree.GetSources(&e.out, QOR_ORIGIN_USER); }},
  {"GetSourceAreas", kStrong, [](Env& e) { e.tree.GetSourceAreas(e.ids.S, &e.out); }},
  {"GetAreaImpactIds (container)", kStrong,
   [](Env& e) { e.tree.GetAreaImpactIds(e.ids.A, QOR_CONTAINER_SIMULATOR_OBJECTS, &e.out); }},
  {"GetAreaSimIds", kStrong, [](Env& e) { e.tree.GetAreaSimIds(e.ids.A, &e.out); }},
  {"GetAreaTaCompIds", kStrong, [](Env& e) { e.tree.GetAreaTaCompIds(e.ids.A, &e.out); }},
  {"GetSourceSimIds", kStrong, [](Env& e) { e.tree.GetSourceSimIds(e.ids.S, &e.out); }},
  {"GetSourceTaCompIds", kStrong, [](Env& e) { e.tree.GetSourceTaCompIds(e.ids.S, &e.out); }},
  {"GetTreeTaCompIds", kStrong, [](Env& e) { e.tree.GetTreeTaCompIds(&e.out); }},
  {"GetSourceStreamIds", kStrong, [](Env& e) { e.tree.GetSourceStreamIds(e.ids.S, &e.out, 0); }},
  {"GetSourceStreamIds (class)", kStrong,
   [](Env& e) { e.tree.GetSourceStreamIds(e.ids.S, &e.out, 3105); }},
  // Mapping links.
  {"SetMappingLink (new link)", kStrong, [](Env& e) { e.tree.SetMappingLink(e.ids.m3, e.ids.c2); }},
  {"SetMappingLink (re-map)", kStrong, [](Env& e) { e.tree.SetMappingLink(e.ids.m1, e.ids.c1); }},
  {"SetMappingLink (same name)", kStrong, [](Env& e) { e.tree.SetMappingLink(e.ids.m2, e.ids.tc1); }},
  {"SetMappingLink (again)", kStrong, [](Env& e) { e.tree.SetMappingLink(e.ids.m2, e.ids.c1); }},
  {"RemoveMappingLink", kStrong, [](Env& e) { e.tree.RemoveMappingLink(e.ids.c1); }},
  {"IsMappedTaComp", kStrong, [](Env& e) { e.tree.IsMappedTaComp(e.ids.c1); }},
  {"GetTaCompSimParent", kStrong,
   [](Env& e) { unsigned long m = 0; e.tree.GetTaCompSimParent(e.ids.d1, m); }},
  {"GetSimModelImpactIds", kStrong, [](Env& e) { e.tree.GetSimModelImpactIds(e.ids.m1, &e.out); }},
  {"GetSimModelMapIds (id)", kStrong, [](Env& e) { e.tree.GetSimModelMapIds(e.ids.m2, &e.out); }},
  {"GetSimModelMapIds (list)", kStrong, [](Env& e) {
     CIdList models;
     models.AddId(e.ids.m1);
     models.AddId(e.ids.m2);
     e.tree.GetSimModelMapIds(models, &e.out);
   }},
  // Impact analysis.
  {"GetImpactIds", kStrong, [](Env& e) { e.tree.GetImpactIds(e.ids.S, &e.out); }},
  {"GetSourceImpactIds", kStrong, [](Env& e) { e.tree.GetSourceImpactIds(e.ids.S, &e.out); }},
  {"GetSourceImpactIds (origin)", kStrong,
   [](Env& e) { e.tree.GetSourceImpactIds(e.ids.S, QOR_ORIGIN_SIMULATOR, &e.out); }},
  {"GetAreaImpactIds", kStrong, [](Env& e) { e.tree.GetAreaImpactIds(e.ids.A, &e.out); }},
  {"GetTaCompImpactIds", kStrong, [](Env& e) { e.tree.GetTaCompImpactIds(e.ids.c1, &e.out); }},
  // Deletion.
  {"Delete (component)", kStrong, [](Env& e) { e.tree.Delete(e.ids.c1, &e.out); }},
  {"Delete (stream)", kStrong, [](Env& e) { e.tree.Delete(e.ids.s1, &e.out); }},
  {"Delete (simulator model)", kStrong, [](Env& e) { e.tree.Delete(e.ids.m1, &e.out); }},
  {"Delete (area)", kStrong, [](Env& e) { e.tree.Delete(e.ids.A, &e.out); }},
  {"Delete (source)", kStrong, [](Env& e) { e.tree.Delete(e.ids.S, &e.out); }},
  {"Delete (source, no report)", kStrong, [](Env& e) { e.tree.Delete(e.ids.S); }},
  {"Delete (node)", kStrong, [](Env& e) { e.tree.Delete(e.tree.GetNode(e.ids.B), &e.out); }},
  {"Delete (id list)", kStrong, [](Env& e) {
     CIdList ids;
     ids.AddId(e.ids.S);
     ids.AddId(e.ids.A);
     e.tree.Delete(&ids, &e.out);
   }},
  {"DeleteSet", kStrong, [](Env& e) {
     CIdList ids;
     ids.AddId(e.ids.A);
     ids.AddId(e.ids.TA);
     e.tree.DeleteSet(&ids, QOR_NODE_AREA, &e.out);
   }},
  {"DeleteStreamsSet", kStrong, [](Env& e) {
     CIdList ids;
     ids.AddId(e.ids.s1);
     ids.AddId(e.ids.s2);
     ids.AddId(e.ids.s4);
     e.tree.DeleteStreamsSet(&ids, &e.out, QOR_NODE_UNKNOWN);
   }},
  {"DeleteAllSources", kStrong, [](Env& e) { e.tree.DeleteAllSources(&e.out); }},
  {"DeleteSource", kStrong, [](Env& e) { e.tree.DeleteSource(e.tree.GetNode(e.ids.T), &e.out); }},
  {"DeleteArea", kStrong, [](Env& e) { e.tree.DeleteArea(e.tree.GetNode(e.ids.B), &e.out); }},
  {"DeleteSimModel", kStrong, [](Env& e) { e.tree.DeleteSimModel(e.tree.GetNode(e.ids.m2), &e.out); }},
  {"DeleteTaComp", kStrong, [](Env& e) { e.tree.DeleteTaComp(e.tree.GetNode(e.ids.d1), &e.out); }},
  {"DeleteStream", kStrong, [](Env& e) { e.tree.DeleteStream(e.tree.GetNode(e.ids.s3), &e.out); }},
  // The component map.
  {"CtaCompMap::AddItem (new entry)", kStrong,
   [](Env& e) { e.tree.GetCmpMap().AddItem("N", CtaString("new item")); }},
  {"CtaCompMap::AddItem (two lines)", kStrong,
   [](Env& e) { e.tree.GetCmpMap().AddItem("A", CtaString("one\ntwo")); }},
  {"CtaCompMap::AddDispItem", kStrong,
   [](Env& e) { e.tree.GetCmpMap().AddDispItem("B", CtaString("shown")); }},
  {"CtaCompMap::DeleteItem", kStrong,
   [](Env& e) { e.tree.GetCmpMap().DeleteItem("A", CtaString("c1"), CtaString("Comp c1")); }},
  {"CtaCompMap::GetOneList", kStrong, [](Env& e) { e.tree.GetCmpMap().GetOneList("A", e.texts, 0); }},
  {"CtaCompMap::GetTotalList", kStrong, [](Env& e) { e.tree.GetCmpMap().GetTotalList(e.texts, 1); }},
  {"CtaCompMap::Clear", kStrong, [](Env& e) { e.tree.GetCmpMap().Clear(); }},
  {"CtaCompMap(const CtaCompMap&)", kStrong,
   [](Env& e) { e.madeMap = std::make_unique<CtaCompMap>(e.tree.GetCmpMap()); }},
  {"CtaCompMap::operator=", kStrong, [](Env& e) { e.tree.GetCmpMap() = e.spare.GetCmpMap(); }},
};
// clang-format on

struct Outcome {
  long failurePoints = 0;   // allocations failed, one run each
  bool strong = true;       // the tree was as before after every failure
  bool outputKept = true;   // and the caller's output list too
  std::string firstChange;  // where the tree first differed, for the record
};

// The first line in which two dumps differ.
std::string FirstDifference(const std::string& before, const std::string& after) {
  std::size_t begin = 0;
  while (begin < before.size() || begin < after.size()) {
    const std::size_t end1 = before.find('\n', begin);
    const std::size_t end2 = after.find('\n', begin);
    const std::string line1 = before.substr(begin, end1 - begin);
    const std::string line2 = after.substr(begin, end2 - begin);
    if (line1 != line2) return "before: " + line1 + "\n      after:  " + line2;
    if (end1 == std::string::npos || end2 == std::string::npos) break;
    begin = end1 + 1;
  }
  return "(same lines)";
}

// One run with the k-th allocation failing. False when the operation did not
// reach its k-th allocation, and so completed.
bool RunWithFailure(const Case& c, long k, Outcome& outcome) {
  CQORObjTree tree;
  const Ids ids = BuildFixture(tree);
  tree.SetCallBack(QuietCallback);
  CQORObjTree spare;
  BuildFixture(spare);
  spare.AddSource("spare", nullptr, QOR_ORIGIN_USER);
  const std::string before = DumpTree(tree, kMapKeys);
  CIdList out;
  CStrList texts;
  std::unique_ptr<CQORObjTree> made;
  std::unique_ptr<CtaCompMap> madeMap;
  int replacements = 0;
  Env env{tree, ids, out, texts, spare, made, madeMap, replacements};

  bool threw = false;
  oom::Arm(k);
  try {
    c.run(env);
  } catch (const std::bad_alloc&) {
    threw = true;
  }
  const bool fired = oom::Disarm();
  if (!fired) {
    // The callback with context may point at `replacements`, which goes
    // before the tree does.
    tree.SetCallBack(nullptr);
    return false;
  }

  ++outcome.failurePoints;
  EXPECT_TRUE(threw) << c.name << ", allocation " << k << ": the failure did not reach the caller";
  CtaString why;
  EXPECT_EQ(tree.Validate(&why), 1) << c.name << ", allocation " << k << ": " << why.Text();
  EXPECT_EQ(spare.Validate(&why), 1) << c.name << ", allocation " << k << ": " << why.Text();
  const std::string after = DumpTree(tree, kMapKeys);
  if (after != before && outcome.strong) {
    outcome.strong = false;
    outcome.firstChange =
        "allocation " + std::to_string(k) + ":\n      " + FirstDifference(before, after);
  }
  if (!out.IsEmpty() || !texts.IsEmpty()) outcome.outputKept = false;
  // An assignment that failed did not replace the tree, so it says nothing
  // of a replacement.
  EXPECT_EQ(replacements, 0) << c.name << ", allocation " << k;
  // Still usable: the same operation now runs without failures.
  c.run(env);
  EXPECT_EQ(tree.Validate(&why), 1)
      << c.name << ", allocation " << k << ", run again: " << why.Text();
  tree.SetCallBack(nullptr);
  return true;
}

TEST(OutOfMemoryTest, EveryOperationKeepsTheTreeValidWhenAnAllocationFails) {
  long total = 0;
  std::printf("%-46s %8s %-8s %s\n", "operation", "failures", "tree", "caller's output");
  for (const Case& c : kCases) {
    Outcome outcome;
    for (long k = 1; RunWithFailure(c, k, outcome); ++k) {
    }
    total += outcome.failurePoints;
    std::printf("%-46s %8ld %-8s %s\n", c.name, outcome.failurePoints,
                outcome.strong ? "strong" : "basic", outcome.outputKept ? "kept" : "changed");
    if (!outcome.strong) std::printf("    first change at %s\n", outcome.firstChange.c_str());
    if (c.promised == kStrong) {
      EXPECT_TRUE(outcome.strong) << c.name << " promises the strong guarantee";
    }
    EXPECT_TRUE(outcome.outputKept) << c.name << " changed the caller's list and failed";
  }
  std::printf("allocation-failure points tried: %ld\n", total);
}

// Load promises more than the table can show: every failure before the old
// content's first deletion (reading, checking and building the new content
// aside) leaves the tree exactly as it was, and into an empty tree, which has
// nothing to delete, every failure does.
int deletionsHeard = 0;
void CountingCallback(unsigned long, enumQORObjTreeReason) {
  ++deletionsHeard;
}

TEST(OutOfMemoryTest, LoadLeavesTheTreeAsItWasWhenAnAllocationFailsBeforeItsDeletions) {
  CQORObjTree saved;
  BuildFixture(saved);
  saved.AddSource("saved", nullptr, QOR_ORIGIN_USER);
  const std::string bytes = undo_script::Bytes(saved);
  for (const bool filled : {true, false}) {
    long beforeDeletions = 0;
    bool completed = false;
    for (long k = 1; !completed; ++k) {
      CQORObjTree tree;
      if (filled) BuildFixture(tree);
      tree.SetCallBack(CountingCallback);
      const std::string before = DumpTree(tree, kMapKeys);
      deletionsHeard = 0;
      bool threw = false;
      oom::Arm(k);
      try {
        tree.Load(bytes.data(), bytes.size());
      } catch (const std::bad_alloc&) {
        threw = true;
      }
      completed = !oom::Disarm();
      if (completed) break;
      EXPECT_TRUE(threw) << "allocation " << k;
      CtaString why;
      EXPECT_EQ(tree.Validate(&why), 1) << "allocation " << k << ": " << why.Text();
      if (deletionsHeard != 0) continue;
      ++beforeDeletions;
      EXPECT_EQ(DumpTree(tree, kMapKeys), before)
          << (filled ? "filled" : "empty") << " tree, allocation " << k;
    }
    EXPECT_GT(beforeDeletions, 10) << (filled ? "filled" : "empty") << " tree";
  }
}

// The file forms bring files into it: a save whose allocation fails leaves
// the older file under the name exactly as it was and nothing beside it (the
// temporary file it made is removed), and a load leaves the tree as it was.
std::string ContentOf(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<std::string> NamesIn(const std::filesystem::path& directory) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(directory)) {
    names.push_back(entry.path().filename().string());
  }
  return names;
}

// Runs `run` (giving its result) with the k-th allocation failing, for k = 1,
// 2, ... until it completes; after each failure checks that bad_alloc reached
// the caller and calls failed(k). Gives the number of failures, and the
// result of the run that completed in `result`.
template <class Run, class Failed>
long FailEachAllocation(Run run, Failed failed, int& result) {
  long failures = 0;
  for (long k = 1;; ++k) {
    bool threw = false;
    result = 0;
    oom::Arm(k);
    try {
      result = run();
    } catch (const std::bad_alloc&) {
      threw = true;
    }
    if (!oom::Disarm()) return failures;
    ++failures;
    EXPECT_TRUE(threw) << "allocation " << k;
    failed(k);
  }
}

TEST(OutOfMemoryTest, SavingAndLoadingAFileLeaveTheFilesAndTheTreeAsTheyWere) {
  const std::filesystem::path directory = test_directory::Of("qortree_oom_files");
  std::filesystem::remove_all(directory);
  std::filesystem::create_directories(directory);
  const std::string path = (directory / "project.qsnap").string();
  CQORObjTree older;
  BuildFixture(older);
  ASSERT_EQ(older.Save(path.c_str()), 1);
  const std::string olderBytes = ContentOf(path);
  CQORObjTree newer;
  BuildFixture(newer);
  newer.AddSource("newer", nullptr, QOR_ORIGIN_USER);

  int result = 0;
  const long saveFailures =
      FailEachAllocation([&] { return newer.Save(path.c_str()); },
                         [&](long k) {
                           EXPECT_EQ(NamesIn(directory), std::vector<std::string>{"project.qsnap"})
                               << "Save, allocation " << k;
                           EXPECT_EQ(ContentOf(path), olderBytes) << "Save, allocation " << k;
                         },
                         result);
  EXPECT_EQ(result, 1);
  EXPECT_GT(saveFailures, 0);

  // Into an empty tree, which has nothing to delete: every failure leaves it
  // as it was, ready for the next try.
  CQORObjTree target;
  const std::string empty = DumpTree(target, kMapKeys);
  const long loadFailures = FailEachAllocation(
      [&] { return target.Load(path.c_str()); },
      [&](long k) { EXPECT_EQ(DumpTree(target, kMapKeys), empty) << "Load, allocation " << k; },
      result);
  EXPECT_EQ(result, 1);
  EXPECT_EQ(DumpTree(target, kMapKeys), DumpTree(newer, kMapKeys));
  EXPECT_GT(loadFailures, 0);
  std::filesystem::remove_all(directory);
}

// Deletions heard by CountingDeletions.
long heardDeletions = 0;
void CountingDeletions(unsigned long, enumQORObjTreeReason) {
  ++heardDeletions;
}

// Destruction deletes every source first, and plans that whole deletion
// before its first callback: when an allocation fails, the host hears every
// object go or none (then all go without callbacks), never a part of them.
TEST(OutOfMemoryTest, DestroyingATreeCallsBackEveryObjectOrNone) {
  long allocations = 0;
  long everyObject = 0;
  {
    auto tree = std::make_unique<CQORObjTree>();
    BuildFixture(*tree);
    tree->SetCallBack(CountingDeletions);
    heardDeletions = 0;
    oom::Arm(oom::kNever);
    tree.reset();
    oom::Disarm();
    allocations = oom::Counted();
    everyObject = heardDeletions;
  }
  ASSERT_EQ(everyObject, 14);  // 2 sources, 3 areas, 4 models, 5 components
  for (long k = 1; k <= allocations; ++k) {
    auto tree = std::make_unique<CQORObjTree>();
    BuildFixture(*tree);
    tree->SetCallBack(CountingDeletions);
    heardDeletions = 0;
    oom::Arm(k);
    tree.reset();
    oom::Disarm();
    EXPECT_TRUE(heardDeletions == 0 || heardDeletions == everyObject)
        << "allocation " << k << " of " << allocations << " failing: " << heardDeletions << " of "
        << everyObject << " deletions heard";
  }
}

// A destructor cannot report a failed allocation: one that allocates turns an
// exhausted heap into std::terminate, taking the host down. Destroying a
// filled tree must survive a failure of any allocation it makes, and still
// free everything (LeakSanitizer checks the child's exit in the sanitizer run).
TEST(OutOfMemoryDeathTest, DestroyingATreeSurvivesAFailedAllocation) {
  long allocations = 0;
  {
    auto tree = std::make_unique<CQORObjTree>();
    BuildFixture(*tree);
    tree->SetCallBack(QuietCallback);
    oom::Arm(oom::kNever);
    tree.reset();
    oom::Disarm();
    allocations = oom::Counted();
  }
  for (long k = 1; k <= allocations; ++k) {
    EXPECT_EXIT(
        {
          auto tree = std::make_unique<CQORObjTree>();
          BuildFixture(*tree);
          tree->SetCallBack(QuietCallback);
          oom::Arm(k);
          tree.reset();
          oom::Disarm();
          std::exit(0);
        },
        ::testing::ExitedWithCode(0), "")
        << "destroying a tree with allocation " << k << " of " << allocations << " failing";
    if (HasFailure()) break;  // one failing point tells the story
  }
}

// A text list emptied by deletions gives its storage back with its last
// text: its chunks and its index, however large they grew. It then holds as
// much as a list that only ever held one short text.
TEST(StorageTest, AnEmptiedTextListGivesItsStorageBack) {
  struct Left {
    long blocks;
    long bytes;
    bool operator==(const Left& other) const {
      return blocks == other.blocks && bytes == other.bytes;
    }
  };
  const auto leftAfter = [](const std::vector<std::string>& texts, bool reverse) {
    const long blocks = oom::LiveBlocks();
    const long bytes = oom::LiveBytes();
    CStrList list;
    for (const std::string& text : texts) list.AddText(text.c_str());
    for (std::size_t i = 0; i < texts.size(); ++i) {
      const std::string& text = texts[reverse ? texts.size() - 1 - i : i];
      EXPECT_EQ(list.Delete(text.c_str()), 1);
    }
    EXPECT_EQ(list.IsEmpty(), 1);
    return Left{oom::LiveBlocks() - blocks, oom::LiveBytes() - bytes};
  };
  std::vector<std::string> many;
  for (int i = 0; i < 2000; ++i) {
    // Some long enough to get a block of their own, some equal to others.
    many.push_back("text-" + std::to_string(i % 1500) + (i % 9 == 0 ? std::string(300, 'x') : ""));
  }
  const Left one = leftAfter({"t"}, false);
  const Left inOrder = leftAfter(many, false);
  const Left lastFirst = leftAfter(many, true);
  EXPECT_TRUE(inOrder == one) << inOrder.blocks << " blocks, " << inOrder.bytes
                              << " bytes left, against " << one.blocks << ", " << one.bytes;
  EXPECT_TRUE(lastFirst == one) << lastFirst.blocks << " blocks, " << lastFirst.bytes
                                << " bytes left, against " << one.blocks << ", " << one.bytes;
}

// The total list of the component map appends all or nothing, also to a
// list that holds texts of the caller's already.
TEST(OutOfMemoryTest, GetTotalListLeavesAFilledListAsItWas) {
  CQORObjTree tree;
  BuildFixture(tree);
  for (int selector = 0; selector < 2; ++selector) {
    long failures = 0;
    for (long k = 1;; ++k) {
      CStrList texts;
      texts.AddText("the caller's");
      oom::Arm(k);
      bool threw = false;
      try {
        tree.GetCmpMap().GetTotalList(texts, selector);
      } catch (const std::bad_alloc&) {
        threw = true;
      }
      if (!oom::Disarm()) break;
      ++failures;
      EXPECT_TRUE(threw);
      EXPECT_EQ(TextsOf(texts), std::vector<std::string>{"the caller's"}) << "allocation " << k;
    }
    EXPECT_GT(failures, 0) << "the list was filled without allocating";
  }
}

// Moves and swaps hand the content over whole: none of them allocates, so
// none can fail (the move constructor and swap are noexcept).
TEST(OutOfMemoryTest, MovesAndSwapsAllocateNothing) {
  CQORObjTree tree;
  BuildFixture(tree);
  CQORObjTree other;
  BuildFixture(other);
  oom::Arm(oom::kNever);
  CQORObjTree moved(std::move(tree));
  swap(moved, other);
  other = std::move(moved);
  oom::Disarm();
  EXPECT_EQ(oom::Counted(), 0);
  EXPECT_EQ(other.Validate(), 1);
}

// A callback that throws from the undo of a half-made area (a container
// allocation failed) must not leave the area behind: the host was told it is
// deleted, and an area without its two containers breaks the tree.
void ThrowOnAreaDeleted(unsigned long, enumQORObjTreeReason reason) {
  if (reason == QOR_REASON_AREA_DELETED) throw std::runtime_error("host error");
}

TEST(OutOfMemoryTest, AreaUndoFinishesWhenItsCallbackThrows) {
  long undone = 0;
  for (long k = 1;; ++k) {
    CQORObjTree tree;
    tree.AddSource("S", nullptr, QOR_ORIGIN_USER);
    tree.SetCallBack(ThrowOnAreaDeleted);
    bool hostThrew = false;
    oom::Arm(k);
    try {
      tree.AddArea("S", "A", "Area A", QOR_ORIGIN_USER);
    } catch (const std::runtime_error&) {
      hostThrew = true;
    } catch (const std::bad_alloc&) {
    }
    if (!oom::Disarm()) break;
    CtaString why;
    EXPECT_EQ(tree.Validate(&why), 1) << "allocation " << k << ": " << why.Text();
    if (!hostThrew) continue;
    ++undone;
    EXPECT_EQ(tree.GetAreaId("S", "A"), 0UL) << "allocation " << k;
    EXPECT_EQ(tree.AddArea("S", "A", nullptr, QOR_ORIGIN_USER), QOR_FIRST_AREA_ID);
  }
  EXPECT_GT(undone, 0);  // some failure came after the area was placed
}

}  // namespace
