// Mapping links: both ends agree after every change, a model holds one
// component per name, a component is linked to one model at most.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "cascade_example.h"
#include "qortree/obj_tree.h"
#include "talista/id_list.h"
#include "tree_callback_recorder.h"

namespace {

using Ids = std::vector<unsigned long>;

// Opens the protected unlinking steps to the tests.
class OpenTree : public CQORObjTree {
 public:
  using CQORObjTree::RemoveSimModelLink;
};

// Source S with areas A and B; models M1, M2 in A; components P1 and Q in A
// and p1 (a namesake of P1 without regard to case) in B; a second source T
// with a model MT.
class TreeMappingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tree.AddSource("S", nullptr, QOR_ORIGIN_SIMULATOR);
    tree.AddArea("S", "A", nullptr, QOR_ORIGIN_SIMULATOR);
    tree.AddArea("S", "B", nullptr, QOR_ORIGIN_SIMULATOR);
    m1 = tree.AddSimModel("S", "A", "M1", nullptr, nullptr);
    m2 = tree.AddSimModel("S", "A", "M2", nullptr, nullptr);
    bigP1 = tree.AddTaComp("S", "A", "P1", nullptr, nullptr);
    q = tree.AddTaComp("S", "A", "Q", nullptr, nullptr);
    smallP1 = tree.AddTaComp("S", "B", "p1", nullptr, nullptr);
    tree.AddSource("T", nullptr, QOR_ORIGIN_USER);
    tree.AddArea("T", "X", nullptr, QOR_ORIGIN_USER);
    mt = tree.AddSimModel("T", "X", "MT", nullptr, nullptr);
    // An add that fails gives 0. Stopping here keeps the test body from running with an id that
    // names nothing.
    for (unsigned long id : {m1, m2, bigP1, q, smallP1, mt}) ASSERT_NE(id, 0u);
  }

  // Uses EXPECT because ASSERT needs a function returning void. A model without links gives an
  // empty vector; an id that is no model fails the test here.
  Ids Mapped(unsigned long model) const {
    CIdList list;
    EXPECT_EQ(tree.GetSimModelImpactIds(model, &list), 1);
    return IdsOf(list);
  }
  // The result of the call is dropped on purpose: on failure the output is left as it was, so an
  // unmapped component reads as 0.
  unsigned long Parent(unsigned long taComp) const {
    unsigned long model = 0;
    tree.GetTaCompSimParent(taComp, model);
    return model;
  }

  OpenTree tree;
  unsigned long m1 = 0, m2 = 0, mt = 0, bigP1 = 0, q = 0, smallP1 = 0;
};

TEST_F(TreeMappingTest, MappingTwiceKeepsOneLink) {
  EXPECT_EQ(tree.SetMappingLink(m1, q), 1);
  // Repeating an existing link counts as success and must not enter the component a second time.
  EXPECT_EQ(tree.SetMappingLink(m1, q), 1);
  EXPECT_EQ(Mapped(m1), Ids{q});
  EXPECT_EQ(tree.IsMappedTaComp(q), 1);
  EXPECT_EQ(Parent(q), m1);
  EXPECT_EQ(tree.Validate(), 1);
}

TEST_F(TreeMappingTest, ModelListsItsComponentsInNameOrder) {
  ASSERT_EQ(tree.SetMappingLink(m1, q), 1);
  ASSERT_EQ(tree.SetMappingLink(m1, bigP1), 1);
  // Q was linked first, yet P1 is listed first: the order comes from the names, not from the order
  // of linking.
  EXPECT_EQ(Mapped(m1), (Ids{bigP1, q}));
  EXPECT_EQ(Mapped(m2), Ids{});
}

TEST_F(TreeMappingTest, NamesakeOfAnotherAreaTakesTheLinkOver) {
  ASSERT_EQ(tree.SetMappingLink(m1, bigP1), 1);
  // P1 and p1 are one name to the model, so it cannot hold both. The later link wins, and the
  // earlier component must lose its own end as well.
  ASSERT_EQ(tree.SetMappingLink(m1, smallP1), 1);
  EXPECT_EQ(tree.IsMappedTaComp(bigP1), 0);
  // A value no call would produce here, to show that a failing lookup does not write to its
  // output. Parent() relies on this.
  unsigned long untouched = 42;
  EXPECT_EQ(tree.GetTaCompSimParent(bigP1, untouched), 0);
  EXPECT_EQ(untouched, 42u);
  EXPECT_EQ(Mapped(m1), Ids{smallP1});
  EXPECT_EQ(Parent(smallP1), m1);
  EXPECT_EQ(tree.Validate(), 1);
}

