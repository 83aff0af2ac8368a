// Building when an allocation fails: every add is run with the first, second,
// third ... allocation failing until one run gets through, and after each
// failed run the tree must be consistent, the object absent (or complete, for
// a component whose component map entry failed after its callback) and its
// id free again. Part of the out-of-memory executable, whose allocation hook
// (oom/alloc_hook.h) fails the chosen allocation.
#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <ostream>
#include <string>
#include <vector>

#include "oom/alloc_hook.h"
#include "qortree/obj_tree.h"
#include "tree_callback_recorder.h"

namespace {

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

TEST_P(BuildingAllocationTest, FailedAllocationLeavesNoTraceAndFreesTheId) {
  const AddCase& c = GetParam();
  bool succeeded = false;
  for (long failing = 1; failing < 1000 && !succeeded; ++failing) {
    CQORObjTree tree;
    tree.AddSource("S", nullptr, QOR_ORIGIN_USER);
    tree.AddArea("S", "A", nullptr, QOR_ORIGIN_USER);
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
    } else if (c.find(tree) == 0) {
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
                [](const CQORObjTree& t) { return t.GetAreaId("S", "B"); }, QOR_FIRST_AREA_ID + 1},
        AddCase{"simulator model",
                [](CQORObjTree& t) { return t.AddSimModel("S", "A", "m", "shown", "model"); },
                [](const CQORObjTree& t) { return t.GetSimModelId("S", "A", "m"); },
                QOR_FIRST_SIM_MODEL_ID},
        AddCase{"component",
                [](CQORObjTree& t) {
                  return t.AddTaComp("S", "A", "PREFIX-0123456Pump", "shown", "model");
                },
                [](const CQORObjTree& t) { return t.GetTaCompId("S", "A", "PREFIX-0123456Pump"); },
                QOR_FIRST_TACOMP_ID},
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

