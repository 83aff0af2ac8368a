// The node record: texts, kinds, origins, class codes, relations, key order,
// copying and the fields a held node keeps.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "qortree/node_holder.h"
#include "qortree/node_types.h"
#include "qortree/obj_tree.h"
#include "qortree/tree_node.h"
#include "qortree/typed_tree.h"

namespace {

const char kSimContainer[] = "__$$__CONTAINER_SIMULATOR__OBJECTS__";
const char kCompContainer[] = "__$$__CONTAINER_TAVRIN__OBJECTS__";

int Sign(int value) {
  return (value > 0) - (value < 0);
}

TEST(NodeConstruction, DefaultNodeIsEmptyAndUnknown) {
  CQORObjTreeNode node;
  EXPECT_EQ(node.Id(), 0u);
  EXPECT_EQ(node.Name(), nullptr);
  EXPECT_EQ(node.Key(), nullptr);
  EXPECT_EQ(node.DisplayName(), nullptr);
  EXPECT_EQ(node.Model(), nullptr);
  EXPECT_EQ(node.Config(), nullptr);
  EXPECT_EQ(node.Source(), nullptr);
  EXPECT_EQ(node.NodeType(), QOR_NODE_UNKNOWN);
  EXPECT_EQ(node.IsUnknown(), 1);
  EXPECT_EQ(node.IsOriginUnknown(), 1);
  EXPECT_EQ(node.GetData(), 0u);
  EXPECT_EQ(node.Parent(), nullptr);
  EXPECT_EQ(node.Creator(), nullptr);
  EXPECT_EQ(node.QORParent(), nullptr);
  EXPECT_EQ(node.GetClassId(), 0u);
  EXPECT_EQ(node.HasChildren(), 0);
  EXPECT_EQ(node.HasLinks(), 0);
  EXPECT_EQ(node.HasStreams(), 0);
}

TEST(NodeConstruction, KeepsOwnCopiesOfTheGivenTexts) {
  char name[] = "Pump";
  char display[] = "Feed pump";
  char model[] = "PUMP-1";
  char source[] = "Sim";
  CQORObjTreeNode node(name, QOR_NODE_TAVRIN_COMP, display, model, source);
  std::strcpy(name, "XXXX");
  std::strcpy(display, "XXXXXXXXX");
  std::strcpy(model, "XXXXXX");
  std::strcpy(source, "XXX");

  EXPECT_STREQ(node.Name(), "Pump");
  EXPECT_STREQ(node.DisplayName(), "Feed pump");
  EXPECT_STREQ(node.Model(), "PUMP-1");
  EXPECT_STREQ(node.Source(), "Sim");
  EXPECT_EQ(node.Config(), nullptr);
  EXPECT_EQ(node.NodeType(), QOR_NODE_TAVRIN_COMP);
  EXPECT_EQ(node.IsOriginUnknown(), 1);
  EXPECT_EQ(node.Id(), 0u);
}

// One text field, reached through its setter and getter.
struct TextField {
  const char* label;
  void (CQORObjTreeNode::*set)(const char*);
  const char* (CQORObjTreeNode::*get)() const;
};

const TextField kTextFields[] = {
    {"name", &CQORObjTreeNode::SetName, &CQORObjTreeNode::Name},
    {"display name", &CQORObjTreeNode::SetDisplayName, &CQORObjTreeNode::DisplayName},
    {"model", &CQORObjTreeNode::SetModel, &CQORObjTreeNode::Model},
    {"config", &CQORObjTreeNode::SetConfig, &CQORObjTreeNode::Config},
    {"source", &CQORObjTreeNode::SetSource, &CQORObjTreeNode::Source},
};

// A node with a distinct text in every field.
void FillTexts(CQORObjTreeNode& node) {
  for (const TextField& field : kTextFields) (node.*field.set)(field.label);
}

void ExpectOtherFieldsUntouched(const CQORObjTreeNode& node, const TextField& changed) {
  for (const TextField& field : kTextFields) {
    if (field.set == changed.set) continue;
    EXPECT_STREQ((node.*field.get)(), field.label) << field.label;
  }
}

TEST(NodeTexts, EachSetterReplacesOnlyItsOwnField) {
  for (const TextField& field : kTextFields) {
    SCOPED_TRACE(field.label);
    CQORObjTreeNode node;
    FillTexts(node);
    (node.*field.set)("first");
    (node.*field.set)("second");
    EXPECT_STREQ((node.*field.get)(), "second");
    ExpectOtherFieldsUntouched(node, field);
  }
}

TEST(NodeTexts, NullClearsAndEmptyIsKeptAsNonNullText) {
  for (const TextField& field : kTextFields) {
    SCOPED_TRACE(field.label);
    CQORObjTreeNode node;
    FillTexts(node);
    (node.*field.set)("");
    ASSERT_NE((node.*field.get)(), nullptr);
    EXPECT_STREQ((node.*field.get)(), "");
    (node.*field.set)(nullptr);
    EXPECT_EQ((node.*field.get)(), nullptr);
    ExpectOtherFieldsUntouched(node, field);
  }
}

TEST(NodeTexts, PassingAFieldItsOwnTextKeepsIt) {
  for (const TextField& field : kTextFields) {
    SCOPED_TRACE(field.label);
    CQORObjTreeNode node;
    (node.*field.set)("kept text");
    (node.*field.set)((node.*field.get)());
    EXPECT_STREQ((node.*field.get)(), "kept text");
  }
}

TEST(NodeTexts, LongTextIsCopiedWhole) {
  const std::string longText(100000, 'x');
  CQORObjTreeNode node;
  node.SetModel(longText.c_str());
  EXPECT_EQ(std::string(node.Model()), longText);
}

// The predicate that must be 1 for a kind; every other must be 0.
enum KindPredicate {
  kUnknown,
  kSource,
  kArea,
  kSimModel,
  kComp,
  kProcess,
  kPremap,
  kUtility,
  kUser,
  kCollection,
  kNone
};

struct KindCase {
  std::int32_t kind;
  KindPredicate predicate;
  int isStream;
  std::uint32_t classId;
};

const KindCase kKindCases[] = {
    {QOR_NODE_UNKNOWN, kUnknown, 0, 0},
    {QOR_NODE_SOURCE, kSource, 0, 0},
    {QOR_NODE_AREA, kArea, 0, QOR_CLASS_AREA},
    {QOR_NODE_SIM_MODEL, kSimModel, 0, QOR_CLASS_SIM_MODEL},
    {QOR_NODE_TAVRIN_COMP, kComp, 0, QOR_CLASS_TAVRIN_COMP},
    {QOR_NODE_PROCESS_STREAM, kProcess, 1, QOR_CLASS_PROCESS_STREAM},
    {QOR_NODE_PREMAP_STREAM, kPremap, 1, QOR_CLASS_PREMAP_STREAM},
    {QOR_NODE_UTILITY_STREAM, kUtility, 1, QOR_CLASS_UTILITY_STREAM},
    {QOR_NODE_USER_STREAM, kUser, 1, QOR_CLASS_USER_STREAM},
    {QOR_NODE_COLLECTION, kCollection, 0, 0},
    {10, kNone, 0, 0},
    {-1, kNone, 0, 0},
    {1705, kNone, 0, 0},
};

TEST(NodeKinds, ExactlyThePredicateOfTheKindHolds) {
  for (const KindCase& c : kKindCases) {
    SCOPED_TRACE(c.kind);
    CQORObjTreeNode node;
    node.SetNodeType(static_cast<QOR_OBJ_NODE_TYPE>(c.kind));
    EXPECT_EQ(node.NodeType(), c.kind);
    const int predicates[] = {node.IsUnknown(),      node.IsSource(),        node.IsArea(),
                              node.IsSimModel(),     node.IsTavrinComp(),    node.IsProcessStream(),
                              node.IsPremapStream(), node.IsUtilityStream(), node.IsUserStream(),
                              node.IsCollection()};
    for (int p = 0; p < kNone; ++p) EXPECT_EQ(predicates[p], p == c.predicate ? 1 : 0) << p;
    EXPECT_EQ(node.IsStream(), c.isStream);
    EXPECT_EQ(node.GetClassId(), c.classId);
  }
}

TEST(NodeKinds, UtilityAndPremappedClassCodesAreNotInKindOrder) {
  EXPECT_EQ(CQORObjTreeNode(nullptr, QOR_NODE_PREMAP_STREAM).GetClassId(), 3205u);
  EXPECT_EQ(CQORObjTreeNode(nullptr, QOR_NODE_UTILITY_STREAM).GetClassId(), 3105u);
}

TEST(NodeOrigins, ExactlyThePredicateOfTheOriginHolds) {
  struct OriginCase {
    std::int32_t origin;
    int expected[4];  // unknown, simulator, user, import
  };
  const OriginCase cases[] = {
      {QOR_ORIGIN_UNKNOWN, {1, 0, 0, 0}},
      {QOR_ORIGIN_SIMULATOR, {0, 1, 0, 0}},
      {QOR_ORIGIN_USER, {0, 0, 1, 0}},
      {QOR_ORIGIN_IMPORT, {0, 0, 0, 1}},
      {4, {0, 0, 0, 0}},
      {-7, {0, 0, 0, 0}},
  };
  for (const OriginCase& c : cases) {
    SCOPED_TRACE(c.origin);
    CQORObjTreeNode node;
    node.SetOriginType(static_cast<QOR_OBJ_ORIGIN_TYPE>(c.origin));
    EXPECT_EQ(node.OriginType(), c.origin);
    EXPECT_EQ(node.IsOriginUnknown(), c.expected[0]);
    EXPECT_EQ(node.IsOriginSimulator(), c.expected[1]);
    EXPECT_EQ(node.IsOriginUser(), c.expected[2]);
    EXPECT_EQ(node.IsOriginImport(), c.expected[3]);
  }
}

TEST(NodeData, HostValueIsStoredWhole) {
  CQORObjTreeNode node;
  node.SetData(0xFEDCBA9876543210ull);
  EXPECT_EQ(node.GetData(), 0xFEDCBA9876543210ull);
}

struct KeyCase {
  const char* a;
  const char* b;
  int sign;
};

const KeyCase kKeyCases[] = {
    {"Pump", "pUMP", 0},   {"ABC-1", "abc-1", 0},
    {"Pump", "Pumps", -1},  // a proper prefix sorts first
    {"Pumps", "Pump", 1},  {"", "a", -1},
    {"", "", 0},           {"_x", "Ax", -1},   // underscore before every letter
    {"_x", "ax", -1},      {"[", "a", -1},     // the bytes between Z and a sort before letters
    {"Zeta", "alpha", 1},                      // Z folds to z
    {"\xE9", "z", 1},                          // bytes compare unsigned
    {"\xC9", "\xE9", -1},                      // only A-Z fold
    {nullptr, nullptr, 0}, {nullptr, "", -1},  // null sorts before every text
    {"", nullptr, 1},      {nullptr, "a", -1},
};

TEST(NodeKeys, CompareKeysIgnoresCaseAndOrdersPrefixesFirst) {
  for (const KeyCase& c : kKeyCases) {
    SCOPED_TRACE(testing::Message() << (c.a ? c.a : "(null)") << " vs " << (c.b ? c.b : "(null)"));
    EXPECT_EQ(Sign(CQORObjTreeNode::CompareKeys(c.a, c.b)), c.sign);
  }
}

// The value, not only its sign: the first differing folded byte of the first
// name minus that of the second, the end of a text counting as 0.
TEST(NodeKeys, CompareKeysGivesTheDifferenceOfTheFirstDifferingFoldedBytes) {
  struct ValueCase {
    const char* a;
    const char* b;
    int value;
  };
  const ValueCase cases[] = {
      {"a", "c", 'a' - 'c'},     {"Pump", "PUMPS", -'s'},         {"pumps", "PUMP", 's'},
      {"B", "a", 'b' - 'a'},     {"_", "A", '_' - 'a'},           {"Ar01_X", "aR01_y", 'x' - 'y'},
      {"\xFF", "a", 0xFF - 'a'}, {"MIXED case", "mixed CASE", 0},
  };
  for (const ValueCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.a << " vs " << c.b);
    EXPECT_EQ(CQORObjTreeNode::CompareKeys(c.a, c.b), c.value);
  }
}

