// The tree's consistency check: valid trees pass, and changes made behind
// the tree's back through the nodes' public collections are caught, named,
// and found without reading freed memory.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "qortree/id_pointers.h"
#include "qortree/node_holder.h"
#include "qortree/obj_tree.h"
#include "qortree/typed_tree.h"
#include "sample_tree.h"
#include "talista/ta_string.h"

namespace {

class TreeValidateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ids = BuildSampleTree(tree);
    ASSERT_TRUE(AllSet(ids));
  }

  // "valid", or the report of the first broken invariant.
  std::string Why() const {
    CtaString why;
    return tree.Validate(&why) != 0 ? "valid" : why.Text();
  }
  CQORObjTreeNode* Node(unsigned long id) const { return tree.GetNode(id); }
  static std::string Id(unsigned long id) { return std::to_string(id); }

  CQORObjTree tree;
  SampleIds ids{};
};

TEST_F(TreeValidateTest, EmptyTreeIsValid) {
  CQORObjTree empty;
  EXPECT_EQ(empty.Validate(), 1);
}

TEST_F(TreeValidateTest, TreeOfEveryKindWithReleasedIdsIsValid) {
  EXPECT_EQ(Why(), "valid");
}

// A host that asks a leaf for its collections makes them, empty: no
// collection is held then, and the tree stays valid.
TEST_F(TreeValidateTest, EmptyCollectionsAHostMadeOnALeafAreNoContents) {
  CQORObjTreeNode* component = tree.GetNode(ids.u1);
  component->Children();
  component->Streams();
  component->Links();
  tree.GetNode(ids.areaB)->Links();
  EXPECT_EQ(Why(), "valid");
}

TEST_F(TreeValidateTest, TreeStaysValidThroughDeletionReuseAndRemapping) {
  ASSERT_EQ(tree.Delete(ids.m1), 1);
  EXPECT_EQ(Why(), "valid");
  ASSERT_NE(tree.AddMappedTaComp("S2", "C", "Again", ids.m2, nullptr, nullptr), 0UL);
  ASSERT_EQ(tree.SetMappingLink(ids.m2, ids.u1), 1);
  EXPECT_EQ(Why(), "valid");
  ASSERT_EQ(tree.Delete(ids.areaA), 1);
  EXPECT_EQ(Why(), "valid");
  ASSERT_EQ(tree.DeleteAllSources(), 1);
  EXPECT_EQ(Why(), "valid");
}

// The check reads every slot handed out: a component table of three pages of
// 4096 slots, with released slots in the first and the last, is valid, and so
// is its copy.
TEST_F(TreeValidateTest, TreeWhoseComponentIdsSpanSeveralPagesIsValid) {
  std::vector<unsigned long> added;
  for (int i = 0; i < 9000; ++i) {
    const std::string name = "Part-" + std::to_string(i);
    added.push_back(tree.AddTaComp("S2", "C", name.c_str(), nullptr, nullptr));
    ASSERT_NE(added.back(), 0UL) << name;
  }
  for (std::size_t index : {std::size_t{1}, std::size_t{4500}, std::size_t{8999}}) {
    ASSERT_EQ(tree.Delete(added[index]), 1);
  }
  EXPECT_EQ(Why(), "valid");
  CQORObjTree copy(tree);
  CtaString why;
  EXPECT_EQ(copy.Validate(&why), 1) << why.Text();
  EXPECT_NE(copy.GetNode(added[8998]), nullptr);
  EXPECT_EQ(copy.GetNode(added[8999]), nullptr);
}

TEST_F(TreeValidateTest, ValidTreeLeavesTheReportAsItWas) {
  CtaString why("untouched");
  EXPECT_EQ(tree.Validate(&why), 1);
  EXPECT_STREQ(why.Text(), "untouched");
}

// Each case breaks one invariant through the public collections, which
// bypass the tree's bookkeeping, and names what the report must say. Every
// case leaves a tree that can still be destroyed safely: nothing it breaks is
// followed by the deletion cascade into freed memory.
struct Corruption {
  const char* name;
  void (*breakTree)(CQORObjTree& tree, const SampleIds& ids);
  // The report must begin with this subject and hold this text.
  std::string (*subject)(const SampleIds& ids);
  const char* what;
  // Undoes what the cascade of the tree's destruction would otherwise follow
  // into freed memory; null when nothing needs undoing.
  void (*repair)(CQORObjTree& tree, const SampleIds& ids);
};

std::string Subject(const char* kind, unsigned long id) {
  return kind + (" " + std::to_string(id));
}

