// Every text field of a node lives through making, copying and a snapshot's
// round trip. The fields are the node's list (NodeAccess::kTextFields); this
// test names a setter and a getter for each, and fails to build when a field
// is added without them, and fails when a part of the tree drops one.
#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

#include "node/node_access.h"
#include "qortree/obj_tree.h"

namespace {

using qortree_internal::NodeAccess;

// Plain functions rather than pointers to members: g++'s UBSan misreads a
// table of pointers to member functions.
struct FieldOps {
  void (*set)(CQORObjTreeNode& node, const char* text);
  const char* (*get)(const CQORObjTreeNode& node);
};
// Indexed as NodeAccess::kTextFields; the name is a held node's key and is
// given when the node is made.
constexpr FieldOps kFields[] = {
    {nullptr, [](const CQORObjTreeNode& node) { return node.Name(); }},
    {[](CQORObjTreeNode& node, const char* text) { node.SetDisplayName(text); },
     [](const CQORObjTreeNode& node) { return node.DisplayName(); }},
    {[](CQORObjTreeNode& node, const char* text) { node.SetModel(text); },
     [](const CQORObjTreeNode& node) { return node.Model(); }},
    {[](CQORObjTreeNode& node, const char* text) { node.SetConfig(text); },
     [](const CQORObjTreeNode& node) { return node.Config(); }},
    {[](CQORObjTreeNode& node, const char* text) { node.SetSource(text); },
     [](const CQORObjTreeNode& node) { return node.Source(); }},
};
static_assert(sizeof kFields / sizeof kFields[0] == NodeAccess::kTextFieldCount,
              "a setter and a getter for every text field");

std::string TextOf(const char* text) {
  return text != nullptr ? "'" + std::string(text) + "'" : "null";
}

// Each field of `node` as its getter gives it, and as the node's list does.
std::vector<std::string> Fields(const CQORObjTreeNode& node) {
  std::vector<std::string> texts;
  for (int field = 0; field < NodeAccess::kTextFieldCount; ++field) {
    const std::string got = TextOf(kFields[field].get(node));
    EXPECT_EQ(got, TextOf(NodeAccess::Text(node, field))) << "field " << field;
    texts.push_back(got);
  }
  return texts;
}

int AppendTo(const void* bytes, std::size_t size, void* context) {
  auto* out = static_cast<std::vector<unsigned char>*>(context);
  out->insert(out->end(), static_cast<const unsigned char*>(bytes),
              static_cast<const unsigned char*>(bytes) + size);
  return 1;
}

// Each field set to a text of its own on a stream and on a component (one
// field left null on each, in turn), then the tree copied and saved.
TEST(TextFieldsTest, EveryFieldSurvivesCopyAndSnapshot) {
  CQORObjTree tree;
  ASSERT_NE(tree.AddSource("S", "source display", QOR_ORIGIN_USER), 0UL);
  ASSERT_NE(tree.AddArea("S", "A", nullptr, QOR_ORIGIN_USER), 0UL);
  std::vector<unsigned long> ids;
  for (int none = 1; none < NodeAccess::kTextFieldCount; ++none) {
    const std::string suffix = std::to_string(none);
    ids.push_back(tree.AddProcessStream("S", ("STREAM_" + suffix).c_str(), nullptr));
    ids.push_back(tree.AddTaComp("S", "A", ("TAVRIN_COMP_00" + suffix).c_str(), "made", nullptr));
    for (const unsigned long id : {ids[ids.size() - 2], ids.back()}) {
      ASSERT_NE(id, 0UL);
      CQORObjTreeNode* node = tree.GetNode(id);
      for (int field = 1; field < NodeAccess::kTextFieldCount; ++field) {
        const std::string text = "text " + std::to_string(field) + " of " + std::to_string(id);
        kFields[field].set(*node, field == none ? nullptr : text.c_str());
      }
    }
  }
  CQORObjTree copy(tree);
  std::vector<unsigned char> bytes;
  ASSERT_EQ(tree.Save(&AppendTo, &bytes), 1);
  CQORObjTree loaded;
  ASSERT_EQ(loaded.Load(bytes.data(), bytes.size()), 1);
  for (const unsigned long id : ids) {
    const std::vector<std::string> expected = Fields(*tree.GetNode(id));
    EXPECT_EQ(expected[0].find("'"), 0U);
    ASSERT_NE(copy.GetNode(id), nullptr);
    ASSERT_NE(loaded.GetNode(id), nullptr);
    EXPECT_EQ(Fields(*copy.GetNode(id)), expected) << "copy of " << id;
    EXPECT_EQ(Fields(*loaded.GetNode(id)), expected) << "snapshot of " << id;
  }
}

}  // namespace
