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

namespace {

int AppendTo(const void* bytes, std::size_t size, void* context) {
  auto* out = static_cast<std::string*>(context);
  out->append(static_cast<const char*>(bytes), size);
  return 1;
}

std::string Bytes(const CQORObjTree& tree) {
  std::string bytes;
  EXPECT_EQ(tree.Save(AppendTo, &bytes), 1);
  return bytes;
}

// The ids of every object of `kind` now in the tree.
std::vector<unsigned long> IdsOf(const CQORObjTree& tree, unsigned long first, unsigned long last) {
  std::vector<unsigned long> ids;
  for (unsigned long id = first; id <= last && id < first + 400; ++id) {
    if (tree.GetNode(id) != nullptr) ids.push_back(id);
  }
  return ids;
}

// Random operations on a small name space, so that names collide, ids are
// released and reused, areas are deleted with components mapped across
// areas, and texts repeat in the component map.
class Script {
 public:
  Script(CQORObjTree& tree, unsigned seed) : tree_(tree), random_(seed) {}

  // One public changing operation, or a group of a few; true when the
  // journal recorded a step (the tree changed).
  void Operation() {
    const int what = Pick(100);
    if (what < 6) {
      tree_.BeginUndoStep();
      const int count = 1 + Pick(4);
      for (int i = 0; i < count; ++i) Single();
      tree_.EndUndoStep();
      return;
    }
    Single();
  }

 private:
  int Pick(int n) { return static_cast<int>(random_() % static_cast<unsigned>(n)); }
  std::string Source() { return "S" + std::to_string(Pick(3)); }
  std::string Area() {
    // Now and then another spelling of the area's name, filed as given.
    static const char* const kAreas[] = {"A0", "A1", "A2", "a1"};
    return kAreas[Pick(4)];
  }
  std::string CompName() { return "TAVRIN_COMP_00" + std::to_string(Pick(12)); }
  const char* Display() {
    static const char* const kTexts[] = {nullptr, "Pump", "Valve\nline two", "", "Pump"};
    return kTexts[Pick(5)];
  }
  unsigned long AnyOf(unsigned long first, unsigned long last) {
    const std::vector<unsigned long> ids = IdsOf(tree_, first, last);
    return ids.empty() ? first : ids[static_cast<std::size_t>(Pick(static_cast<int>(ids.size())))];
  }

  void Single() {
    const int what = Pick(100);
    if (what < 8) {
      tree_.AddSource(Source().c_str(), Display(), QOR_ORIGIN_USER);
    } else if (what < 18) {
      tree_.AddArea(Source().c_str(), Area().c_str(), Display(), QOR_ORIGIN_IMPORT);
    } else if (what < 28) {
      tree_.AddSimModel(Source().c_str(), Area().c_str(), ("M" + std::to_string(Pick(6))).c_str(),
                        Display(), Pick(2) != 0 ? "model text" : nullptr);
    } else if (what < 48) {
      tree_.AddTaComp(Source().c_str(), Area().c_str(), CompName().c_str(), Display(), nullptr);
    } else if (what < 56) {
      tree_.AddMappedTaComp(Source().c_str(), Area().c_str(), CompName().c_str(),
                            AnyOf(QOR_FIRST_SIM_MODEL_ID, QOR_LAST_SIM_MODEL_ID), Display(),
                            Pick(2) != 0 ? "generated" : nullptr);
    } else if (what < 62) {
      static const unsigned long kClasses[] = {3005, 3205, 3105, 3305};
      tree_.AddStream(Source().c_str(), ("ST" + std::to_string(Pick(5))).c_str(), kClasses[Pick(4)],
                      Display());
    } else if (what < 70) {
      tree_.SetMappingLink(AnyOf(QOR_FIRST_SIM_MODEL_ID, QOR_LAST_SIM_MODEL_ID),
                           AnyOf(QOR_FIRST_TACOMP_ID, QOR_LAST_TACOMP_ID));
    } else if (what < 73) {
      tree_.RemoveMappingLink(AnyOf(QOR_FIRST_TACOMP_ID, QOR_LAST_TACOMP_ID));
    } else if (what < 80) {
      static const unsigned long kFirsts[] = {QOR_FIRST_SOURCE_ID, QOR_FIRST_AREA_ID,
                                              QOR_FIRST_SIM_MODEL_ID, QOR_FIRST_TACOMP_ID};
      const unsigned long first = kFirsts[Pick(4)];
      const char* text = Pick(3) == 0 ? "" : (Pick(2) == 0 ? "renamed" : "a longer renamed text");
      tree_.SetDisplayName(AnyOf(first, first + 399), text);
    } else if (what < 86) {
      tree_.Delete(AnyOf(QOR_FIRST_TACOMP_ID, QOR_LAST_TACOMP_ID));
    } else if (what < 90) {
      tree_.Delete(AnyOf(QOR_FIRST_SIM_MODEL_ID, QOR_LAST_SIM_MODEL_ID));
    } else if (what < 94) {
      CIdList report;
      tree_.Delete(AnyOf(QOR_FIRST_AREA_ID, QOR_LAST_AREA_ID), &report);
    } else if (what < 96) {
      tree_.Delete(AnyOf(QOR_FIRST_SOURCE_ID, QOR_LAST_SOURCE_ID));
    } else if (what < 98) {
      CIdList ids;
      ids.AddId(AnyOf(QOR_FIRST_PROCESS_STREAM_ID, QOR_LAST_USER_STREAM_ID));
      ids.AddId(AnyOf(QOR_FIRST_TACOMP_ID, QOR_LAST_TACOMP_ID));
      if (Pick(2) == 0) {
        tree_.DeleteStreamsSet(&ids, nullptr, QOR_NODE_UNKNOWN);
      } else {
        tree_.Delete(&ids);
      }
    } else if (Pick(4) == 0) {
      tree_.DeleteAllSources();
    }
  }

