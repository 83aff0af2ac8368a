// What a host that works the tree hard may rely on: a component's map texts
// leave exactly as they came, adding callbacks that change the tree, callbacks
// that throw, and raw access to the nodes a tree holds.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

#include "qortree/obj_tree.h"
#include "talista/id_list.h"
#include "tree_callback_recorder.h"

namespace {

// The texts of `area`'s list (0: items, 1: display items), "|"-joined, or
// "<none>" when the map has no entry for it.
std::string MapList(CQORObjTree& tree, const char* area, int selector) {
  CStrList list;
  if (tree.GetCmpMap().GetOneList(area, list, selector) == 0) return "<none>";
  CtaString joined;
  list.GetTextList(joined, "|");
  return joined.Text();
}

// A prefix of 14 characters, so that the item text is what follows.
constexpr const char* kFeedPump = "PREFIX-0123456P-101";
constexpr const char* kSparePump = "PREFIX-0123456P-102";

class TreeExactnessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    CallbackRecorder::current = &recorder;
    tree.SetCallBack(CallbackRecorder::Hook);
    ASSERT_NE(tree.AddSource("S", nullptr, QOR_ORIGIN_SIMULATOR), 0UL);
    ASSERT_NE(tree.AddArea("S", "Area100", nullptr, QOR_ORIGIN_SIMULATOR), 0UL);
  }
  void TearDown() override {
    recorder.onCall = nullptr;
    CallbackRecorder::current = nullptr;
  }
  void ExpectValid(const CQORObjTree& which) {
    CtaString why;
    EXPECT_EQ(which.Validate(&why), 1) << why.Text();
  }

  CallbackRecorder recorder;
  CQORObjTree tree;
};

// ---- Map texts leave as they came ---------------------------------------------

// One component filed under another spelling of its area's name, a second
// under the area's own spelling with the same display text: every form of
// deletion of the first takes back its texts under "area100" and leaves the
// second's under "Area100".
TEST_F(TreeExactnessTest, DeletionTakesTextsBackUnderTheKeyTheyWereFiledUnder) {
  const struct {
    const char* what;
    std::function<void(CQORObjTree&, unsigned long id)> remove;
  } cases[] = {
      {"Delete(id)", [](CQORObjTree& t, unsigned long id) { t.Delete(id); }},
      {"Delete(node)", [](CQORObjTree& t, unsigned long id) { t.Delete(t.GetNode(id)); }},
      {"DeleteTaComp", [](CQORObjTree& t, unsigned long id) { t.DeleteTaComp(t.GetNode(id)); }},
      {"Delete(list)",
       [](CQORObjTree& t, unsigned long id) {
         CIdList ids;
         ids.AddId(id);
         t.Delete(&ids);
       }},
      {"DeleteSet",
       [](CQORObjTree& t, unsigned long id) {
         CIdList ids;
         ids.AddId(id);
         t.DeleteSet(&ids, QOR_NODE_TAVRIN_COMP);
       }},
      {"its model's deletion",
       [](CQORObjTree& t, unsigned long id) {
         const unsigned long model = t.AddSimModel("S", "Other", "M", nullptr, nullptr);
         t.SetMappingLink(model, id);
         t.Delete(model);
       }},
  };
  for (const auto& c : cases) {
    CQORObjTree fresh;
    fresh.AddSource("S", nullptr, QOR_ORIGIN_SIMULATOR);
    fresh.AddArea("S", "Area100", nullptr, QOR_ORIGIN_SIMULATOR);
    fresh.AddArea("S", "Other", nullptr, QOR_ORIGIN_SIMULATOR);
    const unsigned long first = fresh.AddTaComp("S", "area100", kFeedPump, "Feed pump", nullptr);
    fresh.AddTaComp("S", "Area100", kSparePump, "Feed pump", nullptr);
    c.remove(fresh, first);
    EXPECT_EQ(fresh.GetNode(first), nullptr) << c.what;
    EXPECT_EQ(MapList(fresh, "area100", 0), "") << c.what;
    EXPECT_EQ(MapList(fresh, "area100", 1), "") << c.what;
    EXPECT_EQ(MapList(fresh, "Area100", 0), "P-102") << c.what;
    EXPECT_EQ(MapList(fresh, "Area100", 1), "Feed pump") << c.what;
    ExpectValid(fresh);
  }
}

