// Building the hierarchy: what each add stores, refuses and calls back, and
// the component map entries of components.
#include <gtest/gtest.h>

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "qortree/obj_tree.h"
#include "tree_callback_recorder.h"
#include "tree_test_ids.h"

namespace {

// A tree whose callbacks are recorded, with helpers to read the component
// map back as one text per list.
class BuildingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    CallbackRecorder::current = &recorder;
    tree.SetCallBack(&CallbackRecorder::Hook);
  }
  void TearDown() override {
    tree.SetCallBack(nullptr);
    CallbackRecorder::current = nullptr;
  }

  // The area's item list (selector 0) or display-item list (1) joined with
  // "|"; "<none>" when the map has no entry for the area.
  std::string MapList(const char* area, int selector) {
    CStrList list;
    if (tree.GetCmpMap().GetOneList(area, list, selector) == 0) return "<none>";
    CtaString text;
    list.GetTextList(text, "|");
    return text.Text();
  }

  // A source "S" with an area "A".
  void AddSourceAndArea() {
    ASSERT_NE(tree.AddSource("S", nullptr, QOR_ORIGIN_SIMULATOR), 0UL);
    ASSERT_NE(tree.AddArea("S", "A", nullptr, QOR_ORIGIN_USER), 0UL);
    recorder.calls.clear();
  }

  CallbackRecorder recorder;
  CQORObjTree tree;
};

TEST_F(BuildingTest, EachAddCallsBackOnceWithItsReasonAndStreamsNever) {
  const unsigned long source = tree.AddSource("S", "Source", QOR_ORIGIN_SIMULATOR);
  const unsigned long area = tree.AddArea("S", "A", "Area", QOR_ORIGIN_USER);
  const unsigned long model = tree.AddSimModel("S", "A", "m", "Model", "text");
  const unsigned long comp = tree.AddTaComp("S", "A", "c", "Component", "text");
  for (unsigned long streamClass : {3005UL, 3105UL, 3205UL, 3305UL}) {
    EXPECT_NE(tree.AddStream("S", std::to_string(streamClass).c_str(), streamClass, nullptr), 0UL);
  }
  const std::vector<CallbackCall> expected = {{source, QOR_REASON_SOURCE_ADDED},
                                              {area, QOR_REASON_AREA_ADDED},
                                              {model, QOR_REASON_SIMMODEL_ADDED},
                                              {comp, QOR_REASON_TACOMP_ADDED}};
  EXPECT_EQ(recorder.calls, expected);
}

TEST_F(BuildingTest, NewNodesCarryTheirTextsAndRelations) {
  AddSourceAndArea();
  // The source name written in other letter case becomes the Source text.
  const CQORObjTreeNode* model = tree.GetNode(tree.AddSimModel("s", "a", "m", "Model", "M-text"));
  ASSERT_NE(model, nullptr);
  EXPECT_STREQ(model->Name(), "m");
  EXPECT_STREQ(model->Source(), "s");
  EXPECT_STREQ(model->DisplayName(), "Model");
  EXPECT_STREQ(model->Model(), "M-text");
  EXPECT_EQ(model->QORParent(), tree.GetAreaNode("S", "A"));
  EXPECT_EQ(model->QORParent()->Parent(), tree.GetSourceNode("S"));
  EXPECT_STREQ(tree.GetSourceNode("S")->Source(), "S");
  EXPECT_EQ(tree.GetSourceNode("S")->Parent(), nullptr);

  const CQORObjTreeNode* bare = tree.GetNode(tree.AddTaComp("S", "A", "c", nullptr, nullptr));
  ASSERT_NE(bare, nullptr);
  EXPECT_EQ(bare->DisplayName(), nullptr);
  EXPECT_EQ(bare->Model(), nullptr);
  const CQORObjTreeNode* empty = tree.GetNode(tree.AddTaComp("S", "A", "e", "", ""));
  ASSERT_NE(empty, nullptr);
  EXPECT_STREQ(empty->DisplayName(), "");
}

