// The undo journal: every step taken back and forth leaves the tree exactly
// as it was (its snapshot bytes, so also the ids the next adds give), the
// host hears what comes and goes, and a tree changed behind the journal's
// back is refused.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "qortree/obj_tree.h"
#include "talista/id_list.h"
#include "undo_script.h"

namespace {

using undo_script::Bytes;
using undo_script::HeardIndex;
using undo_script::ObjectIds;

void ExpectValid(const CQORObjTree& tree) {
  CtaString why;
  EXPECT_EQ(tree.Validate(&why), 1) << why.Text();
}

// Long scripts: after each operation the bytes are remembered whenever a
// step was recorded; then every step is undone, and redone, comparing the
// bytes before and after each, and halfway back a few steps are redone and
// undone again.
TEST(UndoJournalTest, EveryStepOfLongScriptsGoesBackAndForthExactly) {
  for (unsigned seed = 1; seed <= 12; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    HeardIndex index;  // outlives the tree, whose destructor calls back
    CQORObjTree tree;
    tree.SetCallBackEx(HeardIndex::Hook, &index);
    // Every third script keeps only its last steps: the oldest go, and their
    // storage serves the steps after them.
    const std::size_t limit = seed % 3 == 0 ? 9 : 100000;
    ASSERT_EQ(tree.EnableUndo(limit), 1);
    std::mt19937 random(seed);
    undo_script::Script<std::mt19937&> script(tree, random);
    // The host's index stays in step with the tree through every Undo and
    // Redo.
    auto inStep = [&] {
      EXPECT_FALSE(index.confused);
      EXPECT_EQ(index.ids, ObjectIds(tree));
    };
    std::vector<std::string> states{Bytes(tree)};
    for (int i = 0; i < 400; ++i) {
      // One step more room for the operation, so that the count tells
      // whether it recorded one (see undo_script.h).
      tree.EnableUndo(limit + 1);
      const std::size_t before = tree.UndoSteps();
      script.Operation();
      const bool recorded = tree.UndoSteps() != before;
      tree.EnableUndo(limit);
      const std::string now = Bytes(tree);
      if (recorded) {
        ASSERT_EQ(tree.UndoSteps(), std::min(before + 1, limit));
        // A step changed something, or its operations cancelled out.
        states.push_back(now);
      } else {
        // Nothing recorded: nothing changed.
        ASSERT_EQ(now, states.back()) << "operation " << i;
      }
      ASSERT_EQ(tree.RedoSteps(), 0U);
      ASSERT_FALSE(index.confused) << "operation " << i;
    }
    // The states the journal can still reach.
    if (states.size() > limit + 1) states.erase(states.begin(), states.end() - (limit + 1));
    ASSERT_EQ(tree.UndoSteps(), states.size() - 1);
    inStep();
    for (std::size_t at = states.size() - 1; at > 0; --at) {
      ASSERT_EQ(tree.Undo(), 1) << "undo to " << at - 1;
      ASSERT_EQ(Bytes(tree), states[at - 1]) << "undo to " << at - 1;
      inStep();
      ASSERT_FALSE(index.confused) << "undo to " << at - 1;
      if (at == states.size() / 2) {
        // Back and forth in the middle.
        std::size_t redone = 0;
        for (; redone < 3 && at + redone < states.size(); ++redone) {
          ASSERT_EQ(tree.Redo(), 1);
          ASSERT_EQ(Bytes(tree), states[at + redone]);
        }
        for (; redone > 0; --redone) ASSERT_EQ(tree.Undo(), 1);
        ASSERT_EQ(Bytes(tree), states[at - 1]);
      }
    }
    EXPECT_EQ(tree.Undo(), 0);
    EXPECT_EQ(tree.LastFailure(), QOR_FAILURE_NO_STEP);
    ExpectValid(tree);
    for (std::size_t at = 1; at < states.size(); ++at) {
      ASSERT_EQ(tree.Redo(), 1) << "redo to " << at;
      ASSERT_EQ(Bytes(tree), states[at]) << "redo to " << at;
      inStep();
    }
    EXPECT_EQ(tree.Redo(), 0);
    ExpectValid(tree);
  }
}

// A small project: a source with an area of two components, one mapped to
// a model of a second area.
class UndoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tree.SetCallBackEx(HeardIndex::Hook, &index);
    source = tree.AddSource("S", "Plant", QOR_ORIGIN_USER);
    area = tree.AddArea("S", "A", nullptr, QOR_ORIGIN_USER);
    other = tree.AddArea("S", "B", nullptr, QOR_ORIGIN_USER);
    model = tree.AddSimModel("S", "B", "M", nullptr, nullptr);
    pump = tree.AddMappedTaComp("S", "A", "TAVRIN_COMP_00P-1", model, "Pump", nullptr);
    valve = tree.AddTaComp("S", "A", "TAVRIN_COMP_00V-1", "Valve", nullptr);
    ASSERT_NE(valve, 0UL);
    index.heard.clear();
    ASSERT_EQ(tree.EnableUndo(10), 1);
  }

  HeardIndex index;  // outlives the tree, whose destructor calls back
  CQORObjTree tree;
  unsigned long source = 0, area = 0, other = 0, model = 0, pump = 0, valve = 0;
};

