#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "talista/bs_tree.h"

namespace {

struct Item {
  std::string key;
  int value;
};

// What the tree looked like when it handed an item to DeleteItem.
struct Deletion {
  std::string key;
  int value;
  std::size_t countThen;
  const Item* foundThen;        // Search(key) at that moment
  std::size_t comparisonsThen;  // comparisons made before it, lookup excluded
};

// A typed tree of heap Items keyed by text, recording every DeleteItem.
class TextTree : public CBSTree {
 public:
  explicit TextTree(bool deleteAllOnDestroy = true) : deleteAllOnDestroy_(deleteAllOnDestroy) {}
  ~TextTree() {
    if (deleteAllOnDestroy_) DeleteAll();
  }

  Item* Place(const std::string& key, int value = 0) {
    auto* item = new Item{key, value};
    CBSTree::Place(item);
    return item;
  }

  const Item* Find(const std::string& key) const {
    const CTreeNode* entry = Search(key.c_str());
    return entry != nullptr ? static_cast<const Item*>(entry->Item()) : nullptr;
  }

  std::vector<std::string> Keys() const {
    std::vector<std::string> keys;
    forEach(
        [](const void* item, void* context) {
          static_cast<std::vector<std::string>*>(context)->push_back(
              static_cast<const Item*>(item)->key);
        },
        &keys);
    return keys;
  }

  std::vector<Deletion> deletions;
  mutable std::size_t comparisons = 0;

 protected:
  void* CopyItem(void* item) override { return new Item(*static_cast<Item*>(item)); }

  void DeleteItem(void* item) override {
    auto* held = static_cast<Item*>(item);
    const std::size_t comparisonsThen = comparisons;
    deletions.push_back({held->key, held->value, GetCount(), Find(held->key), comparisonsThen});
    delete held;
  }

  int CompareKeys(const void* a, const void* b) const override {
    ++comparisons;
    return std::strcmp(static_cast<const char*>(a), static_cast<const char*>(b));
  }

  const void* ItemKey(const void* item) const override {
    return static_cast<const Item*>(item)->key.c_str();
  }

 private:
  bool deleteAllOnDestroy_;
};

std::string KeyOf(int number) {
  std::string key = std::to_string(number);
  return std::string(6 - key.size(), '0') + key;  // text order is number order
}

std::vector<std::string> Sorted(std::vector<std::string> keys) {
  std::sort(keys.begin(), keys.end());
  return keys;
}

class BSTreeTest : public testing::Test {
 protected:
  // Places "a" to "g" in a scrambled order.
  void PlaceLetters() {
    for (const char* key : {"d", "b", "f", "a", "g", "c", "e"}) tree.Place(key);
  }

  TextTree tree;
};

TEST_F(BSTreeTest, ForEachVisitsItemsInAscendingKeyOrder) {
  EXPECT_NE(tree.IsEmpty(), 0);
  PlaceLetters();
  EXPECT_EQ(tree.Keys(), (std::vector<std::string>{"a", "b", "c", "d", "e", "f", "g"}));
  EXPECT_EQ(tree.GetCount(), 7u);
  EXPECT_EQ(tree.IsEmpty(), 0);
}

TEST_F(BSTreeTest, SearchFindsEveryPlacedItemAndNoOther) {
  PlaceLetters();
  for (const char* key : {"a", "d", "g"}) {
    const Item* found = tree.Find(key);
    ASSERT_NE(found, nullptr) << key;
    EXPECT_EQ(found->key, key);
  }
  for (const char* key : {"", "0", "bb", "h"}) EXPECT_EQ(tree.Find(key), nullptr) << key;
}

TEST_F(BSTreeTest, PlaceWithAHeldKeyReplacesTheItemAndDeletesTheOldOne) {
  PlaceLetters();
  tree.Place("cc", 1);
  Item* replacement = tree.Place("cc", 2);

  ASSERT_EQ(tree.deletions.size(), 1u);
  const Deletion& old = tree.deletions[0];
  EXPECT_EQ(old.value, 1);
  // The tree was whole and held the new item when the old one went.
  EXPECT_EQ(old.countThen, 8u);
  EXPECT_EQ(old.foundThen, replacement);

  EXPECT_EQ(tree.Find("cc"), replacement);
  EXPECT_EQ(tree.GetCount(), 8u);
  // The entry's key is the new item's: the old item's key is gone.
  EXPECT_EQ(tree.Search("cc")->Key(), replacement->key.c_str());
  EXPECT_EQ(tree.Keys(), Sorted(tree.Keys()));
}

TEST_F(BSTreeTest, PlacingTheHeldItemAgainKeepsIt) {
  Item* item = tree.Place("k");
  tree.CBSTree::Place(item);
  tree.CBSTree::Place(nullptr);
  EXPECT_TRUE(tree.deletions.empty());
  EXPECT_EQ(tree.Find("k"), item);
  EXPECT_EQ(tree.GetCount(), 1u);
}

TEST_F(BSTreeTest, DeleteNodeRemovesTheEntryThenDeletesItsItem) {
  PlaceLetters();
  tree.DeleteNode(tree.Search("d"));  // the root of the first placements
  ASSERT_EQ(tree.deletions.size(), 1u);
  EXPECT_EQ(tree.deletions[0].key, "d");
  EXPECT_EQ(tree.deletions[0].countThen, 6u);
  EXPECT_EQ(tree.deletions[0].foundThen, nullptr);
  EXPECT_EQ(tree.Keys(), (std::vector<std::string>{"a", "b", "c", "e", "f", "g"}));
}

TEST_F(BSTreeTest, DeleteNodeOfAnEntryNotInTheTreeChangesNothing) {
  PlaceLetters();
  TextTree other;
  other.Place("c");  // same key, other tree
  other.Place("z");
  tree.DeleteNode(other.Search("c"));
  tree.DeleteNode(other.Search("z"));
  tree.DeleteNode(nullptr);
  TextTree empty;
  empty.DeleteNode(tree.Search("a"));
  EXPECT_TRUE(tree.deletions.empty());
  EXPECT_TRUE(empty.deletions.empty());
  EXPECT_EQ(tree.GetCount(), 7u);
  EXPECT_NE(tree.Find("c"), nullptr);
  EXPECT_NE(other.Find("c"), nullptr);
}

TEST_F(BSTreeTest, DeleteAllEmptiesTheTreeFirstThenDeletesInAscendingOrder) {
  PlaceLetters();
  tree.DeleteAll();
  ASSERT_EQ(tree.deletions.size(), 7u);
  std::vector<std::string> order;
  for (const Deletion& deletion : tree.deletions) {
    order.push_back(deletion.key);
    EXPECT_EQ(deletion.countThen, 0u);
    EXPECT_EQ(deletion.foundThen, nullptr);
  }
  EXPECT_EQ(order, (std::vector<std::string>{"a", "b", "c", "d", "e", "f", "g"}));
  EXPECT_NE(tree.IsEmpty(), 0);

  tree.Place("again");
  EXPECT_EQ(tree.Keys(), std::vector<std::string>{"again"});
}

TEST_F(BSTreeTest, ForEachWithoutAVisitorDoesNothing) {
  PlaceLetters();
  tree.forEach(nullptr, nullptr);
  EXPECT_EQ(tree.GetCount(), 7u);
}

// Sorted input degenerates an unbalanced tree into a list; a balanced one
// stays shallow enough for this to be quick and free of deep recursion.
TEST(BSTreeLargeTest, SortedPlacementsOfManyKeysStayOrderedAndFound) {
  constexpr int kCount = 100000;
  TextTree tree;
  for (int i = 0; i < kCount; ++i) tree.Place(KeyOf(i), i);
  ASSERT_EQ(tree.GetCount(), static_cast<std::size_t>(kCount));
  for (int i = 0; i < kCount; i += 997) {
    const Item* found = tree.Find(KeyOf(i));
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->value, i);
  }
  const std::vector<std::string> keys = tree.Keys();
  ASSERT_EQ(keys.size(), static_cast<std::size_t>(kCount));
  EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end()));
  for (int i = kCount - 1; i >= 0; i -= 2) tree.DeleteNode(tree.Search(KeyOf(i).c_str()));
  EXPECT_EQ(tree.GetCount(), static_cast<std::size_t>(kCount / 2));
}

