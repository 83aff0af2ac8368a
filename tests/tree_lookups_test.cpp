// Lookups by name, information queries by id and the display name change.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "qortree/obj_tree.h"
#include "tree_test_ids.h"

namespace {

// Fills a buffer with a marker so that a test sees whether it was written.
struct Buffer {
  // Fills 63 bytes with the marker and ends them with a NUL, so an unwritten buffer still reads as
  // a proper text.
  Buffer() {
    std::memset(bytes, '#', sizeof bytes);
    bytes[sizeof bytes - 1] = '\0';
  }
  // Compares with a text of 63 markers. Even an empty text written into the buffer is noticed,
  // because its NUL in the first byte shortens the text to length 0.
  bool Untouched() const { return std::string(bytes) == std::string(sizeof bytes - 1, '#'); }
  // The unbounded queries are told no size, so this has to exceed the longest text in the fixture,
  // which has 11 characters.
  char bytes[64];
};

// One source in mixed case with an area; in it a simulator model and a
// component of the same name; and a stream of every class.
class LookupsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    source = tree.AddSource("Plant-North", "North plant", QOR_ORIGIN_SIMULATOR);
    // Added through the source name in other letter case.
    area = tree.AddArea("PLANT-NORTH", "Area-1", "Crude unit", QOR_ORIGIN_USER);
    model = tree.AddSimModel("plant-north", "area-1", "P-101", "Feed pump", "PUMP");
    // Shares its name with the model above; both fit in one area because each kind is kept in its
    // own container.
    comp = tree.AddTaComp("Plant-North", "Area-1", "P-101", nullptr, nullptr);
    process = tree.AddProcessStream("Plant-North", "Feed", "Feed stream");
    premap = tree.AddPremapStream("Plant-North", "Premapped", nullptr);
    utility = tree.AddUtilityStream("Plant-North", "Steam", nullptr);
    user = tree.AddUserStream("Plant-North", "Mine", nullptr);
  }

  CQORObjTree tree;
  unsigned long source = 0, area = 0, model = 0, comp = 0;
  unsigned long process = 0, premap = 0, utility = 0, user = 0;
};

TEST_F(LookupsTest, NamesAreFoundWithoutRegardToCase) {
  for (const char* name : {"Plant-North", "PLANT-NORTH", "plant-north"}) {
    EXPECT_EQ(tree.GetSourceId(name), source) << name;
    EXPECT_EQ(tree.GetAreaId(name, "AREA-1"), area) << name;
    EXPECT_EQ(tree.GetSimModelId(name, "area-1", "p-101"), model) << name;
    EXPECT_EQ(tree.GetTaCompId(name, "Area-1", "P-101"), comp) << name;
  }
  EXPECT_EQ(tree.GetSourceNode("PLANT-NORTH"), tree.GetNode(source));
}

TEST_F(LookupsTest, MissingStepsFindNothing) {
  EXPECT_EQ(tree.GetSourceId("Plant-South"), 0UL);
  EXPECT_EQ(tree.GetAreaId("Plant-North", "Area-2"), 0UL);
  EXPECT_EQ(tree.GetSimModelId("Plant-South", "Area-1", "P-101"), 0UL);
  EXPECT_EQ(tree.GetTaCompId("Plant-North", "Area-1", "P-102"), 0UL);
  // The class is the right one for Steam, so the lookup fails on the name alone, which must match
  // in full.
  EXPECT_EQ(tree.GetStreamId("Plant-North", "Steam2", 3105), 0UL);
  EXPECT_EQ(tree.GetSourceId(""), 0UL);
}

TEST_F(LookupsTest, StreamIsFoundWhateverClassIsPassed) {
  // The class passed does not filter: Steam has class 3105 and is found with 3005, 0 or 155 just
  // as well.
  for (unsigned long streamClass : {0UL, 3005UL, 3105UL, 3205UL, 3305UL, 155UL}) {
    EXPECT_EQ(tree.GetStreamId("Plant-North", "steam", streamClass), utility) << streamClass;
    EXPECT_EQ(tree.GetStreamNode("Plant-North", "FEED", streamClass), tree.GetNode(process));
  }
}

