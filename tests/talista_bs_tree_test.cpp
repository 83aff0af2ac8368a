#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <iterator>
#include <new>
#include <ostream>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "talista/bs_tree.h"
#include "talista/id_list.h"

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

// Hashes of a text for the trees below: one that spreads keys, and poor ones
// that make chains of many entries, whose keys the index must tell apart.
using TextHash = std::uint32_t (*)(const char* text);

std::uint32_t SpreadHash(const char* text) {
  std::uint32_t hash = 2166136261u;  // FNV-1a
  for (; *text != 0; ++text) hash = (hash ^ static_cast<unsigned char>(*text)) * 16777619u;
  return hash;
}
std::uint32_t LastByteHash(const char* text) {
  const std::size_t length = std::strlen(text);
  return length != 0 ? static_cast<unsigned char>(text[length - 1]) : 0;
}
std::uint32_t ConstantHash(const char*) {
  return 7;
}

// A typed tree of heap Items keyed by text, recording every DeleteItem.
class TextTree : public CBSTree {
 public:
  explicit TextTree(bool deleteAllOnDestroy = true, TextHash hash = SpreadHash)
      : deleteAllOnDestroy_(deleteAllOnDestroy), hash_(hash) {}
  ~TextTree() {
    if (deleteAllOnDestroy_) DeleteAll();
  }

  using CBSTree::AppendData;

  Item* Place(const std::string& key, int value = 0) {
    auto* item = new Item{key, value};
    CBSTree::Place(item);
    return item;
  }

  // Places a new item whose entry keeps `data`.
  Item* PlaceWithData(const std::string& key, int value, unsigned long data) {
    auto* item = new Item{key, value};
    CBSTree::Place(item, data);
    return item;
  }