// Names are compared and hashed a word at a time. Every byte value, at every
// place of the first words and of a partial last word, against names of
// every length around a word's size, must give the value the byte-by-byte
// rule gives, and names equal but for case must hash alike. Names sit in
// buffers of their exact size, so the sanitizer build sees any read past one.
TEST(NodeKeys, WordAtATimeComparisonAgreesWithTheByteRuleForEveryByte) {
  const auto fold = [](unsigned char byte) {
    return byte >= 'A' && byte <= 'Z' ? byte - 'A' + 'a' : static_cast<int>(byte);
  };
  const auto byteRule = [&](const std::string& a, const std::string& b) {
    for (std::size_t i = 0;; ++i) {
      const int x = fold(static_cast<unsigned char>(a.c_str()[i]));
      const int y = fold(static_cast<unsigned char>(b.c_str()[i]));
      if (x != y || x == 0) return x - y;
    }
  };
  const std::string base = "aR0012_eqUIp_0000457_PmP";
  for (std::size_t length : {7u, 8u, 9u, 15u, 16u, 17u, 24u}) {
    const std::string name = base.substr(0, length);
    for (std::size_t at = 0; at < length; ++at) {
      for (int value = 1; value < 256; ++value) {
        std::string changed = name;
        changed[at] = static_cast<char>(value);
        for (const std::string& other : {name, name.substr(0, at), name + "x"}) {
          const std::vector<char> a(changed.c_str(), changed.c_str() + changed.size() + 1);
          const std::vector<char> b(other.c_str(), other.c_str() + other.size() + 1);
          ASSERT_EQ(CQORObjTreeNode::CompareKeys(a.data(), b.data()), byteRule(changed, other))
              << changed << " vs " << other;
        }
        std::string flipped = changed;
        for (char& c : flipped) {
          if (std::isalpha(static_cast<unsigned char>(c)) != 0 &&
              static_cast<unsigned char>(c) < 128) {
            c = static_cast<char>(c ^ 0x20);
          }
        }
        ASSERT_EQ(CQORObjTreeNode::CompareKeys(changed.c_str(), flipped.c_str()), 0) << changed;
        ASSERT_EQ(CQORObjTreeNode::HashKey(changed.c_str()),
                  CQORObjTreeNode::HashKey(flipped.c_str()))
            << changed;
      }
    }
  }
}