TEST_F(LookupsTest, ContainersAreFoundOnlyByTheirNames) {
  const CQORObjTreeNode* tavrin =
      tree.GetAreaContainerNode("Plant-North", "Area-1", QOR_CONTAINER_TAVRIN_OBJECTS);
  const CQORObjTreeNode* simulator =
      tree.GetAreaContainerNode("Plant-North", "Area-1", QOR_CONTAINER_SIMULATOR_OBJECTS);
  ASSERT_NE(tavrin, nullptr);
  ASSERT_NE(simulator, nullptr);
  // A container has no id of its own, so it is reached by name or as the parent of a member, not
  // through GetNode with an id.
  EXPECT_EQ(tavrin->NodeType(), QOR_NODE_COLLECTION);
  EXPECT_EQ(tavrin->Id(), 0U);
  EXPECT_EQ(tree.GetNode(comp)->Parent(), tavrin);
  EXPECT_EQ(tree.GetNode(model)->Parent(), simulator);
  // P-101 exists, but one level below the containers, so it is no answer here.
  EXPECT_EQ(tree.GetAreaContainerNode("Plant-North", "Area-1", "P-101"), nullptr);
  EXPECT_EQ(tree.GetAreaContainerNode("Plant-North", "Area-1", ""), nullptr);
}

TEST_F(LookupsTest, ModelAndComponentOfOneNameAreFoundEachInItsContainer) {
  const unsigned long onlyModel =
      tree.AddSimModel("Plant-North", "Area-1", "Only-model", nullptr, nullptr);
  const unsigned long onlyComp =
      tree.AddTaComp("Plant-North", "Area-1", "Only-comp", nullptr, nullptr);
  EXPECT_EQ(tree.GetSimModelId("Plant-North", "Area-1", "Only-model"), onlyModel);
  EXPECT_EQ(tree.GetTaCompId("Plant-North", "Area-1", "Only-comp"), onlyComp);
  // The same name exists in the neighbouring container, and the search must not fall back to it.
  EXPECT_EQ(tree.GetTaCompId("Plant-North", "Area-1", "Only-model"), 0UL);
  EXPECT_EQ(tree.GetSimModelId("Plant-North", "Area-1", "Only-comp"), 0UL);
}

TEST_F(LookupsTest, NullNamesFindNothing) {
  // All three names exist in the tree, so a null in one position is the sole reason for an empty
  // answer.
  const char* s = "Plant-North";
  const char* a = "Area-1";
  const char* n = "P-101";
  EXPECT_EQ(tree.GetSourceNode(nullptr), nullptr);
  EXPECT_EQ(tree.GetAreaNode(nullptr, a), nullptr);
  EXPECT_EQ(tree.GetAreaNode(s, nullptr), nullptr);
  EXPECT_EQ(tree.GetAreaContainerNode(s, a, nullptr), nullptr);
  EXPECT_EQ(tree.GetAreaContainerNode(nullptr, a, QOR_CONTAINER_TAVRIN_OBJECTS), nullptr);
  EXPECT_EQ(tree.GetSimModelNode(s, a, nullptr), nullptr);
  EXPECT_EQ(tree.GetSimModelNode(s, nullptr, n), nullptr);
  EXPECT_EQ(tree.GetTaCompNode(nullptr, a, n), nullptr);
  EXPECT_EQ(tree.GetTaCompNode(s, a, nullptr), nullptr);
  EXPECT_EQ(tree.GetStreamNode(s, nullptr, 0), nullptr);
  EXPECT_EQ(tree.GetStreamNode(nullptr, "Feed", 0), nullptr);
  EXPECT_EQ(tree.GetSourceId(nullptr), 0UL);
  EXPECT_EQ(tree.GetAreaId(s, nullptr), 0UL);
  EXPECT_EQ(tree.GetSimModelId(nullptr, nullptr, nullptr), 0UL);
  EXPECT_EQ(tree.GetTaCompId(s, nullptr, n), 0UL);
  EXPECT_EQ(tree.GetStreamId(nullptr, nullptr, 3005), 0UL);
}