// An AVL tree of n entries is at most 1.44 log2(n + 2) levels high. Placing a
// new key, replacing a held one and searching each take one descent, at most
// one comparison per level: a second descent per placement would double the
// comparisons that dominate filling a collection.
TEST(BSTreeLargeTest, PlaceAndSearchCompareOncePerLevel) {
  constexpr int kCount = 1000;
  const std::size_t bound = static_cast<std::size_t>(1.44 * std::log2(kCount + 2.0)) + 1;
  TextTree tree;
  for (int i = 0; i < kCount; ++i) tree.Place(KeyOf(2 * i), i);
  // Each step gives the comparisons it made; a replacement counts those made
  // before the replaced item went to DeleteItem, which looks into the tree.
  struct Step {
    const char* label;
    std::function<std::size_t()> run;
  };
  const Step steps[] = {
      {"new key",
       [&] {
         tree.Place(KeyOf(1001));
         return tree.comparisons;
       }},
      {"held key",
       [&] {
         tree.Place(KeyOf(1000), -1);
         return tree.deletions.back().comparisonsThen;
       }},
      {"search",
       [&] {
         tree.Search(KeyOf(1498).c_str());
         return tree.comparisons;
       }},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.label);
    tree.comparisons = 0;
    const std::size_t made = step.run();
    EXPECT_GE(made, 1u);
    EXPECT_LE(made, bound);
  }
  EXPECT_EQ(tree.Find(KeyOf(1000))->value, -1);
  EXPECT_EQ(tree.GetCount(), static_cast<std::size_t>(kCount + 1));
}

// Random places, replacements and deletions (entries with two children
// included) checked against a model set of keys.
TEST(BSTreeLargeTest, MixedOperationsMatchAModelSet) {
  TextTree tree;
  std::set<std::string> model;
  std::mt19937 random(4242);
  std::size_t expectedDeletions = 0;
  for (int step = 0; step < 20000; ++step) {
    const std::string key = KeyOf(static_cast<int>(random() % 2000));
    if (random() % 3 != 0) {
      tree.Place(key, step);
      if (!model.insert(key).second) ++expectedDeletions;  // replaced
      ASSERT_EQ(tree.Find(key)->value, step);
    } else {
      tree.DeleteNode(tree.Search(key.c_str()));
      expectedDeletions += model.erase(key);
      ASSERT_EQ(tree.Find(key), nullptr);
    }
  }
  EXPECT_EQ(tree.deletions.size(), expectedDeletions);
  EXPECT_EQ(tree.GetCount(), model.size());
  EXPECT_EQ(tree.Keys(), std::vector<std::string>(model.begin(), model.end()));
}

// The destructor frees only the entries; the items stay with their owner
// (the leak checker fails the run if entries were left behind).
TEST(BSTreeOwnershipTest, DestructorFreesEntriesButNotItems) {
  std::vector<Item*> items;
  {
    TextTree tree(/*deleteAllOnDestroy=*/false);
    for (const char* key : {"b", "a", "c"}) items.push_back(tree.Place(key));
  }
  for (Item* item : items) {
    EXPECT_FALSE(item->key.empty());  // still alive
    delete item;
  }
}

}  // namespace