// The host hears what goes as deleted, children before parents, while it
// can still be looked up, and what comes back as added, parents before
// children; the same reasons as the operations give, none of Undo's own.
TEST_F(UndoTest, CallbacksHearWhatGoesChildrenFirstAndWhatComesParentsFirst) {
  ASSERT_EQ(tree.Delete(area), 1);
  index.heard.clear();
  ASSERT_EQ(tree.Undo(), 1);
  typedef std::vector<std::pair<unsigned long, enumQORObjTreeReason>> Heard;
  // The deletion's order taken back: the area, then its components.
  EXPECT_EQ(index.heard, (Heard{{area, QOR_REASON_AREA_ADDED},
                                {valve, QOR_REASON_TACOMP_ADDED},
                                {pump, QOR_REASON_TACOMP_ADDED}}));
  index.heard.clear();
  ASSERT_EQ(tree.Redo(), 1);
  EXPECT_EQ(index.heard, (Heard{{pump, QOR_REASON_TACOMP_DELETED},
                                {valve, QOR_REASON_TACOMP_DELETED},
                                {area, QOR_REASON_AREA_DELETED}}));
  EXPECT_FALSE(index.confused);
  // Undoing adds: the component goes before its area.
  ASSERT_EQ(tree.BeginUndoStep(), 1);
  const unsigned long again = tree.AddArea("S", "C", nullptr, QOR_ORIGIN_USER);
  const unsigned long inside = tree.AddTaComp("S", "C", "X", nullptr, nullptr);
  ASSERT_EQ(tree.EndUndoStep(), 1);
  index.heard.clear();
  ASSERT_EQ(tree.Undo(), 1);
  EXPECT_EQ(index.heard,
            (Heard{{inside, QOR_REASON_TACOMP_DELETED}, {again, QOR_REASON_AREA_DELETED}}));
  EXPECT_FALSE(index.confused);
}