// A source without areas or streams and an area whose containers hold
// nothing yet: each step into a collection that has nothing finds nothing.
TEST(LookupsEmptyTest, StepsIntoCollectionsThatHoldNothingFindNothing) {
  CQORObjTree tree;
  ASSERT_NE(tree.AddSource("Bare", nullptr, QOR_ORIGIN_USER), 0UL);
  EXPECT_EQ(tree.GetAreaNode("Bare", "A"), nullptr);
  EXPECT_EQ(tree.GetStreamNode("Bare", "Feed", 3005), nullptr);
  ASSERT_NE(tree.AddArea("Bare", "A", nullptr, QOR_ORIGIN_USER), 0UL);
  EXPECT_NE(tree.GetAreaContainerNode("bare", "a", QOR_CONTAINER_TAVRIN_OBJECTS), nullptr);
  EXPECT_EQ(tree.GetTaCompNode("Bare", "A", "P-1"), nullptr);
  EXPECT_EQ(tree.GetSimModelNode("Bare", "A", "P-1"), nullptr);
}

// Names of one area that differ only in letter case, in bytes above 127 (which
// do not fold, even where they differ by a letter's case bit) or in their
// length around a word of eight bytes, looked up while the area's component
// container grows past and shrinks back below the size at which it keeps a
// hash index: each is found by its name with every ASCII letter in the other
// case, and by no name that differs from it in any other way.
TEST(LookupsGrowthTest, ComponentsAreFoundByTheirFoldedNameAtEverySizeOfTheirArea) {
  struct Name {
    const char* added;
    const char* found;     // the same name in other letter case
    const char* notFound;  // differs in a byte that does not fold, or in length
  };
  const Name names[] = {
      {"Pump", "pUMP", "Pump "},
      {"\xC4pfel", "\xC4PFEL", "\xE4pfel"},  // a non-ASCII byte and its case bit
      {"Caf\xC9", "cAF\xC9", "caf\xE9"},
      {"a[b", "A[B", "a{b"},  // '[' and '{' differ by the case bit but are no letters
      {"at@", "AT@", "at`"},
      // The same in names of eight bytes and more, which fold a word at a time.
      {"\xC4pfelsaft-1", "\xC4PFELSAFT-1", "\xE4pfelsaft-1"},
      {"Kessel-Caf\xC9", "KESSEL-cAF\xC9", "Kessel-Caf\xE9"},
      {"Line[b]-Ventil", "LINE[B]-vENTIL", "Line{b]-Ventil"},
      {"Mixer@Line-3", "mIXER@lINE-3", "Mixer`Line-3"},
      {"Valve-7", "VALVE-7", "Valve-"},  // lengths around eight bytes
      {"Valve-70", "vALVE-70", "Valve-7O"},
      {"Valve-700", "VALVE-700", "Valve-7000"},
      {"aR0012_eqUIp_00", "Ar0012_EQuiP_00", "aR0012_eqUIp_0"},
      {"aR0012_eqUIp_000", "AR0012_EQUIP_000", "aR0012_eqUIp_00O"},
      {"aR0012_eqUIp_0004", "ar0012_equip_0004", "aR0012_eqUIp_0004\xFF"},
  };
  CQORObjTree tree;
  ASSERT_NE(tree.AddSource("S", nullptr, QOR_ORIGIN_USER), 0UL);
  ASSERT_NE(tree.AddArea("S", "A", nullptr, QOR_ORIGIN_USER), 0UL);
  // The named cases first, then plain names up to 40 components: past the
  // index's threshold (more than 8) and two growths of its buckets.
  std::vector<std::string> added;
  std::vector<std::string> found;
  std::vector<std::string> notFound;
  for (const Name& name : names) {
    added.emplace_back(name.added);
    found.emplace_back(name.found);
    notFound.emplace_back(name.notFound);
  }
  for (int i = static_cast<int>(added.size()); i < 40; ++i) {
    added.push_back("Comp-" + std::to_string(i));
    found.push_back("cOMP-" + std::to_string(i));
    notFound.push_back("Comp-" + std::to_string(i) + "x");
  }
  std::vector<unsigned long> ids;
  // Every name held (the first `held`) is found; none of the others.
  auto expectHeld = [&](std::size_t held) {
    for (std::size_t i = 0; i < added.size(); ++i) {
      SCOPED_TRACE(added[i] + " with " + std::to_string(held) + " held");
      const unsigned long expected = i < held ? ids[i] : 0;
      EXPECT_EQ(tree.GetTaCompId("S", "A", added[i].c_str()), expected);
      EXPECT_EQ(tree.GetTaCompId("s", "a", found[i].c_str()), expected);
      EXPECT_EQ(tree.GetTaCompId("S", "A", notFound[i].c_str()), 0UL);
    }
  };
  for (std::size_t i = 0; i < added.size(); ++i) {
    ids.push_back(tree.AddTaComp("S", "A", added[i].c_str(), nullptr, nullptr));
    ASSERT_NE(ids.back(), 0UL) << added[i];
    // A name equal in folded form is the same name: refused.
    ASSERT_EQ(tree.AddTaComp("S", "A", found[i].c_str(), nullptr, nullptr), 0UL) << found[i];
    expectHeld(i + 1);
  }
  // Shrinking from the last added, back across the threshold to none.
  for (std::size_t held = added.size(); held-- > 0;) {
    ASSERT_EQ(tree.Delete(ids[held]), 1) << added[held];
    expectHeld(held);
  }
}