TEST(NodeKeys, KeyIsTheName) {
  CQORObjTreeNode node("Tank");
  EXPECT_EQ(node.Key(), static_cast<const void*>(node.Name()));
}

// A source with one area, its two containers, a model and a component, and a
// stream, related as the tree relates them (parents set before placing).
class NodeTreeTest : public ::testing::Test {
 protected:
  NodeTreeTest() : source("Sim", QOR_NODE_SOURCE) {
    area = Place(source, "Area1", QOR_NODE_AREA);
    simContainer = Place(*area, kSimContainer, QOR_NODE_COLLECTION);
    compContainer = Place(*area, kCompContainer, QOR_NODE_COLLECTION);
    model = Place(*simContainer, "M1", QOR_NODE_SIM_MODEL);
    comp = Place(*compContainer, "Pump1", QOR_NODE_TAVRIN_COMP);
    stream = new CQORObjTreeNode("S1", QOR_NODE_PROCESS_STREAM);
    stream->SetParent(&source);
    source.AddStream(stream);
  }

  static CQORObjTreeNode* Place(CQORObjTreeNode& parent, const char* name, QOR_OBJ_NODE_TYPE kind) {
    CQORObjTreeNode* node = new CQORObjTreeNode(name, kind);
    node->SetParent(&parent);
    parent.AddChild(node);
    return node;
  }