const Corruption kCorruptions[] = {
    {"an area removed straight from its source leaves its ids registered",
     [](CQORObjTree& tree, const SampleIds&) {
       tree.AddArea("S2", "Loose", nullptr, QOR_ORIGIN_USER);
       tree.AddTaComp("S2", "Loose", "Lonely", nullptr, nullptr);
       tree.GetNode(tree.GetSourceId("S2"))->Children()->RemoveItem("LOOSE");
     },
     [](const SampleIds& ids) { return Subject("area", ids.areaC + 1); },
     "is registered to a node that is not in the tree", nullptr},
    {"a link removed from the model leaves the component's creator",
     [](CQORObjTree& tree, const SampleIds& ids) {
       tree.GetNode(ids.m1)->Links()->RemoveItem("downstream-PUMP-17");
     },
     [](const SampleIds& ids) { return Subject("component", ids.d1); },
     "creator does not link it back",
     [](CQORObjTree& tree, const SampleIds& ids) {
       tree.GetNode(ids.m1)->Links()->Place(new CQORObjTreeNodeHolder(tree.GetNode(ids.d1)), 0);
     }},
    {"a link added on the model without the component's creator",
     [](CQORObjTree& tree, const SampleIds& ids) {
       tree.GetNode(ids.m2)->Links()->Place(new CQORObjTreeNodeHolder(tree.GetNode(ids.u1)), 0);
     },
     [](const SampleIds& ids) { return Subject("simulator model", ids.m2); },
     "creator is not this model",
     [](CQORObjTree& tree, const SampleIds& ids) {
       tree.GetNode(ids.m2)->Links()->RemoveItem("Valve");
     }},
    {"a model linking a stream",
     [](CQORObjTree& tree, const SampleIds& ids) {
       tree.GetNode(ids.m2)->Links()->Place(new CQORObjTreeNodeHolder(tree.GetNode(ids.process)),
                                            0);
     },
     [](const SampleIds& ids) { return Subject("simulator model", ids.m2); }, "no component",
     [](CQORObjTree& tree, const SampleIds& ids) {
       tree.GetNode(ids.m2)->Links()->RemoveItem("Feed");
     }},
    {"an area's empty component container removed",
     [](CQORObjTree& tree, const SampleIds&) {
       tree.AddArea("S2", "Bare", nullptr, QOR_ORIGIN_USER);
       tree.GetNode(tree.GetAreaId("S2", "Bare"))
           ->Children()
           ->RemoveItem(QOR_CONTAINER_TAVRIN_OBJECTS);
     },
     [](const SampleIds& ids) { return Subject("area", ids.areaC + 1); },
     "exactly its two containers", nullptr},
    // Two containers, one of them under a name of neither.
    {"an area's component container swapped for one of another name",
     [](CQORObjTree& tree, const SampleIds&) {
       tree.AddArea("S2", "Bare", nullptr, QOR_ORIGIN_USER);
       CQORObjTreeNode* area = tree.GetNode(tree.GetAreaId("S2", "Bare"));
       area->Children()->RemoveItem(QOR_CONTAINER_TAVRIN_OBJECTS);
       area->AddChild(new CQORObjTreeNode("Extra", QOR_NODE_COLLECTION));
     },
     [](const SampleIds& ids) { return Subject("area", ids.areaC + 1); },
     "exactly its two containers", nullptr},
    {"an area's simulator container swapped for one of another name",
     [](CQORObjTree& tree, const SampleIds&) {
       tree.AddArea("S2", "Bare", nullptr, QOR_ORIGIN_USER);
       CQORObjTreeNode* area = tree.GetNode(tree.GetAreaId("S2", "Bare"));
       area->Children()->RemoveItem(QOR_CONTAINER_SIMULATOR_OBJECTS);
       area->AddChild(new CQORObjTreeNode("Extra", QOR_NODE_COLLECTION));
     },
     [](const SampleIds& ids) { return Subject("area", ids.areaC + 1); },
     "exactly its two containers", nullptr},
    {"an area's container replaced by one with an id",
     [](CQORObjTree& tree, const SampleIds&) {
       tree.AddArea("S2", "Bare", nullptr, QOR_ORIGIN_USER);
       CQORObjTreeNode* area = tree.GetNode(tree.GetAreaId("S2", "Bare"));
       area->Children()->RemoveItem(QOR_CONTAINER_TAVRIN_OBJECTS);
       auto* numbered = new CQORObjTreeNode(QOR_CONTAINER_TAVRIN_OBJECTS, QOR_NODE_COLLECTION);
       numbered->SetId(7);
       numbered->SetParent(area);
       area->AddChild(numbered);
     },
     [](const SampleIds& ids) { return Subject("container of area", ids.areaC + 1); },
     "is a container with an id", nullptr},
    // A container takes members of its one kind.
    {"a component placed in a simulator container",
     [](CQORObjTree& tree, const SampleIds&) {
       tree.GetAreaContainerNode("S1", "B", QOR_CONTAINER_SIMULATOR_OBJECTS)
           ->AddChild(new CQORObjTreeNode("Zz-astray", QOR_NODE_TAVRIN_COMP));
     },
     [](const SampleIds&) { return Subject("component", 0); }, "collection of another kind",
     nullptr},
    {"a third container placed in an area",
     [](CQORObjTree& tree, const SampleIds& ids) {
       tree.GetNode(ids.areaB)->AddChild(new CQORObjTreeNode("Extra", QOR_NODE_COLLECTION));
     },
     [](const SampleIds& ids) { return Subject("area", ids.areaB); }, "exactly its two containers",
     nullptr},
    {"a child placed under a component",
     [](CQORObjTree& tree, const SampleIds& ids) {
       tree.GetNode(ids.u1)->AddChild(new CQORObjTreeNode("below"));
     },
     [](const SampleIds& ids) { return Subject("component", ids.u1); }, "holds children", nullptr},
    {"a source placed among a source's areas",
     [](CQORObjTree& tree, const SampleIds& ids) {
       tree.GetNode(ids.s2)->AddChild(new CQORObjTreeNode("Nested", QOR_NODE_SOURCE));
     },
     [](const SampleIds&) { return Subject("source", 0); }, "collection of another kind", nullptr},
    // Its parent's kind is right, its collection is not: a stream stands
    // among the streams.
    {"a stream placed among a source's areas",
     [](CQORObjTree& tree, const SampleIds& ids) {
       tree.GetNode(ids.s2)->AddChild(new CQORObjTreeNode("Zz-stream", QOR_NODE_USER_STREAM));
     },
     [](const SampleIds&) { return Subject("user stream", 0); }, "collection of another kind",
     nullptr},
    // Placed straight into a collection with CBSTree::Place, a node skips
    // AddChild's bookkeeping: the collection owns it (the tree destroys it
    // safely) but it is neither related to its holder nor marked held.
    {"a component placed straight into a container without its parent",
     [](CQORObjTree& tree, const SampleIds&) {
       tree.GetAreaContainerNode("S1", "B", QOR_CONTAINER_TAVRIN_OBJECTS)
           ->Children()
           ->Place(new CQORObjTreeNode("Zz-orphan", QOR_NODE_TAVRIN_COMP));
     },
     [](const SampleIds&) { return Subject("component", 0); },
     "its parent is not the node holding it", nullptr},
    {"a component placed straight into a container, its parent set",
     [](CQORObjTree& tree, const SampleIds&) {
       CQORObjTreeNode* container =
           tree.GetAreaContainerNode("S1", "B", QOR_CONTAINER_TAVRIN_OBJECTS);
       CQORObjTreeNode* stray = new CQORObjTreeNode("Zz-unheld", QOR_NODE_TAVRIN_COMP);
       stray->SetParent(container);
       container->Children()->Place(stray);
     },
     [](const SampleIds&) { return Subject("component", 0); }, "is not marked as held", nullptr},
    {"a stream the tree never registered",
     [](CQORObjTree& tree, const SampleIds& ids) {
       CQORObjTreeNode* source = tree.GetNode(ids.s2);
       CQORObjTreeNode* stream = new CQORObjTreeNode("Stray", QOR_NODE_USER_STREAM);
       stream->SetParent(source);
       source->AddStream(stream);
     },
     [](const SampleIds&) { return Subject("user stream", 0); }, "not registered under its id",
     nullptr},
    // Links and streams on nodes of kinds that hold none: each kind is asked
    // at its own place in the walk. A link holder owns no node, so the tree
    // still destroys safely with it in place.
    // The listings read ids from the entries: a raw placement that records
    // another id than its node's (0 records none) is reported.
    {"a component placed straight into a container recording another id",
     [](CQORObjTree& tree, const SampleIds& ids) {
       CQORObjTreeNode* stray = new CQORObjTreeNode("Zz-misfiled", QOR_NODE_TAVRIN_COMP);
       tree.GetAreaContainerNode("S1", "B", QOR_CONTAINER_TAVRIN_OBJECTS)
           ->Children()
           ->Place(stray, ids.d1);
     },
     [](const SampleIds&) { return Subject("component", 0); }, "its entry records another id",
     nullptr},
    // Recording the component's own id, the link is settled from what the
    // walk recorded of the component, without reading it again.
    {"a link added on the model with the component's id but without its creator",
     [](CQORObjTree& tree, const SampleIds& ids) {
       tree.GetNode(ids.m2)->Links()->Place(new CQORObjTreeNodeHolder(tree.GetNode(ids.u1)),
                                            ids.u1);
     },
     [](const SampleIds& ids) { return Subject("simulator model", ids.m2); },
     "creator is not this model",
     [](CQORObjTree& tree, const SampleIds& ids) {
       tree.GetNode(ids.m2)->Links()->RemoveItem("Valve");
     }},
    {"a link placed straight into a model recording another id",
     [](CQORObjTree& tree, const SampleIds& ids) {
       // Takes the entry of the model's own link to the same component.
       tree.GetNode(ids.m2)->Links()->Place(new CQORObjTreeNodeHolder(tree.GetNode(ids.c2)),
                                            ids.u1);
     },
     [](const SampleIds& ids) { return Subject("simulator model", ids.m2); },
     "a link's entry records another id", nullptr},
    // Ids outside the components' slots handed out: the entry cannot settle
    // the link, which is read through and its id found wrong.
    {"a link recording an id below the components' range",
     [](CQORObjTree& tree, const SampleIds& ids) {
       tree.GetNode(ids.m2)->Links()->Place(new CQORObjTreeNodeHolder(tree.GetNode(ids.c2)),
                                            ids.s2);
     },
     [](const SampleIds& ids) { return Subject("simulator model", ids.m2); },
     "a link's entry records another id", nullptr},
    {"a link recording a component id never handed out",
     [](CQORObjTree& tree, const SampleIds& ids) {
       tree.GetNode(ids.m2)->Links()->Place(new CQORObjTreeNodeHolder(tree.GetNode(ids.c2)),
                                            QOR_LAST_TACOMP_ID);
     },
     [](const SampleIds& ids) { return Subject("simulator model", ids.m2); },
     "a link's entry records another id", nullptr},
    {"a source holding a mapping link",
     [](CQORObjTree& tree, const SampleIds& ids) {
       tree.GetNode(ids.s2)->Links()->Place(new CQORObjTreeNodeHolder(tree.GetNode(ids.u1)), 0);
     },
     [](const SampleIds& ids) { return Subject("source", ids.s2); }, "holds mapping links",
     nullptr},
    {"an area holding a mapping link",
     [](CQORObjTree& tree, const SampleIds& ids) {
       tree.GetNode(ids.areaC)->Links()->Place(new CQORObjTreeNodeHolder(tree.GetNode(ids.u1)), 0);
     },
     [](const SampleIds& ids) { return Subject("area", ids.areaC); }, "holds mapping links",
     nullptr},
    {"an area holding a stream",
     [](CQORObjTree& tree, const SampleIds& ids) {
       tree.GetNode(ids.areaC)->AddStream(new CQORObjTreeNode("Drift", QOR_NODE_USER_STREAM));
     },
     [](const SampleIds& ids) { return Subject("area", ids.areaC); }, "holds streams", nullptr},
    {"a container holding a mapping link, named by its area",
     [](CQORObjTree& tree, const SampleIds& ids) {
       tree.GetAreaContainerNode("S1", "B", QOR_CONTAINER_TAVRIN_OBJECTS)
           ->Links()
           ->Place(new CQORObjTreeNodeHolder(tree.GetNode(ids.u1)), 0);
     },
     [](const SampleIds& ids) { return Subject("container of area", ids.areaB); },
     "holds links or streams", nullptr},
    {"a component holding a mapping link",
     [](CQORObjTree& tree, const SampleIds& ids) {
       tree.GetNode(ids.u1)->Links()->Place(new CQORObjTreeNodeHolder(tree.GetNode(ids.c2)), 0);
     },
     [](const SampleIds& ids) { return Subject("component", ids.u1); }, "holds mapping links",
     nullptr},
    {"a simulator model holding a stream",
     [](CQORObjTree& tree, const SampleIds& ids) {
       tree.GetNode(ids.m2)->AddStream(new CQORObjTreeNode("Drift", QOR_NODE_USER_STREAM));
     },
     [](const SampleIds& ids) { return Subject("simulator model", ids.m2); }, "holds streams",
     nullptr},
    {"a stream holding a mapping link",
     [](CQORObjTree& tree, const SampleIds& ids) {
       tree.GetNode(ids.process)
           ->Links()
           ->Place(new CQORObjTreeNodeHolder(tree.GetNode(ids.u1)), 0);
     },
     [](const SampleIds& ids) { return Subject("process stream", ids.process); },
     "holds mapping links", nullptr},
};