// ---- Information by id ---------------------------------------------------------

TEST_F(LookupsTest, InfoGivesAncestorNamesInTheCaseTheyWereAddedIn) {
  Buffer s, a, n, d, m;
  ASSERT_EQ(tree.GetInfoSimModel(model, s.bytes, a.bytes, n.bytes, d.bytes, m.bytes), 1);
  // The model was added through the names plant-north and area-1; the texts come from the stored
  // source and area nodes and not from that call.
  EXPECT_STREQ(s.bytes, "Plant-North");
  EXPECT_STREQ(a.bytes, "Area-1");
  EXPECT_STREQ(n.bytes, "P-101");
  EXPECT_STREQ(d.bytes, "Feed pump");
  EXPECT_STREQ(m.bytes, "PUMP");

  Buffer as, aa, ad;
  ASSERT_EQ(tree.GetInfoArea(area, as.bytes, aa.bytes, ad.bytes), 1);
  EXPECT_STREQ(as.bytes, "Plant-North");
  EXPECT_STREQ(aa.bytes, "Area-1");
  EXPECT_STREQ(ad.bytes, "Crude unit");

  Buffer sn, sd;
  ASSERT_EQ(tree.GetInfoSource(source, sn.bytes, sd.bytes), 1);
  EXPECT_STREQ(sn.bytes, "Plant-North");
  EXPECT_STREQ(sd.bytes, "North plant");
}

TEST_F(LookupsTest, InfoLeavesOptionalBuffersAloneWhenTheNodeHasNoSuchText) {
  Buffer s, a, n, d, m;
  ASSERT_EQ(tree.GetInfoTaComp(comp, s.bytes, a.bytes, n.bytes, d.bytes, m.bytes), 1);
  EXPECT_STREQ(n.bytes, "P-101");
  // The component was added with null texts. The unbounded form skips such buffers, so a caller
  // that reuses one must clear it first or it still shows the old text.
  EXPECT_TRUE(d.Untouched());
  EXPECT_TRUE(m.Untouched());
  // And null optional buffers are fine.
  EXPECT_EQ(tree.GetInfoSimModel(model, s.bytes, a.bytes, n.bytes, nullptr, nullptr), 1);
}

