// Moves and swaps of the tree: the content, with its callback, changes tree
// object whole and in constant time; nobody hears an object go that lives
// on, and nothing of a tree points at another tree object afterwards.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "differential/tree_dump.h"
#include "qortree/obj_tree.h"
#include "sample_tree.h"
#include "talista/id_list.h"

namespace {

static_assert(std::is_nothrow_move_constructible_v<CQORObjTree>,
              "a vector of trees must move them as it grows, not copy them");
static_assert(std::is_nothrow_swappable_v<CQORObjTree>, "swap finds the tree's own");

// What a context callback hears: the tree that called and the reason, per
// context.
struct Heard {
  struct Call {
    const CQORObjTree* tree;
    unsigned long id;
    enumQORObjTreeReason reason;
  };
  std::vector<Call> calls;

  static void Hook(CQORObjTree* tree, unsigned long id, enumQORObjTreeReason reason,
                   void* context) {
    static_cast<Heard*>(context)->calls.push_back({tree, id, reason});
  }
  std::size_t Deletions() const {
    return static_cast<std::size_t>(std::count_if(calls.begin(), calls.end(), [](const Call& c) {
      return c.reason == QOR_REASON_TACOMP_DELETED || c.reason == QOR_REASON_SIMMODEL_DELETED ||
             c.reason == QOR_REASON_AREA_DELETED || c.reason == QOR_REASON_SOURCE_DELETED;
    }));
  }
};

std::string Dump(CQORObjTree& tree) {
  const std::vector<std::string> keys = differential::KeysOf(tree.GetCmpMap());
  return differential::DumpTree(tree, keys) + "keys " + std::to_string(keys.size());
}

// A small tree of its own per name, so that two trees tell apart.
void Fill(CQORObjTree& tree, const char* source) {
  ASSERT_NE(tree.AddSource(source, nullptr, QOR_ORIGIN_USER), 0UL);
  ASSERT_NE(tree.AddArea(source, "A", nullptr, QOR_ORIGIN_USER), 0UL);
  const unsigned long model = tree.AddSimModel(source, "A", "Model", nullptr, nullptr);
  ASSERT_NE(model, 0UL);
  ASSERT_NE(tree.AddMappedTaComp(source, "A", "TAVRIN_COMP_00Pump", model, "Pump", nullptr), 0UL);
  ASSERT_NE(tree.AddProcessStream(source, "Feed", nullptr), 0UL);
}

// The moved-from tree is a new tree: empty, valid, no callback, and the
// next adds hand out the first ids of their ranges again.
void ExpectLikeNew(CQORObjTree& tree, const Heard& heard) {
  CtaString why;
  EXPECT_EQ(tree.Validate(&why), 1) << why.Text();
  CIdList sources;
  tree.GetSources(&sources, QOR_ORIGIN_UNKNOWN);
  EXPECT_EQ(sources.GetLength(), 0u);
  EXPECT_EQ(differential::KeysOf(tree.GetCmpMap()).size(), 0u);
  EXPECT_EQ(tree.LastFailure(), QOR_FAILURE_NONE);
  const std::size_t calls = heard.calls.size();
  EXPECT_EQ(tree.AddSource("Fresh", nullptr, QOR_ORIGIN_USER), QOR_FIRST_SOURCE_ID);
  EXPECT_EQ(tree.AddArea("Fresh", "A", nullptr, QOR_ORIGIN_USER), QOR_FIRST_AREA_ID);
  EXPECT_EQ(tree.AddTaComp("Fresh", "A", "TAVRIN_COMP_00X", nullptr, nullptr), QOR_FIRST_TACOMP_ID);
  EXPECT_EQ(heard.calls.size(), calls) << "the moved-from tree kept a callback";
  EXPECT_EQ(tree.Validate(&why), 1) << why.Text();
}

TEST(TreeMove, MoveConstructionTakesContentCallbackAndNodesInConstantTime) {
  Heard heard;
  CQORObjTree tree;
  const SampleIds ids = BuildSampleTree(tree);
  ASSERT_TRUE(AllSet(ids));
  tree.SetCallBackEx(&Heard::Hook, &heard);
  const std::string before = Dump(tree);
  const CQORObjTreeNode* pump = tree.GetNode(ids.c1);

  CQORObjTree moved(std::move(tree));

  EXPECT_TRUE(heard.calls.empty()) << "a move calls nobody back";
  EXPECT_EQ(Dump(moved), before);
  EXPECT_EQ(moved.GetNode(ids.c1), pump) << "the nodes themselves change tree, not copies";
  CtaString why;
  EXPECT_EQ(moved.Validate(&why), 1) << why.Text();
  ExpectLikeNew(tree, heard);
  // The callback went with the content and is given the tree that holds it.
  ASSERT_NE(moved.AddSource("Later", nullptr, QOR_ORIGIN_USER), 0UL);
  ASSERT_EQ(heard.calls.size(), 1u);
  EXPECT_EQ(heard.calls[0].tree, &moved);
  EXPECT_EQ(moved.Delete(ids.s1), 1);
  EXPECT_EQ(heard.calls.back().tree, &moved);
  EXPECT_EQ(moved.Validate(&why), 1) << why.Text();
}

TEST(TreeMove, VectorGrowthMovesTreesUnheardAndTheContextCallbackFollows) {
  constexpr int kTrees = 9;  // more than one growth step of any vector
  std::vector<Heard> heard(kTrees);
  std::vector<CQORObjTree> trees;
  std::vector<std::string> dumps;
  for (int i = 0; i < kTrees; ++i) {
    trees.emplace_back();
    Fill(trees.back(), ("S" + std::to_string(i)).c_str());
    trees.back().SetCallBackEx(&Heard::Hook, &heard[static_cast<std::size_t>(i)]);
  }
  for (CQORObjTree& tree : trees) dumps.push_back(Dump(tree));
  for (int i = 0; i < kTrees; ++i) {
    CQORObjTree& tree = trees[static_cast<std::size_t>(i)];
    Heard& mine = heard[static_cast<std::size_t>(i)];
    EXPECT_TRUE(mine.calls.empty()) << "tree " << i << " heard a move";
    EXPECT_EQ(Dump(tree), dumps[static_cast<std::size_t>(i)]);
    ASSERT_NE(tree.AddSource("Later", nullptr, QOR_ORIGIN_USER), 0UL);
    ASSERT_EQ(mine.calls.size(), 1u);
    EXPECT_EQ(mine.calls[0].tree, &tree) << "tree " << i << " called back as its old object";
  }
  trees.clear();
  for (const Heard& mine : heard) EXPECT_EQ(mine.Deletions(), 5u) << "each object heard once";
}

TEST(TreeMove, SwapExchangesContentAndCallbacksUnheardInEveryForm) {
  // Through the tree's own swap found by lookup, std::swap's three moves and
  // an algorithm that swaps elements.
  enum class Form { kLookup, kStdSwap, kAlgorithm };
  for (Form form : {Form::kLookup, Form::kStdSwap, Form::kAlgorithm}) {
    Heard heardA;
    Heard heardB;
    std::vector<CQORObjTree> trees(2);
    CQORObjTree& a = trees[0];
    CQORObjTree& b = trees[1];
    Fill(a, "First");
    BuildSampleTree(b);
    a.SetCallBackEx(&Heard::Hook, &heardA);
    b.SetCallBackEx(&Heard::Hook, &heardB);
    const std::string dumpA = Dump(a);
    const std::string dumpB = Dump(b);
    switch (form) {
      case Form::kLookup: {
        using std::swap;
        swap(a, b);
        break;
      }
      case Form::kStdSwap:
        std::swap(a, b);
        break;
      case Form::kAlgorithm:
        std::reverse(trees.begin(), trees.end());
        break;
    }
    EXPECT_TRUE(heardA.calls.empty() && heardB.calls.empty());
    EXPECT_EQ(Dump(a), dumpB);
    EXPECT_EQ(Dump(b), dumpA);
    CtaString why;
    EXPECT_EQ(a.Validate(&why), 1) << why.Text();
    EXPECT_EQ(b.Validate(&why), 1) << why.Text();
    ASSERT_NE(a.AddSource("Later", nullptr, QOR_ORIGIN_USER), 0UL);
    ASSERT_NE(b.AddSource("Later", nullptr, QOR_ORIGIN_USER), 0UL);
    ASSERT_EQ(heardA.calls.size(), 1u);
    ASSERT_EQ(heardB.calls.size(), 1u);
    EXPECT_EQ(heardB.calls[0].tree, &a) << "b's content, with its callback, is in a now";
    EXPECT_EQ(heardA.calls[0].tree, &b);
  }
}

TEST(TreeMove, MoveAssignmentLetsTheOldContentGoHeardThenTakesTheOther) {
  Heard heardTarget;
  Heard heardSource;
  CQORObjTree target;
  const SampleIds ids = BuildSampleTree(target);
  ASSERT_TRUE(AllSet(ids));
  // The order the destructor's deletions are heard in, from a copy.
  std::vector<unsigned long> expected;
  {
    Heard heardCopy;
    CQORObjTree copy(target);
    copy.SetCallBackEx(&Heard::Hook, &heardCopy);
    copy.DeleteAllSources();
    for (const Heard::Call& call : heardCopy.calls) expected.push_back(call.id);
  }
  target.SetCallBackEx(&Heard::Hook, &heardTarget);
  CQORObjTree source;
  Fill(source, "Other");
  source.SetCallBackEx(&Heard::Hook, &heardSource);
  const std::string sourceDump = Dump(source);

  target = std::move(source);

  std::vector<unsigned long> heardIds;
  for (const Heard::Call& call : heardTarget.calls) {
    heardIds.push_back(call.id);
    EXPECT_EQ(call.tree, &target);
    EXPECT_NE(call.reason, QOR_REASON_TREE_REPLACED);
  }
  EXPECT_EQ(heardIds, expected);
  EXPECT_TRUE(heardSource.calls.empty()) << "what lives on is not heard, nor replaced";
  EXPECT_EQ(target.LastFailure(), QOR_FAILURE_NONE);
  EXPECT_EQ(Dump(target), sourceDump);
  CtaString why;
  EXPECT_EQ(target.Validate(&why), 1) << why.Text();
  ExpectLikeNew(source, heardSource);
  // The target now calls the source's callback, as itself.
  const std::size_t old = heardTarget.calls.size();
  ASSERT_NE(target.AddSource("Later", nullptr, QOR_ORIGIN_USER), 0UL);
  EXPECT_EQ(heardTarget.calls.size(), old);
  ASSERT_EQ(heardSource.calls.size(), 1u);
  EXPECT_EQ(heardSource.calls[0].tree, &target);
}

TEST(TreeMove, MoveAssignmentWithoutACallbackDestroysTheOldContentUnheard) {
  Heard heardSource;
  CQORObjTree target;
  ASSERT_TRUE(AllSet(BuildSampleTree(target)));
  CQORObjTree source;
  Fill(source, "Other");
  source.SetCallBackEx(&Heard::Hook, &heardSource);
  const std::string sourceDump = Dump(source);
  target = std::move(source);
  EXPECT_TRUE(heardSource.calls.empty());
  EXPECT_EQ(Dump(target), sourceDump);
  // Self-assignment by move changes nothing.
  CQORObjTree& same = target;
  target = std::move(same);
  EXPECT_EQ(Dump(target), sourceDump);
  EXPECT_EQ(target.LastFailure(), QOR_FAILURE_NONE);
}

// A deletion callback that tries both assignments on its own tree, itself
// included: each is an assignment there and refused alike.
TEST(TreeMove, EveryAssignmentInsideADeletionCallbackIsLocked) {
  struct Attempt {
    CQORObjTree* tree;
    CQORObjTree* other;
    std::vector<enumQORFailure> failures;
  };
  CQORObjTree tree;
  ASSERT_TRUE(AllSet(BuildSampleTree(tree)));
  CQORObjTree other;
  Fill(other, "Other");
  const std::string otherDump = Dump(other);
  Attempt attempt{&tree, &other, {}};
  tree.SetCallBackEx(
      [](CQORObjTree* called, unsigned long, enumQORObjTreeReason reason, void* context) {
        if (reason != QOR_REASON_SOURCE_DELETED) return;
        Attempt& at = *static_cast<Attempt*>(context);
        CQORObjTree& self = *called;
        CQORObjTree& same = *at.tree;  // the same tree, by another name
        self = same;
        at.failures.push_back(self.LastFailure());
        self = std::move(same);
        at.failures.push_back(self.LastFailure());
        self = *at.other;
        at.failures.push_back(self.LastFailure());
        self = std::move(*at.other);
        at.failures.push_back(self.LastFailure());
      },
      &attempt);
  ASSERT_EQ(tree.Delete(tree.GetSourceId("S1")), 1);
  const std::vector<enumQORFailure> locked(4, QOR_FAILURE_LOCKED);
  EXPECT_EQ(attempt.failures, locked);
  EXPECT_EQ(Dump(other), otherDump) << "a refused move took the other tree's content";
  CtaString why;
  EXPECT_EQ(tree.Validate(&why), 1) << why.Text();
  tree.SetCallBack(nullptr);  // `attempt` goes before the tree
}

// The container the last add went to is remembered per tree object; after
// a swap it belongs to the other tree, and an add must not reach it.
TEST(TreeMove, NoRememberedContainerLeadsIntoTheOtherTreeAfterASwap) {
  CQORObjTree a;
  CQORObjTree b;
  Fill(a, "S");
  Fill(b, "S");
  ASSERT_NE(a.AddTaComp("S", "A", "TAVRIN_COMP_00Second", nullptr, nullptr), 0UL);
  a.swap(b);
  a.swap(a);  // changes nothing
  const unsigned long added = a.AddTaComp("S", "A", "TAVRIN_COMP_00Third", nullptr, nullptr);
  ASSERT_NE(added, 0UL);
  EXPECT_EQ(a.GetTaCompId("S", "A", "TAVRIN_COMP_00Third"), added);
  EXPECT_EQ(b.GetTaCompId("S", "A", "TAVRIN_COMP_00Third"), 0UL);
  CtaString why;
  EXPECT_EQ(a.Validate(&why), 1) << why.Text();
  EXPECT_EQ(b.Validate(&why), 1) << why.Text();
}

#ifndef NDEBUG
// Moving a tree away while its callback runs is a host error, as destroying
// it is: the running operation still works on the tree object. Debug builds
// stop there.
TEST(TreeMoveDeathTest, MovingATreeFromInsideItsCallbackIsCaughtInDebugBuilds) {
  EXPECT_DEATH(
      {
        CQORObjTree tree;
        tree.SetCallBackEx(
            [](CQORObjTree* calling, unsigned long, enumQORObjTreeReason reason, void*) {
              // A component's add holds its node across the callback.
              if (reason == QOR_REASON_TACOMP_ADDED) CQORObjTree moved(std::move(*calling));
            },
            nullptr);
        tree.AddSource("S", nullptr, QOR_ORIGIN_USER);
        tree.AddArea("S", "A", nullptr, QOR_ORIGIN_USER);
        tree.AddTaComp("S", "A", "TAVRIN_COMP_00X", nullptr, nullptr);
      },
      "Idle");
}
#endif

}  // namespace
