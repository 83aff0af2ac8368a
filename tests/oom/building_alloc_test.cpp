// Building when an allocation fails: every add is run with the first, second,
// third ... allocation failing until one run gets through, and after each
// failed run the tree must be consistent, the object absent, nobody told of
// it, its id free again and the component map as it was: every add gives the
// strong guarantee. A component's map texts, and a mapped one's link and
// model text, are set after its adding callback into room made before it; a
// callback that changes the map under the component's key, or maps another
// component to the model, may use that room up, and then filing or linking
// may fail after the callback (the component stands, with nothing filed, or
// unmapped). Part of the
// out-of-memory executable, whose allocation hook (oom/alloc_hook.h) fails
// the chosen allocation.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <new>
#include <ostream>
#include <string>
#include <vector>

#include "oom/alloc_hook.h"
#include "qortree/obj_tree.h"
#include "tree_callback_recorder.h"

namespace {

// Both maps' texts, key by key: what a failed add must leave as it was.
// Entries whose lists are empty are left out when `emptyEntries` is false.
std::string MapTexts(const CQORObjTree& tree, bool emptyEntries = true) {
  struct Out {
    std::string texts;
    bool emptyEntries;
  } out{std::string(), emptyEntries};
  for (int selector = 0; selector < 2; ++selector) {
    tree.GetCmpMap().VisitLists(
        selector,
        [](const char* key, std::size_t, const CStrList& list, void* to) {
          Out& into = *static_cast<Out*>(to);
          if (list.IsEmpty() != 0 && !into.emptyEntries) return;
          into.texts += key;
          into.texts += ':';
          for (const CDLLNode* at = list.GetFirst(); at != nullptr; at = list.GetNext(at)) {
            into.texts += CStrList::Text(at);
            into.texts += '|';
          }
          into.texts += '\n';
        },
        &out);
    out.texts += "--\n";
  }
  return out.texts;
}

// Source "S" with area "A", holding models "m" (without links) and "k" and
// four components (so that the map's lists under "A" hold four distinct
// texts each, as many as their first index takes: one more needs a larger
// one), the second of them mapped to "k", and area "E" without members.
void Fill(CQORObjTree& tree) {
  tree.AddSource("S", nullptr, QOR_ORIGIN_USER);
  tree.AddArea("S", "A", nullptr, QOR_ORIGIN_USER);
  tree.AddArea("S", "E", nullptr, QOR_ORIGIN_USER);
  tree.AddSimModel("S", "A", "m", nullptr, nullptr);
  for (const char* digit : {"0", "1", "2", "3"}) {
    tree.AddTaComp("S", "A", (std::string("PREFIX-0123456Other") + digit).c_str(),
                   (std::string("other") + digit).c_str(), nullptr);
  }
  tree.AddSimModel("S", "A", "k", nullptr, nullptr);
  tree.SetMappingLink(tree.GetSimModelId("S", "A", "k"),
                      tree.GetTaCompId("S", "A", "PREFIX-0123456Other1"));
}

// A display text of several lines, two of them long enough for an item of
// their own outside the list's chunks.
const std::string kLongDisplay =
    std::string(300, 'd') + "\nshort\n" + std::string(200, 'e') + "\n" + std::string(40, 'f');

struct AddCase {
  const char* what;
  // Adds the object to a tree holding source "S" with area "A".
  std::function<unsigned long(CQORObjTree&)> add;
  // Finds it by name.
  std::function<unsigned long(const CQORObjTree&)> find;
  unsigned long firstId;
};

void PrintTo(const AddCase& c, std::ostream* out) {
  *out << c.what;
}

// Records the callbacks; disarms the countdown whatever a test left.
class AllocationFixture : public ::testing::Test {
 protected:
  void SetUp() override { CallbackRecorder::current = &recorder; }
  void TearDown() override {
    oom::Disarm();
    CallbackRecorder::current = nullptr;
  }