  CQORObjTree& tree_;
  std::mt19937 random_;
};

// A host's index of the objects it heard of, kept from the callbacks only;
// it refuses to hear an object come twice or go without having come.
struct HeardIndex {
  std::set<unsigned long> ids;
  bool confused = false;
  std::vector<std::pair<unsigned long, enumQORObjTreeReason>> heard;

  static void Hook(CQORObjTree* tree, unsigned long id, enumQORObjTreeReason reason,
                   void* context) {
    auto* index = static_cast<HeardIndex*>(context);
    index->heard.emplace_back(id, reason);
    const bool added = reason == QOR_REASON_SOURCE_ADDED || reason == QOR_REASON_AREA_ADDED ||
                       reason == QOR_REASON_SIMMODEL_ADDED || reason == QOR_REASON_TACOMP_ADDED;
    if (added) {
      // An added object stands complete.
      if (!index->ids.insert(id).second || tree->GetNode(id) == nullptr) index->confused = true;
    } else if (index->ids.erase(id) == 0 || tree->GetNode(id) == nullptr) {
      // A deleted one can still be looked up.
      index->confused = true;
    }
  }
};

// The ids of every source, area, model and component in the tree.
std::set<unsigned long> ObjectIds(const CQORObjTree& tree) {
  std::set<unsigned long> ids;
  for (const unsigned long first :
       {QOR_FIRST_SOURCE_ID, QOR_FIRST_AREA_ID, QOR_FIRST_SIM_MODEL_ID, QOR_FIRST_TACOMP_ID}) {
    for (const unsigned long id : IdsOf(tree, first, first + 399)) ids.insert(id);
  }
  return ids;
}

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
    Script script(tree, seed);
    // The host's index stays in step with the tree through every Undo and
    // Redo.
    auto inStep = [&] {
      EXPECT_FALSE(index.confused);
      EXPECT_EQ(index.ids, ObjectIds(tree));
    };
    std::vector<std::string> states{Bytes(tree)};
    for (int i = 0; i < 400; ++i) {
      const std::size_t before = tree.UndoSteps();
      script.Operation();
      const std::string now = Bytes(tree);
      if (tree.UndoSteps() != before || before == limit) {
        ASSERT_EQ(tree.UndoSteps(), std::min(before + 1, limit));
        // A step changed something (with the journal full, a change that
        // records nothing shows as the same bytes).
        if (now == states.back()) continue;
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

}  // namespace