// Inside Undo's callbacks the structure is locked, and Undo and Redo refuse.
TEST_F(UndoTest, TheStructureIsLockedDuringUndosCallbacks) {
  ASSERT_EQ(tree.Delete(valve), 1);
  struct Probe {
    int adds = -1, undos = -1, redos = -1;
    enumQORFailure why = QOR_FAILURE_NONE;
    static void Hook(CQORObjTree* tree, unsigned long, enumQORObjTreeReason, void* context) {
      auto* probe = static_cast<Probe*>(context);
      probe->adds = static_cast<int>(tree->AddSource("T", nullptr, QOR_ORIGIN_USER));
      probe->undos = tree->Undo();
      probe->why = tree->LastFailure();
      probe->redos = tree->Redo();
    }
  } probe;
  tree.SetCallBackEx(Probe::Hook, &probe);
  ASSERT_EQ(tree.Undo(), 1);
  EXPECT_EQ(probe.adds, 0);
  EXPECT_EQ(probe.undos, 0);
  EXPECT_EQ(probe.why, QOR_FAILURE_LOCKED);
  EXPECT_EQ(probe.redos, 0);
  EXPECT_EQ(tree.GetSourceNode("T"), nullptr);
  EXPECT_NE(tree.GetNode(valve), nullptr);
  tree.SetCallBackEx(nullptr, nullptr);  // the probe goes before the tree
}

// A callback that throws while objects go stops Undo before anything
// changed; one that throws while they come back leaves the step undone.
TEST_F(UndoTest, ACallbackThatThrowsStopsUndoAsItStopsADeletion) {
  ASSERT_EQ(tree.Delete(area), 1);
  const std::string deleted = Bytes(tree);
  struct Thrower {
    enumQORObjTreeReason on;
    static void Hook(CQORObjTree*, unsigned long, enumQORObjTreeReason reason, void* context) {
      if (reason == static_cast<Thrower*>(context)->on) throw std::runtime_error("host");
    }
  } thrower{QOR_REASON_AREA_ADDED};
  tree.SetCallBackEx(Thrower::Hook, &thrower);
  EXPECT_THROW(tree.Undo(), std::runtime_error);
  // Undone: the area is back, and Redo takes it away again.
  EXPECT_NE(tree.GetNode(area), nullptr);
  EXPECT_EQ(tree.RedoSteps(), 1U);
  thrower.on = QOR_REASON_TACOMP_DELETED;
  EXPECT_THROW(tree.Redo(), std::runtime_error);
  // Stopped before anything went.
  EXPECT_NE(tree.GetNode(pump), nullptr);
  EXPECT_EQ(tree.RedoSteps(), 1U);
  tree.SetCallBackEx(nullptr, nullptr);
  ASSERT_EQ(tree.Redo(), 1);
  EXPECT_EQ(Bytes(tree), deleted);
  ExpectValid(tree);
}

// Steps: groups nest by count, an empty group records nothing, the oldest
// steps go beyond the maximum, a change drops what could be redone, and the
// failures say why.
TEST_F(UndoTest, StepsGroupTrimAndAreDroppedByANewChange) {
  EXPECT_EQ(tree.EndUndoStep(), 0);
  EXPECT_EQ(tree.LastFailure(), QOR_FAILURE_NO_STEP);
  ASSERT_EQ(tree.BeginUndoStep(), 1);
  ASSERT_EQ(tree.BeginUndoStep(), 1);
  EXPECT_EQ(tree.Undo(), 0);
  EXPECT_EQ(tree.LastFailure(), QOR_FAILURE_LOCKED);
  ASSERT_EQ(tree.EndUndoStep(), 1);
  ASSERT_EQ(tree.EndUndoStep(), 1);
  EXPECT_EQ(tree.UndoSteps(), 0U);
  // Failed and empty operations record nothing.
  EXPECT_EQ(tree.AddArea("S", "A", nullptr, QOR_ORIGIN_USER), 0UL);
  EXPECT_EQ(tree.SetMappingLink(model, pump), 1);
  EXPECT_EQ(tree.SetDisplayName(valve, "Valve"), 1);
  EXPECT_EQ(tree.UndoSteps(), 0U);
  for (int i = 0; i < 12; ++i) {
    ASSERT_NE(tree.AddStream("S", ("ST" + std::to_string(i)).c_str(), 3005, nullptr), 0UL);
  }
  EXPECT_EQ(tree.UndoSteps(), 10U);
  ASSERT_EQ(tree.Undo(), 1);
  ASSERT_EQ(tree.Undo(), 1);
  EXPECT_EQ(tree.RedoSteps(), 2U);
  ASSERT_EQ(tree.EnableUndo(5), 1);
  EXPECT_EQ(tree.UndoSteps(), 5U);
  ASSERT_EQ(tree.SetDisplayName(source, "Plant 2"), 1);
  EXPECT_EQ(tree.RedoSteps(), 0U);
  EXPECT_EQ(tree.Redo(), 0);
  EXPECT_EQ(tree.LastFailure(), QOR_FAILURE_NO_STEP);
  tree.ClearUndo();
  EXPECT_EQ(tree.UndoSteps(), 0U);
  ASSERT_EQ(tree.EnableUndo(0), 1);
  EXPECT_EQ(tree.BeginUndoStep(), 0);
  EXPECT_EQ(tree.LastFailure(), QOR_FAILURE_NO_STEP);
  EXPECT_EQ(tree.Undo(), 0);
}