// The area's and the source's deletion take both components' texts back,
// each under its own key.
TEST_F(TreeExactnessTest, CascadesTakeEveryComponentsTextsBackUnderItsOwnKey) {
  for (const bool bySource : {false, true}) {
    CQORObjTree fresh;
    fresh.AddSource("S", nullptr, QOR_ORIGIN_SIMULATOR);
    const unsigned long area = fresh.AddArea("S", "Area100", nullptr, QOR_ORIGIN_SIMULATOR);
    fresh.AddTaComp("S", "area100", kFeedPump, "Feed pump", nullptr);
    fresh.AddTaComp("S", "AREA100", kSparePump, "Spare pump", nullptr);
    fresh.AddTaComp("S", "Area100", "PREFIX-0123456P-103", "Third pump", nullptr);
    fresh.Delete(bySource ? fresh.GetSourceId("S") : area);
    for (const char* key : {"area100", "AREA100", "Area100"}) {
      EXPECT_EQ(MapList(fresh, key, 0), "") << key << (bySource ? " (source)" : " (area)");
      EXPECT_EQ(MapList(fresh, key, 1), "") << key << (bySource ? " (source)" : " (area)");
    }
  }
}

// The tree's destruction takes texts back too: while it runs, the callback of
// a later component sees the earlier one's texts gone from their own key.
TEST_F(TreeExactnessTest, DestructionTakesTextsBackUnderTheirOwnKey) {
  auto doomed = std::make_unique<CQORObjTree>();
  doomed->AddSource("S", nullptr, QOR_ORIGIN_SIMULATOR);
  doomed->AddArea("S", "Area100", nullptr, QOR_ORIGIN_SIMULATOR);
  const unsigned long first = doomed->AddTaComp("S", "area100", kFeedPump, "Feed pump", nullptr);
  const unsigned long second = doomed->AddTaComp("S", "Area100", kSparePump, "Feed pump", nullptr);
  CQORObjTree* seen = doomed.get();
  std::string duringSecond;
  recorder.onCall = [&](unsigned long id, enumQORObjTreeReason reason) {
    if (reason == QOR_REASON_TACOMP_DELETED && id == second) {
      duringSecond = MapList(*seen, "area100", 1) + "/" + MapList(*seen, "Area100", 1);
    }
  };
  doomed->SetCallBack(CallbackRecorder::Hook);
  doomed.reset();
  ASSERT_LT(first, second);  // components go in name order: the first one first
  EXPECT_EQ(duringSecond, "/Feed pump");
}

// SetDisplayName leaves the map alone, and deletion takes back the display
// text the add filed, not the one the node holds now.
TEST_F(TreeExactnessTest, DeletionAfterRenamingTakesBackTheDisplayTextTheAddFiled) {
  const unsigned long a = tree.AddTaComp("S", "Area100", kFeedPump, "Feed pump", nullptr);
  tree.AddTaComp("S", "Area100", kSparePump, "Spare pump", nullptr);
  ASSERT_EQ(tree.SetDisplayName(a, "Spare pump"), 1);
  ASSERT_EQ(tree.SetDisplayName(a, "Third name"), 1);
  EXPECT_EQ(MapList(tree, "Area100", 1), "Feed pump|Spare pump");
  tree.Delete(a);
  EXPECT_EQ(MapList(tree, "Area100", 1), "Spare pump");
  EXPECT_EQ(MapList(tree, "Area100", 0), "P-102");
}