TEST_F(TreeValidateTest, ChangesBehindTheTreesBackAreCaughtAndNamed) {
  for (const Corruption& corruption : kCorruptions) {
    SCOPED_TRACE(corruption.name);
    CQORObjTree broken;
    const SampleIds brokenIds = BuildSampleTree(broken);
    ASSERT_TRUE(AllSet(brokenIds));
    corruption.breakTree(broken, brokenIds);
    CtaString why;
    EXPECT_EQ(broken.Validate(&why), 0);
    const std::string report = why.Text();
    EXPECT_EQ(report.rfind(corruption.subject(brokenIds) + ": ", 0), 0u) << report;
    EXPECT_NE(report.find(corruption.what), std::string::npos) << report;
    EXPECT_EQ(broken.Validate(nullptr), 0);
    if (corruption.repair != nullptr) {
      corruption.repair(broken, brokenIds);
      EXPECT_EQ(broken.Validate(), 1);
    }
  }
}

// A model linking a node that no collection of the tree holds: the link is
// followed nowhere but compared with the nodes the walk met, whether its
// entry records no id or the id of a component that is in the tree.
TEST_F(TreeValidateTest, LinkToANodeOutsideTheTreeIsCaught) {
  CQORObjTreeNode outsider("Outsider", QOR_NODE_TAVRIN_COMP);
  for (const unsigned long recorded : {0ul, ids.c2}) {
    SCOPED_TRACE(recorded);
    ASSERT_NE(Node(ids.m2)->Links()->Place(new CQORObjTreeNodeHolder(&outsider), recorded),
              nullptr);
    EXPECT_EQ(Why().rfind(Subject("simulator model", ids.m2) + ": ", 0), 0u) << Why();
    EXPECT_NE(Why().find("links a node that is not in the tree"), std::string::npos) << Why();
    ASSERT_EQ(Node(ids.m2)->Links()->RemoveItem("Outsider"), 1);
    EXPECT_EQ(Why(), "valid");
  }
}

