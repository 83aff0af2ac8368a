// The component map's index of entries by name: entries entered and taken
// out in any order stay findable, the ones taken out are gone, and room
// made ahead holds the entries that come.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "compmap/area_index.h"
#include "using_library_namespace.h"

namespace {

typedef std::map<std::string, int> Entries;
typedef qortree_internal::AreaIndex<Entries::value_type> Index;

// Every key of `entries` that `held` marks is found as its own entry, and
// every other one is not.
::testing::AssertionResult FindsExactly(const Index& index, Entries& entries,
                                        const std::vector<bool>& held) {
  std::size_t count = 0;
  for (Entries::value_type& entry : entries) {
    const bool in = held[static_cast<std::size_t>(entry.second)];
    const Entries::value_type* found = index.Find(entry.first.data(), entry.first.size());
    if (found != (in ? &entry : nullptr)) {
      return ::testing::AssertionFailure() << entry.first << (in ? " not found" : " found");
    }
    count += in ? 1 : 0;
  }
  if (index.size() != count) {
    return ::testing::AssertionFailure() << "size " << index.size() << " for " << count;
  }
  return ::testing::AssertionSuccess();
}

// Random entries and removals, in no order the insertions had: removing an
// entry must move the later ones of its probe run back, or they are lost.
TEST(AreaIndexTest, EntriesEnteredAndTakenOutInAnyOrderStayFindable) {
  for (std::uint32_t seed : {1u, 2u, 3u}) {
    SCOPED_TRACE(seed);
    std::mt19937 random(seed);
    Entries entries;
    for (int i = 0; i < 600; ++i) entries.emplace("Area" + std::to_string(random() % 100000), 0);
    std::vector<Entries::value_type*> all;
    for (Entries::value_type& entry : entries) {
      entry.second = static_cast<int>(all.size());
      all.push_back(&entry);
    }
    std::vector<bool> held(all.size(), false);
    Index index;
    EXPECT_EQ(index.Find("Area1", 5), nullptr);  // nothing held, no table
    for (int round = 0; round < 4000; ++round) {
      Entries::value_type* entry = all[random() % all.size()];
      const std::size_t at = static_cast<std::size_t>(entry->second);
      if (held[at]) {
        index.Remove(entry);
      } else {
        index.Reserve(index.size() + 1);
        index.Insert(entry);
      }
      held[at] = !held[at];
      if (round % 97 == 0) {
        ASSERT_TRUE(FindsExactly(index, entries, held)) << "round " << round;
      }
    }
    ASSERT_TRUE(FindsExactly(index, entries, held));
    // Moved whole: the new owner finds them, the old one holds none.
    Index moved(std::move(index));
    EXPECT_TRUE(FindsExactly(moved, entries, held));
    EXPECT_TRUE(FindsExactly(index, entries, std::vector<bool>(all.size(), false)));
  }
}

// A key is found only by its own bytes: not by a prefix, a longer text or
// another letter case.
TEST(AreaIndexTest, KeysAreMatchedByteForByte) {
  Entries entries = {{"Area1", 0}, {"Area12", 1}, {"AREA1", 2}};
  Index index;
  index.Reserve(entries.size());
  for (Entries::value_type& entry : entries) index.Insert(&entry);
  EXPECT_EQ(index.Find("Area1", 5), &*entries.find("Area1"));
  EXPECT_EQ(index.Find("Area12", 6), &*entries.find("Area12"));
  EXPECT_EQ(index.Find("AREA1", 5), &*entries.find("AREA1"));
  EXPECT_EQ(index.Find("Area123", 7), nullptr);
  EXPECT_EQ(index.Find("Area", 4), nullptr);
  EXPECT_EQ(index.Find("area1", 5), nullptr);
}

}  // namespace