// A host that renames a component straight through its node (the node's
// SetDisplayName, which works on a held node) changes what the node shows,
// not what the add filed: the deletion takes back the filed text, also in a
// copy, in a tree assigned from it and in one loaded from its snapshot. A
// component added without a display name filed none, and takes none back.
TEST_F(TreeExactnessTest, DeletionAfterRenamingThroughTheNodeTakesBackWhatTheAddFiled) {
  const unsigned long a = tree.AddTaComp("S", "Area100", kFeedPump, "Feed pump", nullptr);
  const unsigned long b = tree.AddTaComp("S", "Area100", "PREFIX-0123456P-103", nullptr, nullptr);
  tree.AddTaComp("S", "Area100", kSparePump, "Spare pump", nullptr);
  tree.GetNode(a)->SetDisplayName("Spare pump");
  ASSERT_EQ(tree.SetDisplayName(a, "Third name"), 1);
  tree.GetNode(a)->SetDisplayName("Spare pump");
  tree.GetNode(b)->SetDisplayName("Spare pump");
  EXPECT_STREQ(tree.GetNode(a)->DisplayName(), "Spare pump");
  ASSERT_EQ(MapList(tree, "Area100", 1), "Feed pump|Spare pump");

  std::string snapshot;
  ASSERT_EQ(tree.Save(
                [](const void* bytes, std::size_t size, void* to) {
                  static_cast<std::string*>(to)->append(static_cast<const char*>(bytes), size);
                  return 1;
                },
                &snapshot),
            1);
  CQORObjTree constructed(tree);
  CQORObjTree assigned;
  assigned = tree;
  CQORObjTree loaded;
  ASSERT_EQ(loaded.Load(snapshot.data(), snapshot.size()), 1);
  for (CQORObjTree* which : {&tree, &constructed, &assigned, &loaded}) {
    EXPECT_STREQ(which->GetNode(a)->DisplayName(), "Spare pump");
    which->Delete(a);
    which->Delete(b);
    EXPECT_EQ(MapList(*which, "Area100", 1), "Spare pump");
    EXPECT_EQ(MapList(*which, "Area100", 0), "P-102");
    ExpectValid(*which);
  }
}

// The texts an add is given may belong to nodes of the tree (a component
// generated from a model passes the model's own texts), and its adding
// callback may delete those nodes: the add files and sets what it was given
// all the same (the sanitizer run sees any read of freed memory).
TEST_F(TreeExactnessTest, AnAddFilesItsTextsWhenItsCallbackFreesThem) {
  tree.AddArea("S", "Other", nullptr, QOR_ORIGIN_SIMULATOR);
  const unsigned long model =
      tree.AddSimModel("S", "Other", "PREFIX-0123456M-1", "Model display", "model text");
  const unsigned long original =
      tree.AddTaComp("S", "Other", "PREFIX-0123456P-1", "Original display", nullptr);
  unsigned long doomed = 0;
  recorder.onCall = [&](unsigned long, enumQORObjTreeReason reason) {
    if (reason == QOR_REASON_TACOMP_ADDED && doomed != 0) {
      tree.Delete(doomed);
      doomed = 0;
    }
  };
  const CQORObjTreeNode* modelNode = tree.GetNode(model);
  doomed = model;
  const unsigned long mapped = tree.AddMappedTaComp("S", "Area100", modelNode->Name(), model,
                                                    modelNode->DisplayName(), modelNode->Model());
  ASSERT_NE(mapped, 0UL);
  EXPECT_STREQ(tree.GetNode(mapped)->Name(), "PREFIX-0123456M-1");
  EXPECT_STREQ(tree.GetNode(mapped)->DisplayName(), "Model display");
  EXPECT_STREQ(tree.GetNode(mapped)->Model(), "model text");
  EXPECT_EQ(tree.GetNode(mapped)->Creator(), nullptr);

  const CQORObjTreeNode* originalNode = tree.GetNode(original);
  doomed = original;
  const unsigned long copied =
      tree.AddTaComp("S", "Area100", originalNode->Name(), originalNode->DisplayName(), nullptr);
  ASSERT_NE(copied, 0UL);
  EXPECT_STREQ(tree.GetNode(copied)->DisplayName(), "Original display");
  EXPECT_EQ(MapList(tree, "Area100", 0), "M-1|P-1");
  EXPECT_EQ(MapList(tree, "Area100", 1), "Model display|Original display");
  EXPECT_EQ(MapList(tree, "Other", 1), "");

  // A callback that renames the new component through its node: the add
  // files the text it was given, and the deletion takes that back.
  recorder.onCall = [&](unsigned long id, enumQORObjTreeReason reason) {
    if (reason == QOR_REASON_TACOMP_ADDED) tree.GetNode(id)->SetDisplayName("Renamed");
  };
  const unsigned long renamed = tree.AddTaComp("S", "Other", "PREFIX-0123456P-9", "Given", nullptr);
  EXPECT_STREQ(tree.GetNode(renamed)->DisplayName(), "Renamed");
  EXPECT_EQ(MapList(tree, "Other", 1), "Given");
  tree.Delete(renamed);
  EXPECT_EQ(MapList(tree, "Other", 1), "");
  ExpectValid(tree);
}