TEST_F(BuildingTest, NamesTakenWithoutRegardToCaseAreRefused) {
  AddSourceAndArea();
  tree.AddSimModel("S", "A", "Pump", nullptr, nullptr);
  tree.AddTaComp("S", "A", "Pump", nullptr, nullptr);
  recorder.calls.clear();
  EXPECT_EQ(tree.AddSource("s", nullptr, QOR_ORIGIN_USER), 0UL);
  EXPECT_EQ(tree.AddArea("S", "a", nullptr, QOR_ORIGIN_USER), 0UL);
  EXPECT_EQ(tree.AddSimModel("S", "A", "PUMP", nullptr, nullptr), 0UL);
  EXPECT_EQ(tree.AddTaComp("S", "A", "pump", nullptr, nullptr), 0UL);
  EXPECT_TRUE(recorder.calls.empty());
  // The refused component left the map as it was.
  EXPECT_EQ(MapList("A", 0), "");
}

TEST_F(BuildingTest, AreasOfOneNameUnderTwoSources) {
  tree.AddSource("S1", nullptr, QOR_ORIGIN_USER);
  tree.AddSource("S2", nullptr, QOR_ORIGIN_USER);
  const unsigned long first = tree.AddArea("S1", "A", nullptr, QOR_ORIGIN_USER);
  const unsigned long second = tree.AddArea("S2", "A", nullptr, QOR_ORIGIN_USER);
  EXPECT_NE(first, 0UL);
  EXPECT_EQ(second, first + 1);
}

// Adds go where their path says, whichever area the add before went to:
// areas of one name under two sources, two areas of one source, a path in
// other letter case, and models and components (two containers) in turn.
TEST_F(BuildingTest, EachAddLandsInTheAreaOfItsOwnPath) {
  for (const char* source : {"S1", "S2"}) tree.AddSource(source, nullptr, QOR_ORIGIN_USER);
  tree.AddArea("S1", "A", nullptr, QOR_ORIGIN_USER);
  tree.AddArea("S1", "B", nullptr, QOR_ORIGIN_USER);
  tree.AddArea("S2", "A", nullptr, QOR_ORIGIN_USER);
  const struct {
    const char* source;
    const char* area;
    const char* name;
    bool model;
  } adds[] = {{"S1", "A", "c1", false}, {"S2", "A", "c2", false}, {"s1", "a", "c3", false},
              {"S1", "B", "c4", false}, {"S1", "B", "m1", true},  {"S1", "A", "m2", true},
              {"S1", "A", "c5", false}, {"S1", "C", "c6", false}, {"S3", "A", "c7", false}};
  for (const auto& add : adds) {
    SCOPED_TRACE(add.name);
    const unsigned long id =
        add.model ? tree.AddSimModel(add.source, add.area, add.name, nullptr, nullptr)
                  : tree.AddTaComp(add.source, add.area, add.name, nullptr, nullptr);
    const bool pathExists = tree.GetAreaId(add.source, add.area) != 0;
    ASSERT_EQ(id != 0, pathExists);
    if (!pathExists) continue;
    const CQORObjTreeNode* node = tree.GetNode(id);
    EXPECT_EQ(node->QORParent()->Id(), tree.GetAreaId(add.source, add.area));
    EXPECT_EQ(add.model ? tree.GetSimModelId(add.source, add.area, add.name)
                        : tree.GetTaCompId(add.source, add.area, add.name),
              id);
  }
  EXPECT_EQ(tree.Validate(), 1);
}

// The area an add went to may be deleted, and a new one of the same name
// (perhaps at the same address) or a whole other tree may take its place:
// the next add must go to the area that stands now.
TEST_F(BuildingTest, AddsAfterTheLastAreaWentLandInTheAreaThatStandsNow) {
  AddSourceAndArea();
  ASSERT_NE(tree.AddTaComp("S", "A", "before", nullptr, nullptr), 0UL);
  ASSERT_EQ(tree.Delete(tree.GetAreaId("S", "A"), nullptr), 1);
  EXPECT_EQ(tree.AddTaComp("S", "A", "orphan", nullptr, nullptr), 0UL);
  const unsigned long again = tree.AddArea("S", "A", nullptr, QOR_ORIGIN_USER);
  const unsigned long comp = tree.AddTaComp("S", "A", "after", nullptr, nullptr);
  ASSERT_NE(comp, 0UL);
  EXPECT_EQ(tree.GetNode(comp)->QORParent()->Id(), again);

  CQORObjTree other;
  other.AddSource("S", nullptr, QOR_ORIGIN_USER);
  const unsigned long otherArea = other.AddArea("S", "A", nullptr, QOR_ORIGIN_USER);
  tree = other;
  const unsigned long copied = tree.AddTaComp("S", "A", "copied", nullptr, nullptr);
  ASSERT_NE(copied, 0UL);
  EXPECT_EQ(tree.GetNode(copied)->QORParent()->Id(), otherArea);
  EXPECT_EQ(tree.GetTaCompId("S", "A", "after"), 0UL);
  EXPECT_EQ(other.GetTaCompId("S", "A", "copied"), 0UL);
  EXPECT_EQ(tree.Validate(), 1);
}