  // Probe of `key`; when it is not held, PlaceAt of a new item under it at
  // the spot found. The item held under `key` then.
  const Item* ProbeOrPlaceAt(const std::string& key, int value) {
    Spot spot;
    const CTreeNode* held = Probe(key.c_str(), spot);
    if (held != nullptr) return static_cast<const Item*>(held->Item());
    auto* item = new Item{key, value};
    EXPECT_EQ(PlaceAt(spot, item, static_cast<unsigned long>(value))->Item(), item);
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

  // Each entry's key and data, through forEachEntry.
  std::vector<std::pair<std::string, unsigned long>> EntryData() const {
    std::vector<std::pair<std::string, unsigned long>> data;
    forEachEntry(
        [](const CTreeNode* entry, void* context) {
          static_cast<std::vector<std::pair<std::string, unsigned long>>*>(context)->emplace_back(
              static_cast<const Item*>(entry->Item())->key, entry->Data());
        },
        &data);
    return data;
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

  std::uint32_t HashKey(const void* key) const override {
    return hash_(static_cast<const char*>(key));
  }

 private:
  bool deleteAllOnDestroy_;
  TextHash hash_;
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

TEST_F(BSTreeTest, PlaceReturnsTheEntryThatHoldsTheItem) {
  CBSTree& base = tree;
  PlaceLetters();
  auto* first = new Item{"k", 1};
  CTreeNode* entry = base.Place(first);
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->Item(), first);
  EXPECT_EQ(entry, tree.Search("k"));
  // A replacement keeps the entry and puts the new item in it.
  auto* second = new Item{"k", 2};
  EXPECT_EQ(base.Place(second), entry);
  EXPECT_EQ(entry->Item(), second);
  EXPECT_EQ(base.Place(nullptr), nullptr);
  EXPECT_TRUE(tree.IsConsistent());
}

TEST_F(BSTreeTest, PlacingTheHeldItemAgainKeepsIt) {
  Item* item = tree.Place("k");
  tree.CBSTree::Place(item);
  tree.CBSTree::Place(nullptr);
  EXPECT_TRUE(tree.deletions.empty());
  EXPECT_EQ(tree.Find("k"), item);
  EXPECT_EQ(tree.GetCount(), 1u);
}

// Every entry keeps the data its item was placed with; a replacement brings
// its own; forEachEntry visits the entries in ascending key order. Both a
// small tree and an indexed one, whose placements take other paths.
TEST(BSTreeDataTest, EntriesKeepTheDataTheirItemsWerePlacedWith) {
  for (const int keys : {7, 300}) {
    SCOPED_TRACE(keys);
    TextTree tree;
    for (int i = 0; i < keys; ++i) {
      const int number = (i * 37 + 11) % keys;
      tree.PlaceWithData(KeyOf(number), number, 1000u + static_cast<unsigned long>(number));
    }
    for (int i = 0; i < keys; i += 3) tree.DeleteKey(KeyOf(i).c_str());
    for (int i = 1; i < keys; i += 3)
      tree.PlaceWithData(KeyOf(i), -i, 5000u + static_cast<unsigned long>(i));
    // The held item placed again keeps its entry as it was.
    CTreeNode* held = tree.Search(KeyOf(2).c_str());
    ASSERT_NE(held, nullptr);
    tree.CBSTree::Place(held->Item(), 9);
    EXPECT_EQ(tree.Search(KeyOf(2).c_str())->Data(), 1002u);

    const std::vector<std::pair<std::string, unsigned long>> data = tree.EntryData();
    std::vector<std::string> keysVisited;
    for (const auto& entry : data) {
      keysVisited.push_back(entry.first);
      const int number = std::stoi(entry.first);
      EXPECT_EQ(entry.second, number % 3 == 1 ? 5000u + static_cast<unsigned long>(number)
                                              : 1000u + static_cast<unsigned long>(number))
          << entry.first;
    }
    EXPECT_EQ(keysVisited, tree.Keys());
    EXPECT_TRUE(tree.IsConsistent());
    tree.forEachEntry(nullptr, nullptr);
  }
}

TEST_F(BSTreeTest, DeleteNodeRemovesTheEntryThenDeletesItsItem) {
  PlaceLetters();
  EXPECT_EQ(tree.DeleteNode(tree.Search("d")), 1);  // the root of the first placements
  ASSERT_EQ(tree.deletions.size(), 1u);
  EXPECT_EQ(tree.deletions[0].key, "d");
  EXPECT_EQ(tree.deletions[0].countThen, 6u);
  EXPECT_EQ(tree.deletions[0].foundThen, nullptr);
  EXPECT_EQ(tree.Keys(), (std::vector<std::string>{"a", "b", "c", "e", "f", "g"}));
}

TEST_F(BSTreeTest, DeleteKeyRemovesTheEqualEntryThenDeletesItsItem) {
  PlaceLetters();
  EXPECT_EQ(tree.DeleteKey("d"), 1);
  EXPECT_EQ(tree.DeleteKey("d"), 0);
  EXPECT_EQ(tree.DeleteKey("h"), 0);
  ASSERT_EQ(tree.deletions.size(), 1u);
  EXPECT_EQ(tree.deletions[0].key, "d");
  EXPECT_EQ(tree.deletions[0].countThen, 6u);
  EXPECT_EQ(tree.deletions[0].foundThen, nullptr);
  EXPECT_EQ(tree.Keys(), (std::vector<std::string>{"a", "b", "c", "e", "f", "g"}));
  for (const char* key : {"a", "b", "c", "e", "f", "g"}) EXPECT_EQ(tree.DeleteKey(key), 1);
  EXPECT_NE(tree.IsEmpty(), 0);
  EXPECT_EQ(tree.DeleteKey("a"), 0);
}

// DeleteNode and TakeOut alike: an entry of another tree (one of an equal
// key too), none, or any entry given to an empty tree is refused.
TEST_F(BSTreeTest, DeleteNodeOrTakeOutOfAnEntryNotInTheTreeChangesNothing) {
  struct Removal {
    const char* what;
    bool (*removes)(TextTree& from, CTreeNode* entry);
  };
  const Removal removals[] = {
      {"DeleteNode", [](TextTree& from, CTreeNode* entry) { return from.DeleteNode(entry) != 0; }},
      {"TakeOut", [](TextTree& from, CTreeNode* entry) { return from.TakeOut(entry) != nullptr; }},
  };
  PlaceLetters();
  TextTree other;
  other.Place("c");  // same key, other tree
  other.Place("z");
  TextTree empty;
  for (const Removal& removal : removals) {
    SCOPED_TRACE(removal.what);
    EXPECT_FALSE(removal.removes(tree, other.Search("c")));
    EXPECT_FALSE(removal.removes(tree, other.Search("z")));
    EXPECT_FALSE(removal.removes(tree, nullptr));
    EXPECT_FALSE(removal.removes(empty, tree.Search("a")));
    EXPECT_TRUE(tree.deletions.empty());
    EXPECT_TRUE(empty.deletions.empty());
    EXPECT_EQ(tree.GetCount(), 7u);
    EXPECT_NE(tree.Find("c"), nullptr);
    EXPECT_NE(other.Find("c"), nullptr);
    EXPECT_TRUE(tree.IsConsistent());
  }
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
      {"removal by key",
       [&] {
         EXPECT_EQ(tree.DeleteKey(KeyOf(1200).c_str()), 1);
         return tree.deletions.back().comparisonsThen;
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
  EXPECT_EQ(tree.Find(KeyOf(1200)), nullptr);
  EXPECT_EQ(tree.GetCount(), static_cast<std::size_t>(kCount));
}

// Keys that arrive in ascending order (a sorted export, a copy of another
// collection) are placed after one comparison each with the greatest key;
// descending ones still take a descent, and both orders stay balanced.
TEST(BSTreeLargeTest, AscendingPlacementsCompareOnceEach) {
  constexpr int kCount = 2000;
  TextTree ascending;
  for (int i = 0; i < kCount; ++i) ascending.Place(KeyOf(i), i);
  EXPECT_LE(ascending.comparisons, static_cast<std::size_t>(kCount));
  TextTree descending;
  for (int i = kCount - 1; i >= 0; --i) descending.Place(KeyOf(i), i);
  EXPECT_GT(descending.comparisons, static_cast<std::size_t>(kCount));
  for (const TextTree* tree : {&ascending, &descending}) {
    EXPECT_TRUE(tree->IsConsistent());
    EXPECT_EQ(tree->GetCount(), static_cast<std::size_t>(kCount));
    EXPECT_EQ(tree->Find(KeyOf(kCount / 2))->value, kCount / 2);
  }
}

// Probe refuses a held key and gives where a new one goes; PlaceAt holds it
// there. Together they build the tree Place builds, with the comparisons of
// one Place per key, below and above the index's threshold and while the
// index grows; with a hash that chains every key, too.
TEST(BSTreeProbeTest, ProbeThenPlaceAtBuildsWhatPlaceBuildsWithItsComparisons) {
  for (const TextHash hash : {SpreadHash, ConstantHash}) {
    TextTree probed(true, hash);
    TextTree placed(true, hash);
    std::vector<int> numbers;
    for (int i = 0; i < 300; ++i) numbers.push_back(i);
    std::shuffle(numbers.begin(), numbers.end(), std::mt19937(29));
    for (int i = 0; i < 300; ++i) {
      const std::string key = KeyOf(numbers[i]);
      const std::size_t probedBefore = probed.comparisons;
      const std::size_t placedBefore = placed.comparisons;
      const Item* item = probed.ProbeOrPlaceAt(key, numbers[i]);
      placed.Place(key, numbers[i]);
      ASSERT_EQ(item->key, key);
      EXPECT_EQ(probed.comparisons - probedBefore, placed.comparisons - placedBefore) << key;
      ASSERT_TRUE(probed.IsConsistent()) << key;
      // Every third key comes again: found, not placed.
      if (i % 3 == 0) {
        const std::size_t count = probed.GetCount();
        EXPECT_EQ(probed.ProbeOrPlaceAt(key, -1), item);
        EXPECT_EQ(probed.GetCount(), count);
      }
    }
    EXPECT_EQ(probed.Keys(), placed.Keys());
    EXPECT_EQ(probed.EntryData().size(), 300u);
    EXPECT_TRUE(probed.deletions.empty());
  }
}

// A sliding window (the least keys removed, greater ones placed, as a queue
// does) takes entries with one, two and no children out at every depth; the
// tree must stay ordered, linked and balanced throughout.
TEST(BSTreeLargeTest, TreeStaysBalancedUnderASlidingWindow) {
  constexpr int kWindow = 500;
  TextTree tree;
  for (int i = 0; i < kWindow; ++i) tree.Place(KeyOf(2 * i), i);
  int least = 0;
  for (int round = 0; round < 40; ++round) {
    for (int i = 0; i < 50; ++i, ++least) {
      if (i % 2 == 0) {
        ASSERT_EQ(tree.DeleteKey(KeyOf(2 * least).c_str()), 1);
      } else {
        tree.DeleteNode(tree.Search(KeyOf(2 * least).c_str()));
      }
      tree.Place(KeyOf(2 * (least + kWindow)), 0);
      // A key from the middle, placed back at once.
      const std::string middle = KeyOf(2 * (least + kWindow / 2));
      ASSERT_EQ(tree.DeleteKey(middle.c_str()), 1);
      tree.Place(middle, 0);
    }
    ASSERT_TRUE(tree.IsConsistent()) << round;
  }
  EXPECT_EQ(tree.GetCount(), static_cast<std::size_t>(kWindow));
  EXPECT_EQ(tree.Keys().front(), KeyOf(2 * least));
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
    if (step % 500 == 0) {
      ASSERT_TRUE(tree.IsConsistent()) << step;
    }
  }
  EXPECT_EQ(tree.deletions.size(), expectedDeletions);
  EXPECT_EQ(tree.GetCount(), model.size());
  EXPECT_EQ(tree.Keys(), std::vector<std::string>(model.begin(), model.end()));
}

// The hash index is kept once a tree holds more than a few entries and
// dropped when it shrinks again; each case runs with a hash that spreads keys
// and with hashes that put many or all keys in one chain.
struct IndexCase {
  const char* name;
  TextHash hash;
};

void PrintTo(const IndexCase& indexCase, std::ostream* out) {
  *out << indexCase.name;
}

class BSTreeIndexTest : public testing::TestWithParam<IndexCase> {
 protected:
  BSTreeIndexTest() : tree(true, GetParam().hash) {}

  // Every key in `held` is found with its own item, and the key right after
  // each held key (which is never placed: keys are even) is not.
  void ExpectExactly(const std::set<int>& held) const {
    ASSERT_TRUE(tree.IsConsistent());
    ASSERT_EQ(tree.GetCount(), held.size());
    for (int number : held) {
      const Item* found = tree.Find(KeyOf(number));
      ASSERT_NE(found, nullptr) << number;
      ASSERT_EQ(found->key, KeyOf(number));
      ASSERT_EQ(tree.Find(KeyOf(number + 1)), nullptr) << number + 1;
    }
  }

  TextTree tree;
};

TEST_P(BSTreeIndexTest, EveryKeyIsFoundWhileTheTreeGrowsAndShrinksAcrossTheThreshold) {
  const int count = GetParam().hash == ConstantHash ? 300 : 3000;
  // Checks at every step near the threshold, then at a few sizes only.
  auto checked = [count](std::size_t size) { return size <= 40 || size % (count / 4) == 0; };
  std::set<int> held;
  std::vector<int> order;
  for (int i = 0; i < count; ++i) order.push_back(2 * i);
  std::shuffle(order.begin(), order.end(), std::mt19937(99));
  for (int number : order) {
    tree.Place(KeyOf(number), number);
    held.insert(number);
    if (checked(held.size())) ExpectExactly(held);
    if (HasFatalFailure()) return;
  }
  // Shrink by both removals, alternately, down to empty.
  bool byKey = true;
  for (int number : order) {
    if (byKey) {
      ASSERT_EQ(tree.DeleteKey(KeyOf(number).c_str()), 1);
    } else {
      tree.DeleteNode(tree.Search(KeyOf(number).c_str()));
    }
    byKey = !byKey;
    held.erase(number);
    ASSERT_EQ(tree.Find(KeyOf(number)), nullptr);
    if (checked(held.size())) ExpectExactly(held);
    if (HasFatalFailure()) return;
  }
  EXPECT_NE(tree.IsEmpty(), 0);
  EXPECT_EQ(tree.deletions.size(), static_cast<std::size_t>(count));
}

TEST_P(BSTreeIndexTest, ReplacingPlacesKeepTheIndexConsistent) {
  constexpr int kCount = 200;
  for (int i = 0; i < kCount; ++i) tree.Place(KeyOf(2 * i), i);
  for (int i = 0; i < kCount; i += 3) {
    Item* replacement = tree.Place(KeyOf(2 * i), -i);
    ASSERT_EQ(tree.deletions.back().value, i);
    // The index already held the new item when the old one went.
    ASSERT_EQ(tree.deletions.back().foundThen, replacement);
    ASSERT_EQ(tree.Search(KeyOf(2 * i).c_str())->Key(), replacement->key.c_str());
  }
  EXPECT_EQ(tree.GetCount(), static_cast<std::size_t>(kCount));
  EXPECT_TRUE(tree.IsConsistent());
  for (int i = 0; i < kCount; ++i) {
    const Item* found = tree.Find(KeyOf(2 * i));
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->value, i % 3 == 0 ? -i : i);
  }
  // Each key is removed once and only once.
  for (int i = 0; i < kCount; ++i) {
    ASSERT_EQ(tree.DeleteKey(KeyOf(2 * i).c_str()), 1);
    ASSERT_EQ(tree.DeleteKey(KeyOf(2 * i).c_str()), 0);
  }
  EXPECT_NE(tree.IsEmpty(), 0);
}

TEST_P(BSTreeIndexTest, TreeEmptiedByDeleteAllIsUsableAgain) {
  std::set<int> first;
  std::set<int> second;
  for (int i = 0; i < 100; ++i) {
    first.insert(4 * i);
    second.insert(4 * i + 2);
  }
  for (int number : first) tree.Place(KeyOf(number), number);
  tree.DeleteAll();
  for (const Deletion& deletion : tree.deletions) EXPECT_EQ(deletion.foundThen, nullptr);
  for (int number : first) ASSERT_EQ(tree.Find(KeyOf(number)), nullptr);

  EXPECT_TRUE(tree.IsConsistent());
  for (int number : second) tree.Place(KeyOf(number), number);
  ExpectExactly(second);
  for (int number : first) ASSERT_EQ(tree.Find(KeyOf(number)), nullptr);
  EXPECT_EQ(tree.Keys().size(), second.size());
}

// Random places, replacements and both removals against a model set, on a
// tree that keeps crossing the index threshold.
TEST_P(BSTreeIndexTest, MixedOperationsAroundTheThresholdMatchAModelSet) {
  std::set<std::string> model;
  std::mt19937 random(7);
  for (int step = 0; step < 20000; ++step) {
    // Few keys, so that the tree shrinks below and grows above the threshold.
    const std::string key = KeyOf(static_cast<int>(random() % 24));
    switch (random() % 3) {
      case 0:
        tree.Place(key, step);
        model.insert(key);
        ASSERT_EQ(tree.Find(key)->value, step);
        break;
      case 1:
        ASSERT_EQ(tree.DeleteKey(key.c_str()), static_cast<int>(model.erase(key)));
        break;
      default:
        tree.DeleteNode(tree.Search(key.c_str()));
        model.erase(key);
        ASSERT_EQ(tree.Find(key), nullptr);
        break;
    }
    ASSERT_EQ(tree.GetCount(), model.size());
    ASSERT_TRUE(tree.IsConsistent()) << step;
  }
  for (const std::string& key : model) EXPECT_NE(tree.Find(key), nullptr) << key;
  EXPECT_EQ(tree.Keys(), std::vector<std::string>(model.begin(), model.end()));
}

INSTANTIATE_TEST_SUITE_P(Hashes, BSTreeIndexTest,
                         testing::Values(IndexCase{"Spread", SpreadHash},
                                         IndexCase{"LastByte", LastByteHash},
                                         IndexCase{"Constant", ConstantHash}),
                         [](const testing::TestParamInfo<IndexCase>& info) {
                           return info.param.name;
                         });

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

namespace {

// Clones of a TextTree's items for CloneFrom: a new Item with the same key
// and value + 1000, recording the entries it was given; fails at the
// `failAt`-th call (counting from 0) when that is set.
struct ItemCloner {
  int calls = 0;
  int failAt = -1;
  std::vector<const CTreeNode*> entries;

  static void* Clone(const void* item, CTreeNode* entry, void* context) {
    auto& cloner = *static_cast<ItemCloner*>(context);
    if (cloner.calls++ == cloner.failAt) throw std::bad_alloc();
    cloner.entries.push_back(entry);
    const Item& original = *static_cast<const Item*>(item);
    return new Item{original.key, original.value + 1000};
  }
};

struct CloneCase {
  const char* label;
  int keys;
  TextHash hash;
};

class BSTreeCloneTest : public testing::TestWithParam<CloneCase> {};

TEST_P(BSTreeCloneTest, CloneHoldsEveryItemInOrderAndStaysUsable) {
  TextTree original(true, GetParam().hash);
  // A scrambled order: 37 is prime to every size below.
  for (int i = 0; i < GetParam().keys; ++i)
    original.PlaceWithData(KeyOf((i * 37 + 11) % GetParam().keys), i,
                           static_cast<unsigned long>(i) + 1);
  TextTree copy(true, GetParam().hash);
  ItemCloner cloner;
  copy.CloneFrom(original, &ItemCloner::Clone, &cloner);

  EXPECT_TRUE(copy.IsConsistent());
  ASSERT_EQ(copy.Keys(), original.Keys());
  // Each entry of the copy took the data of the original's.
  EXPECT_EQ(copy.EntryData(), original.EntryData());
  ASSERT_EQ(cloner.entries.size(), static_cast<std::size_t>(GetParam().keys));
  for (int i = 0; i < GetParam().keys; ++i) {
    const Item* clone = copy.Find(KeyOf(i));
    ASSERT_NE(clone, nullptr);
    EXPECT_EQ(clone->value, original.Find(KeyOf(i))->value + 1000);
    EXPECT_NE(clone, original.Find(KeyOf(i)));
  }
  // Each clone sits in the entry it was given, in ascending key order.
  for (std::size_t i = 0; i < cloner.entries.size(); ++i) {
    EXPECT_EQ(static_cast<const Item*>(cloner.entries[i]->Item())->key, original.Keys()[i]);
  }
  // The copy grows and shrinks as any tree.
  copy.Place("zzzzzz", 1);
  copy.Place("000000a", 2);
  ASSERT_EQ(copy.DeleteKey(KeyOf(0).c_str()), 1);
  EXPECT_TRUE(copy.IsConsistent());
  EXPECT_EQ(copy.GetCount(), static_cast<std::size_t>(GetParam().keys) + 1);
}

TEST_P(BSTreeCloneTest, FailedCloneLeavesTheTreeEmptyAndDeletesTheClonesMade) {
  TextTree original(true, GetParam().hash);
  for (int i = 0; i < GetParam().keys; ++i) original.Place(KeyOf(i), i);
  for (int failAt : {0, GetParam().keys / 2, GetParam().keys - 1}) {
    TextTree copy(true, GetParam().hash);
    ItemCloner cloner;
    cloner.failAt = failAt;
    EXPECT_THROW(copy.CloneFrom(original, &ItemCloner::Clone, &cloner), std::bad_alloc);
    EXPECT_EQ(copy.IsEmpty(), 1);
    EXPECT_TRUE(copy.IsConsistent());
    // The clones made before the failure went to DeleteItem in ascending
    // order, and nothing else did.
    ASSERT_EQ(copy.deletions.size(), static_cast<std::size_t>(failAt));
    for (int i = 0; i < failAt; ++i) EXPECT_EQ(copy.deletions[i].key, KeyOf(i));
    copy.Place("again");
    EXPECT_NE(copy.Find("again"), nullptr);
  }
}

INSTANTIATE_TEST_SUITE_P(Sizes, BSTreeCloneTest,
                         testing::Values(CloneCase{"One", 1, SpreadHash},
                                         CloneCase{"Small", 7, SpreadHash},
                                         CloneCase{"Indexed", 300, SpreadHash},
                                         CloneCase{"LongChains", 300, LastByteHash}),
                         [](const testing::TestParamInfo<CloneCase>& info) {
                           return std::string(info.param.label);
                         });

TEST(BSTreeCloneEmptyTest, CloneOfAnEmptyTreeIsEmptyAndCallsNoClone) {
  TextTree original;
  TextTree copy;
  ItemCloner cloner;
  copy.CloneFrom(original, &ItemCloner::Clone, &cloner);
  EXPECT_EQ(copy.IsEmpty(), 1);
  EXPECT_EQ(cloner.calls, 0);
}

// ---- Building from sorted items, and the walk over the entries --------------

struct SortedCase {
  const char* label;
  int keys;
  TextHash hash;
};

class BSTreeSortedBuildTest : public testing::TestWithParam<SortedCase> {
 protected:
  // Items "000000", "000001", ... in ascending order, owned by the caller.
  static std::vector<void*> AscendingItems(int count) {
    std::vector<void*> items;
    for (int i = 0; i < count; ++i) items.push_back(new Item{KeyOf(i), i});
    return items;
  }
};

TEST_P(BSTreeSortedBuildTest, BuildHoldsEveryItemInItsEntryAndComparesNeighboursOnly) {
  TextTree tree(true, GetParam().hash);
  const std::vector<void*> items = AscendingItems(GetParam().keys);
  std::vector<CTreeNode*> entries(items.size());
  std::vector<unsigned long> data;
  for (std::size_t i = 0; i < items.size(); ++i) data.push_back(7 * i + 3);
  ASSERT_EQ(tree.BuildFromSorted(items.data(), items.size(), entries.data(), data.data()), 1);
  EXPECT_EQ(tree.comparisons, items.size() - 1);
  EXPECT_TRUE(tree.IsConsistent());
  ASSERT_EQ(tree.GetCount(), items.size());
  for (std::size_t i = 0; i < items.size(); ++i) {
    EXPECT_EQ(entries[i]->Item(), items[i]);
    EXPECT_EQ(entries[i]->Data(), data[i]);
    const std::string key = KeyOf(static_cast<int>(i));
    EXPECT_EQ(tree.Search(key.c_str()), entries[i]);
  }
  EXPECT_EQ(tree.Search("absent"), nullptr);
  // The built tree grows and shrinks as any tree.
  tree.Place("zzzzzz", 1);
  tree.Place("000000a", 2);
  ASSERT_EQ(tree.DeleteKey(KeyOf(0).c_str()), 1);
  EXPECT_TRUE(tree.IsConsistent());
  EXPECT_EQ(tree.GetCount(), items.size() + 1);
}

// A break in the order needs two items: this runs on every size but the one.
class BSTreeSortedRefusalTest : public BSTreeSortedBuildTest {};

TEST_P(BSTreeSortedRefusalTest, ItemsOutOfOrderOrSharingAKeyAreRefusedAndStayTheCallers) {
  const int count = GetParam().keys;
  ASSERT_GE(count, 2) << "one item has no neighbour to break the order with";
  // Each breaks the order at one place: a swap of neighbours, a key given
  // twice, at the start, in the middle and at the end.
  struct Break {
    const char* what;
    int at;
    bool duplicate;
  };
  const Break breaks[] = {{"swap at the start", 0, false},
                          {"swap in the middle", count / 2 - 1, false},
                          {"swap at the end", count - 2, false},
                          {"twice at the start", 0, true},
                          {"twice at the end", count - 2, true}};
  for (const Break& broken : breaks) {
    SCOPED_TRACE(broken.what);
    std::vector<void*> items = AscendingItems(count);
    Item* first = static_cast<Item*>(items[static_cast<std::size_t>(broken.at)]);
    Item* second = static_cast<Item*>(items[static_cast<std::size_t>(broken.at) + 1]);
    if (broken.duplicate) {
      second->key = first->key;
    } else {
      std::swap(first->key, second->key);
    }
    TextTree tree(true, GetParam().hash);
    std::vector<CTreeNode*> entries(items.size());
    EXPECT_EQ(tree.BuildFromSorted(items.data(), items.size(), entries.data()), 0);
    EXPECT_EQ(tree.IsEmpty(), 1);
    EXPECT_TRUE(tree.IsConsistent());
    EXPECT_TRUE(tree.deletions.empty());
    for (void* item : items) delete static_cast<Item*>(item);
    // The refused tree is usable.
    tree.Place("again");
    EXPECT_NE(tree.Find("again"), nullptr);
  }
}

TEST_P(BSTreeSortedBuildTest, EntryWalkVisitsEveryEntryInAscendingOrder) {
  TextTree tree(true, GetParam().hash);
  // A scrambled order: 37 is prime to every size here.
  for (int i = 0; i < GetParam().keys; ++i) tree.Place(KeyOf((i * 37 + 11) % GetParam().keys), i);
  // Deletions reshape the tree; the walk follows the new shape.
  for (int i = 0; i < GetParam().keys; i += 3) tree.DeleteKey(KeyOf(i).c_str());
  std::vector<std::string> walked;
  for (const CTreeNode* entry = tree.FirstEntry(); entry != nullptr;
       entry = tree.NextEntry(entry)) {
    walked.push_back(static_cast<const Item*>(entry->Item())->key);
    EXPECT_EQ(tree.Search(entry->Key()), entry);
  }
  EXPECT_EQ(walked, tree.Keys());
}

// The single item comes first, so that the refusal test can leave it out.
const SortedCase kSortedCases[] = {{"One", 1, SpreadHash},
                                   {"Two", 2, SpreadHash},
                                   {"Small", 8, SpreadHash},
                                   {"FirstIndexed", 9, SpreadHash},
                                   {"FullBuckets", 16, SpreadHash},
                                   {"Indexed", 300, SpreadHash},
                                   {"LongChains", 300, LastByteHash},
                                   {"OneChain", 40, ConstantHash}};

std::string SortedCaseName(const testing::TestParamInfo<SortedCase>& info) {
  return std::string(info.param.label);
}

INSTANTIATE_TEST_SUITE_P(Sizes, BSTreeSortedBuildTest, testing::ValuesIn(kSortedCases),
                         SortedCaseName);
INSTANTIATE_TEST_SUITE_P(SizesOfTwoUp, BSTreeSortedRefusalTest,
                         testing::ValuesIn(std::begin(kSortedCases) + 1, std::end(kSortedCases)),
                         SortedCaseName);

TEST(BSTreeSortedBuildDataTest, WithoutDataEveryEntryKeepsZero) {
  TextTree tree;
  std::vector<void*> items;
  for (int i = 0; i < 20; ++i) items.push_back(new Item{KeyOf(i), i});
  std::vector<CTreeNode*> entries(items.size());
  ASSERT_EQ(tree.BuildFromSorted(items.data(), items.size(), entries.data()), 1);
  for (const auto& entry : tree.EntryData()) EXPECT_EQ(entry.second, 0u) << entry.first;
}

TEST(BSTreeSortedBuildEmptyTest, NoItemsBuildAnEmptyTreeAndTheWalkFindsNone) {
  TextTree tree;
  EXPECT_EQ(tree.BuildFromSorted(nullptr, 0, nullptr), 1);
  EXPECT_EQ(tree.IsEmpty(), 1);
  EXPECT_EQ(tree.FirstEntry(), nullptr);
}

// AppendData writes a collection's data into a list as one block: the list
// must end up as AddId of each entry's data, in the entry walk's order, would
// have made it, whatever room the list had (none, some, exactly enough, or
// room freed at its front), and whatever shape the walk goes through.
struct AppendCase {
  const char* label;
  int entries;
  int keyStep;          // keys are (i * keyStep) % entries: 1 ascending, else scrambled
  int held;             // values in the list before
  int removedFront;     // of those, taken from its front again
  int unrecordedEvery;  // every k-th entry has data 0 (0: none)
};

const AppendCase kAppendCases[] = {
    {"EmptyTreeEmptyList", 0, 1, 0, 0, 0},
    {"EmptyTreeOnHeldIds", 0, 1, 5, 2, 0},
    {"OneEntryIntoNoStorage", 1, 1, 0, 0, 0},
    {"FillsTheLastRoom", 1, 1, 15, 0, 0},
    {"OneMoreThanTheRoom", 2, 1, 15, 0, 0},
    {"OntoAFullList", 9, 7, 16, 0, 0},
    {"SlidesIntoTheFreedFront", 6, 5, 16, 10, 0},
    {"GrowsPastTheFreedFront", 12, 5, 16, 10, 3},
    {"Ascending", 300, 1, 3, 0, 0},
    {"Scrambled", 300, 37, 3, 1, 7},
    {"ScrambledLarge", 5000, 2999, 20, 4, 1},
};

class BSTreeAppendDataTest : public testing::TestWithParam<AppendCase> {};

TEST_P(BSTreeAppendDataTest, BlockStandsWhereAddIdOneByOneWouldPutIt) {
  const AppendCase& param = GetParam();
  TextTree tree;
  int unrecorded = 0;
  for (int i = 0; i < param.entries; ++i) {
    const int number =
        static_cast<int>((static_cast<long long>(i) * param.keyStep) % param.entries);
    const bool zero = param.unrecordedEvery != 0 && number % param.unrecordedEvery == 0;
    unrecorded += zero ? 1 : 0;
    tree.PlaceWithData(KeyOf(number), number, zero ? 0 : 1000u + static_cast<unsigned>(number));
  }
  // Deletions reshape the tree: the walk follows the shape it has.
  if (param.entries > 100) {
    for (int i = 0; i < param.entries; i += 10) {
      if (param.unrecordedEvery != 0 && i % param.unrecordedEvery == 0) --unrecorded;
      tree.DeleteKey(KeyOf(i).c_str());
    }
  }
  ASSERT_TRUE(tree.IsConsistent());
  const auto prepared = [&param](CIdList& list) {
    for (int i = 0; i < param.held; ++i) list.AddId(7 + i, 3);
    for (int i = 0; i < param.removedFront; ++i) list.RemoveAt(0);
  };
  CIdList expected;
  prepared(expected);
  for (const auto& entry : tree.EntryData()) expected.AddId(entry.second, 0);
  CIdList list;
  prepared(list);

  EXPECT_EQ(tree.AppendData(&list), static_cast<std::size_t>(unrecorded));

  ASSERT_EQ(list.GetLength(), expected.GetLength());
  for (std::uint32_t i = 0; i < expected.GetLength(); ++i) {
    std::uint64_t value = 0;
    std::uint64_t data = 0;
    std::uint64_t wanted = 0;
    std::uint64_t wantedData = 0;
    ASSERT_NE(list.GetAt(i, &value, &data), nullptr);
    expected.GetAt(i, &wanted, &wantedData);
    EXPECT_EQ(value, wanted) << "at " << i;
    EXPECT_EQ(data, wantedData) << "at " << i;
  }
  // The walk after the last element and a later AddId see a list like any other.
  list.AddId(99, 0);
  expected.AddId(99, 0);
  std::vector<std::uint64_t> walked;
  for (CListNode* at = list.GetFirst(); at != nullptr; at = list.GetNext(at)) {
    walked.push_back(list.Inspect(at));
  }
  std::vector<std::uint64_t> wantedWalk;
  for (CListNode* at = expected.GetFirst(); at != nullptr; at = expected.GetNext(at)) {
    wantedWalk.push_back(expected.Inspect(at));
  }
  EXPECT_EQ(walked, wantedWalk);
}

INSTANTIATE_TEST_SUITE_P(ListsAndShapes, BSTreeAppendDataTest, testing::ValuesIn(kAppendCases),
                         [](const testing::TestParamInfo<AppendCase>& info) {
                           return std::string(info.param.label);
                         });

// A typed tree reads its keys from its items: an item whose key changes in
// place behind the tree's back breaks the tree's order, or (still in order)
// its index, and IsConsistent finds either; the key put back, the tree is
// whole again.
TEST(BSTreeConsistency, KeysChangedInPlaceBehindTheTreesBackAreFound) {
  struct Case {
    const char* what;
    int count;
    int changed;
    std::size_t at;  // the byte of the key changed
    char to;
  };
  const Case cases[] = {
      {"the order of a tree without an index", 4, 0, 0, 'z'},
      {"the order of an indexed tree", 100, 50, 0, 'z'},
      {"the index of an indexed tree, the order kept", 100, 50, 3, '1'},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TextTree tree;
    std::vector<Item*> items;
    for (int i = 0; i < c.count; ++i) {
      const std::string digits = std::to_string(1000 + 2 * i);
      items.push_back(tree.Place("k" + digits.substr(1)));
    }
    ASSERT_TRUE(tree.IsConsistent());
    std::string& key = items[static_cast<std::size_t>(c.changed)]->key;
    const char was = key[c.at];
    key[c.at] = c.to;
    EXPECT_FALSE(tree.IsConsistent());
    key[c.at] = was;
    EXPECT_TRUE(tree.IsConsistent());
  }
}

// A reservation's room: entries and the first bucket array made ahead (and
// made larger when reserved again), the index kept while removals shrink the
// tree, and both let go by Unreserve as removals would have; the tree stays
// consistent and finds every key throughout, also when it is destroyed
// while reserved.
TEST(BSTreeReservation, RoomIsMadeAheadKeptThroughRemovalsAndLetGo) {
  TextTree tree;
  tree.Reserve(0);
  tree.Unreserve();  // none to end
  tree.Reserve(12);
  tree.Reserve(40);  // more than the first array holds
  ASSERT_TRUE(tree.IsConsistent());
  auto key = [](int i) { return "k" + std::to_string(100 + i); };
  for (int i = 0; i < 30; ++i) {
    tree.Place(key(i));
    ASSERT_TRUE(tree.IsConsistent()) << i;
  }
  tree.Reserve(100);  // the index grows
  ASSERT_TRUE(tree.IsConsistent());
  for (int i = 0; i < 28; ++i) ASSERT_EQ(tree.DeleteKey(key(i).c_str()), 1) << i;
  ASSERT_TRUE(tree.IsConsistent());
  tree.Unreserve();
  EXPECT_TRUE(tree.IsConsistent());
  EXPECT_EQ(tree.Keys(), (std::vector<std::string>{key(28), key(29)}));
  ASSERT_EQ(tree.DeleteKey(key(28).c_str()), 1);
  ASSERT_EQ(tree.DeleteKey(key(29).c_str()), 1);
  tree.Reserve(3);
  tree.Unreserve();  // an empty tree lets its entries go
  EXPECT_TRUE(tree.IsConsistent());
  tree.Place("again");
  EXPECT_NE(tree.Find("again"), nullptr);
  TextTree reserved;
  reserved.Reserve(20);
  reserved.Place("kept");
  EXPECT_TRUE(reserved.IsConsistent());
}

// An entry's fields in the order the public header lays them out. Writing
// through them breaks a tree the way only a stray write into its memory
// could, which is what IsConsistent is there to find.
struct EntryLayout {
  CTreeNode* left;
  CTreeNode* right;
  void* item;
  const void* key;
  unsigned long data;
  CTreeNode* parent;
  CTreeNode* nextInBucket;
  std::uint32_t hash;
  int height;
};
static_assert(sizeof(EntryLayout) == sizeof(CTreeNode), "the entry's layout changed");

EntryLayout& Layout(const CTreeNode* entry) {
  return *reinterpret_cast<EntryLayout*>(const_cast<CTreeNode*>(entry));
}

// Each case breaks one field of an indexed tree whose keys share one hash
// chain, IsConsistent must find it, and the entries put back, the tree is
// whole again.
TEST(BSTreeCorruptionTest, IsConsistentFindsEachBrokenLinkHeightBalanceAndChain) {
  struct Case {
    const char* what;
    // Breaks the tree of root `root`, whose entries are `all`.
    void (*breakIt)(EntryLayout& root, const std::vector<EntryLayout*>& all);
  };
  const Case cases[] = {
      {"the root given a parent",
       [](EntryLayout& root, const std::vector<EntryLayout*>&) { root.parent = root.left; }},
      {"a child that names another parent",
       [](EntryLayout& root, const std::vector<EntryLayout*>&) {
         Layout(root.left).parent = root.right;
       }},
      {"a height one too great",
       [](EntryLayout& root, const std::vector<EntryLayout*>&) { ++root.height; }},
      {"a subtree cut off, the height kept right: out of balance",
       [](EntryLayout& root, const std::vector<EntryLayout*>&) {
         root.right = nullptr;
         root.height = Layout(root.left).height + 1;
       }},
      {"the other subtree cut off, the height kept right: out of balance the other way",
       [](EntryLayout& root, const std::vector<EntryLayout*>&) {
         root.left = nullptr;
         root.height = Layout(root.right).height + 1;
       }},
      // Heights and balance still hold: only the count tells.
      {"a leaf cut off beside a leaf",
       [](EntryLayout&, const std::vector<EntryLayout*>& all) {
         for (EntryLayout* entry : all) {
           if (entry->left != nullptr && entry->right != nullptr &&
               Layout(entry->left).height == 1 && Layout(entry->right).height == 1) {
             entry->right = nullptr;
             return;
           }
         }
         ADD_FAILURE() << "no entry holds two leaves";
       }},
      {"a cached hash that is not the key's",
       [](EntryLayout& root, const std::vector<EntryLayout*>&) { ++Layout(root.left).hash; }},
      // Every key hashes alike: the entry after the cut is in no chain.
      {"a hash chain cut short",
       [](EntryLayout&, const std::vector<EntryLayout*>& all) {
         for (EntryLayout* entry : all) {
           if (entry->nextInBucket != nullptr) {
             entry->nextInBucket = nullptr;
             return;
           }
         }
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TextTree tree(true, ConstantHash);
    for (int i = 0; i < 20; ++i) tree.Place(KeyOf(i), i);
    ASSERT_TRUE(tree.IsConsistent());
    std::vector<EntryLayout*> all;
    std::vector<EntryLayout> kept;
    const CTreeNode* root = nullptr;
    for (const CTreeNode* at = tree.FirstEntry(); at != nullptr; at = tree.NextEntry(at)) {
      all.push_back(&Layout(at));
      kept.push_back(Layout(at));
      if (Layout(at).parent == nullptr) root = at;
    }
    ASSERT_NE(root, nullptr);
    c.breakIt(Layout(root), all);
    EXPECT_FALSE(tree.IsConsistent());
    for (std::size_t i = 0; i < all.size(); ++i) *all[i] = kept[i];
    EXPECT_TRUE(tree.IsConsistent());
  }
}

}  // namespace
