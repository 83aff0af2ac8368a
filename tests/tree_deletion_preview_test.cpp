// The deletion preview: exactly the report the deletion then gives, and no
// change to the tree.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cascade_example.h"
#include "qortree/obj_tree.h"
#include "talista/id_list.h"

namespace {

using Ids = std::vector<unsigned long>;

// Every id of every kind that `tree` holds.
Ids AllIds(const CQORObjTree& tree) {
  CIdList sources;
  tree.GetSources(&sources, QOR_ORIGIN_UNKNOWN);
  Ids all;
  for (unsigned long source : IdsOf(sources)) {
    all.push_back(source);
    CIdList impact;
    tree.GetSourceImpactIds(source, &impact);
    for (unsigned long id : IdsOf(impact)) all.push_back(id);
  }
  return all;
}

// For every object of `tree`: the preview on the tree equals the report of
// the deletion of that object in a copy.
void ExpectPreviewMatchesEveryDeletion(const CQORObjTree& tree) {
  for (unsigned long id : AllIds(tree)) {
    SCOPED_TRACE(id);
    CIdList preview;
    ASSERT_EQ(tree.GetDeletionIds(id, &preview), 1);
    CQORObjTree copy(tree);
    CIdList report;
    ASSERT_EQ(copy.Delete(id, &report), 1);
    EXPECT_EQ(IdsOf(preview), IdsOf(report));
  }
}

TEST(DeletionPreviewTest, AreaPreviewHasTheMappedComponentsOfOtherAreas) {
  CQORObjTree tree;
  const CascadeIds ids = BuildCascadeExample(tree);
  ASSERT_TRUE(AllSet(ids));
  CIdList preview;
  ASSERT_EQ(tree.GetDeletionIds(ids.A, &preview), 1);
  // d1 of area B is mapped to m1 of A: the impact list leaves it out, the
  // deletion takes it along.
  EXPECT_EQ(IdsOf(preview), (Ids{ids.m1, ids.m2, ids.c1, ids.c2, ids.d1}));
  ExpectPreviewMatchesEveryDeletion(tree);
}

// Components mapped across areas and sources, in both directions, so that a
// source's later areas have already lost components to its earlier ones.
TEST(DeletionPreviewTest, MatchesTheReportForEveryObjectOfACrossMappedProject) {
  CQORObjTree tree;
  const char* sources[] = {"S1", "S2"};
  const char* areas[] = {"A", "B", "C"};
  std::vector<unsigned long> models;
  std::vector<unsigned long> taComps;
  for (const char* source : sources) {
    ASSERT_NE(tree.AddSource(source, nullptr, QOR_ORIGIN_SIMULATOR), 0u);
    tree.AddProcessStream(source, "feed", nullptr);
    tree.AddUserStream(source, "note", nullptr);
    for (const char* area : areas) {
      ASSERT_NE(tree.AddArea(source, area, nullptr, QOR_ORIGIN_USER), 0u);
      for (int i = 0; i < 3; ++i) {
        const std::string name = std::string(area) + "-" + std::to_string(i);
        models.push_back(tree.AddSimModel(source, area, name.c_str(), nullptr, nullptr));
        taComps.push_back(tree.AddTaComp(source, area, name.c_str(), nullptr, nullptr));
      }
    }
  }
  // Each component to a model some areas away; every third one stays unmapped.
  for (std::size_t i = 0; i < taComps.size(); ++i) {
    if (i % 3 == 2) continue;
    ASSERT_EQ(tree.SetMappingLink(models[(i * 7 + 4) % models.size()], taComps[i]), 1);
  }
  ExpectPreviewMatchesEveryDeletion(tree);
}

TEST(DeletionPreviewTest, ChangesNothingAndRefusesWhatDeleteRefuses) {
  CQORObjTree tree;
  const CascadeIds ids = BuildCascadeExample(tree);
  ASSERT_TRUE(AllSet(ids));
  CIdList list;
  list.AddId(7, 0);
  // Ids that find nothing leave the list as it was.
  for (unsigned long id : {0ul, 62000001ul, ids.S + 1, ids.c2 + 100}) {
    EXPECT_EQ(tree.GetDeletionIds(id, &list), 0) << id;
  }
  EXPECT_EQ(IdsOf(list), Ids{7});
  EXPECT_EQ(tree.GetDeletionIds(ids.S, nullptr), 0);
  // Appended, never cleared; a stream or a component takes nothing along.
  EXPECT_EQ(tree.GetDeletionIds(ids.s1, &list), 1);
  EXPECT_EQ(tree.GetDeletionIds(ids.c2, &list), 1);
  EXPECT_EQ(tree.GetDeletionIds(ids.m1, &list), 1);
  EXPECT_EQ(IdsOf(list), (Ids{7, ids.d1}));
  EXPECT_NE(tree.GetNode(ids.d1), nullptr);
  EXPECT_EQ(tree.Validate(), 1);
}

struct LockedProbe {
  CQORObjTree* tree = nullptr;
  unsigned long asked = 0;
  int result = -1;
};
LockedProbe* probe = nullptr;

void AskPreviewWhileDeleting(unsigned long /*id*/, enumQORObjTreeReason reason) {
  if (reason != QOR_REASON_SOURCE_DELETED || probe == nullptr) return;
  CIdList list;
  probe->result = probe->tree->GetDeletionIds(probe->asked, &list);
}

TEST(DeletionPreviewTest, GivesZeroInsideADeletionCallbackAsDeleteDoes) {
  CQORObjTree tree;
  const CascadeIds ids = BuildCascadeExample(tree);
  ASSERT_TRUE(AllSet(ids));
  LockedProbe local;
  local.tree = &tree;
  local.asked = ids.A;
  probe = &local;
  tree.SetCallBack(AskPreviewWhileDeleting);
  EXPECT_EQ(tree.Delete(ids.S), 1);
  tree.SetCallBack(nullptr);
  probe = nullptr;
  EXPECT_EQ(local.result, 0);
}

}  // namespace