// The adding path remembers the container of its last add. When that
// container's area goes, the memory may be handed to the new area's nodes:
// the remembered container must be forgotten, or the next component by the
// old path would land in whatever now stands at that address (the new area's
// simulator container, say) or read freed memory.
TEST_F(BuildingTest, RememberedContainerIsForgottenWhenItsAreaGoes) {
  AddSourceAndArea();
  ASSERT_NE(tree.AddTaComp("S", "A", "first", nullptr, nullptr), 0UL);
  ASSERT_EQ(tree.Delete(tree.GetAreaId("S", "A"), nullptr), 1);
  // The first add by the old path follows nothing that went: there is no
  // area "A" now (a remembered container would be read after it was freed,
  // which the sanitizer build reports).
  EXPECT_EQ(tree.AddTaComp("S", "A", "orphan", nullptr, nullptr), 0UL);
  // Areas of other names and the same name, so that some container of a new
  // area is likely to take the freed container's place.
  const unsigned long other = tree.AddArea("S", "B", nullptr, QOR_ORIGIN_USER);
  const unsigned long again = tree.AddArea("S", "A", nullptr, QOR_ORIGIN_USER);
  ASSERT_NE(other, 0UL);
  ASSERT_NE(again, 0UL);
  const unsigned long comp = tree.AddTaComp("S", "A", "second", nullptr, nullptr);
  ASSERT_NE(comp, 0UL);
  EXPECT_EQ(tree.GetTaCompId("S", "A", "second"), comp);
  EXPECT_EQ(tree.GetSimModelId("S", "A", "second"), 0UL);
  EXPECT_EQ(tree.GetNode(comp)->QORParent()->Id(), again);
  EXPECT_EQ(tree.GetTaCompId("S", "A", "first"), 0UL);
  CtaString why;
  EXPECT_EQ(tree.Validate(&why), 1) << why.Text();
}

// Adds in a row mostly go to the container of the add before: the names
// passed confirm it without regard to case, and a name of another area or
// source leads to that one.
TEST_F(BuildingTest, AddsInARowLandInTheAreaTheirNamesGiveInAnyLetterCase) {
  AddSourceAndArea();
  const unsigned long b = tree.AddArea("S", "B", nullptr, QOR_ORIGIN_USER);
  tree.AddSource("T", nullptr, QOR_ORIGIN_USER);
  const unsigned long ta = tree.AddArea("T", "A", nullptr, QOR_ORIGIN_USER);
  const unsigned long a = tree.GetAreaId("S", "A");
  struct Step {
    const char* source;
    const char* area;
    unsigned long expected;
  };
  const Step steps[] = {{"S", "A", a}, {"s", "a", a},  {"S", "a", a},  {"s", "A", a}, {"S", "B", b},
                        {"S", "b", b}, {"T", "A", ta}, {"t", "a", ta}, {"S", "A", a}};
  int serial = 0;
  for (const Step& step : steps) {
    const std::string name = "comp" + std::to_string(serial++);
    const unsigned long comp =
        tree.AddTaComp(step.source, step.area, name.c_str(), nullptr, nullptr);
    ASSERT_NE(comp, 0UL) << name;
    EXPECT_EQ(tree.GetNode(comp)->QORParent()->Id(), step.expected) << name;
    // The name is taken there now, in any letter case.
    const std::string upper = "COMP" + name.substr(4);
    EXPECT_EQ(tree.AddTaComp(step.source, step.area, upper.c_str(), nullptr, nullptr), 0UL) << name;
  }
  EXPECT_EQ(tree.Validate(), 1);
}