TEST_F(TreeExactnessTest, RenamingFromInsideADeletionCallbackChangesNothingTaken) {
  tree.AddArea("S", "Other", nullptr, QOR_ORIGIN_SIMULATOR);
  const unsigned long a = tree.AddTaComp("S", "area100", kFeedPump, "Feed pump", nullptr);
  const unsigned long b = tree.AddTaComp("S", "Other", kSparePump, "Spare pump", nullptr);
  tree.AddTaComp("S", "Area100", "PREFIX-0123456P-103", "Spare pump", nullptr);
  // The area's callback renames its component before the component's own
  // deletion; the component's callback renames it again.
  recorder.onCall = [&](unsigned long id, enumQORObjTreeReason reason) {
    if (reason == QOR_REASON_AREA_DELETED) {
      EXPECT_EQ(tree.SetDisplayName(a, "Spare pump"), 1);
    }
    if (reason == QOR_REASON_TACOMP_DELETED && id == a) tree.SetDisplayName(a, "Last");
  };
  tree.Delete(tree.GetAreaId("S", "area100"));
  EXPECT_EQ(MapList(tree, "area100", 1), "");
  EXPECT_EQ(MapList(tree, "Area100", 1), "");
  EXPECT_EQ(MapList(tree, "Other", 1), "Spare pump");
  EXPECT_NE(tree.GetNode(b), nullptr);
}

// A copy, made by construction or assignment, takes the texts back as the
// original would.
TEST_F(TreeExactnessTest, CopiesTakeTextsBackAsTheOriginalWould) {
  const unsigned long a = tree.AddTaComp("S", "area100", kFeedPump, "Feed pump", nullptr);
  tree.AddTaComp("S", "Area100", kSparePump, "Feed pump", nullptr);
  const unsigned long c = tree.AddTaComp("S", "Area100", "PREFIX-0123456P-103", "Mine", nullptr);
  tree.SetDisplayName(c, "Feed pump");
  CQORObjTree constructed(tree);
  CQORObjTree assigned;
  assigned.AddSource("X", nullptr, QOR_ORIGIN_USER);
  assigned = tree;
  for (CQORObjTree* copy : {&constructed, &assigned}) {
    copy->Delete(a);
    copy->Delete(c);
    EXPECT_EQ(MapList(*copy, "area100", 1), "");
    EXPECT_EQ(MapList(*copy, "Area100", 1), "Feed pump");
    EXPECT_EQ(MapList(*copy, "Area100", 0), "P-102");
  }
  // The original still files all three.
  EXPECT_EQ(MapList(tree, "Area100", 1), "Feed pump|Mine");
}

// A component its own adding callback deletes had nothing filed yet, so its
// deletion takes nothing back: another component's equal texts stay.
TEST_F(TreeExactnessTest, ComponentDeletedInItsAddingCallbackTakesNoOtherTextsBack) {
  tree.AddTaComp("S", "Area100", kSparePump, "Feed pump", nullptr);
  recorder.onCall = [&](unsigned long id, enumQORObjTreeReason reason) {
    if (reason == QOR_REASON_TACOMP_ADDED) tree.Delete(id);
  };
  EXPECT_NE(tree.AddTaComp("S", "Area100", kFeedPump, "Feed pump", nullptr), 0UL);
  EXPECT_EQ(tree.GetTaCompId("S", "Area100", kFeedPump), 0UL);
  EXPECT_EQ(MapList(tree, "Area100", 0), "P-102");
  EXPECT_EQ(MapList(tree, "Area100", 1), "Feed pump");
}