TEST_F(LookupsTest, InfoGivesTheClassCodeOfEachStreamKind) {
  const struct {
    unsigned long id;
    unsigned long streamClass;
    const char* name;
  } cases[] = {{process, 3005, "Feed"},
               {premap, 3205, "Premapped"},
               {utility, 3105, "Steam"},
               {user, 3305, "Mine"}};
  for (const auto& c : cases) {
    Buffer s, n;
    // Passed by reference and filled by the query; 0 is none of the expected codes, so a value
    // left unwritten fails.
    unsigned long streamClass = 0;
    ASSERT_EQ(tree.GetInfoStream(c.id, s.bytes, n.bytes, streamClass, nullptr), 1) << c.id;
    EXPECT_EQ(streamClass, c.streamClass);
    EXPECT_STREQ(s.bytes, "Plant-North");
    EXPECT_STREQ(n.bytes, c.name);
  }
}

TEST_F(LookupsTest, InfoOfAnIdOfAnotherKindGivesZeroAndWritesNothing) {
  Buffer s, a, n, d, m;
  // 77 is the marker for the number, as # is for the buffers; no stream kind has this code.
  unsigned long streamClass = 77;
  EXPECT_EQ(tree.GetInfoSource(area, s.bytes, d.bytes), 0);
  EXPECT_EQ(tree.GetInfoArea(model, s.bytes, a.bytes, d.bytes), 0);
  EXPECT_EQ(tree.GetInfoSimModel(comp, s.bytes, a.bytes, n.bytes, d.bytes, m.bytes), 0);
  EXPECT_EQ(tree.GetInfoTaComp(model, s.bytes, a.bytes, n.bytes, d.bytes, m.bytes), 0);
  EXPECT_EQ(tree.GetInfoStream(source, s.bytes, n.bytes, streamClass, d.bytes), 0);
  EXPECT_EQ(tree.GetInfoStream(62000001, s.bytes, n.bytes, streamClass, d.bytes), 0);
  EXPECT_EQ(tree.GetInfoTaComp(comp + 1, s.bytes, a.bytes, n.bytes, d.bytes, m.bytes), 0);
  EXPECT_EQ(tree.GetInfoSource(0, s.bytes, d.bytes), 0);
  for (const Buffer* b : {&s, &a, &n, &d, &m}) EXPECT_TRUE(b->Untouched());
  EXPECT_EQ(streamClass, 77UL);
}

TEST_F(LookupsTest, InfoOfAnIdAbove32BitsGivesZeroAndWritesNothing) {
  // Cut to 32 bits, each would describe an object of the tree.
  const std::vector<unsigned long> wide =
      Above32Bits({source, area, model, comp, process, premap, utility, user});
  // Each wide id is tried with all five queries, so the query whose kind fits its low 32 bits is
  // among them; the other four would refuse on the kind alone.
  for (unsigned long id : wide) {
    Buffer s, a, n, d, m;
    unsigned long streamClass = 77;
    EXPECT_EQ(tree.GetInfoSource(id, s.bytes, d.bytes), 0) << id;
    EXPECT_EQ(tree.GetInfoArea(id, s.bytes, a.bytes, d.bytes), 0) << id;
    EXPECT_EQ(tree.GetInfoSimModel(id, s.bytes, a.bytes, n.bytes, d.bytes, m.bytes), 0) << id;
    EXPECT_EQ(tree.GetInfoTaComp(id, s.bytes, a.bytes, n.bytes, d.bytes, m.bytes), 0) << id;
    EXPECT_EQ(tree.GetInfoStream(id, s.bytes, n.bytes, streamClass, d.bytes), 0) << id;
    for (const Buffer* b : {&s, &a, &n, &d, &m}) EXPECT_TRUE(b->Untouched());
    EXPECT_EQ(streamClass, 77UL);
  }
}

TEST_F(LookupsTest, InfoWithoutARequiredBufferGivesZeroAndWritesNothing) {
  Buffer s, a, n, d;
  unsigned long streamClass = 77;
  EXPECT_EQ(tree.GetInfoSource(source, nullptr, d.bytes), 0);
  EXPECT_EQ(tree.GetInfoArea(area, s.bytes, nullptr, d.bytes), 0);
  // The source and area buffers are usable here and still have to stay as they were, so the
  // pointers must be checked before the first text is copied.
  EXPECT_EQ(tree.GetInfoSimModel(model, s.bytes, a.bytes, nullptr, d.bytes, nullptr), 0);
  EXPECT_EQ(tree.GetInfoTaComp(comp, nullptr, a.bytes, n.bytes, nullptr, nullptr), 0);
  EXPECT_EQ(tree.GetInfoStream(process, s.bytes, nullptr, streamClass, d.bytes), 0);
  for (const Buffer* b : {&s, &a, &n, &d}) EXPECT_TRUE(b->Untouched());
  EXPECT_EQ(streamClass, 77UL);
}