TEST_F(BuildingTest, NewAreaHasExactlyItsTwoContainers) {
  tree.AddSource("S", nullptr, QOR_ORIGIN_USER);
  recorder.calls.clear();
  const unsigned long area = tree.AddArea("S", "A", nullptr, QOR_ORIGIN_USER);
  CIdList ids;
  CQORObjTreeNode* node = tree.GetNode(area);
  ASSERT_NE(node, nullptr);
  node->Children()->forEach(CollectIds, &ids);
  EXPECT_EQ(ids.GetLength(), 2U);
  for (const char* name : {QOR_CONTAINER_SIMULATOR_OBJECTS, QOR_CONTAINER_TAVRIN_OBJECTS}) {
    const CQORObjTreeNode* container = node->FindChildNode(name);
    ASSERT_NE(container, nullptr) << name;
    EXPECT_EQ(container->Id(), 0U);
    EXPECT_EQ(container->NodeType(), QOR_NODE_COLLECTION);
    EXPECT_EQ(container->Parent(), node);
  }
  EXPECT_EQ(recorder.calls, (std::vector<CallbackCall>{{area, QOR_REASON_AREA_ADDED}}));
}

TEST_F(BuildingTest, OriginsOfAreasStreamsAndMembers) {
  tree.AddSource("S", nullptr, QOR_ORIGIN_IMPORT);
  const unsigned long area = tree.AddArea("S", "A", nullptr, QOR_ORIGIN_USER);
  const unsigned long model = tree.AddSimModel("S", "A", "m", nullptr, nullptr);
  const unsigned long comp = tree.AddTaComp("S", "A", "c", nullptr, nullptr);
  const unsigned long before = tree.AddUserStream("S", "before", nullptr);
  tree.GetSourceNode("S")->SetOriginType(QOR_ORIGIN_SIMULATOR);
  const unsigned long after = tree.AddUserStream("S", "after", nullptr);

  EXPECT_EQ(tree.GetNode(area)->OriginType(), QOR_ORIGIN_USER);
  EXPECT_EQ(tree.GetNode(model)->OriginType(), QOR_ORIGIN_UNKNOWN);
  EXPECT_EQ(tree.GetNode(comp)->OriginType(), QOR_ORIGIN_UNKNOWN);
  // A stream takes its source's origin as it is when the stream is added.
  EXPECT_EQ(tree.GetNode(before)->OriginType(), QOR_ORIGIN_IMPORT);
  EXPECT_EQ(tree.GetNode(after)->OriginType(), QOR_ORIGIN_SIMULATOR);
}

TEST_F(BuildingTest, ModelAndComponentMayShareANameInOneArea) {
  AddSourceAndArea();
  const unsigned long model = tree.AddSimModel("S", "A", "P-101", nullptr, nullptr);
  const unsigned long comp = tree.AddTaComp("S", "A", "P-101", nullptr, nullptr);
  EXPECT_EQ(model, QOR_FIRST_SIM_MODEL_ID);
  EXPECT_EQ(comp, QOR_FIRST_TACOMP_ID);
  EXPECT_EQ(tree.GetSimModelId("S", "A", "P-101"), model);
  EXPECT_EQ(tree.GetTaCompId("S", "A", "P-101"), comp);
}

TEST_F(BuildingTest, MissingParentsAndNullNamesAddNothing) {
  AddSourceAndArea();
  const unsigned long results[] = {
      tree.AddSource(nullptr, "d", QOR_ORIGIN_USER),
      tree.AddArea(nullptr, "B", nullptr, QOR_ORIGIN_USER),
      tree.AddArea("S", nullptr, nullptr, QOR_ORIGIN_USER),
      tree.AddArea("T", "B", nullptr, QOR_ORIGIN_USER),
      tree.AddSimModel(nullptr, "A", "m", nullptr, nullptr),
      tree.AddSimModel("S", nullptr, "m", nullptr, nullptr),
      tree.AddSimModel("S", "A", nullptr, nullptr, nullptr),
      tree.AddSimModel("S", "B", "m", nullptr, nullptr),
      tree.AddTaComp(nullptr, "A", "c", nullptr, nullptr),
      tree.AddTaComp("S", nullptr, "c", nullptr, nullptr),
      tree.AddTaComp("S", "A", nullptr, nullptr, nullptr),
      tree.AddTaComp("T", "A", "c", nullptr, nullptr),
      tree.AddStream(nullptr, "s", 3005, nullptr),
      tree.AddStream("S", nullptr, 3005, nullptr),
      tree.AddStream("T", "s", 3005, nullptr),
  };
  for (unsigned long id : results) EXPECT_EQ(id, 0UL);
  EXPECT_TRUE(recorder.calls.empty());
  EXPECT_EQ(MapList("A", 0), "<none>");
  // Nothing was taken from any table.
  EXPECT_EQ(tree.AddArea("S", "B", nullptr, QOR_ORIGIN_USER), QOR_FIRST_AREA_ID + 1);
  EXPECT_EQ(tree.AddSimModel("S", "A", "m", nullptr, nullptr), QOR_FIRST_SIM_MODEL_ID);
  EXPECT_EQ(tree.AddTaComp("S", "A", "c", nullptr, nullptr), QOR_FIRST_TACOMP_ID);
  EXPECT_EQ(tree.AddProcessStream("S", "s", nullptr), QOR_FIRST_PROCESS_STREAM_ID);
}