// A component linked from inside its own adding callback, before its texts
// are filed (under another spelling of its area's name, too): its add and
// its link go back and forth exactly.
TEST_F(UndoTest, AComponentLinkedFromItsAddingCallbackGoesBackAndForth) {
  // Links while an add runs; Undo and Redo call back with the structure
  // locked.
  struct Linker {
    unsigned long model;
    bool adding;
    static void Hook(CQORObjTree* tree, unsigned long id, enumQORObjTreeReason reason,
                     void* context) {
      const Linker& linker = *static_cast<const Linker*>(context);
      if (reason != QOR_REASON_TACOMP_ADDED || !linker.adding) return;
      ASSERT_EQ(tree->SetMappingLink(linker.model, id), 1) << tree->LastFailure();
    }
  } linker{model, false};
  tree.SetCallBackEx(Linker::Hook, &linker);
  for (const char* area : {"A", "a"}) {
    SCOPED_TRACE(area);
    const std::string before = Bytes(tree);
    const std::string name = std::string("TAVRIN_COMP_00X-") + (area[0] == 'A' ? "1" : "2");
    linker.adding = true;
    const unsigned long added = tree.AddTaComp("S", area, name.c_str(), "Mixer", nullptr);
    linker.adding = false;
    ASSERT_NE(added, 0UL);
    unsigned long mappedTo = 0;
    ASSERT_EQ(tree.GetTaCompSimParent(added, mappedTo), 1);
    ASSERT_EQ(mappedTo, model);
    const std::string after = Bytes(tree);
    ASSERT_EQ(tree.Undo(), 1);
    EXPECT_EQ(Bytes(tree), before);
    ASSERT_EQ(tree.Redo(), 1);
    EXPECT_EQ(Bytes(tree), after);
    ExpectValid(tree);
  }
}

// An assignment inside an open group replaces what the group recorded: the
// adds after it record nothing either, and the group ends with no history.
TEST_F(UndoTest, AGroupThatSawAnAssignmentEndsWithNoHistory) {
  ASSERT_EQ(tree.SetDisplayName(valve, "Valve 2"), 1);
  ASSERT_EQ(tree.BeginUndoStep(), 1);
  ASSERT_NE(tree.AddStream("S", "ST1", 3005, nullptr), 0UL);
  const CQORObjTree other;
  tree = other;
  ASSERT_NE(tree.AddSource("T", nullptr, QOR_ORIGIN_USER), 0UL);
  ASSERT_NE(tree.AddArea("T", "A", nullptr, QOR_ORIGIN_USER), 0UL);
  ASSERT_EQ(tree.EndUndoStep(), 1);
  EXPECT_EQ(tree.UndoSteps(), 0U);
  EXPECT_EQ(tree.Undo(), 0);
  ExpectValid(tree);
  // The journal stays on.
  ASSERT_NE(tree.AddSource("U", nullptr, QOR_ORIGIN_USER), 0UL);
  EXPECT_EQ(tree.UndoSteps(), 1U);
}