  CQORObjTreeNode source;
  CQORObjTreeNode* area;
  CQORObjTreeNode* simContainer;
  CQORObjTreeNode* compContainer;
  CQORObjTreeNode* model;
  CQORObjTreeNode* comp;
  CQORObjTreeNode* stream;
};

TEST_F(NodeTreeTest, QORParentSkipsContainers) {
  EXPECT_EQ(comp->QORParent(), area);
  EXPECT_EQ(model->QORParent(), area);
  EXPECT_EQ(compContainer->QORParent(), area);
  EXPECT_EQ(area->QORParent(), &source);
  EXPECT_EQ(stream->QORParent(), &source);
  EXPECT_EQ(source.QORParent(), nullptr);
  EXPECT_EQ(comp->Parent(), compContainer);
}

TEST_F(NodeTreeTest, HeldNodeKeepsNameKindParentAndCreator) {
  CQORObjTreeNode stranger("Other", QOR_NODE_AREA);
  comp->SetName("Renamed");
  comp->SetNodeType(QOR_NODE_SIM_MODEL);
  comp->SetParent(&stranger);
  comp->SetCreator(model);
  EXPECT_STREQ(comp->Name(), "Pump1");
  EXPECT_EQ(comp->NodeType(), QOR_NODE_TAVRIN_COMP);
  EXPECT_EQ(comp->Parent(), compContainer);
  EXPECT_EQ(comp->Creator(), nullptr);
  // The collection's order still matches the name it is filed under.
  EXPECT_EQ(compContainer->FindChildNode("pump1"), comp);

  stream->SetName("S2");
  EXPECT_EQ(source.FindStreamNode("S1"), stream);
}

// A node placed twice would have two owners, and one that holds itself or an
// ancestor would own its own subtree: each is destroyed twice (or without
// end) when the owners go, which the sanitizer run reports.
TEST_F(NodeTreeTest, NodeThatWouldGetASecondOwnerOrOwnItselfIsRefused) {
  struct Refusal {
    const char* label;
    CQORObjTreeNode* holder;
    CQORObjTreeNode* node;
  };
  const Refusal refusals[] = {
      {"a child held by another node", area, comp},
      {"a stream held by its source", compContainer, stream},
      {"the node itself", comp, comp},
      {"its parent", comp, compContainer},
      {"the unheld top of its hierarchy", comp, &source},
  };
  for (const Refusal& refusal : refusals) {
    SCOPED_TRACE(refusal.label);
    EXPECT_EQ(refusal.holder->AddChild(refusal.node), 0);
    EXPECT_EQ(refusal.holder->AddStream(refusal.node), 0);
  }
  EXPECT_EQ(area->FindChildNode(comp->Name()), nullptr);
  EXPECT_EQ(comp->HasChildren(), 0);
  EXPECT_EQ(comp->HasStreams(), 0);
  EXPECT_EQ(compContainer->FindChildNode("Pump1"), comp);
  EXPECT_EQ(source.FindStreamNode("S1"), stream);
}