TEST_F(BuildingTest, EmptyNamesAreNamesExceptForStreams) {
  EXPECT_NE(tree.AddSource("", nullptr, QOR_ORIGIN_USER), 0UL);
  EXPECT_NE(tree.AddArea("", "", nullptr, QOR_ORIGIN_USER), 0UL);
  EXPECT_NE(tree.AddTaComp("", "", "a component name", "shown", nullptr), 0UL);
  EXPECT_EQ(tree.AddStream("", "s", 3005, nullptr), 0UL);
  tree.AddSource("S", nullptr, QOR_ORIGIN_USER);
  EXPECT_EQ(tree.AddStream("S", "", 3005, nullptr), 0UL);
  // The map keeps no entry under an empty area name.
  EXPECT_EQ(MapList("", 0), "<none>");
  EXPECT_EQ(MapList("", 1), "<none>");
}

// ---- Streams -------------------------------------------------------------------

TEST_F(BuildingTest, StreamsGetIdsFromTheRangeOfTheirClass) {
  tree.AddSource("S", nullptr, QOR_ORIGIN_USER);
  const struct {
    unsigned long streamClass;
    unsigned long first;
    QOR_OBJ_NODE_TYPE kind;
  } cases[] = {{3005, QOR_FIRST_PROCESS_STREAM_ID, QOR_NODE_PROCESS_STREAM},
               {3205, QOR_FIRST_PREMAP_STREAM_ID, QOR_NODE_PREMAP_STREAM},
               {3105, QOR_FIRST_UTILITY_STREAM_ID, QOR_NODE_UTILITY_STREAM},
               {3305, QOR_FIRST_USER_STREAM_ID, QOR_NODE_USER_STREAM}};
  for (const auto& c : cases) {
    const std::string name = "stream " + std::to_string(c.streamClass);
    const unsigned long id = tree.AddStream("S", name.c_str(), c.streamClass, "shown");
    EXPECT_EQ(id, c.first) << c.streamClass;
    const CQORObjTreeNode* node = tree.GetNode(id);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->NodeType(), c.kind);
    EXPECT_EQ(node->Parent(), tree.GetSourceNode("S"));
    EXPECT_STREQ(node->DisplayName(), "shown");
  }
  EXPECT_EQ(tree.AddUtilityStream("S", "u", nullptr), QOR_FIRST_UTILITY_STREAM_ID + 1);
  EXPECT_EQ(tree.AddPremapStream("S", "pm", nullptr), QOR_FIRST_PREMAP_STREAM_ID + 1);
}

TEST_F(BuildingTest, StreamNamesAreUniqueAcrossClassesWithoutRegardToCase) {
  tree.AddSource("S", nullptr, QOR_ORIGIN_USER);
  tree.AddSource("T", nullptr, QOR_ORIGIN_USER);
  ASSERT_NE(tree.AddProcessStream("S", "Steam", nullptr), 0UL);
  for (unsigned long streamClass : {3005UL, 3105UL, 3205UL, 3305UL}) {
    EXPECT_EQ(tree.AddStream("S", "STEAM", streamClass, nullptr), 0UL) << streamClass;
  }
  EXPECT_NE(tree.AddUtilityStream("T", "steam", nullptr), 0UL);
  EXPECT_EQ(tree.AddUtilityStream("S", "u", nullptr), QOR_FIRST_UTILITY_STREAM_ID + 1);
}