TEST_F(TreeMappingTest, RemappingToAnotherModelLeavesTheFirstModel) {
  ASSERT_EQ(tree.SetMappingLink(m1, q), 1);
  EXPECT_EQ(tree.SetMappingLink(m2, q), 1);
  EXPECT_EQ(Mapped(m1), Ids{});
  EXPECT_EQ(Mapped(m2), Ids{q});
  EXPECT_EQ(Parent(q), m2);
  EXPECT_EQ(tree.Validate(), 1);
  // The first model no longer takes the component along, the second does.
  ASSERT_EQ(tree.Delete(m1), 1);
  EXPECT_NE(tree.GetNode(q), nullptr);
  // Deleting a model also deletes the components mapped to it, so q goes now although it stands in
  // the area beside the model.
  ASSERT_EQ(tree.Delete(m2), 1);
  EXPECT_EQ(tree.GetNode(q), nullptr);
  EXPECT_EQ(tree.Validate(), 1);
}

// A component whose link a namesake took over moves on without taking the
// namesake's holder from the first model.
TEST_F(TreeMappingTest, DisplacedComponentMovesWithoutTouchingTheNamesake) {
  ASSERT_EQ(tree.SetMappingLink(m1, bigP1), 1);
  ASSERT_EQ(tree.SetMappingLink(m1, smallP1), 1);
  // P1 is unmapped at this point, and what m1 holds under that name is p1. Clearing the old link
  // by name alone would empty m1.
  ASSERT_EQ(tree.SetMappingLink(m2, bigP1), 1);
  EXPECT_EQ(Mapped(m1), Ids{smallP1});
  EXPECT_EQ(Mapped(m2), Ids{bigP1});
  EXPECT_EQ(tree.Validate(), 1);
}

TEST_F(TreeMappingTest, ModelAndComponentMayBeInDifferentSources) {
  EXPECT_EQ(tree.SetMappingLink(mt, q), 1);
  EXPECT_EQ(Parent(q), mt);
  CIdList report;
  // The deletion runs from T through area X to MT, and from there over the link to q, which stands
  // in source S.
  ASSERT_EQ(tree.Delete(tree.GetSourceId("T"), &report), 1);
  EXPECT_EQ(tree.GetNode(q), nullptr);  // went with the other source's model
  EXPECT_EQ(tree.Validate(), 1);
}

TEST_F(TreeMappingTest, WrongIdsMapNothing) {
  const struct {
    const char* what;
    unsigned long model, taComp;
  } cases[] = {
      {"swapped", q, m1},
      {"no model", 0, q},
      {"no component", m1, 0},
      {"released model id", m1 + 100, q},
      {"source id as model", tree.GetSourceId("S"), q},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Both ends are looked at after each refused call, so a link entered on one side before the
    // other id was checked would show up.
    EXPECT_EQ(tree.SetMappingLink(c.model, c.taComp), 0);
    EXPECT_EQ(tree.IsMappedTaComp(q), 0);
    EXPECT_EQ(Mapped(m1), Ids{});
  }
}

// A value above 32 bits whose low bits are a real id names nothing.
TEST_F(TreeMappingTest, IdsAboveThirtyTwoBitsMapNothing) {
  ASSERT_EQ(tree.SetMappingLink(m1, q), 1);
  // With id 1000001 the sum is 4295967297, and cutting that to 32 bits gives 1000001 again. A
  // lookup that narrows before it checks would hit the real node.
  constexpr std::uint64_t kHigh = std::uint64_t{1} << 32;
  CIdList models;
  models.AddId(kHigh + m1, 0);
  CIdList found;
  // In the list form an id that names no model is passed over and the call still gives 1. The
  // single-id form answers 0 for such an id, as seen below.
  EXPECT_EQ(tree.GetSimModelMapIds(models, &found), 1);
  EXPECT_TRUE(found.IsEmpty());
  CIdList taComps;
  taComps.AddId(kHigh + q, 0);
  EXPECT_EQ(tree.RemoveSimModelLink(&taComps), 1);
  // Where unsigned long has 32 bits, as on Windows, the cast in wide() would give back the real id
  // and these calls would succeed, so they run just where the type is wider.
  if constexpr (sizeof(unsigned long) > 4) {
    const auto wide = [](unsigned long id) { return static_cast<unsigned long>(kHigh + id); };
    EXPECT_EQ(tree.SetMappingLink(wide(m2), q), 0);
    EXPECT_EQ(tree.SetMappingLink(m2, wide(q)), 0);
    EXPECT_EQ(tree.RemoveMappingLink(wide(q)), 0);
    EXPECT_EQ(tree.IsMappedTaComp(wide(q)), 0);
    unsigned long model = 7;
    EXPECT_EQ(tree.GetTaCompSimParent(wide(q), model), 0);
    EXPECT_EQ(model, 7u);
    EXPECT_EQ(tree.GetSimModelImpactIds(wide(m1), &found), 0);
    EXPECT_EQ(tree.AddMappedTaComp("S", "B", "R", wide(m1), nullptr, nullptr), 0u);
  }
  EXPECT_EQ(Parent(q), m1);
  EXPECT_EQ(Mapped(m1), Ids{q});
  EXPECT_EQ(tree.GetTaCompId("S", "B", "R"), 0u);
}