// AddChild and AddStream set no parent, so a hierarchy a host builds with
// them alone has no parent links: a node must still not be placed below
// itself, at any depth, through children or streams.
TEST(NodeRelations, HostBuiltHierarchyRefusesANodeBelowItself) {
  auto* top = new CQORObjTreeNode("Top", QOR_NODE_SOURCE);
  auto* middle = new CQORObjTreeNode("Middle", QOR_NODE_AREA);
  auto* stream = new CQORObjTreeNode("Stream", QOR_NODE_PROCESS_STREAM);
  auto* leaf = new CQORObjTreeNode("Leaf", QOR_NODE_TAVRIN_COMP);
  ASSERT_EQ(top->AddChild(middle), 1);
  ASSERT_EQ(middle->AddStream(stream), 1);
  ASSERT_EQ(stream->AddChild(leaf), 1);
  for (CQORObjTreeNode* below : {middle, stream, leaf}) {
    SCOPED_TRACE(below->Name());
    EXPECT_EQ(below->AddChild(top), 0);
    EXPECT_EQ(below->AddStream(top), 0);
  }
  // A node that owns nothing of the holder is still taken.
  auto* other = new CQORObjTreeNode("Other", QOR_NODE_TAVRIN_COMP);
  EXPECT_EQ(leaf->AddChild(other), 1);
  EXPECT_EQ(top->HasStreams(), 0);
  EXPECT_EQ(leaf->FindChildNode("Other"), other);
  delete top;  // each node once: the sanitizer run reports a second delete
}

TEST_F(NodeTreeTest, HeldNodeStillTakesOtherFields) {
  comp->SetDisplayName("Feed pump");
  comp->SetModel("P-100");
  comp->SetOriginType(QOR_ORIGIN_IMPORT);
  comp->SetData(42);
  EXPECT_STREQ(comp->DisplayName(), "Feed pump");
  EXPECT_STREQ(comp->Model(), "P-100");
  EXPECT_EQ(comp->IsOriginImport(), 1);
  EXPECT_EQ(comp->GetData(), 42u);
}

TEST(NodeRelations, NodeNotHeldTakesNameKindParentAndCreator) {
  CQORObjTreeNode parent("Area1", QOR_NODE_AREA);
  CQORObjTreeNode model("M1", QOR_NODE_SIM_MODEL);
  CQORObjTreeNode node("Pump1", QOR_NODE_TAVRIN_COMP);
  node.SetName("Pump2");
  node.SetNodeType(QOR_NODE_SIM_MODEL);
  node.SetParent(&parent);
  node.SetCreator(&model);
  node.SetPrev(&parent);
  node.SetNext(&model);
  EXPECT_STREQ(node.Name(), "Pump2");
  EXPECT_EQ(node.NodeType(), QOR_NODE_SIM_MODEL);
  EXPECT_EQ(node.Parent(), &parent);
  EXPECT_EQ(node.Creator(), &model);
  EXPECT_EQ(node.QORParent(), &parent);
}

TEST_F(NodeTreeTest, CopyTakesNameKindDisplayAndModelOnly) {
  area->SetId(100001);
  area->SetDisplayName("Area one");
  area->SetModel("A-model");
  area->SetConfig("cfg");
  area->SetSource("Sim");
  area->SetOriginType(QOR_ORIGIN_USER);
  area->SetData(99);

  CQORObjTreeNode copy(*area);
  EXPECT_STREQ(copy.Name(), "Area1");
  EXPECT_NE(copy.Name(), area->Name());
  EXPECT_EQ(copy.NodeType(), QOR_NODE_AREA);
  EXPECT_STREQ(copy.DisplayName(), "Area one");
  EXPECT_STREQ(copy.Model(), "A-model");
  EXPECT_EQ(copy.Id(), 0u);
  EXPECT_EQ(copy.Source(), nullptr);
  EXPECT_EQ(copy.Config(), nullptr);
  EXPECT_EQ(copy.IsOriginUnknown(), 1);
  EXPECT_EQ(copy.GetData(), 0u);
  EXPECT_EQ(copy.Parent(), nullptr);
  EXPECT_EQ(copy.HasChildren(), 0);
  EXPECT_EQ(copy.FindChildNode(kSimContainer), nullptr);

  // The copy is not held: it can be renamed, unlike the original.
  copy.SetName("Area2");
  EXPECT_STREQ(copy.Name(), "Area2");
  EXPECT_STREQ(area->Name(), "Area1");
}

TEST_F(NodeTreeTest, DestroyingANodeDestroysItsSubtreeButNotLinkedNodes) {
  // Filed raw: the model is held.
  model->Links()->Place(new CQORObjTreeNodeHolder(comp), 0);
  // Removing the model destroys its link holder; the component it points to
  // belongs to the other container and must survive.
  ASSERT_EQ(simContainer->Children()->RemoveItem("M1"), 1);
  EXPECT_STREQ(comp->Name(), "Pump1");
  EXPECT_EQ(compContainer->FindChildNode("Pump1"), comp);

  // Removing the area takes both containers and the component with it; the
  // sanitizer run reports anything left behind.
  ASSERT_EQ(source.Children()->RemoveItem("AREA1"), 1);
  EXPECT_EQ(source.HasChildren(), 0);
  EXPECT_EQ(source.FindStreamNode("S1"), stream);
}

}  // namespace