TEST_F(BuildingTest, StreamClassOfNoStreamKindAddsNothing) {
  tree.AddSource("S", nullptr, QOR_ORIGIN_USER);
  std::vector<unsigned long> codes = {0, 155, 405, 1705, 3000};
  // Cut to 32 bits these would be the four stream classes.
  for (unsigned long wide : Above32Bits({3005, 3105, 3205, 3305})) codes.push_back(wide);
  for (unsigned long streamClass : codes) {
    EXPECT_EQ(tree.AddStream("S", "s", streamClass, nullptr), 0UL) << streamClass;
  }
  EXPECT_EQ(tree.GetStreamId("S", "s", 0), 0UL);
}

// ---- Components and the component map ------------------------------------------

TEST_F(BuildingTest, ComponentMapKeepsItemTextsUnderTheAreaNameAsPassed) {
  AddSourceAndArea();
  // 14 characters of prefix, then the item text.
  tree.AddTaComp("S", "a", "PREFIX-0123456Pump-1", "First pump", nullptr);
  tree.AddTaComp("S", "A", "PREFIX-0123456Pump-2", nullptr, nullptr);
  EXPECT_EQ(tree.GetTaCompId("S", "A", "PREFIX-0123456Pump-1"), QOR_FIRST_TACOMP_ID);
  EXPECT_EQ(MapList("a", 0), "Pump-1");
  EXPECT_EQ(MapList("a", 1), "First pump");
  EXPECT_EQ(MapList("A", 0), "Pump-2");
  // No display name adds no display item but still makes the entry.
  EXPECT_EQ(MapList("A", 1), "");
}

// The item text is cut at 511 bytes, before a UTF-8 character the cut would
// split; its copies, its snapshot and its deletion deal in the same text.
TEST_F(BuildingTest, ItemTextOfShortAndLongComponentNames) {
  AddSourceAndArea();
  const std::string prefix(14, 'p');
  const std::string fill510(510, 'i');
  const std::string fill509(509, 'i');
  const std::string fill508(508, 'i');
  const struct {
    std::string name;
    std::string item;
  } cases[] = {
      {"abc", ""},
      {"exactly-14-chr", ""},
      {"exactly-14-chr!", "!"},
      {prefix + std::string(511, 'i'), std::string(511, 'i')},
      {std::string(14, 'q') + std::string(600, 'j'), std::string(511, 'j')},
      // A two-byte character over the cut goes whole.
      {prefix + fill510 + "\xC3\xA9z", fill510},
      // A three-byte one, cut after its first or second byte.
      {prefix + fill510 + "\xE2\x82\xAC", fill510},
      {prefix + fill509 + "\xE2\x82\xAC", fill509},
      // A four-byte one, cut after its third byte.
      {prefix + fill508 + "\xF0\x9F\x98\x80", fill508},
      // A character that ends at the cut stays.
      {prefix + fill509 + "\xC3\xA9z", fill509 + "\xC3\xA9"},
      // Bytes that are no UTF-8 sequence are cut where they stand.
      {prefix + fill510 + "\xC4r", fill510 + "\xC4"},
      {prefix + std::string(520, '\x80'), std::string(511, '\x80')},
      {prefix + fill510 + "a\x80", fill510 + "a"},
      {prefix + fill510 + "\xF8\x80", fill510 + "\xF8"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name.size());
    CQORObjTree fresh;
    fresh.AddSource("S", nullptr, QOR_ORIGIN_USER);
    fresh.AddArea("S", "A", nullptr, QOR_ORIGIN_USER);
    const unsigned long id = fresh.AddTaComp("S", "A", c.name.c_str(), nullptr, nullptr);
    ASSERT_NE(id, 0UL);
    const auto items = [](const CQORObjTree& tree) {
      CStrList list;
      if (tree.GetCmpMap().GetOneList("A", list, 0) == 0) return std::string("<none>");
      CtaString text;
      list.GetTextList(text, "|");
      return std::string(text.Text());
    };
    EXPECT_EQ(items(fresh), c.item);
    // The tree keeps the whole name.
    EXPECT_EQ(fresh.GetTaCompId("S", "A", c.name.c_str()), id);
    EXPECT_EQ(items(CQORObjTree(fresh)), c.item);
    std::string bytes;
    ASSERT_EQ(fresh.Save(
                  [](const void* at, std::size_t size, void* to) {
                    static_cast<std::string*>(to)->append(static_cast<const char*>(at), size);
                    return 1;
                  },
                  &bytes),
              1);
    CQORObjTree loaded;
    ASSERT_EQ(loaded.Load(bytes.data(), bytes.size()), 1);
    EXPECT_EQ(items(loaded), c.item);
    // Each deletion takes back exactly the text its add filed.
    for (CQORObjTree* tree : {&fresh, &loaded}) {
      ASSERT_EQ(tree->Delete(id), 1);
      EXPECT_EQ(items(*tree), "");
    }
  }
}