// A copy or a snapshot made while a component's adding callback runs holds
// the component with nothing filed yet; deleting it there must take back
// nothing, not the equal texts another component filed.
TEST_F(TreeExactnessTest, CopyOrSnapshotMadeInsideAnAddingCallbackTakesNothingBackForIt) {
  tree.AddTaComp("S", "Area100", kSparePump, "Feed pump", nullptr);
  std::unique_ptr<CQORObjTree> copy;
  std::string snapshot;
  recorder.onCall = [&](unsigned long, enumQORObjTreeReason reason) {
    if (reason != QOR_REASON_TACOMP_ADDED || copy != nullptr) return;
    copy = std::make_unique<CQORObjTree>(tree);
    tree.Save(
        [](const void* bytes, std::size_t size, void* into) {
          static_cast<std::string*>(into)->append(static_cast<const char*>(bytes), size);
          return 1;
        },
        &snapshot);
  };
  const unsigned long pump = tree.AddTaComp("S", "Area100", kFeedPump, "Feed pump", nullptr);
  ASSERT_NE(pump, 0UL);
  recorder.onCall = nullptr;
  ASSERT_NE(copy, nullptr);
  CQORObjTree loaded;
  ASSERT_EQ(loaded.Load(snapshot.data(), snapshot.size()), 1);
  for (CQORObjTree* inside : {copy.get(), &loaded}) {
    ASSERT_EQ(inside->Delete(pump), 1);
    EXPECT_EQ(MapList(*inside, "Area100", 0), "P-102");
    EXPECT_EQ(MapList(*inside, "Area100", 1), "Feed pump");
    ExpectValid(*inside);
  }
  // The original filed the texts once the callback returned.
  EXPECT_EQ(MapList(tree, "Area100", 1), "Feed pump|Feed pump");
}

// ---- Adding callbacks that change the tree -------------------------------------

// The adding callback deletes the model and adds another that gets the
// released id: the new component must not be linked to that unrelated model.
TEST_F(TreeExactnessTest, MappedAddLeavesTheComponentUnmappedWhenItsModelWasReplaced) {
  const unsigned long model = tree.AddSimModel("S", "Area100", "M", nullptr, nullptr);
  unsigned long replacement = 0;
  recorder.onCall = [&](unsigned long, enumQORObjTreeReason reason) {
    if (reason != QOR_REASON_TACOMP_ADDED) return;
    tree.Delete(model);
    replacement = tree.AddSimModel("S", "Area100", "Unrelated", nullptr, nullptr);
  };
  const unsigned long comp =
      tree.AddMappedTaComp("S", "Area100", kFeedPump, model, "Feed pump", "text");
  ASSERT_NE(comp, 0UL);
  ASSERT_EQ(replacement, model);  // the released id came back
  EXPECT_EQ(tree.IsMappedTaComp(comp), 0);
  CIdList mapped;
  tree.GetSimModelImpactIds(replacement, &mapped);
  EXPECT_TRUE(mapped.IsEmpty());
  ExpectValid(tree);
}

// ---- Callbacks that throw ----------------------------------------------------------

struct HostError : std::runtime_error {
  HostError() : std::runtime_error("host error") {}
};

// Each add whose adding callback throws: the exception reaches the caller and
// the object stands complete; a component with its map texts, a mapped one
// unlinked.
TEST_F(TreeExactnessTest, AnAddWhoseCallbackThrowsKeepsItsCompleteObject) {
  const unsigned long model = tree.AddSimModel("S", "Area100", "M", nullptr, nullptr);
  recorder.onCall = [](unsigned long, enumQORObjTreeReason reason) {
    if (reason == QOR_REASON_SOURCE_ADDED || reason == QOR_REASON_AREA_ADDED ||
        reason == QOR_REASON_SIMMODEL_ADDED || reason == QOR_REASON_TACOMP_ADDED) {
      throw HostError();
    }
  };
  EXPECT_THROW(tree.AddSource("T", nullptr, QOR_ORIGIN_USER), HostError);
  EXPECT_NE(tree.GetSourceId("T"), 0UL);
  EXPECT_THROW(tree.AddArea("T", "B", nullptr, QOR_ORIGIN_USER), HostError);
  EXPECT_NE(tree.GetAreaContainerNode("T", "B", QOR_CONTAINER_TAVRIN_OBJECTS), nullptr);
  EXPECT_THROW(tree.AddSimModel("T", "B", "M2", "Model", nullptr), HostError);
  EXPECT_NE(tree.GetSimModelId("T", "B", "M2"), 0UL);
  EXPECT_THROW(tree.AddTaComp("T", "b", kFeedPump, "Feed pump", nullptr), HostError);
  EXPECT_NE(tree.GetTaCompId("T", "B", kFeedPump), 0UL);
  EXPECT_EQ(MapList(tree, "b", 0), "P-101");
  EXPECT_EQ(MapList(tree, "b", 1), "Feed pump");
  EXPECT_THROW(tree.AddMappedTaComp("S", "Area100", kSparePump, model, "Spare pump", "text"),
               HostError);
  const unsigned long mapped = tree.GetTaCompId("S", "Area100", kSparePump);
  ASSERT_NE(mapped, 0UL);
  EXPECT_EQ(tree.IsMappedTaComp(mapped), 0);
  EXPECT_EQ(MapList(tree, "Area100", 1), "Spare pump");
  ExpectValid(tree);
  // Each is deleted as usual, its texts with it.
  recorder.onCall = nullptr;
  tree.Delete(tree.GetSourceId("T"));
  tree.Delete(mapped);
  EXPECT_EQ(MapList(tree, "b", 1), "");
  EXPECT_EQ(MapList(tree, "Area100", 1), "");
  ExpectValid(tree);
}