// A node that a tree makes keeps its texts in its own block, a node made with
// `new` in blocks of their own; the setters must not tell the two apart. Each
// step sets one field of both and then compares all five texts, so a text
// copied over a neighbour's bytes, or one freed that was never allocated
// alone, shows up (under the sanitizers) at the step that did it.
TEST(NodeTexts, TreeMadeAndHostMadeNodesTakeEverySetterAlike) {
  CQORObjTree tree;
  ASSERT_NE(tree.AddSource("S", "Source display", QOR_ORIGIN_SIMULATOR), 0UL);
  ASSERT_NE(tree.AddArea("S", "A", nullptr, QOR_ORIGIN_USER), 0UL);
  ASSERT_NE(tree.AddTaComp("S", "A", "c1", "Display", "Model text"), 0UL);
  CQORObjTreeNode* made = tree.GetTaCompNode("S", "A", "c1");
  ASSERT_NE(made, nullptr);
  CQORObjTreeNode host("c1", QOR_NODE_TAVRIN_COMP, "Display", "Model text", "S");

  struct Step {
    void (CQORObjTreeNode::*setter)(const char*);
    const char* (CQORObjTreeNode::*getter)() const;
    const char* text;  // "<own>": the field's own text passed back; "<disp>": DisplayName()
  };
  const Step steps[] = {
      {&CQORObjTreeNode::SetDisplayName, &CQORObjTreeNode::DisplayName, "<own>"},
      {&CQORObjTreeNode::SetDisplayName, &CQORObjTreeNode::DisplayName, "Disp"},     // shorter
      {&CQORObjTreeNode::SetDisplayName, &CQORObjTreeNode::DisplayName, "Display"},  // longer again
      {&CQORObjTreeNode::SetModel, &CQORObjTreeNode::Model, "<disp>"},  // another field's text
      {&CQORObjTreeNode::SetModel, &CQORObjTreeNode::Model, ""},
      {&CQORObjTreeNode::SetModel, &CQORObjTreeNode::Model, "a much longer model text than before"},
      {&CQORObjTreeNode::SetModel, &CQORObjTreeNode::Model, "<own>"},
      {&CQORObjTreeNode::SetSource, &CQORObjTreeNode::Source, nullptr},
      {&CQORObjTreeNode::SetSource, &CQORObjTreeNode::Source, "S2"},
      {&CQORObjTreeNode::SetConfig, &CQORObjTreeNode::Config, "config"},
      {&CQORObjTreeNode::SetDisplayName, &CQORObjTreeNode::DisplayName, nullptr},
  };
  const auto texts = [](const CQORObjTreeNode& node) {
    std::vector<std::string> all;
    for (const char* text :
         {node.Name(), node.DisplayName(), node.Model(), node.Config(), node.Source()}) {
      all.push_back(text != nullptr ? std::string("=") + text : std::string("<null>"));
    }
    return all;
  };
  int at = 0;
  for (const Step& step : steps) {
    for (CQORObjTreeNode* node : {made, &host}) {
      const char* text = step.text;
      if (text != nullptr && std::strcmp(text, "<own>") == 0) text = (node->*step.getter)();
      if (text != nullptr && std::strcmp(text, "<disp>") == 0) text = node->DisplayName();
      (node->*step.setter)(text);
    }
    EXPECT_EQ(texts(*made), texts(host)) << "after step " << at;
    ++at;
  }
  // The tree's copy of a node it made is a node of its own blocks.
  CQORObjTreeNode copy(*made);
  EXPECT_STREQ(copy.Name(), "c1");
  EXPECT_EQ(copy.DisplayName(), nullptr);
  EXPECT_STREQ(copy.Model(), "a much longer model text than before");
}

// Deleting a node the tree made through its collection frees it as one made
// with `new` is freed; the sanitizers check the pairing of the blocks.
TEST(NodeTexts, TreeMadeNodeIsDeletedThroughItsCollection) {
  CQORObjTree tree;
  ASSERT_NE(tree.AddSource("S", nullptr, QOR_ORIGIN_SIMULATOR), 0UL);
  ASSERT_NE(tree.AddStream("S", "p1", 3005, "Stream"), 0UL);
  CQORObjTreeNode* source = tree.GetSourceNode("S");
  ASSERT_NE(source, nullptr);
  source->Streams()->Place(new CQORObjTreeNode("p2", QOR_NODE_PROCESS_STREAM), 0);
  EXPECT_EQ(source->Streams()->RemoveItem("p1"), 1);
  EXPECT_EQ(source->Streams()->RemoveItem("p2"), 1);
  EXPECT_EQ(source->HasStreams(), 0);
}