TEST_F(TreeMappingTest, RemovingALinkClearsBothEnds) {
  ASSERT_EQ(tree.SetMappingLink(m1, q), 1);
  EXPECT_EQ(tree.RemoveMappingLink(q), 1);
  EXPECT_EQ(tree.IsMappedTaComp(q), 0);
  EXPECT_EQ(Mapped(m1), Ids{});
  EXPECT_EQ(tree.RemoveMappingLink(q), 1);  // not mapped: still 1
  // The result tells whether the id names a component, not whether a link was removed: a model id
  // and 0 both give 0.
  EXPECT_EQ(tree.RemoveMappingLink(m1), 0);
  EXPECT_EQ(tree.RemoveMappingLink(0), 0);
  EXPECT_EQ(tree.Validate(), 1);
}

TEST_F(TreeMappingTest, UnlinkingKeepsTheNamesakeHeldInItsPlace) {
  ASSERT_EQ(tree.SetMappingLink(m1, bigP1), 1);
  ASSERT_EQ(tree.SetMappingLink(m1, smallP1), 1);  // P1 lost its link
  // P1 has nothing to unlink, so this succeeds without change. The entry m1 holds under the shared
  // name belongs to p1 and must stay.
  ASSERT_EQ(tree.RemoveMappingLink(bigP1), 1);
  EXPECT_EQ(Mapped(m1), Ids{smallP1});
}

TEST_F(TreeMappingTest, ProtectedUnlinkingByNodeAndByList) {
  ASSERT_EQ(tree.SetMappingLink(m1, q), 1);
  ASSERT_EQ(tree.SetMappingLink(m2, bigP1), 1);
  // The cast picks the node overload; a bare nullptr would fit the list overload equally well and
  // not compile.
  EXPECT_EQ(tree.RemoveSimModelLink(static_cast<CQORObjTreeNode*>(nullptr)), 0);
  EXPECT_EQ(tree.RemoveSimModelLink(tree.GetNode(m1)), 0);
  EXPECT_EQ(tree.RemoveSimModelLink(tree.GetNode(smallP1)), 1);
  EXPECT_EQ(tree.RemoveSimModelLink(static_cast<CIdList*>(nullptr)), 0);
  CIdList both;
  // The list mixes in a model, 0 and a second q. Entries that are no component are passed over,
  // and the repeated q finds its link already gone; neither turns the result into 0.
  for (unsigned long id : {m1, q, 0UL, bigP1, q}) both.AddId(id, 0);
  EXPECT_EQ(tree.RemoveSimModelLink(&both), 1);
  EXPECT_EQ(Mapped(m1), Ids{});
  EXPECT_EQ(Mapped(m2), Ids{});
  EXPECT_EQ(tree.Validate(), 1);
}

