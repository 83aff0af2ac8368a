// The description of the kinds against the tree: every kind the host can name
// is described, and every kind with ids is made, found, checked, copied and
// saved as its entry says. A kind added in one place only fails here: a new
// value of QOR_OBJ_NODE_TYPE that MakeOne does not name fails the build
// (-Wswitch), one without an entry fails the count, and an entry that a
// part of the tree does not follow (a range, a class code, a snapshot list)
// fails the checks of the object made of it.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "qortree/obj_tree.h"
#include "tree/kinds.h"

namespace {

using qortree_internal::HeldIn;
using qortree_internal::KindInfo;
using qortree_internal::Kinds;

// The tree's mapping between stream classes and kinds, which hosts that
// derive from the tree use.
struct StreamClasses : CQORObjTree {
  using CQORObjTree::NodeTypeToStreamClass;
  using CQORObjTree::StreamClassToNodeType;
};

// Makes one object of `kind` under the source "S" and its area "A" (made
// first); its id, 0 for a kind that carries no id. Names every kind.
unsigned long MakeOne(CQORObjTree& tree, QOR_OBJ_NODE_TYPE kind) {
  const std::string name = "ONE_" + std::to_string(static_cast<int>(kind));
  switch (kind) {
    case QOR_NODE_UNKNOWN:
    case QOR_NODE_COLLECTION:
      return 0;
    case QOR_NODE_SOURCE:
      return tree.AddSource(name.c_str(), nullptr, QOR_ORIGIN_USER);
    case QOR_NODE_AREA:
      return tree.AddArea("S", name.c_str(), nullptr, QOR_ORIGIN_USER);
    case QOR_NODE_SIM_MODEL:
      return tree.AddSimModel("S", "A", name.c_str(), nullptr, nullptr);
    case QOR_NODE_TAVRIN_COMP:
      return tree.AddTaComp("S", "A", name.c_str(), nullptr, nullptr);
    case QOR_NODE_PROCESS_STREAM:
    case QOR_NODE_PREMAP_STREAM:
    case QOR_NODE_UTILITY_STREAM:
    case QOR_NODE_USER_STREAM:
      return tree.AddStream("S", name.c_str(), Kinds::Of(kind).classCode, nullptr);
  }
  return 0;
}

// Whether `kind` is a value of the enumeration: the switch names every one,
// as MakeOne does.
bool Named(QOR_OBJ_NODE_TYPE kind) {
  switch (kind) {
    case QOR_NODE_UNKNOWN:
    case QOR_NODE_SOURCE:
    case QOR_NODE_AREA:
    case QOR_NODE_SIM_MODEL:
    case QOR_NODE_TAVRIN_COMP:
    case QOR_NODE_PROCESS_STREAM:
    case QOR_NODE_PREMAP_STREAM:
    case QOR_NODE_UTILITY_STREAM:
    case QOR_NODE_USER_STREAM:
    case QOR_NODE_COLLECTION:
      return true;
  }
  return false;
}

int Save(const CQORObjTree& tree, std::vector<unsigned char>& bytes) {
  return tree.Save(
      [](const void* data, std::size_t size, void* context) {
        auto* out = static_cast<std::vector<unsigned char>*>(context);
        out->insert(out->end(), static_cast<const unsigned char*>(data),
                    static_cast<const unsigned char*>(data) + size);
        return 1;
      },
      &bytes);
}

TEST(KindsTest, EveryKindIsDescribedOnceByItsValue) {
  std::size_t named = 0;
  for (int value = -2; value < 256; ++value) {
    const auto kind = static_cast<QOR_OBJ_NODE_TYPE>(value);
    const KindInfo* entry = Kinds::Find(value);
    EXPECT_EQ(entry != nullptr, Named(kind)) << "the kind " << value;
    if (!Named(kind)) continue;
    ++named;
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->kind, kind);
    EXPECT_NE(entry->word, nullptr);
  }
  EXPECT_EQ(named, Kinds::kCount);
  EXPECT_EQ(Kinds::Find(-1), nullptr);
  EXPECT_EQ(Kinds::Find(static_cast<std::int64_t>(Kinds::kCount)), nullptr);
}

// One object of every kind with ids, each checked by what its entry says,
// in the tree, in a copy and after a snapshot's round trip.
TEST(KindsTest, EveryKindWithIdsIsMadeFoundCopiedAndSavedAsDescribed) {
  CQORObjTree tree;
  ASSERT_NE(tree.AddSource("S", nullptr, QOR_ORIGIN_USER), 0UL);
  ASSERT_NE(tree.AddArea("S", "A", nullptr, QOR_ORIGIN_USER), 0UL);
  std::vector<std::pair<const KindInfo*, unsigned long>> made;
  for (const KindInfo& entry : Kinds::kAll) {
    const unsigned long id = MakeOne(tree, entry.kind);
    EXPECT_EQ(id != 0, entry.HasIds()) << entry.word;
    if (id != 0) made.emplace_back(&entry, id);
  }
  ASSERT_EQ(made.size(), Kinds::kIdTableCount);
  EXPECT_EQ(tree.Validate(), 1);

  CQORObjTree copy(tree);
  std::vector<unsigned char> bytes;
  ASSERT_EQ(Save(tree, bytes), 1);
  CQORObjTree loaded;
  ASSERT_EQ(loaded.Load(bytes.data(), bytes.size()), 1);

  const CQORObjTree* const trees[] = {&tree, &copy, &loaded};
  for (const CQORObjTree* each : trees) {
    for (const auto& [entry, id] : made) {
      SCOPED_TRACE(entry->word);
      EXPECT_GE(id, entry->first);
      EXPECT_LE(id, entry->last);
      EXPECT_EQ(QORNodeTypeOfId(id), entry->kind);
      const CQORObjTreeNode* node = each->GetNode(id);
      ASSERT_NE(node, nullptr);
      EXPECT_EQ(node->NodeType(), entry->kind);
      EXPECT_EQ(node->GetClassId(), entry->classCode);
      EXPECT_EQ(node->IsStream() != 0, entry->stream);
      const CQORObjTreeNode* parent = node->Parent();
      EXPECT_EQ(parent != nullptr ? parent->NodeType() : QOR_NODE_UNKNOWN, entry->parent);
      if (entry->stream) {
        EXPECT_EQ(StreamClasses::StreamClassToNodeType(entry->classCode), entry->kind);
        EXPECT_EQ(StreamClasses::NodeTypeToStreamClass(entry->kind), entry->classCode);
      }
      EXPECT_EQ(entry->heldIn == HeldIn::kStreams, entry->stream);
    }
    EXPECT_EQ(each->Validate(), 1);
  }
}

// The ends of every range, and the ids just outside them, tell their kind
// by the range alone.
TEST(KindsTest, RangesTellTheKindOfAnId) {
  for (const KindInfo& entry : Kinds::kIdTables) {
    SCOPED_TRACE(entry.word);
    EXPECT_EQ(QORNodeTypeOfId(entry.first), entry.kind);
    EXPECT_EQ(QORNodeTypeOfId(entry.last), entry.kind);
    const KindInfo* below = Kinds::IdTableHolding(entry.first - 1);
    const KindInfo* above = Kinds::IdTableHolding(entry.last + 1UL);
    EXPECT_TRUE(below == nullptr || below->kind != entry.kind);
    EXPECT_TRUE(above == nullptr || above->kind != entry.kind);
  }
  EXPECT_EQ(QORNodeTypeOfId(0), QOR_NODE_UNKNOWN);
  EXPECT_EQ(QORNodeTypeOfId(62000001), QOR_NODE_UNKNOWN);
}

}  // namespace