// The next add after an Undo gives the id it would have given before the
// step; copies, assignment and Load carry no journal.
TEST_F(UndoTest, TheNextAddGivesTheIdItWouldHaveGivenAndCopiesCarryNoJournal) {
  const std::string before = Bytes(tree);
  CQORObjTree reference(tree);
  ASSERT_EQ(tree.Delete(valve), 1);
  ASSERT_NE(tree.AddTaComp("S", "B", "Y", nullptr, nullptr), 0UL);
  ASSERT_EQ(tree.Delete(source), 1);
  ASSERT_EQ(tree.Undo(), 1);
  ASSERT_EQ(tree.Undo(), 1);
  ASSERT_EQ(tree.Undo(), 1);
  EXPECT_EQ(Bytes(tree), before);
  EXPECT_EQ(tree.AddTaComp("S", "A", "Z", nullptr, nullptr),
            reference.AddTaComp("S", "A", "Z", nullptr, nullptr));
  const CQORObjTree copy(tree);
  EXPECT_EQ(copy.UndoSteps(), 0U);
  EXPECT_EQ(tree.UndoSteps(), 1U);
  std::string bytes = Bytes(reference);
  ASSERT_EQ(tree.Load(bytes.data(), bytes.size()), 1);
  EXPECT_EQ(tree.UndoSteps(), 0U);
  EXPECT_EQ(tree.RedoSteps(), 0U);
  // Still on: the next change is a step.
  ASSERT_EQ(tree.Delete(area), 1);
  EXPECT_EQ(tree.UndoSteps(), 1U);
  tree = reference;
  EXPECT_EQ(tree.UndoSteps(), 0U);
  ExpectValid(tree);
}

// The journal's kept objects belong to the content: moving or swapping a
// tree takes its history along, and move assignment drops the target's own.
TEST_F(UndoTest, TheJournalTravelsWithTheContentOfAMovedOrSwappedTree) {
  const std::string before = Bytes(tree);
  ASSERT_EQ(tree.Delete(area), 1);
  CQORObjTree moved(std::move(tree));
  EXPECT_EQ(tree.UndoSteps(), 0U);  // NOLINT(bugprone-use-after-move): moved-from is usable
  ASSERT_EQ(moved.UndoSteps(), 1U);

  CQORObjTree other;
  ASSERT_EQ(other.EnableUndo(5), 1);
  ASSERT_NE(other.AddSource("T", nullptr, QOR_ORIGIN_USER), 0UL);
  ASSERT_EQ(other.UndoSteps(), 1U);
  swap(moved, other);
  EXPECT_EQ(moved.UndoSteps(), 1U);
  ASSERT_EQ(other.Undo(), 1);
  EXPECT_EQ(Bytes(other), before);
  ExpectValid(other);

  ASSERT_EQ(other.Redo(), 1);
  moved = std::move(other);
  ASSERT_EQ(moved.Undo(), 1);
  EXPECT_EQ(Bytes(moved), before);
  EXPECT_EQ(moved.Undo(), 0);  // the target's own history went with its content
  ExpectValid(moved);
}

// A node taken out of its collection behind the tree's back: Undo and Redo
// refuse, read nothing freed, and change nothing.
TEST_F(UndoTest, ATreeChangedBehindItsBackIsRefused) {
  ASSERT_EQ(tree.SetDisplayName(valve, "renamed"), 1);
  ASSERT_EQ(tree.Delete(model), 1);
  ASSERT_EQ(tree.Undo(), 1);
  CQORObjTreeNode* container = tree.GetNode(valve)->Parent();
  ASSERT_EQ(container->Children()->RemoveItem("TAVRIN_COMP_00V-1"), 1);
  EXPECT_EQ(tree.Undo(), 0);
  EXPECT_EQ(tree.LastFailure(), QOR_FAILURE_JOURNAL_MISMATCH);
  EXPECT_EQ(tree.Redo(), 0);
  EXPECT_EQ(tree.LastFailure(), QOR_FAILURE_JOURNAL_MISMATCH);
  EXPECT_EQ(tree.UndoSteps(), 1U);
  EXPECT_EQ(tree.RedoSteps(), 1U);
  // The tree can no longer be destroyed safely with its callback (the
  // raw removal left a registered id): the test lets it go without one.
  tree.SetCallBackEx(nullptr, nullptr);
  tree.EnableUndo(0);
}