// A held node placed a second time, into another collection that fits its
// kind. Both collections now own it, so the broken tree can never be
// destroyed: the check runs in a child process, which keeps the tree
// reachable and ends without destroying it.
TEST(TreeValidateDeathTest, NodeInTwoCollectionsIsCaught) {
  EXPECT_EXIT(
      {
        static CQORObjTree* kept = new CQORObjTree;
        const SampleIds ids = BuildSampleTree(*kept);
        kept->GetAreaContainerNode("S1", "B", QOR_CONTAINER_TAVRIN_OBJECTS)
            ->Children()
            ->Place(kept->GetNode(ids.u1));
        CtaString why;
        const bool failed = kept->Validate(&why) == 0;
        const std::string report = why.Text();
        const bool caught = failed && report.rfind(Subject("component", ids.u1) + ": ", 0) == 0;
        std::fprintf(stderr, "%s\n", why.Text());
        std::exit(caught ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "stands in two collections");
}

// A held node a host took out of its collection (CBSTree::TakeOut) and
// placed back straight: it stands where it did, but its record of the entry
// that holds it is stale, and removing it would go through the old entry.
// Nothing public mends the record, so the check runs in a child process that
// ends without destroying the tree.
TEST(TreeValidateDeathTest, NodePlacedBackUnderAnotherEntryIsCaught) {
  EXPECT_EXIT(
      {
        static CQORObjTree* kept = new CQORObjTree;
        const SampleIds ids = BuildSampleTree(*kept);
        CQORObjTreeNode* valve = kept->GetNode(ids.u1);
        TBSTree<CQORObjTreeNode>* members =
            kept->GetAreaContainerNode("S1", "A", QOR_CONTAINER_TAVRIN_OBJECTS)->Children();
        CTreeNode* const held = members->Search(valve->Key());  // the entry it knows
        if (members->TakeOut(held) != valve) std::exit(2);
        // Placed back under another entry than the one it was held by: the
        // freed entry may come back first, and a stray node takes it then.
        CTreeNode* now = members->Place(valve, ids.u1);
        for (int i = 0; now == held && i < 4; ++i) {
          if (members->TakeOut(now) != valve) std::exit(2);
          const std::string stray = "Zz-stray-" + std::to_string(i);
          members->Place(new CQORObjTreeNode(stray.c_str(), QOR_NODE_TAVRIN_COMP));
          now = members->Place(valve, ids.u1);
        }
        if (now == nullptr || now == held) std::exit(3);
        CtaString why;
        const bool failed = kept->Validate(&why) == 0;
        const std::string report = why.Text();
        const bool caught = failed && report == Subject("component", ids.u1) +
                                                    ": does not know the entry that holds it";
        std::fprintf(stderr, "%s\n", why.Text());
        std::exit(caught ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "does not know the entry that holds it");
}

// Nodes a host made and placed in a held container itself, each breaking
// what the tree's own adds keep: Validate reports each, reading nothing but
// the tree's nodes.
TEST(TreeValidateHostPlaced, NodesTheTreeDidNotMakeAreReported) {
  struct Case {
    const char* name;
    void (*place)(CQORObjTree& tree, const SampleIds& ids);
  };
  const Case cases[] = {
      {"a node of a kind outside the enumeration",
       [](CQORObjTree& tree, const SampleIds&) {
         tree.GetAreaContainerNode("S1", "A", QOR_CONTAINER_SIMULATOR_OBJECTS)
             ->AddChild(new CQORObjTreeNode("Odd", static_cast<QOR_OBJ_NODE_TYPE>(42)));
       }},
      {"a container with an id",
       [](CQORObjTree& tree, const SampleIds&) {
         auto* container = new CQORObjTreeNode("Extra", QOR_NODE_COLLECTION);
         container->SetId(7);
         tree.GetAreaContainerNode("S1", "A", QOR_CONTAINER_SIMULATOR_OBJECTS)->AddChild(container);
       }},
      {"a simulator model with a creator",
       [](CQORObjTree& tree, const SampleIds& ids) {
         auto* model = new CQORObjTreeNode("Created", QOR_NODE_SIM_MODEL);
         model->SetCreator(tree.GetNode(ids.m1));
         CQORObjTreeNode* container =
             tree.GetAreaContainerNode("S1", "A", QOR_CONTAINER_SIMULATOR_OBJECTS);
         model->SetParent(container);
         container->AddChild(model);
       }},
      {"a component whose creator does not link it back",
       [](CQORObjTree& tree, const SampleIds& ids) {
         auto* component = new CQORObjTreeNode("Unlinked", QOR_NODE_TAVRIN_COMP);
         component->SetCreator(tree.GetNode(ids.m1));
         CQORObjTreeNode* container =
             tree.GetAreaContainerNode("S1", "A", QOR_CONTAINER_TAVRIN_OBJECTS);
         component->SetParent(container);
         container->AddChild(component);
       }},
      {"a link holding no node",
       [](CQORObjTree& tree, const SampleIds& ids) {
         tree.GetNode(ids.m2)->Links()->Place(new CQORObjTreeNodeHolder(nullptr));
       }},
      {"a container holding a stream",
       [](CQORObjTree& tree, const SampleIds&) {
         tree.GetAreaContainerNode("S1", "A", QOR_CONTAINER_TAVRIN_OBJECTS)
             ->AddStream(new CQORObjTreeNode("Wrong", QOR_NODE_PROCESS_STREAM));
       }},
      // The base class's SetId bypasses the node's refusal on held nodes:
      // the entry that holds the node recorded its id.
      {"a held component renumbered past the ids handed out",
       [](CQORObjTree& tree, const SampleIds& ids) {
         static_cast<CIdBased*>(tree.GetNode(ids.u1))->SetId(QOR_LAST_TACOMP_ID);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CQORObjTree tree;
    const SampleIds ids = BuildSampleTree(tree);
    ASSERT_TRUE(AllSet(ids));
    const unsigned long renumbered[] = {ids.u1};
    std::vector<unsigned long> had;
    for (const unsigned long id : renumbered) had.push_back(tree.GetNode(id)->Id());
    c.place(tree, ids);
    CtaString why;
    EXPECT_EQ(tree.Validate(&why), 0);
    EXPECT_NE(std::string(why.Text()), "");
    // The ids put back, the tree destroys as it would have.
    for (std::size_t i = 0; i < had.size(); ++i) {
      CQORObjTreeNode* node = tree.GetNode(renumbered[i]);
      if (node != nullptr) static_cast<CIdBased*>(node)->SetId(static_cast<std::uint32_t>(had[i]));
    }
  }
}

// A host class of its own reaches the stream tables (protected): the ids of
// a table changed behind the tree's back are reported, each where the table
// and the tree disagree, and the tree is whole again once the change is
// taken back.
class TablesOpenTree : public CQORObjTree {
 public:
  using CQORObjTree::SelectStreamIdPointer;
};

// Mends a free list: it holds the one released slot again.
std::function<void()> Relist(CIdList& free, const CIdPointers& table, unsigned long released) {
  const std::uint64_t slot = released - table.FirstId();
  return [&free, slot] {
    free.RemoveAll();
    free.AddId(slot);
  };
}

// A host that writes into a held node's name (through a cast) changes the
// key its collection is ordered by: Validate reports the collection, and the
// name put back, the tree is whole again.
TEST(TreeValidateNames, NamesChangedInPlaceBehindTheTreesBackAreReported) {
  struct Case {
    const char* name;
    unsigned long SampleIds::*node;
    const char* to;  // the same length as the name
    const char* what;
  };
  const Case cases[] = {
      {"an area renamed to its sibling's name in other case", &SampleIds::areaB, "a",
       "shares its name with a sibling"},
      {"an area renamed past its sibling", &SampleIds::areaA, "C", "out of name order"},
      {"the first stream's name emptied", &SampleIds::process, "", "is a stream without a name"},
      {"the first source's name emptied, it has streams", &SampleIds::s1, "",
       "holds streams under an empty name"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CQORObjTree tree;
    const SampleIds ids = BuildSampleTree(tree);
    ASSERT_TRUE(AllSet(ids));
    char* name = const_cast<char*>(tree.GetNode(ids.*c.node)->Name());
    const std::string was = name;
    ASSERT_LE(std::strlen(c.to), was.size());
    std::memcpy(name, c.to, std::strlen(c.to) + 1);
    CtaString why;
    EXPECT_EQ(tree.Validate(&why), 0);
    EXPECT_NE(std::string(why.Text()).find(c.what), std::string::npos) << why.Text();
    std::memcpy(name, was.c_str(), was.size() + 1);
    EXPECT_EQ(tree.Validate(), 1);
  }
}

// Links whose entries record no id cannot be settled from the walk's marks:
// each is read through. In order they pass; a component renamed in place
// behind them (the only one in its container, so that only the links stand
// out of order) is reported at its model, and the name put back, the tree is
// whole again.
TEST(TreeValidateLinks, LinksRecordingNoIdAreReadThroughAndTheirOrderChecked) {
  CQORObjTree tree;
  const SampleIds ids = BuildSampleTree(tree);
  ASSERT_TRUE(AllSet(ids));
  TBSTree<CQORObjTreeNodeHolder>* links = tree.GetNode(ids.m1)->Links();
  for (const unsigned long id : {ids.c1, ids.d1}) {
    CQORObjTreeNode* component = tree.GetNode(id);
    ASSERT_NE(links->RemoveItem(component->Name()), 0);
    ASSERT_NE(links->Place(new CQORObjTreeNodeHolder(component), 0), nullptr);
  }
  CtaString why;
  EXPECT_EQ(tree.Validate(&why), 1) << why.Text();

  char* name = const_cast<char*>(tree.GetNode(ids.d1)->Name());
  ASSERT_EQ(name[0], 'D');  // before the other link's "Pump-101"
  name[0] = 'Z';
  EXPECT_EQ(tree.Validate(&why), 0);
  EXPECT_EQ(std::string(why.Text()), "simulator model " + std::to_string(ids.m1) +
                                         ": its links are not unique and in name order");
  name[0] = 'D';
  EXPECT_EQ(tree.Validate(&why), 1) << why.Text();
}

// A host class of its own can register a node it made in a stream table and
// place it: a stream that has a creator, which only components may have, is
// reported.
TEST(TreeValidateTables, ARegisteredStreamWithACreatorIsReported) {
  CQORObjTreeNode creator("Elsewhere", QOR_NODE_SIM_MODEL);  // outlives the tree
  TablesOpenTree tree;
  ASSERT_NE(tree.AddSource("S", nullptr, QOR_ORIGIN_USER), 0UL);
  CQORObjTreeNode* source = tree.GetNode(tree.GetSourceId("S"));
  auto* stream = new CQORObjTreeNode("Made", QOR_NODE_USER_STREAM);
  stream->SetCreator(&creator);
  stream->SetParent(source);
  ASSERT_EQ(tree.SelectStreamIdPointer(QOR_NODE_USER_STREAM)->AllocateId(stream), 1);
  ASSERT_NE(source->AddStream(stream), 0);
  CtaString why;
  EXPECT_EQ(tree.Validate(&why), 0);
  EXPECT_EQ(std::string(why.Text()),
            "user stream " + std::to_string(stream->Id()) + ": has a creator but is no component");
}

TEST(TreeValidateTables, TablesChangedBehindTheTreesBackAreReported) {
  struct Case {
    const char* name;
    const char* what;  // in the report
    // Changes the user stream table, whose stream `user` stands and whose
    // id `released` is released; gives back what mends it.
    std::function<std::function<void()>(TablesOpenTree& tree, CIdPointers& table,
                                        CQORObjTreeNode* user, unsigned long released)>
        change;
  };
  CQORObjTreeNode outsider("Outsider", QOR_NODE_USER_STREAM);
  const Case cases[] = {
      {"a node outside the tree registered", "is registered to a node that is not in the tree",
       [&](TablesOpenTree&, CIdPointers& table, CQORObjTreeNode*, unsigned long) {
         EXPECT_EQ(table.AllocateId(&outsider), 1);
         const std::uint32_t id = outsider.Id();
         return std::function<void()>([&table, id] { table.ReplaceItem(id, nullptr); });
       }},
      {"the free list holding a slot never handed out", "a slot never handed out",
       [](TablesOpenTree&, CIdPointers& table, CQORObjTreeNode*, unsigned long released) {
         CIdList& free = const_cast<CIdList&>(*table.FreeIndexes());
         free.AddId(table.TopIndex() + 5);
         return Relist(free, table, released);
       }},
      {"the free list holding a slot in use", "on the free list but in use",
       [](TablesOpenTree&, CIdPointers& table, CQORObjTreeNode* user, unsigned long released) {
         CIdList& free = const_cast<CIdList&>(*table.FreeIndexes());
         free.AddId(user->Id() - table.FirstId());
         return Relist(free, table, released);
       }},
      {"the free list holding a slot twice", "on the free list twice",
       [](TablesOpenTree&, CIdPointers& table, CQORObjTreeNode*, unsigned long released) {
         CIdList& free = const_cast<CIdList&>(*table.FreeIndexes());
         free.AddId(released - table.FirstId());
         return Relist(free, table, released);
       }},
      {"a released slot left off the free list", "released off the free list",
       [](TablesOpenTree&, CIdPointers& table, CQORObjTreeNode*, unsigned long released) {
         CIdList& free = const_cast<CIdList&>(*table.FreeIndexes());
         free.RemoveAll();
         return Relist(free, table, released);
       }},
      // A table whose kind has no node: the walk cannot tell.
      {"a table of another range", "covers the wrong range",
       [](TablesOpenTree& tree, CIdPointers&, CQORObjTreeNode*, unsigned long) {
         CIdPointers& process = *tree.SelectStreamIdPointer(QOR_NODE_PROCESS_STREAM);
         auto other = std::make_shared<CIdPointers>(1, 10);
         process.Swap(*other);
         return std::function<void()>([&process, other] { process.Swap(*other); });
       }},
      {"a table of the right first id but another last one", "covers the wrong range",
       [](TablesOpenTree& tree, CIdPointers&, CQORObjTreeNode*, unsigned long) {
         CIdPointers& process = *tree.SelectStreamIdPointer(QOR_NODE_PROCESS_STREAM);
         auto other = std::make_shared<CIdPointers>(process.FirstId(), process.FirstId() + 10);
         process.Swap(*other);
         return std::function<void()>([&process, other] { process.Swap(*other); });
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TablesOpenTree tree;
    tree.AddSource("S", nullptr, QOR_ORIGIN_USER);
    const unsigned long released = tree.AddUserStream("S", "gone", nullptr);
    const unsigned long user = tree.AddUserStream("S", "u", nullptr);
    tree.Delete(released);
    ASSERT_EQ(tree.Validate(), 1);
    CIdPointers& table = *tree.SelectStreamIdPointer(QOR_NODE_USER_STREAM);
    const std::function<void()> mend = c.change(tree, table, tree.GetNode(user), released);
    CtaString why;
    EXPECT_EQ(tree.Validate(&why), 0);
    EXPECT_NE(std::string(why.Text()).find(c.what), std::string::npos) << why.Text();
    mend();
    EXPECT_EQ(tree.Validate(), 1);
  }
}

}  // namespace