// SetParent works on nodes that are not held, so their parents may lead
// round in a circle. Every walk up the parents still ends: an add to a node
// on (or below) such a circle is refused, and no container circle yields a
// parent. A node may never hold itself, held or not.
TEST(NodeRelations, WalksUpCirclingParentsEndAndTheAddIsRefused) {
  CQORObjTreeNode alone("Alone", QOR_NODE_AREA);
  EXPECT_EQ(alone.AddChild(&alone), 0);
  EXPECT_EQ(alone.AddStream(&alone), 0);
  EXPECT_EQ(alone.HasChildren() + alone.HasStreams(), 0);

  struct Circle {
    const char* label;
    int parentOf[3];  // index of each node's parent, -1 for none
  };
  const Circle circles[] = {
      {"a node its own parent", {0, -1, -1}},
      {"two nodes each the other's parent", {1, 0, -1}},
      {"a circle above the node", {1, 2, 1}},
  };
  for (const Circle& circle : circles) {
    SCOPED_TRACE(circle.label);
    CQORObjTreeNode nodes[3] = {CQORObjTreeNode("a"), CQORObjTreeNode("b"), CQORObjTreeNode("c")};
    for (int i = 0; i < 3; ++i) {
      nodes[i].SetParent(circle.parentOf[i] >= 0 ? &nodes[circle.parentOf[i]] : nullptr);
    }
    CQORObjTreeNode child("Child");
    EXPECT_EQ(nodes[0].AddChild(&child), 0);
    EXPECT_EQ(nodes[0].AddStream(&child), 0);
    EXPECT_EQ(nodes[0].HasChildren() + nodes[0].HasStreams(), 0);
  }
  // A chain that ends is walked to its end and the add is taken.
  CQORObjTreeNode top("Top");
  CQORObjTreeNode below("Below");
  below.SetParent(&top);
  EXPECT_EQ(below.AddChild(new CQORObjTreeNode("Child")), 1);

  CQORObjTreeNode first("First", QOR_NODE_COLLECTION);
  CQORObjTreeNode second("Second", QOR_NODE_COLLECTION);
  first.SetParent(&second);
  second.SetParent(&first);
  CQORObjTreeNode leaf("Leaf", QOR_NODE_TAVRIN_COMP);
  leaf.SetParent(&first);
  EXPECT_EQ(leaf.QORParent(), nullptr);
  EXPECT_EQ(first.QORParent(), nullptr);
  // Past the containers, the first other node is the parent.
  CQORObjTreeNode area("Area", QOR_NODE_AREA);
  second.SetParent(&area);
  EXPECT_EQ(leaf.QORParent(), &area);
  // Containers up to no parent at all: none stands above them.
  CQORObjTreeNode lower("Lower", QOR_NODE_COLLECTION);
  CQORObjTreeNode middle("Middle", QOR_NODE_COLLECTION);
  CQORObjTreeNode upper("Upper", QOR_NODE_COLLECTION);
  lower.SetParent(&middle);
  middle.SetParent(&upper);
  CQORObjTreeNode loose("Loose", QOR_NODE_TAVRIN_COMP);
  loose.SetParent(&lower);
  EXPECT_EQ(loose.QORParent(), nullptr);
}

#ifndef NDEBUG
// A node a collection holds goes with that collection; a host's `delete`
// leaves the collection, the id table and every relation pointing at freed
// memory, which no later call could tell. Debug builds stop there.
TEST(NodeDeathTest, AHeldNodeTheHostDeletesIsCaughtInDebugBuilds) {
  EXPECT_DEATH(
      {
        CQORObjTree tree;
        tree.AddSource("S", nullptr, QOR_ORIGIN_USER);
        delete tree.GetSourceNode("S");
      },
      "held node destroyed");
}
#endif

// A node the tree made keeps its texts in its own block, one after another;
// a text replaced by one that fits where the old one stood is written there.
// One byte longer does not fit: written in place it would overwrite the
// first byte of the next text (or run past the block, which the sanitizer
// run reports).
TEST(NodeTexts, ATextOneByteLongerThanTheOldOneLeavesTheOthersWhole) {
  struct Setter {
    std::size_t field;  // in the order of `texts` below
    void (CQORObjTreeNode::*set)(const char*);
  };
  const Setter setters[] = {
      {1, &CQORObjTreeNode::SetDisplayName},
      {2, &CQORObjTreeNode::SetModel},
      {4, &CQORObjTreeNode::SetSource},
  };
  const auto texts = [](const CQORObjTreeNode& node) {
    const auto text = [](const char* t) { return std::string(t != nullptr ? t : "<null>"); };
    return std::vector<std::string>{text(node.Name()), text(node.DisplayName()), text(node.Model()),
                                    text(node.Config()), text(node.Source())};
  };
  for (const Setter& setter : setters) {
    for (int longer : {-1, 0, 1}) {
      SCOPED_TRACE("field " + std::to_string(setter.field) + ", " + std::to_string(longer));
      CQORObjTree tree;
      tree.AddSource("Src", nullptr, QOR_ORIGIN_USER);
      tree.AddArea("Src", "A", nullptr, QOR_ORIGIN_USER);
      const unsigned long id = tree.AddSimModel("Src", "A", "Model", "Disp", "Mod");
      CQORObjTreeNode* node = tree.GetNode(id);
      ASSERT_NE(node, nullptr);
      std::vector<std::string> expected = texts(*node);
      expected[setter.field] =
          std::string(expected[setter.field].size() + static_cast<std::size_t>(longer), 'z');
      (node->*setter.set)(expected[setter.field].c_str());
      EXPECT_EQ(texts(*node), expected);
    }
  }
}