// ---- Bounded information queries -----------------------------------------------

TEST_F(LookupsTest, BoundedInfoCopiesWhenEveryTextFitsWithItsNul) {
  // Sizes count bytes with the closing NUL: 11 characters need 12, and each buffer below gets
  // exactly its minimum.
  Buffer s, a, n, d, m;
  // "Plant-North" is 11 characters, "Area-1" 6, "P-101" 5, "Feed pump" 9, "PUMP" 4.
  ASSERT_EQ(
      tree.GetInfoSimModel(model, s.bytes, 12, a.bytes, 7, n.bytes, 6, d.bytes, 10, m.bytes, 5), 1);
  EXPECT_STREQ(s.bytes, "Plant-North");
  EXPECT_STREQ(m.bytes, "PUMP");
}

TEST_F(LookupsTest, BoundedInfoWritesNothingWhenAnyTextDoesNotFit) {
  const struct {
    // Five rows cut one buffer by one byte, such as 11 for a name that needs 12, and leave the
    // other four large enough. Those must stay unwritten too, so all lengths have to be checked
    // before the first copy.
    std::size_t sizes[5];  // source, area, name, display name, model
  } cases[] = {{{11, 7, 6, 10, 5}}, {{12, 6, 6, 10, 5}}, {{12, 7, 5, 10, 5}},
               {{12, 7, 6, 9, 5}},  {{12, 7, 6, 10, 4}}, {{0, 0, 0, 0, 0}}};
  for (const auto& c : cases) {
    Buffer s, a, n, d, m;
    EXPECT_EQ(tree.GetInfoSimModel(model, s.bytes, c.sizes[0], a.bytes, c.sizes[1], n.bytes,
                                   c.sizes[2], d.bytes, c.sizes[3], m.bytes, c.sizes[4]),
              0);
    for (const Buffer* b : {&s, &a, &n, &d, &m}) EXPECT_TRUE(b->Untouched());
  }
}

// A reused buffer must not show the previous object's text as this one's: a
// bounded optional buffer gets the empty text, which needs its one byte.
TEST_F(LookupsTest, BoundedInfoWritesTheEmptyTextForAnOptionalTextTheNodeLacks) {
  Buffer s, a, n, d, m;
  // Size 0 has no room for the NUL of the empty text, so the whole query is refused and the three
  // required texts, which would fit, are not written either.
  EXPECT_EQ(tree.GetInfoTaComp(comp, s.bytes, 12, a.bytes, 7, n.bytes, 6, d.bytes, 0, m.bytes, 0),
            0);
  for (const Buffer* b : {&s, &a, &n, &d, &m}) EXPECT_TRUE(b->Untouched());
  EXPECT_EQ(tree.GetInfoTaComp(comp, s.bytes, 12, a.bytes, 7, n.bytes, 6, d.bytes, 1, m.bytes, 1),
            1);
  EXPECT_STREQ(d.bytes, "");
  EXPECT_STREQ(m.bytes, "");
  // Any size is a size: also the largest, which a host may pass for a buffer
  // it knows to be large enough.
  Buffer d2, m2;
  // This is the maximum of std::size_t. A check that added 1 to the size would wrap to 0 and
  // refuse the buffer, so the comparison must not do that.
  const std::size_t largest = static_cast<std::size_t>(-1);
  EXPECT_EQ(tree.GetInfoTaComp(comp, s.bytes, 12, a.bytes, 7, n.bytes, 6, d2.bytes, largest,
                               m2.bytes, largest),
            1);
  EXPECT_STREQ(d2.bytes, "");
  EXPECT_STREQ(m2.bytes, "");
}