// An adding callback that deletes its component and then throws: the
// exception reaches the caller, the component is gone and nothing of it was
// filed, so another component's equal texts stay as they were.
TEST_F(TreeExactnessTest, AnAddingCallbackThatDeletesItsComponentAndThrowsFilesNothing) {
  tree.AddTaComp("S", "Area100", kSparePump, "Feed pump", nullptr);
  recorder.onCall = [&](unsigned long id, enumQORObjTreeReason reason) {
    if (reason != QOR_REASON_TACOMP_ADDED) return;
    tree.Delete(id);
    throw HostError();
  };
  EXPECT_THROW(tree.AddTaComp("S", "Area100", kFeedPump, "Feed pump", nullptr), HostError);
  recorder.onCall = nullptr;
  EXPECT_EQ(tree.GetTaCompId("S", "Area100", kFeedPump), 0UL);
  EXPECT_EQ(MapList(tree, "Area100", 0), "P-102");
  EXPECT_EQ(MapList(tree, "Area100", 1), "Feed pump");
  ExpectValid(tree);
}

// A deletion callback that throws stops that object's deletion before
// anything of it goes; what the cascade deleted before stays deleted.
TEST_F(TreeExactnessTest, ADeletionWhoseCallbackThrowsStopsBeforeTheObjectGoes) {
  tree.AddArea("S", "Zone", nullptr, QOR_ORIGIN_SIMULATOR);
  const unsigned long first = tree.AddTaComp("S", "Area100", kFeedPump, "Feed pump", nullptr);
  const unsigned long model = tree.AddSimModel("S", "Zone", "M", nullptr, nullptr);
  const unsigned long second =
      tree.AddMappedTaComp("S", "Zone", kSparePump, model, "Spare", nullptr);
  recorder.onCall = [&](unsigned long id, enumQORObjTreeReason) {
    if (id == second) throw HostError();
  };
  CIdList report;
  EXPECT_THROW(tree.Delete(tree.GetSourceId("S"), &report), HostError);
  ExpectValid(tree);
  // Area100 went first (name order), with its component and texts.
  EXPECT_EQ(tree.GetAreaId("S", "Area100"), 0UL);
  EXPECT_EQ(tree.GetNode(first), nullptr);
  EXPECT_EQ(MapList(tree, "Area100", 1), "");
  // The component whose callback threw stands whole: texts, link, area.
  EXPECT_NE(tree.GetNode(second), nullptr);
  EXPECT_EQ(tree.IsMappedTaComp(second), 1);
  EXPECT_EQ(MapList(tree, "Zone", 1), "Spare");
  EXPECT_NE(tree.GetSourceId("S"), 0UL);
  EXPECT_NE(tree.GetAreaId("S", "Zone"), 0UL);
  // The host heard each deletion that happened, and the one that threw.
  bool heardFirst = false;
  for (const CallbackCall& call : recorder.calls) {
    heardFirst = heardFirst || (call.id == first && call.reason == QOR_REASON_TACOMP_DELETED);
  }
  EXPECT_TRUE(heardFirst);
  EXPECT_EQ(recorder.calls.back().id, second);
  // Once the callback lets it, the deletion goes through.
  recorder.onCall = nullptr;
  EXPECT_EQ(tree.Delete(tree.GetSourceId("S")), 1);
  EXPECT_EQ(MapList(tree, "Zone", 1), "");
  ExpectValid(tree);
}