TEST_F(TreeMappingTest, ListFormListsModelByModelAndRepeats) {
  ASSERT_EQ(tree.SetMappingLink(m1, q), 1);
  ASSERT_EQ(tree.SetMappingLink(m1, bigP1), 1);
  ASSERT_EQ(tree.SetMappingLink(m2, smallP1), 1);
  CIdList models;
  for (unsigned long id : {m2, 0UL, m1, m2}) models.AddId(id, 0);
  CIdList found;
  EXPECT_EQ(tree.GetSimModelMapIds(models, &found), 1);
  // Traced through the list: m2 gives p1, 0 gives nothing, m1 gives P1 and Q by name, and m2 gives
  // p1 once more. Repeats are not merged.
  EXPECT_EQ(IdsOf(found), (Ids{smallP1, bigP1, q, smallP1}));
  EXPECT_EQ(tree.GetSimModelMapIds(models, nullptr), 0);
  // The model list may be the result list: the ids it held are walked once.
  EXPECT_EQ(tree.GetSimModelMapIds(models, &models), 1);
  // Results are appended, not put in place of the content: the four ids given, 0 included, stay in
  // front of the four found.
  EXPECT_EQ(IdsOf(models), (Ids{m2, 0, m1, m2, smallP1, bigP1, q, smallP1}));
}

TEST_F(TreeMappingTest, MappedListingFailsWithoutListOrModel) {
  CIdList found;
  EXPECT_EQ(tree.GetSimModelImpactIds(m1, nullptr), 0);
  EXPECT_EQ(tree.GetSimModelImpactIds(q, &found), 0);
  EXPECT_EQ(tree.GetSimModelMapIds(0, &found), 0);
  // A model with nothing mapped is a success with an empty list, unlike an id that is no model.
  EXPECT_EQ(tree.GetSimModelMapIds(m1, &found), 1);
  EXPECT_EQ(found.IsEmpty(), 1);
}

class TreeMappedAddTest : public TreeMappingTest {
 protected:
  // The callback is set after the base fixture has filled the tree, so its adds are not recorded
  // and a test can count calls from zero.
  void SetUp() override {
    TreeMappingTest::SetUp();
    CallbackRecorder::current = &recorder;
    tree.SetCallBack(CallbackRecorder::Hook);
  }
  // The recorder is a member of this class and is destroyed before the tree, which belongs to the
  // base. Unhooking here keeps the tree from calling into a dead recorder.
  void TearDown() override {
    tree.SetCallBack(nullptr);
    CallbackRecorder::current = nullptr;
  }
  CallbackRecorder recorder;
};

TEST_F(TreeMappedAddTest, AddsLinksAndSetsTextsAfterTheAddingCallback) {
  // Starts at -1 so that a callback that never ran is not mistaken for the answer 0, not mapped.
  int mappedDuringCallback = -1;
  recorder.onCall = [&](unsigned long id, enumQORObjTreeReason) {
    mappedDuringCallback = tree.IsMappedTaComp(id);
  };
  const unsigned long r = tree.AddMappedTaComp("S", "B", "R", m1, "Display", "Model text");
  ASSERT_NE(r, 0u);
  EXPECT_EQ(mappedDuringCallback, 0);
  // One call in all: linking and setting the texts are not reported separately.
  ASSERT_EQ(recorder.calls.size(), 1u);
  EXPECT_EQ(recorder.calls[0], (CallbackCall{r, QOR_REASON_TACOMP_ADDED}));
  EXPECT_EQ(Parent(r), m1);
  EXPECT_STREQ(tree.GetNode(r)->DisplayName(), "Display");
  EXPECT_STREQ(tree.GetNode(r)->Model(), "Model text");
  EXPECT_EQ(tree.Validate(), 1);
}