TEST_F(BuildingTest, ComponentMapHasNoEntryYetDuringTheComponentsCallback) {
  AddSourceAndArea();
  std::string duringCallback;
  recorder.onCall = [&](unsigned long id, enumQORObjTreeReason reason) {
    if (reason != QOR_REASON_TACOMP_ADDED) return;
    duringCallback = MapList("A", 0);
    // The component itself stands complete.
    EXPECT_EQ(tree.GetTaCompId("S", "A", "PREFIX-0123456Pump-1"), id);
  };
  tree.AddTaComp("S", "A", "PREFIX-0123456Pump-1", "shown", nullptr);
  EXPECT_EQ(duringCallback, "<none>");
  EXPECT_EQ(MapList("A", 0), "Pump-1");
}

TEST_F(BuildingTest, ComponentDeletedInsideItsAddingCallbackLeavesNoMapItem) {
  const struct {
    const char* what;
    std::function<void(unsigned long id)> insideCallback;
    const char* items;  // the item list of "A" afterwards
  } cases[] = {
      {"the component", [&](unsigned long id) { tree.Delete(id); }, "<none>"},
      {"its area", [&](unsigned long) { tree.Delete(tree.GetAreaId("S", "A")); }, "<none>"},
      {"its source", [&](unsigned long) { tree.Delete(tree.GetSourceId("S")); }, "<none>"},
      // The new component takes the released id, and most likely the freed
      // node's memory, but files only its own item.
      {"the component, then another added",
       [&](unsigned long id) {
         tree.Delete(id);
         tree.AddTaComp("S", "A", "PREFIX-0123456Other", nullptr, nullptr);
       },
       "Other"},
      // The same name again: the id, and likely the address, come back.
      {"the component, then one of the same name added",
       [&](unsigned long id) {
         tree.Delete(id);
         tree.AddTaComp("S", "A", "PREFIX-0123456Pump-1", nullptr, nullptr);
       },
       "Pump-1"},
      {"the whole tree, by assigning a copy of an empty tree",
       [&](unsigned long) { tree = CQORObjTree(); }, "<none>"},
  };
  for (const auto& c : cases) {
    tree.DeleteAllSources();
    AddSourceAndArea();
    tree.GetCmpMap().Clear();
    bool inside = false;
    recorder.onCall = [&](unsigned long id, enumQORObjTreeReason reason) {
      if (reason != QOR_REASON_TACOMP_ADDED || inside) return;
      inside = true;
      c.insideCallback(id);
    };
    EXPECT_NE(tree.AddTaComp("S", "A", "PREFIX-0123456Pump-1", "shown", nullptr), 0UL) << c.what;
    EXPECT_EQ(MapList("A", 0), c.items) << c.what;
    EXPECT_EQ(tree.Validate(), 1) << c.what;
    recorder.onCall = nullptr;
  }
}

// A copy made inside an adding callback holds the component with nothing
// filed (the model a mapped add watches is no component to mark): the
// copy's map never gets its texts, and its deletion there takes none back,
// here an equal text filed for another component.
TEST_F(BuildingTest, CopyMadeInsideAMappedAddsCallbackHoldsTheComponentUnfiled) {
  AddSourceAndArea();
  const unsigned long model = tree.AddSimModel("S", "A", "m", nullptr, nullptr);
  std::unique_ptr<CQORObjTree> copy;
  recorder.onCall = [&](unsigned long, enumQORObjTreeReason reason) {
    if (reason == QOR_REASON_TACOMP_ADDED && copy == nullptr) copy.reset(new CQORObjTree(tree));
  };
  const unsigned long id =
      tree.AddMappedTaComp("S", "A", "PREFIX-0123456Pump-1", model, "shown", nullptr);
  recorder.onCall = nullptr;
  ASSERT_NE(id, 0UL);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(MapList("A", 0), "Pump-1");
  copy->GetCmpMap().AddItem("A", "Pump-1");
  ASSERT_EQ(copy->Delete(id), 1);
  CStrList items;
  ASSERT_EQ(copy->GetCmpMap().GetOneList("A", items, 0), 1);
  EXPECT_EQ(items.GetLength(), 1U);
  EXPECT_EQ(copy->Validate(), 1);
}

