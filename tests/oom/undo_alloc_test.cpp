// Undo and Redo, and the journaled operations, with the k-th allocation
// failing, for k = 1, 2, ... until the call completes: std::bad_alloc reaches
// the caller, nobody was called back, and the tree (its snapshot bytes) and
// the journal's step counts are exactly as before; the call then succeeds
// and gives the state the step promises.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <new>
#include <string>

#include "oom/alloc_hook.h"
#include "qortree/obj_tree.h"
#include "undo_script.h"

namespace {

using undo_script::Bytes;

int heard = 0;
void Counting(unsigned long, enumQORObjTreeReason) {
  ++heard;
}

// Two sources; area A of S holds enough components to need an index of its
// collections, one of them mapped to a model of B and one filed under
// another spelling of its area's name.
void Fill(CQORObjTree& tree) {
  tree.AddSource("S", "Source", QOR_ORIGIN_SIMULATOR);
  tree.AddSource("T", nullptr, QOR_ORIGIN_USER);
  tree.AddArea("S", "A", nullptr, QOR_ORIGIN_SIMULATOR);
  tree.AddArea("S", "B", nullptr, QOR_ORIGIN_USER);
  const unsigned long model = tree.AddSimModel("S", "B", "m", nullptr, nullptr);
  for (int i = 0; i < 12; ++i) {
    const std::string name = "TAVRIN_COMP_00c" + std::to_string(i);
    tree.AddTaComp("S", i == 3 ? "a" : "A", name.c_str(), "Comp", nullptr);
  }
  tree.AddMappedTaComp("S", "A", "TAVRIN_COMP_00mapped", model, "Mapped", nullptr);
  tree.AddProcessStream("S", "s1", nullptr);
}

struct Step {
  const char* name;
  bool single;  // one operation, which promises the strong guarantee
  void (*run)(CQORObjTree& tree);
};

// clang-format off
const Step kSteps[] = {
  {"Delete(area)", true, [](CQORObjTree& t) { t.Delete(t.GetAreaId("S", "A")); }},
  {"Delete(source)", true, [](CQORObjTree& t) { t.Delete(t.GetSourceId("S")); }},
  {"DeleteAllSources", true, [](CQORObjTree& t) { t.DeleteAllSources(); }},
  {"Delete(component)", true,
   [](CQORObjTree& t) { t.Delete(t.GetTaCompId("S", "A", "TAVRIN_COMP_00c5")); }},
  {"Delete(filed as a)", true,
   [](CQORObjTree& t) { t.Delete(t.GetTaCompId("S", "A", "TAVRIN_COMP_00c3")); }},
  {"a delete-add group", false, [](CQORObjTree& t) {
     // Texts taken, then texts appended to the same lists, then taken again.
     t.BeginUndoStep();
     try {
       t.Delete(t.GetTaCompId("S", "A", "TAVRIN_COMP_00c5"));
       t.AddTaComp("S", "A", "TAVRIN_COMP_00c5", "Again", nullptr);
       t.Delete(t.GetTaCompId("S", "A", "TAVRIN_COMP_00c1"));
     } catch (...) {
       t.EndUndoStep();
       throw;
     }
     t.EndUndoStep();
   }},
  {"Delete(model)", true, [](CQORObjTree& t) { t.Delete(t.GetSimModelId("S", "B", "m")); }},
  {"an import group", false, [](CQORObjTree& t) {
     // The host ends its group also when an operation throws.
     t.BeginUndoStep();
     try {
       t.AddArea("T", "N", nullptr, QOR_ORIGIN_IMPORT);
       const unsigned long model = t.AddSimModel("T", "N", "m", nullptr, nullptr);
       for (int i = 0; i < 10; ++i) {
         t.AddMappedTaComp("T", "N", ("TAVRIN_COMP_00n" + std::to_string(i)).c_str(), model,
                           "New", nullptr);
       }
       t.AddUserStream("T", "u", nullptr);
     } catch (...) {
       t.EndUndoStep();
       throw;
     }
     t.EndUndoStep();
   }},
  {"SetDisplayName", true, [](CQORObjTree& t) { t.SetDisplayName(t.GetSourceId("S"), "renamed"); }},
  {"SetMappingLink", true, [](CQORObjTree& t) {
     t.SetMappingLink(t.GetSimModelId("S", "B", "m"), t.GetTaCompId("S", "A", "TAVRIN_COMP_00c1"));
   }},
  {"RemoveMappingLink", true,
   [](CQORObjTree& t) { t.RemoveMappingLink(t.GetTaCompId("S", "A", "TAVRIN_COMP_00mapped")); }},
};
// clang-format on

// Runs `call` with the k-th allocation failing, for every k until it
// completes; each run on a tree just made by `setUp`. Checks the strong
// guarantee after each failure, and that the completed run leaves the
// snapshot `wanted`; gives the number of failures tried.
template <class SetUp, class Call>
long EachFailure(const char* what, SetUp setUp, Call call, const std::string& wanted,
                 bool partial = false) {
  long k = 1;
  for (;; ++k) {
    CQORObjTree tree;
    setUp(tree);
    tree.SetCallBack(Counting);
    const std::string before = Bytes(tree);
    const std::size_t undos = tree.UndoSteps();
    const std::size_t redos = tree.RedoSteps();
    heard = 0;
    bool threw = false;
    oom::Arm(k);
    try {
      call(tree);
    } catch (const std::bad_alloc&) {
      threw = true;
    }
    if (!oom::Disarm()) {
      EXPECT_FALSE(threw) << what;
      EXPECT_EQ(Bytes(tree), wanted) << what;
      tree.SetCallBack(nullptr);
      break;
    }
    EXPECT_TRUE(threw) << what << ", allocation " << k;
    if (partial) {
      // A group stopped halfway keeps what it did, and its step takes that
      // back exactly (or the history went, rather than stay inexact).
      tree.SetCallBack(nullptr);
      if (tree.UndoSteps() > undos) {
        EXPECT_EQ(tree.Undo(), 1) << what << ", allocation " << k;
        EXPECT_EQ(Bytes(tree), before) << what << ", allocation " << k;
      }
      continue;
    }
    EXPECT_EQ(heard, 0) << what << ", allocation " << k;
    EXPECT_EQ(Bytes(tree), before) << what << ", allocation " << k;
    EXPECT_EQ(tree.UndoSteps(), undos) << what << ", allocation " << k;
    EXPECT_EQ(tree.RedoSteps(), redos) << what << ", allocation " << k;
    CtaString why;
    EXPECT_EQ(tree.Validate(&why), 1) << what << ", allocation " << k << ": " << why.Text();
    tree.SetCallBack(nullptr);
  }
  return k - 1;
}

TEST(UndoOutOfMemoryTest, UndoAndRedoChangeNothingWhenAnAllocationFails) {
  for (const Step& step : kSteps) {
    CQORObjTree reference;
    Fill(reference);
    const std::string original = Bytes(reference);
    reference.EnableUndo(10);
    step.run(reference);
    ASSERT_EQ(reference.UndoSteps(), 1U) << step.name;
    const std::string done = Bytes(reference);

    const long undoFailures = EachFailure(
        step.name,
        [&](CQORObjTree& tree) {
          Fill(tree);
          tree.EnableUndo(10);
          step.run(tree);
        },
        [&](CQORObjTree& tree) { EXPECT_EQ(tree.Undo(), 1); }, original);
    const long redoFailures = EachFailure(
        step.name,
        [&](CQORObjTree& tree) {
          Fill(tree);
          tree.EnableUndo(10);
          step.run(tree);
          tree.Undo();
        },
        [&](CQORObjTree& tree) { EXPECT_EQ(tree.Redo(), 1); }, done);
    // A journaled operation keeps its own promise: a failure records nothing
    // and changes nothing. A group keeps what its operations did before the
    // failure, which its step takes back.
    const long stepFailures = EachFailure(
        step.name,
        [&](CQORObjTree& tree) {
          Fill(tree);
          tree.EnableUndo(10);
        },
        [&](CQORObjTree& tree) { step.run(tree); }, done, !step.single);
    std::printf("%-20s undo %3ld, redo %3ld, step %3ld failure points\n", step.name, undoFailures,
                redoFailures, stepFailures);
    EXPECT_GT(undoFailures, 0) << step.name;
  }
}

// Deleting one component of a large area keeps the component and what
// its texts need to come back, not the area's lists: the journal's share of
// the heap is a few hundred bytes, however many texts the lists hold.
TEST(UndoMemoryTest, DeletingOneComponentKeepsItsTextsNotTheLists) {
  constexpr int kComponents = 10000;
  const auto heldByDeletion = [](bool journal) {
    CQORObjTree tree;
    tree.AddSource("S", nullptr, QOR_ORIGIN_USER);
    tree.AddArea("S", "A", nullptr, QOR_ORIGIN_USER);
    for (int i = 0; i < kComponents; ++i) {
      tree.AddTaComp("S", "A", ("TAVRIN_COMP_00c" + std::to_string(i)).c_str(), "Display text",
                     nullptr);
    }
    if (journal) tree.EnableUndo(10);
    const unsigned long id = tree.GetTaCompId("S", "A", "TAVRIN_COMP_00c4711");
    const std::string before = Bytes(tree);
    // A first step, so that the journal's own storage is made.
    tree.SetDisplayName(id, "other");
    tree.SetDisplayName(id, "Display text");
    const long start = oom::LiveBytes();
    EXPECT_EQ(tree.Delete(id), 1);
    long held = oom::LiveBytes() - start;
    if (journal) {
      // Going back and forth keeps no more.
      EXPECT_EQ(tree.Undo(), 1);
      tree.Undo();
      tree.Undo();
      EXPECT_EQ(Bytes(tree), before);
      tree.Redo();
      tree.Redo();
      EXPECT_EQ(tree.Redo(), 1);
      held = std::max(held, oom::LiveBytes() - start);
    }
    return held;
  };
  // Without the journal the deletion frees the component: what the journal
  // holds beyond that is the step.
  const long step = heldByDeletion(true) - heldByDeletion(false);
  std::printf("deleting one component of %d keeps a step of %ld bytes\n", kComponents, step);
  EXPECT_GT(step, 0);
  EXPECT_LT(step, 1024);
}

}  // namespace