  CallbackRecorder recorder;
};

class BuildingAllocationTest : public AllocationFixture,
                               public ::testing::WithParamInterface<AddCase> {};
using AreaUndoTest = AllocationFixture;
using MappedAddTest = AllocationFixture;

TEST_P(BuildingAllocationTest, FailedAllocationLeavesNoTraceAndFreesTheId) {
  const AddCase& c = GetParam();
  bool succeeded = false;
  for (long failing = 1; failing < 1000 && !succeeded; ++failing) {
    CQORObjTree tree;
    Fill(tree);
    const std::string texts = MapTexts(tree);
    tree.SetCallBack(&CallbackRecorder::Hook);
    recorder.calls.clear();
    recorder.calls.reserve(8);  // recording must not allocate while armed

    oom::Arm(failing);
    unsigned long id = 0;
    bool threw = false;
    try {
      id = c.add(tree);
    } catch (const std::bad_alloc&) {
      threw = true;
    }
    oom::Disarm();

    EXPECT_EQ(tree.Validate(), 1) << c.what << ", allocation " << failing;
    if (!threw) {
      EXPECT_EQ(id, c.firstId) << c.what;
      succeeded = true;
    } else {
      EXPECT_EQ(c.find(tree), 0UL) << c.what << ", allocation " << failing;
      EXPECT_EQ(MapTexts(tree), texts) << c.what << ", allocation " << failing;
      // Only a half-made area was ever announced, and then withdrawn.
      for (const CallbackCall& call : recorder.calls) {
        EXPECT_EQ(call.reason, QOR_REASON_AREA_DELETED) << c.what << ", allocation " << failing;
      }
      EXPECT_EQ(c.add(tree), c.firstId) << c.what << ", allocation " << failing;
    }
    tree.SetCallBack(nullptr);
  }
  EXPECT_TRUE(succeeded) << c.what;
}

// A container that cannot be made undoes its area. The host hears the area
// go while it can still be looked up, and cannot change the structure then.
TEST_F(AreaUndoTest, HalfMadeAreaIsWithdrawnWhileItCanStillBeFound) {
  int undone = 0;
  for (long failing = 1; failing < 1000; ++failing) {
    CQORObjTree tree;
    tree.AddSource("S", nullptr, QOR_ORIGIN_USER);
    tree.SetCallBack(&CallbackRecorder::Hook);
    bool foundInside = false;
    unsigned long intruder = 1;
    recorder.onCall = [&](unsigned long id, enumQORObjTreeReason reason) {
      if (reason != QOR_REASON_AREA_DELETED) return;
      foundInside = tree.GetNode(id) != nullptr && tree.GetAreaId("S", "B") == id;
      intruder = tree.AddSource("Intruder", nullptr, QOR_ORIGIN_USER);
    };
    recorder.calls.clear();
    recorder.calls.reserve(8);

    oom::Arm(failing);
    bool threw = false;
    try {
      tree.AddArea("S", "B", nullptr, QOR_ORIGIN_USER);
    } catch (const std::bad_alloc&) {
      threw = true;
    }
    oom::Disarm();
    recorder.onCall = nullptr;
    if (!threw) break;
    if (recorder.calls.empty()) continue;  // failed before the area stood

    ++undone;
    EXPECT_EQ(recorder.calls,
              (std::vector<CallbackCall>{{QOR_FIRST_AREA_ID, QOR_REASON_AREA_DELETED}}))
        << "allocation " << failing;
    EXPECT_TRUE(foundInside) << "allocation " << failing;
    EXPECT_EQ(intruder, 0UL) << "allocation " << failing;
    EXPECT_EQ(tree.GetSourceId("Intruder"), 0UL) << "allocation " << failing;
    EXPECT_EQ(tree.GetAreaId("S", "B"), 0UL) << "allocation " << failing;
    EXPECT_EQ(tree.Validate(), 1) << "allocation " << failing;
    tree.SetCallBack(nullptr);
    EXPECT_EQ(tree.AddArea("S", "B", nullptr, QOR_ORIGIN_USER), QOR_FIRST_AREA_ID);
  }
  // Each of the two containers can fail: its node, its texts, its entry.
  EXPECT_GE(undone, 2);
}

// Whether the component "PREFIX-0123456Pump" of area "A" stands mapped to
// model `to` of that area with model text "model", as a mapped add that went
// through leaves it.
bool MappedWhole(const CQORObjTree& tree, const char* to) {
  const CQORObjTreeNode* node = tree.GetTaCompNode("S", "A", "PREFIX-0123456Pump");
  unsigned long model = 0;
  return node != nullptr && node->Model() != nullptr && std::string(node->Model()) == "model" &&
         tree.GetTaCompSimParent(node->Id(), model) == 1 &&
         model == tree.GetSimModelId("S", "A", to);
}

// The mapped add's link and model text are made room for before its
// callback. A callback that uses that room (it maps another component to the
// model) leaves the link to allocate after it: a failure there leaves the
// component standing and filed, unmapped and without its model text (the
// basic guarantee); a run without a failure maps it whole.
TEST_F(MappedAddTest, CallbackThatMapsToTheModelLeavesTheComponentStandingOnFailure) {
  bool succeeded = false;
  for (long failing = 1; failing < 1000 && !succeeded; ++failing) {
    CQORObjTree tree;
    Fill(tree);
    const unsigned long model = tree.GetSimModelId("S", "A", "m");
    const unsigned long other = tree.GetTaCompId("S", "A", "PREFIX-0123456Other0");
    recorder.onCall = [&](unsigned long, enumQORObjTreeReason reason) {
      if (reason != QOR_REASON_TACOMP_ADDED) return;
      const long used = oom::Counted();
      const bool fired = oom::Disarm();
      tree.SetMappingLink(model, other);
      if (!fired) oom::Arm(failing - used);
    };
    tree.SetCallBack(&CallbackRecorder::Hook);
    recorder.calls.clear();
    recorder.calls.reserve(8);
    oom::Arm(failing);
    bool threw = false;
    try {
      tree.AddMappedTaComp("S", "A", "PREFIX-0123456Pump", model, "shown", "model");
    } catch (const std::bad_alloc&) {
      threw = true;
    }
    oom::Disarm();
    recorder.onCall = nullptr;
    tree.SetCallBack(nullptr);
    succeeded = !threw;
    EXPECT_EQ(tree.Validate(), 1) << "allocation " << failing;
    const CQORObjTreeNode* node = tree.GetTaCompNode("S", "A", "PREFIX-0123456Pump");
    if (!threw) {
      EXPECT_TRUE(MappedWhole(tree, "m"));
    } else if (node != nullptr) {
      EXPECT_EQ(tree.IsMappedTaComp(node->Id()), 0) << "allocation " << failing;
      EXPECT_EQ(node->Model(), nullptr) << "allocation " << failing;
    }
    if (node != nullptr) {
      EXPECT_EQ(tree.IsMappedTaComp(other), 1) << "allocation " << failing;
    }
  }
  EXPECT_TRUE(succeeded);
}

// An adding callback that changes the map under the component's key, or the
// whole map, may use up or take away the room made for its texts: filing
// after the callback then allocates, and may fail. The component stands
// then, with both texts filed or neither, and its deletion takes back
// exactly what was filed: the map ends as after a run without a failure.
struct MapChange {
  const char* what;
  void (*change)(CQORObjTree& tree, CtaCompMap& aside);
};

const MapChange kMapChanges[] = {
    {"files under the same key",
     [](CQORObjTree& t, CtaCompMap&) {
       // Each list filled up to as many distinct texts as its index has
       // room for: the component's needs a larger one.
       for (int selector = 0; selector < 2; ++selector) {
         CStrList held;
         t.GetCmpMap().GetOneList("A", held, selector);
         std::string texts;
         for (std::uint64_t text = held.GetLength(); text < 32; ++text) {
           texts += "x" + std::to_string(text) + "\n";
         }
         if (selector == 0) {
           t.GetCmpMap().AddItem("A", texts.c_str());
         } else {
           t.GetCmpMap().AddDispItem("A", texts.c_str());
         }
       }
     }},
    {"adds components to the same area",
     [](CQORObjTree& t, CtaCompMap&) {
       // Until the area's item list holds as many texts as its index has
       // room for: the component's needs a larger one.
       CStrList held;
       t.GetCmpMap().GetOneList("A", held, 0);
       for (std::uint64_t text = held.GetLength(); text < 32; ++text) {
         const std::string name = "PREFIX-0123456Nested" + std::to_string(text);
         t.AddTaComp("S", "A", name.c_str(), name.c_str(), nullptr);
       }
     }},
    {"clears the map", [](CQORObjTree& t, CtaCompMap&) { t.GetCmpMap().Clear(); }},
    {"swaps the map", [](CQORObjTree& t, CtaCompMap& aside) { t.GetCmpMap().Swap(aside); }},
};

TEST_F(MappedAddTest, CallbackThatChangesTheMapLeavesTheComponentFiledWholeOrNotAtAll) {
  for (const MapChange& c : kMapChanges) {
    // Runs the add with the `failing`-th allocation failing (never: 0); the
    // callback's own change is made unarmed, so that it is the same in every
    // run. Gives the map's texts once the component is deleted again, and
    // whether it stood after a failure.
    auto run = [&](long failing, bool& threw, bool& stood) {
      CQORObjTree tree;
      Fill(tree);
      CtaCompMap aside;
      aside.AddItem("Z", "z");
      recorder.onCall = [&](unsigned long, enumQORObjTreeReason reason) {
        if (reason != QOR_REASON_TACOMP_ADDED || recorder.calls.size() != 1) return;
        const long used = oom::Counted();
        const bool fired = oom::Disarm();
        c.change(tree, aside);
        if (failing != 0 && !fired) oom::Arm(failing - used);
      };
      tree.SetCallBack(&CallbackRecorder::Hook);
      recorder.calls.clear();
      recorder.calls.reserve(8);
      oom::Arm(failing != 0 ? failing : oom::kNever);
      threw = false;
      try {
        tree.AddTaComp("S", "A", "PREFIX-0123456Pump", "shown", nullptr);
      } catch (const std::bad_alloc&) {
        threw = true;
      }
      const bool delivered = oom::Disarm();
      recorder.onCall = nullptr;
      tree.SetCallBack(nullptr);
      EXPECT_EQ(tree.Validate(), 1) << c.what << ", allocation " << failing;
      const unsigned long id = tree.GetTaCompId("S", "A", "PREFIX-0123456Pump");
      stood = threw && id != 0;
      if (id != 0) tree.Delete(id);
      // A filing that failed may have made an entry, or not.
      return failing == 0 || delivered ? MapTexts(tree, false) : std::string("no failure");
    };
    bool threw = false;
    bool stood = false;
    const std::string wanted = run(0, threw, stood);
    ASSERT_FALSE(threw) << c.what;
    int failedAfterTheCallback = 0;
    for (long failing = 1; failing < 1000; ++failing) {
      const std::string texts = run(failing, threw, stood);
      if (texts == "no failure") break;
      if (!stood) continue;
      ++failedAfterTheCallback;
      EXPECT_EQ(texts, wanted) << c.what << ", allocation " << failing;
    }
    // The room was gone, and filing allocated.
    EXPECT_GT(failedAfterTheCallback, 0) << c.what;
  }
}

// Room made for a component that its adding callback deletes goes back: an
// emptied list holds no storage afterwards, as before the add.
TEST_F(MappedAddTest, RoomOfAComponentDeletedByItsCallbackGoesBack) {
  CQORObjTree tree;
  Fill(tree);
  tree.Delete(tree.GetAreaId("S", "E"));
  tree.AddArea("S", "E", nullptr, QOR_ORIGIN_USER);
  tree.Delete(tree.AddTaComp("S", "E", "PREFIX-0123456Gone", "gone", nullptr));
  recorder.calls.reserve(8);
  const long blocks = oom::LiveBlocks();
  recorder.onCall = [&](unsigned long id, enumQORObjTreeReason reason) {
    if (reason == QOR_REASON_TACOMP_ADDED) tree.Delete(id);
  };
  tree.SetCallBack(&CallbackRecorder::Hook);
  EXPECT_NE(tree.AddTaComp("S", "E", "PREFIX-0123456Pump", std::string(300, 'd').c_str(), nullptr),
            0UL);
  tree.SetCallBack(nullptr);
  recorder.onCall = nullptr;
  EXPECT_EQ(tree.GetTaCompId("S", "E", "PREFIX-0123456Pump"), 0UL);
  EXPECT_EQ(oom::LiveBlocks(), blocks);
}

unsigned long FindSource(const CQORObjTree& tree) {
  return tree.GetSourceId("T");
}

INSTANTIATE_TEST_SUITE_P(
    EveryAdd, BuildingAllocationTest,
    ::testing::Values(
        AddCase{"source", [](CQORObjTree& t) { return t.AddSource("T", "shown", QOR_ORIGIN_USER); },
                FindSource, QOR_FIRST_SOURCE_ID + 1},
        AddCase{"area",
                [](CQORObjTree& t) { return t.AddArea("S", "B", "shown", QOR_ORIGIN_USER); },
                [](const CQORObjTree& t) { return t.GetAreaId("S", "B"); }, QOR_FIRST_AREA_ID + 2},
        AddCase{"simulator model",
                [](CQORObjTree& t) { return t.AddSimModel("S", "A", "n", "shown", "model"); },
                [](const CQORObjTree& t) { return t.GetSimModelId("S", "A", "n"); },
                QOR_FIRST_SIM_MODEL_ID + 2},
        // The key's lists exist: room is made in them.
        AddCase{"component",
                [](CQORObjTree& t) {
                  return t.AddTaComp("S", "A", "PREFIX-0123456Pump", "shown", "model");
                },
                [](const CQORObjTree& t) { return t.GetTaCompId("S", "A", "PREFIX-0123456Pump"); },
                QOR_FIRST_TACOMP_ID + 4},
        // No entry for the key yet: the entries are made aside.
        AddCase{"first component of an area",
                [](CQORObjTree& t) {
                  return t.AddTaComp("S", "E", "PREFIX-0123456Pump", "shown", "model");
                },
                [](const CQORObjTree& t) { return t.GetTaCompId("S", "E", "PREFIX-0123456Pump"); },
                QOR_FIRST_TACOMP_ID + 4},
        // The spelling passed is remembered, and is a key of its own.
        AddCase{"component under another spelling",
                [](CQORObjTree& t) {
                  return t.AddTaComp("S", "a", "PREFIX-0123456Pump", "shown", "model");
                },
                [](const CQORObjTree& t) { return t.GetTaCompId("S", "A", "PREFIX-0123456Pump"); },
                QOR_FIRST_TACOMP_ID + 4},
        AddCase{"component with a long display text of several lines",
                [](CQORObjTree& t) {
                  return t.AddTaComp("S", "A", "PREFIX-0123456Pump", kLongDisplay.c_str(), "model");
                },
                [](const CQORObjTree& t) { return t.GetTaCompId("S", "A", "PREFIX-0123456Pump"); },
                QOR_FIRST_TACOMP_ID + 4},
        // The model holds no link yet: its links are made and reserved in.
        AddCase{"mapped component",
                [](CQORObjTree& t) {
                  const unsigned long id =
                      t.AddMappedTaComp("S", "A", "PREFIX-0123456Pump",
                                        t.GetSimModelId("S", "A", "m"), "shown", "model");
                  EXPECT_TRUE(MappedWhole(t, "m"));
                  return id;
                },
                [](const CQORObjTree& t) { return t.GetTaCompId("S", "A", "PREFIX-0123456Pump"); },
                QOR_FIRST_TACOMP_ID + 4},
        // The model holds links: room is reserved beside them.
        AddCase{"mapped component of a model with links",
                [](CQORObjTree& t) {
                  const unsigned long id =
                      t.AddMappedTaComp("S", "A", "PREFIX-0123456Pump",
                                        t.GetSimModelId("S", "A", "k"), "shown", "model");
                  EXPECT_TRUE(MappedWhole(t, "k"));
                  EXPECT_EQ(t.IsMappedTaComp(t.GetTaCompId("S", "A", "PREFIX-0123456Other1")), 1);
                  return id;
                },
                [](const CQORObjTree& t) { return t.GetTaCompId("S", "A", "PREFIX-0123456Pump"); },
                QOR_FIRST_TACOMP_ID + 4},
        AddCase{"stream", [](CQORObjTree& t) { return t.AddUtilityStream("S", "u", "shown"); },
                [](const CQORObjTree& t) { return t.GetStreamId("S", "u", 0); },
                QOR_FIRST_UTILITY_STREAM_ID}),
    [](const ::testing::TestParamInfo<AddCase>& info) {
      std::string name = info.param.what;
      for (char& ch : name) {
        if (ch == ' ') ch = '_';
      }
      return name;
    });

}  // namespace