namespace {

// A node's collections are made on first ask, once: asking again gives the
// same collection, with what was placed there.
TEST(NodeCollections, EachIsMadeOnFirstAskAndTheSameThereafter) {
  CQORObjTreeNode node("Holder", QOR_NODE_SOURCE);
  EXPECT_EQ(node.ExistingChildren(), nullptr);
  EXPECT_EQ(node.ExistingLinks(), nullptr);
  EXPECT_EQ(node.ExistingStreams(), nullptr);
  TBSTree<CQORObjTreeNode>* children = node.Children();
  TBSTree<CQORObjTreeNodeHolder>* links = node.Links();
  TBSTree<CQORObjTreeNode>* streams = node.Streams();
  ASSERT_NE(children, nullptr);
  ASSERT_NE(links, nullptr);
  ASSERT_NE(streams, nullptr);
  EXPECT_EQ(node.AddChild(new CQORObjTreeNode("Area", QOR_NODE_AREA)), 1);
  EXPECT_EQ(node.Children(), children);
  EXPECT_EQ(node.Links(), links);
  EXPECT_EQ(node.Streams(), streams);
  EXPECT_EQ(node.HasChildren(), 1);
}

}  // namespace

namespace {

// A node the tree makes holds, from the start, the collections of its kind
// (empty, and the same ones ever after) and no others; each takes members
// as one made on first ask does, and goes with the node, members and all.
TEST(NodeCollections, TreeMadeNodesHoldTheCollectionsOfTheirKindFromTheStart) {
  CQORObjTree tree;
  const unsigned long source = tree.AddSource("S", nullptr, QOR_ORIGIN_USER);
  const unsigned long area = tree.AddArea("S", "A", nullptr, QOR_ORIGIN_USER);
  const unsigned long model = tree.AddSimModel("S", "A", "M", nullptr, "Model");
  const unsigned long comp = tree.AddTaComp("S", "A", "C", nullptr, nullptr);
  const unsigned long stream = tree.AddProcessStream("S", "P", nullptr);
  CQORObjTreeNode* container = tree.GetNode(area)->FindChildNode(kSimContainer);
  ASSERT_NE(container, nullptr);
  struct Case {
    const char* what;
    CQORObjTreeNode* node;
    bool children, links, streams;
  };
  const Case cases[] = {
      {"source", tree.GetNode(source), true, false, true},
      {"area", tree.GetNode(area), true, false, false},
      {"container", container, true, false, false},
      {"simulator model", tree.GetNode(model), false, true, false},
      {"component", tree.GetNode(comp), false, false, false},
      {"stream", tree.GetNode(stream), false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_NE(c.node, nullptr);
    const CQORObjTreeNode& node = *c.node;
    EXPECT_EQ(node.ExistingChildren() != nullptr, c.children);
    EXPECT_EQ(node.ExistingLinks() != nullptr, c.links);
    EXPECT_EQ(node.ExistingStreams() != nullptr, c.streams);
    if (c.children) {
      EXPECT_EQ(c.node->Children(), node.ExistingChildren());
    }
    if (c.links) {
      EXPECT_EQ(c.node->Links(), node.ExistingLinks());
    }
    if (c.streams) {
      EXPECT_EQ(c.node->Streams(), node.ExistingStreams());
    }
  }
  EXPECT_EQ(tree.GetNode(model)->HasLinks(), 0);
  EXPECT_STREQ(tree.GetNode(model)->Model(), "Model");
  // The model's links take a holder as any collection does, and the model's
  // deletion takes it with them.
  ASSERT_EQ(tree.SetMappingLink(model, comp), 1);
  EXPECT_EQ(tree.GetNode(model)->FindLink("c"), comp);
  EXPECT_EQ(tree.Validate(), 1);
  EXPECT_EQ(tree.Delete(model), 1);
  EXPECT_EQ(tree.IsMappedTaComp(comp), 0);
  EXPECT_EQ(tree.Validate(), 1);
}

}  // namespace