// ---- Raw access to held nodes ------------------------------------------------------

TEST_F(TreeExactnessTest, SetIdOnAHeldNodeChangesNothing) {
  const unsigned long comp = tree.AddTaComp("S", "Area100", "c", nullptr, nullptr);
  CQORObjTreeNode* node = tree.GetNode(comp);
  node->SetId(static_cast<std::uint32_t>(comp + 1));
  EXPECT_EQ(node->Id(), comp);
  ExpectValid(tree);
  EXPECT_EQ(tree.Delete(tree.GetSourceId("S")), 1);
  EXPECT_EQ(tree.GetNode(comp), nullptr);
  // A node no collection holds takes any id.
  CQORObjTreeNode loose("loose", QOR_NODE_TAVRIN_COMP);
  loose.SetId(42);
  EXPECT_EQ(loose.Id(), 42u);
}

TEST_F(TreeExactnessTest, AddLinkOnAHeldNodeChangesNothing) {
  const unsigned long model = tree.AddSimModel("S", "Area100", "M", nullptr, nullptr);
  const unsigned long comp = tree.AddTaComp("S", "Area100", "c", nullptr, nullptr);
  CQORObjTreeNode* modelNode = tree.GetNode(model);
  EXPECT_EQ(modelNode->AddLink(tree.GetNode(comp)), 0);
  EXPECT_EQ(modelNode->HasLinks(), 0);
  tree.Delete(comp);
  ExpectValid(tree);
  // The tree's own mapping still links.
  const unsigned long other = tree.AddTaComp("S", "Area100", "d", nullptr, nullptr);
  EXPECT_EQ(tree.SetMappingLink(model, other), 1);
  EXPECT_EQ(tree.IsMappedTaComp(other), 1);
  // A node no collection holds links as before.
  CQORObjTreeNode loose("loose", QOR_NODE_SIM_MODEL);
  CQORObjTreeNode target("target", QOR_NODE_TAVRIN_COMP);
  EXPECT_EQ(loose.AddLink(&target), 1);
  EXPECT_EQ(loose.HasLinks(), 1);
}

// A name a held node's collection already holds (any letter case) is refused:
// the held node would be replaced and freed with its id still registered.
TEST_F(TreeExactnessTest, AddChildAndAddStreamOnAHeldNodeRefuseATakenName) {
  tree.AddProcessStream("S", "Feed", nullptr);
  CQORObjTreeNode* area = tree.GetAreaNode("S", "Area100");
  CQORObjTreeNode* source = tree.GetSourceNode("S");
  auto intruder = std::make_unique<CQORObjTreeNode>("__$$__container_tavrin__objects__");
  EXPECT_EQ(area->AddChild(intruder.get()), 0);
  auto stream = std::make_unique<CQORObjTreeNode>("FEED", QOR_NODE_USER_STREAM);
  EXPECT_EQ(source->AddStream(stream.get()), 0);
  auto area2 = std::make_unique<CQORObjTreeNode>("AREA100", QOR_NODE_AREA);
  EXPECT_EQ(source->AddChild(area2.get()), 0);
  ExpectValid(tree);
  // A new name is taken (the tree's Validate then reports the stranger).
  auto fresh = std::make_unique<CQORObjTreeNode>("fresh", QOR_NODE_USER_STREAM);
  EXPECT_EQ(source->AddStream(fresh.get()), 1);
  fresh.release();
  // On a node no collection holds, a taken name is replaced as before.
  CQORObjTreeNode loose("loose");
  EXPECT_EQ(loose.AddChild(new CQORObjTreeNode("x")), 1);
  auto second = std::make_unique<CQORObjTreeNode>("X");
  EXPECT_EQ(loose.AddChild(second.get()), 1);
  EXPECT_EQ(loose.FindChildNode("x"), second.release());
  EXPECT_EQ(loose.AddStream(new CQORObjTreeNode("s")), 1);
  EXPECT_EQ(loose.AddStream(new CQORObjTreeNode("S")), 1);
}

}  // namespace