// ---- Callbacks -----------------------------------------------------------------

TEST_F(BuildingTest, NewSourceIsFoundFromInsideItsCallback) {
  unsigned long found = 0;
  recorder.onCall = [&](unsigned long, enumQORObjTreeReason reason) {
    if (reason == QOR_REASON_SOURCE_ADDED) found = tree.GetSourceId("S");
  };
  const unsigned long id = tree.AddSource("S", nullptr, QOR_ORIGIN_USER);
  EXPECT_EQ(found, id);
  EXPECT_NE(id, 0UL);
}

TEST_F(BuildingTest, AddingFromInsideAnAddingCallbackIsAllowed) {
  recorder.onCall = [&](unsigned long, enumQORObjTreeReason reason) {
    if (reason == QOR_REASON_SOURCE_ADDED) tree.AddArea("S", "A", nullptr, QOR_ORIGIN_USER);
  };
  tree.AddSource("S", nullptr, QOR_ORIGIN_USER);
  EXPECT_EQ(tree.GetAreaId("S", "A"), QOR_FIRST_AREA_ID);
}

TEST_F(BuildingTest, NothingIsAddedFromInsideADeletionCallback) {
  AddSourceAndArea();
  tree.AddSource("T", nullptr, QOR_ORIGIN_USER);
  std::vector<unsigned long> results;
  recorder.onCall = [&](unsigned long, enumQORObjTreeReason reason) {
    if (reason != QOR_REASON_SOURCE_DELETED) return;
    results = {tree.AddSource("U", nullptr, QOR_ORIGIN_USER),
               tree.AddArea("T", "B", nullptr, QOR_ORIGIN_USER),
               tree.AddSimModel("S", "A", "m", nullptr, nullptr),
               tree.AddTaComp("S", "A", "c", nullptr, nullptr),
               tree.AddProcessStream("T", "p", nullptr),
               tree.AddStream("T", "u", 3105, nullptr)};
  };
  ASSERT_EQ(tree.Delete(tree.GetSourceId("S")), 1);
  EXPECT_EQ(results, std::vector<unsigned long>(6, 0UL));
  EXPECT_EQ(tree.GetSourceId("U"), 0UL);
  EXPECT_EQ(tree.GetAreaId("T", "B"), 0UL);
  EXPECT_EQ(tree.GetStreamId("T", "p", 0), 0UL);
  // Once the deletion is over, adding works again.
  EXPECT_NE(tree.AddArea("T", "B", nullptr, QOR_ORIGIN_USER), 0UL);
}

TEST_F(BuildingTest, ExhaustedRangeAddsNothingAndCallsNobody) {
  tree.SetCallBack(nullptr);
  const unsigned long count = QOR_LAST_SOURCE_ID - QOR_FIRST_SOURCE_ID + 1;
  for (unsigned long i = 0; i < count; ++i) {
    ASSERT_NE(tree.AddSource(std::to_string(i).c_str(), nullptr, QOR_ORIGIN_USER), 0UL) << i;
  }
  tree.SetCallBack(&CallbackRecorder::Hook);
  EXPECT_EQ(tree.AddSource("one too many", nullptr, QOR_ORIGIN_USER), 0UL);
  EXPECT_EQ(tree.GetSourceNode("one too many"), nullptr);
  EXPECT_TRUE(recorder.calls.empty());
  // The last id of the range is found through the source table.
  EXPECT_EQ(tree.GetSourceId("39999"), QOR_LAST_SOURCE_ID);
  EXPECT_EQ(tree.GetNode(QOR_LAST_SOURCE_ID), tree.GetSourceNode("39999"));
}

}  // namespace
