// The heap blocks of a node collection and of a mapping link: the slabs a
// collection takes its entries from as it grows, the room Reserve makes
// ahead, and what a mapped add costs on top of an unmapped one. Part of the
// out-of-memory executable, whose allocation hook (oom/alloc_hook.h) counts
// the blocks.
#include <gtest/gtest.h>

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "oom/alloc_hook.h"
#include "qortree/node_holder.h"
#include "qortree/obj_tree.h"
#include "qortree/tree_node.h"
#include "qortree/typed_tree.h"

namespace {

using Links = TBSTree<CQORObjTreeNodeHolder>;

// Nodes to link to, named so that they sort in the order made, and holders
// of them made before anything is counted.
class LinkTargets {
 public:
  explicit LinkTargets(std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
      const std::string name = "Target" + std::to_string(1000 + i);
      nodes_.push_back(std::make_unique<CQORObjTreeNode>(name.c_str(), QOR_NODE_TAVRIN_COMP));
    }
  }
  // A holder of the `i`-th node; the collection it is placed in owns it.
  CQORObjTreeNodeHolder* Holder(std::size_t i) const {
    return new CQORObjTreeNodeHolder(nodes_[i].get());
  }

 private:
  std::vector<std::unique_ptr<CQORObjTreeNode>> nodes_;
};

// Live blocks of a collection holding `placed` entries: slabs of 4, 8, 16,
// ... entries, and from nine entries on the bucket array of its index.
TEST(CollectionBlocks, SlabsDoubleFromFourEntries) {
  struct Case {
    std::size_t placed;
    long blocks;
  };
  const Case cases[] = {{1, 1},  {4, 1},  {5, 2},  {8, 2},   {9, 3},   {12, 3},  {13, 4}, {28, 4},
                        {29, 5}, {60, 5}, {61, 6}, {252, 7}, {253, 8}, {508, 8}, {509, 9}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.placed);
    const LinkTargets targets(c.placed);
    std::vector<CQORObjTreeNodeHolder*> holders;
    for (std::size_t i = 0; i < c.placed; ++i) holders.push_back(targets.Holder(i));
    Links links;
    const long before = oom::LiveBlocks();
    for (CQORObjTreeNodeHolder* holder : holders) links.Place(holder);
    // The holders were counted before; what the collection added is its own.
    EXPECT_EQ(oom::LiveBlocks() - before, c.blocks);
    EXPECT_EQ(links.GetCount(), c.placed);
    EXPECT_TRUE(links.IsConsistent());
    links.DeleteAll();
    EXPECT_EQ(oom::LiveBlocks() - before, -static_cast<long>(c.placed));  // holders gone too
  }
}

// Reserve makes the room its places need as the slab Place would take next
// (or one of the entries needed, when more), and the index when the places
// make the collection large, in as few blocks as that takes, and nothing for
// itself: the places then allocate nothing.
TEST(CollectionBlocks, ReserveMakesTheNextSlabOrTheIndexAndNothingElse) {
  struct Case {
    const char* what;
    std::size_t held;
    std::size_t reserved;
    long blocks;  // allocated by Reserve
  };
  const Case cases[] = {
      {"empty, one place: the first slab", 0, 1, 1},
      {"room left in the slab", 3, 1, 0},
      {"a full first slab: the next", 4, 1, 1},
      {"eight held: the index ahead", 8, 1, 1},
      {"more than the next slab: a slab of them and the index", 0, 10, 2},
      {"far more", 5, 300, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const LinkTargets targets(c.held + c.reserved);
    std::vector<CQORObjTreeNodeHolder*> holders;
    for (std::size_t i = 0; i < c.held + c.reserved; ++i) holders.push_back(targets.Holder(i));
    Links links;
    for (std::size_t i = 0; i < c.held; ++i) links.Place(holders[i]);
    oom::Arm(oom::kNever);
    links.Reserve(c.reserved);
    const long reserving = oom::Counted();
    for (std::size_t i = c.held; i < c.held + c.reserved; ++i) links.Place(holders[i]);
    const long placing = oom::Counted() - reserving;
    oom::Disarm();
    EXPECT_EQ(reserving, c.blocks);
    EXPECT_EQ(placing, 0);
    EXPECT_TRUE(links.IsConsistent());
    links.Unreserve();
    EXPECT_TRUE(links.IsConsistent());
    EXPECT_EQ(links.GetCount(), c.held + c.reserved);
  }
}

// Two trees alike but for one add, mapped in one and not in the other: the
// difference is the link alone. A model's first link takes its links' first
// slab and a holder; the next ones a holder each, until the slab of four is
// full. The model text and the links collection cost no block of their own.
TEST(CollectionBlocks, AMappedAddCostsItsHolderAndItsShareOfTheModelsSlab) {
  struct Case {
    const char* what;
    int mappedBefore;  // components mapped to the model before
    long blocks;       // live blocks beyond the unmapped add's
    long allocations;  // blocks allocated beyond the unmapped add's
  };
  const Case cases[] = {
      {"the model's first link", 0, 2, 2},
      {"its second", 1, 1, 1},
      {"its fourth", 3, 1, 1},
      {"its fifth: a new slab", 4, 2, 2},
  };
  const auto build = [](CQORObjTree& tree, int mapped) {
    tree.AddSource("S", nullptr, QOR_ORIGIN_USER);
    tree.AddArea("S", "A", nullptr, QOR_ORIGIN_USER);
    const unsigned long model = tree.AddSimModel("S", "A", "M", nullptr, nullptr);
    for (int i = 0; i < mapped; ++i) {
      const std::string name = "Before" + std::to_string(i);
      tree.AddMappedTaComp("S", "A", name.c_str(), model, "Display", "Model");
    }
    tree.AddTaComp("S", "A", "Warm", "Display", "Model");
    return model;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    struct Cost {
      long blocks;
      long allocations;
    };
    const auto measure = [&](bool mapped) {
      CQORObjTree tree;
      const unsigned long model = build(tree, c.mappedBefore);
      const long before = oom::LiveBlocks();
      oom::Arm(oom::kNever);
      const unsigned long id =
          mapped ? tree.AddMappedTaComp("S", "A", "Added", model, "Display", "Model text")
                 : tree.AddTaComp("S", "A", "Added", "Display", "Model text");
      const long allocations = oom::Counted();
      oom::Disarm();
      EXPECT_NE(id, 0u);
      EXPECT_STREQ(tree.GetNode(id)->Model(), "Model text");
      EXPECT_EQ(tree.IsMappedTaComp(id), mapped ? 1 : 0);
      return Cost{oom::LiveBlocks() - before, allocations};
    };
    const Cost unmapped = measure(false);
    const Cost mapped = measure(true);
    EXPECT_EQ(mapped.blocks - unmapped.blocks, c.blocks);
    EXPECT_EQ(mapped.allocations - unmapped.allocations, c.allocations);
  }
}

}  // namespace