// The model text is made with the component but set only after its adding
// callback: the callback sees none, and what it sets there gives way to the
// text given (a text not given leaves the callback's). The display text the
// callback changes is put back without touching the model text.
TEST_F(TreeMappedAddTest, ModelTextIsSetAfterTheCallbackWhateverItDid) {
  const std::string longText(300, 'm');
  struct Case {
    const char* what;
    const char* display;
    const char* model;
    const char* setModel;    // the callback's SetModel, null for none
    const char* setDisplay;  // the callback's SetDisplayName, null for none
    const char* expectedModel;
    const char* expectedDisplay;
  };
  const Case cases[] = {
      {"model only", nullptr, "Model text", nullptr, nullptr, "Model text", nullptr},
      {"empty model", "D", "", nullptr, nullptr, "", "D"},
      {"long model", "D", longText.c_str(), nullptr, nullptr, longText.c_str(), "D"},
      {"callback sets a model", "D", "Given", "The host's", nullptr, "Given", "D"},
      {"callback sets a model, none given", "D", nullptr, "The host's", nullptr, "The host's", "D"},
      {"callback changes the display", "D", "Given", nullptr, "Another display", "Given", "D"},
      {"callback changes both", nullptr, "Given", "The host's", "Another display", "Given",
       "Another display"},
  };
  int made = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string name = "Mapped" + std::to_string(made++);
    const char* modelDuringCallback = "not called";
    recorder.onCall = [&](unsigned long id, enumQORObjTreeReason) {
      CQORObjTreeNode* node = tree.GetNode(id);
      modelDuringCallback = node->Model();
      if (c.setModel != nullptr) node->SetModel(c.setModel);
      if (c.setDisplay != nullptr) node->SetDisplayName(c.setDisplay);
    };
    const unsigned long id = tree.AddMappedTaComp("S", "B", name.c_str(), m1, c.display, c.model);
    ASSERT_NE(id, 0u);
    EXPECT_EQ(modelDuringCallback, nullptr);
    const CQORObjTreeNode* node = tree.GetNode(id);
    EXPECT_STREQ(node->Model(), c.expectedModel);
    EXPECT_STREQ(node->DisplayName(), c.expectedDisplay);
    EXPECT_STREQ(node->Name(), name.c_str());
    EXPECT_STREQ(node->Source(), "S");
  }
  recorder.onCall = nullptr;
  EXPECT_EQ(tree.Validate(), 1);
}

TEST_F(TreeMappedAddTest, RefusedAddMakesNothingAndKeepsExistingLinks) {
  ASSERT_EQ(tree.SetMappingLink(m2, q), 1);
  // Names are compared without regard to case, so "q" meets the existing Q. That component must
  // not be handed to m1 in place of a new one.
  EXPECT_EQ(tree.AddMappedTaComp("S", "A", "q", m1, nullptr, nullptr), 0);  // name taken
  EXPECT_EQ(Parent(q), m2);
  EXPECT_EQ(tree.AddMappedTaComp("S", "A", "New", q, nullptr, nullptr), 0);  // no model
  EXPECT_EQ(tree.AddMappedTaComp("S", "Nowhere", "New", m1, nullptr, nullptr), 0);
  EXPECT_EQ(tree.GetTaCompId("S", "A", "New"), 0u);
  // The refusal comes before anything is added; an add that was undone afterwards would have been
  // heard here.
  EXPECT_TRUE(recorder.calls.empty());
  EXPECT_EQ(Mapped(m1), Ids{});
}

TEST_F(TreeMappedAddTest, ComponentDeletedByTheAddingCallbackGivesZero) {
  recorder.onCall = [&](unsigned long id, enumQORObjTreeReason reason) {
    // Delete calls back too, with another reason, so the check keeps that nested call from
    // deleting again.
    if (reason == QOR_REASON_TACOMP_ADDED) tree.Delete(id);
  };
  // The new id is already released when the callback returns. Linking it regardless would leave m1
  // listing a component that is gone.
  EXPECT_EQ(tree.AddMappedTaComp("S", "B", "R", m1, nullptr, nullptr), 0u);
  EXPECT_EQ(Mapped(m1), Ids{});
  EXPECT_EQ(tree.Validate(), 1);
}

TEST_F(TreeMappedAddTest, ComponentReplacedByTheAddingCallbackIsNotLinked) {
  // The callback deletes the new component and adds another under the same
  // name, which takes the released id: that one was not asked to be mapped.
  bool inside = false;
  recorder.onCall = [&](unsigned long id, enumQORObjTreeReason reason) {
    // The add below raises the same reason again; without the flag each replacement would be
    // deleted and replaced in turn without end.
    if (reason != QOR_REASON_TACOMP_ADDED || inside) return;
    inside = true;
    tree.Delete(id);
    tree.AddTaComp("S", "B", "R", nullptr, nullptr);
  };
  // The id names a live component again by now, so testing that it exists is not enough to tell
  // the replacement from the component just added.
  EXPECT_EQ(tree.AddMappedTaComp("S", "B", "R", m1, "Display", "Model"), 0u);
  const unsigned long r = tree.GetTaCompId("S", "B", "R");
  ASSERT_NE(r, 0u);
  EXPECT_EQ(tree.IsMappedTaComp(r), 0);
  // The replacement was added without a display name; "Display" here would mean the texts had been
  // put on the wrong component.
  EXPECT_EQ(tree.GetNode(r)->DisplayName(), nullptr);
  EXPECT_EQ(Mapped(m1), Ids{});
  EXPECT_EQ(tree.Validate(), 1);
}

}  // namespace