// An area whose (empty) simulator container a host removed straight from it
// holds no id that is lost: its deletion is a step like any other, which
// leaves a valid tree, and Undo brings the area back as it was, with its
// components and without that container. Redo then refuses the tree Validate
// rejects, as it refuses any.
TEST_F(UndoTest, AnAreaMissingAContainerIsDeletedAndComesBackAsItWas) {
  CQORObjTreeNode* areaNode = tree.GetNode(area);
  ASSERT_EQ(areaNode->Children()->RemoveItem(QOR_CONTAINER_SIMULATOR_OBJECTS), 1);
  ASSERT_EQ(tree.Delete(area), 1);
  EXPECT_EQ(tree.GetNode(valve), nullptr);
  EXPECT_EQ(tree.Validate(), 1);
  ASSERT_EQ(tree.Undo(), 1);
  ASSERT_EQ(tree.GetNode(area), areaNode);
  EXPECT_EQ(areaNode->ExistingChildren()->GetCount(), 1U);
  EXPECT_EQ(tree.GetAreaContainerNode("S", "A", QOR_CONTAINER_SIMULATOR_OBJECTS), nullptr);
  EXPECT_EQ(tree.GetTaCompId("S", "A", "TAVRIN_COMP_00V-1"), valve);
  EXPECT_EQ(tree.GetNode(pump)->Creator(), tree.GetNode(model));
  EXPECT_EQ(tree.Redo(), 0);
  EXPECT_EQ(tree.LastFailure(), QOR_FAILURE_JOURNAL_MISMATCH);
  EXPECT_EQ(tree.GetNode(area), areaNode);
}

// A component a host placed straight into a container, parent unset, has no
// area to file texts under: the area's deletion counts nothing for it, and
// Undo brings it back where it stood.
TEST_F(UndoTest, ADeletedAreaBringsBackAComponentAHostPlacedWithoutItsParent) {
  CQORObjTreeNode* container = tree.GetAreaContainerNode("S", "A", QOR_CONTAINER_TAVRIN_OBJECTS);
  auto* stray = new CQORObjTreeNode("Zz-stray", QOR_NODE_TAVRIN_COMP);
  ASSERT_NE(container->Children()->Place(stray), nullptr);
  ASSERT_EQ(tree.Delete(area), 1);
  EXPECT_EQ(tree.Validate(), 1);
  ASSERT_EQ(tree.Undo(), 1);
  EXPECT_EQ(tree.GetAreaContainerNode("S", "A", QOR_CONTAINER_TAVRIN_OBJECTS), container);
  EXPECT_EQ(container->Children()->FindItem("Zz-stray"), stray);
  EXPECT_EQ(tree.GetTaCompId("S", "A", "TAVRIN_COMP_00V-1"), valve);
  // Taken out again, the tree is whole.
  ASSERT_NE(container->Children()->RemoveItem("Zz-stray"), 0);
  EXPECT_EQ(tree.Validate(), 1);
}

// Operations, Undo and Redo interleaved at random, each checked against the
// snapshots a host that undoes by whole copies would keep.
TEST(UndoJournalTest, InterleavedUndoAndRedoMatchWholeSnapshots) {
  for (unsigned seed = 100; seed < 116; ++seed) {
    std::mt19937 random(seed);
    EXPECT_EQ(
        undo_script::RunAgainstSnapshots<std::mt19937&>(random, 600, seed % 2 == 0 ? 5 : 1000), "")
        << "seed " << seed;
  }
}

}  // namespace