TEST_F(LookupsTest, BoundedInfoOfEveryKindRefusesABufferOneByteShort) {
  Buffer s, a, d;
  unsigned long streamClass = 77;
  // In each call one text is short by one byte: Plant-North needs 12 and gets 11, Crude unit needs
  // 11 and gets 10, P-101 needs 6 and gets 5, Feed stream needs 12 and gets 11.
  EXPECT_EQ(tree.GetInfoSource(source, s.bytes, 11, d.bytes, 64), 0);
  EXPECT_EQ(tree.GetInfoArea(area, s.bytes, 64, a.bytes, 64, d.bytes, 10), 0);
  // The d buffer takes the component's name here, as the a buffer takes the stream's name in the
  // next call.
  EXPECT_EQ(tree.GetInfoTaComp(comp, s.bytes, 64, a.bytes, 64, d.bytes, 5, nullptr, 0, nullptr, 0),
            0);
  EXPECT_EQ(tree.GetInfoStream(process, s.bytes, 64, a.bytes, 64, streamClass, d.bytes, 11), 0);
  for (const Buffer* b : {&s, &a, &d}) EXPECT_TRUE(b->Untouched());
  EXPECT_EQ(streamClass, 77UL);

  // The exact sizes succeed, which shows that the refusals above came from the missing byte.
  EXPECT_EQ(tree.GetInfoSource(source, s.bytes, 12, d.bytes, 12), 1);
  EXPECT_EQ(tree.GetInfoStream(process, s.bytes, 12, a.bytes, 5, streamClass, d.bytes, 12), 1);
  EXPECT_EQ(streamClass, 3005UL);
  EXPECT_STREQ(d.bytes, "Feed stream");
}

// ---- Display names -------------------------------------------------------------

TEST_F(LookupsTest, SetDisplayNameChangesTheNodeOfAnyKind) {
  for (unsigned long id : {source, area, model, comp, utility}) {
    EXPECT_EQ(tree.SetDisplayName(id, "renamed"), 1) << id;
    EXPECT_STREQ(tree.GetNode(id)->DisplayName(), "renamed");
  }
  // Empty text is a valid display name, unlike null; this stream had no display name at all
  // before.
  EXPECT_EQ(tree.SetDisplayName(premap, ""), 1);
  EXPECT_STREQ(tree.GetNode(premap)->DisplayName(), "");
}

TEST_F(LookupsTest, SetDisplayNameRefusesNullTextAndUnknownIds) {
  EXPECT_EQ(tree.SetDisplayName(model, nullptr), 0);
  // A refused call must leave the previous text in place.
  EXPECT_STREQ(tree.GetNode(model)->DisplayName(), "Feed pump");
  EXPECT_EQ(tree.SetDisplayName(0, "x"), 0);
  EXPECT_EQ(tree.SetDisplayName(62000001, "x"), 0);
  EXPECT_EQ(tree.SetDisplayName(model + 1, "x"), 0);
}

TEST_F(LookupsTest, SetDisplayNameOfAComponentLeavesTheComponentMapAlone) {
  // Old text goes to the node and to the component map at this point; the later change reaches the
  // node alone.
  const unsigned long named = tree.AddTaComp("Plant-North", "Area-1", "Valve", "Old text", nullptr);
  ASSERT_EQ(tree.SetDisplayName(named, "New text"), 1);
  Buffer s, a, n, d;
  ASSERT_EQ(tree.GetInfoTaComp(named, s.bytes, a.bytes, n.bytes, d.bytes, nullptr), 1);
  EXPECT_STREQ(d.bytes, "New text");
  CStrList display;
  // The last argument 1 asks for display texts instead of item names.
  ASSERT_EQ(tree.GetCmpMap().GetOneList("Area-1", display, 1), 1);
  CtaString text;
  // Joins the texts into one for the comparison, so a second entry would show. P-101 in the same
  // area was added without a display text and yields none.
  display.GetTextList(text, "\n");
  EXPECT_STREQ(text.Text(), "Old text");
}

}  // namespace
