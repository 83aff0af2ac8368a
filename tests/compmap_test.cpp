// Component map: per-area item and display-item lists, their results and
// orders, and deep copies.
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "qortree/comp_map.h"
#include "qortree/obj_tree.h"
#include "talista/str_list.h"

namespace {

using Texts = std::vector<std::string>;

Texts TextsOf(const CStrList& list) {
  Texts texts;
  for (const CDLLNode* position = list.GetFirst(); position != nullptr;
       position = list.GetNext(position)) {
    texts.push_back(CStrList::Text(position));
  }
  return texts;
}

// The texts of one area; "<none>" when the map holds no entry for it.
Texts OneList(const CtaCompMap& map, const char* area, int selector) {
  CStrList out;
  if (map.GetOneList(area, out, selector) == 0) return {"<none>"};
  return TextsOf(out);
}

Texts TotalList(const CtaCompMap& map, int selector) {
  CStrList out;
  EXPECT_EQ(map.GetTotalList(out, selector), 1);
  return TextsOf(out);
}

TEST(CompMapAdding, FirstTextMakesTheEntryAndLaterOnesAppend) {
  CtaCompMap map;
  EXPECT_EQ(map.AddItem("Area1", "P-100"), 0);
  EXPECT_EQ(map.AddItem("Area1", "P-200"), 1);
  EXPECT_EQ(OneList(map, "Area1", 0), (Texts{"P-100", "P-200"}));
  // The display lists are a separate map.
  EXPECT_EQ(OneList(map, "Area1", 1), (Texts{"<none>"}));
  EXPECT_EQ(map.AddDispItem("Area1", "Pump"), 0);
  EXPECT_EQ(OneList(map, "Area1", 1), (Texts{"Pump"}));
}

TEST(CompMapAdding, NullOrEmptyAreaNameStoresNothing) {
  CtaCompMap map;
  EXPECT_EQ(map.AddItem(nullptr, "P-100"), 0);
  EXPECT_EQ(map.AddItem("", "P-100"), 0);
  EXPECT_EQ(map.AddDispItem(nullptr, "Pump"), 0);
  EXPECT_EQ(map.AddDispItem("", "Pump"), 0);
  EXPECT_TRUE(TotalList(map, 0).empty());
  EXPECT_TRUE(TotalList(map, 1).empty());
  EXPECT_EQ(OneList(map, "", 0), (Texts{"<none>"}));
  EXPECT_EQ(OneList(map, nullptr, 1), (Texts{"<none>"}));
}

TEST(CompMapAdding, TextIsSplitIntoOneItemPerLine) {
  CtaCompMap map;
  map.AddItem("Area1", "first\nsecond");
  map.AddItem("Area1", "\nthird\n\nfourth\n");
  EXPECT_EQ(OneList(map, "Area1", 0), (Texts{"first", "second", "third", "fourth"}));
}

TEST(CompMapAdding, EmptyTextStillMakesTheEntry) {
  CtaCompMap map;
  EXPECT_EQ(map.AddDispItem("Area1", ""), 0);
  EXPECT_EQ(OneList(map, "Area1", 1), Texts{});
  EXPECT_EQ(map.AddDispItem("Area1", CtaString()), 1);
}

TEST(CompMapKeys, KeysDifferingInCaseAreSeparateAndUpperCaseSortsFirst) {
  CtaCompMap map;
  map.AddItem("Area1", "lower");
  EXPECT_EQ(map.AddItem("AREA1", "upper"), 0);
  EXPECT_EQ(OneList(map, "Area1", 0), (Texts{"lower"}));
  EXPECT_EQ(OneList(map, "AREA1", 0), (Texts{"upper"}));
  EXPECT_EQ(OneList(map, "area1", 0), (Texts{"<none>"}));
  EXPECT_EQ(TotalList(map, 0), (Texts{"upper", "lower"}));
}

TEST(CompMapKeys, TotalListVisitsAreasInByteOrder) {
  CtaCompMap map;
  const char* areas[] = {"b", "A", "a", "ab", "\xE9"};
  for (const char* area : areas) map.AddDispItem(area, std::string("in ").append(area).c_str());
  EXPECT_EQ(TotalList(map, 1), (Texts{"in A", "in a", "in ab", "in b", "in \xE9"}));
}

TEST(CompMapReading, AnyNonZeroSelectorReadsTheDisplayItems) {
  CtaCompMap map;
  map.AddItem("Area1", "item");
  map.AddDispItem("Area1", "display");
  const int selectors[] = {1, 2, -1, 1000};
  for (int selector : selectors) {
    EXPECT_EQ(OneList(map, "Area1", selector), (Texts{"display"})) << selector;
    EXPECT_EQ(TotalList(map, selector), (Texts{"display"})) << selector;
  }
}

TEST(CompMapReading, OneListReplacesWhatOutHeldOnAHitOnly) {
  CtaCompMap map;
  map.AddItem("Area1", "P-100");
  CStrList out;
  out.AddTextList("old", '\n');
  EXPECT_EQ(map.GetOneList("Area2", out, 0), 0);
  EXPECT_EQ(map.GetOneList(nullptr, out, 0), 0);
  EXPECT_EQ(TextsOf(out), (Texts{"old"}));
  EXPECT_EQ(map.GetOneList("Area1", out, 0), 1);
  EXPECT_EQ(TextsOf(out), (Texts{"P-100"}));
}

TEST(CompMapReading, TotalListAppendsToWhatOutHeld) {
  CtaCompMap map;
  map.AddItem("Area2", "P-200");
  map.AddItem("Area1", "P-100");
  CStrList out;
  out.AddTextList("old", '\n');
  EXPECT_EQ(map.GetTotalList(out, 0), 1);
  EXPECT_EQ(TextsOf(out), (Texts{"old", "P-100", "P-200"}));
}

TEST(CompMapReading, TotalListOfAnEmptyMapIsEmptyAndSucceeds) {
  const CtaCompMap map;
  EXPECT_TRUE(TotalList(map, 0).empty());
}

// An area with two equal item texts and a display list, and an area that
// only the display map holds.
class CompMapDeleteTest : public ::testing::Test {
 protected:
  void SetUp() override {
    map.AddItem("Area1", "P-100\nP-200\nP-100");
    map.AddDispItem("Area1", "Pump A\nPump B");
    map.AddDispItem("Area2", "Valve");
  }
  CtaCompMap map;
};

TEST_F(CompMapDeleteTest, DeletesTheFirstEqualTextOfEachList) {
  EXPECT_EQ(map.DeleteItem("Area1", "P-100", "Pump B"), 1);
  EXPECT_EQ(OneList(map, "Area1", 0), (Texts{"P-200", "P-100"}));
  EXPECT_EQ(OneList(map, "Area1", 1), (Texts{"Pump A"}));
}

TEST_F(CompMapDeleteTest, TextOfSeveralLinesIsTakenBackLineByLine) {
  // Adding filed one item per line; deleting the same text removes each.
  EXPECT_EQ(map.DeleteItem("Area1", "P-200\n\nP-100", "Pump A\nPump B"), 1);
  EXPECT_EQ(OneList(map, "Area1", 0), (Texts{"P-100"}));
  EXPECT_EQ(OneList(map, "Area1", 1), Texts{});
}

// The texts given by length are the part of a longer text (a name's tail):
// exactly that many bytes count, not the rest up to a NUL.
TEST_F(CompMapDeleteTest, TextsGivenByLengthCountOnlyThatManyBytes) {
  const char item[] = "P-200 and more";
  const char display[] = "Pump AB";
  EXPECT_EQ(map.DeleteItem("Area1", item, 5, display, 6), 1);
  EXPECT_EQ(OneList(map, "Area1", 0), (Texts{"P-100", "P-100"}));
  EXPECT_EQ(OneList(map, "Area1", 1), (Texts{"Pump B"}));
  EXPECT_EQ(map.DeleteItem("Area1", item, 0, display, 7), 1);
  EXPECT_EQ(OneList(map, "Area1", 0), (Texts{"P-100", "P-100"}));
  EXPECT_EQ(OneList(map, "Area1", 1), (Texts{"Pump B"}));
}

TEST_F(CompMapDeleteTest, AreaInOneMapOnlyDeletesFromThatMap) {
  EXPECT_EQ(map.DeleteItem("Area2", "P-100", "Valve"), 1);
  EXPECT_EQ(OneList(map, "Area2", 1), Texts{});
  EXPECT_EQ(OneList(map, "Area1", 0), (Texts{"P-100", "P-200", "P-100"}));
}

TEST_F(CompMapDeleteTest, UnknownOrMissingAreaChangesNothing) {
  EXPECT_EQ(map.DeleteItem("Area3", "P-100", "Pump A"), 0);
  EXPECT_EQ(map.DeleteItem("area1", "P-100", "Pump A"), 0);
  EXPECT_EQ(map.DeleteItem(nullptr, "P-100", "Pump A"), 0);
  EXPECT_EQ(map.DeleteItem("", "P-100", "Pump A"), 0);
  EXPECT_EQ(OneList(map, "Area1", 0), (Texts{"P-100", "P-200", "P-100"}));
  EXPECT_EQ(OneList(map, "Area1", 1), (Texts{"Pump A", "Pump B"}));
}

TEST_F(CompMapDeleteTest, TextNotHeldIsIgnoredButTheAreaCounts) {
  EXPECT_EQ(map.DeleteItem("Area1", "P-999", "Nothing"), 1);
  EXPECT_EQ(OneList(map, "Area1", 0), (Texts{"P-100", "P-200", "P-100"}));
}

TEST_F(CompMapDeleteTest, EntriesStayAfterTheirLastTextIsDeleted) {
  map.DeleteItem("Area1", "P-100", "Pump A");
  map.DeleteItem("Area1", "P-200", "Pump B");
  map.DeleteItem("Area1", "P-100", "");
  EXPECT_EQ(OneList(map, "Area1", 0), Texts{});
  EXPECT_EQ(OneList(map, "Area1", 1), Texts{});
  EXPECT_EQ(map.DeleteItem("Area1", "P-100", "Pump A"), 1);
  EXPECT_EQ(map.AddItem("Area1", "P-300"), 1);
}

// Deleting one list's text only: the other text is passed empty, or null in
// the plain-text form; both mean "take nothing back from that list".
TEST_F(CompMapDeleteTest, EmptyOrNullTextTakesNothingFromItsList) {
  struct Case {
    const char* item;
    const char* display;
    Texts items;
    Texts displays;
  };
  const Case cases[] = {
      {"P-100", nullptr, {"P-200", "P-100"}, {"Pump A", "Pump B"}},
      {"P-100", "", {"P-200", "P-100"}, {"Pump A", "Pump B"}},
      {nullptr, "Pump B", {"P-100", "P-200", "P-100"}, {"Pump A"}},
      {"", "Pump B", {"P-100", "P-200", "P-100"}, {"Pump A"}},
      {nullptr, nullptr, {"P-100", "P-200", "P-100"}, {"Pump A", "Pump B"}},
      {"\n\n", "\n", {"P-100", "P-200", "P-100"}, {"Pump A", "Pump B"}},
  };
  for (const Case& test : cases) {
    CtaCompMap plain(map);
    CtaCompMap strings(map);
    EXPECT_EQ(plain.DeleteItem("Area1", test.item, test.display), 1);
    EXPECT_EQ(strings.DeleteItem("Area1", CtaString(test.item), CtaString(test.display)), 1);
    for (const CtaCompMap* after : {&plain, &strings}) {
      EXPECT_EQ(OneList(*after, "Area1", 0), test.items) << (after == &plain ? "plain" : "strings");
      EXPECT_EQ(OneList(*after, "Area1", 1), test.displays)
          << (after == &plain ? "plain" : "strings");
    }
  }
}

// Components filed under keys that differ only by a prefix, a trailing byte,
// case or a byte above 127 each take back their own texts and no other's,
// also when the previous operation found a neighbouring key.
TEST(CompMapExactDeletion, EachComponentTakesBackWhatItFiledUnderItsKey) {
  const char* const areas[] = {"Area", "Area1", "Area1 ", "AREA1", "Area\xE9", "Area\x7F"};
  CtaCompMap map;
  for (const char* area : areas) {
    map.AddItem(area, "P-1");
    map.AddDispItem(area, std::string("Pump in ").append(area).c_str());
    map.AddItem(area, std::string("only ").append(area).c_str());
  }
  CtaCompMap before(map);
  for (const char* deleted : areas) {
    CtaCompMap after(before);
    after.AddItem(deleted, "P-1");  // the entry found last is the deleted one's
    after.DeleteItem(deleted, "P-1", nullptr);
    EXPECT_EQ(after.DeleteItem(deleted, "P-1", std::string("Pump in ").append(deleted).c_str()), 1);
    for (const char* area : areas) {
      const bool isDeleted = std::string(area) == deleted;
      const Texts items = isDeleted ? Texts{std::string("only ") + area}
                                    : Texts{"P-1", std::string("only ") + area};
      EXPECT_EQ(OneList(after, area, 0), items) << deleted << " / " << area;
      EXPECT_EQ(OneList(after, area, 1),
                isDeleted ? Texts{} : Texts{std::string("Pump in ") + area})
          << deleted << " / " << area;
    }
  }
}

TEST_F(CompMapDeleteTest, ClearRemovesEveryEntry) {
  map.Clear();
  EXPECT_TRUE(TotalList(map, 0).empty());
  EXPECT_TRUE(TotalList(map, 1).empty());
  EXPECT_EQ(map.DeleteItem("Area1", "P-100", "Pump A"), 0);
  EXPECT_EQ(map.AddItem("Area1", "P-100"), 0);
}

// The copy must hold the same texts and then change on its own.
void ExpectDeepCopy(CtaCompMap& original, CtaCompMap& copy) {
  EXPECT_EQ(OneList(copy, "Area1", 0), (Texts{"P-100", "P-200", "P-100"}));
  EXPECT_EQ(OneList(copy, "Area1", 1), (Texts{"Pump A", "Pump B"}));
  EXPECT_EQ(OneList(copy, "Area2", 1), (Texts{"Valve"}));
  EXPECT_EQ(OneList(copy, "Area2", 0), (Texts{"<none>"}));

  copy.DeleteItem("Area1", "P-100", "Pump A");
  copy.AddItem("Area3", "New");
  original.Clear();
  EXPECT_EQ(OneList(copy, "Area1", 0), (Texts{"P-200", "P-100"}));
  EXPECT_EQ(OneList(copy, "Area3", 0), (Texts{"New"}));
  EXPECT_EQ(OneList(original, "Area3", 0), (Texts{"<none>"}));
}

TEST_F(CompMapDeleteTest, CopyConstructionCopiesBothMapsDeeply) {
  CtaCompMap copy(map);
  ExpectDeepCopy(map, copy);
}

TEST_F(CompMapDeleteTest, AssignmentReplacesTheTargetWithADeepCopy) {
  CtaCompMap copy;
  copy.AddItem("Old", "gone");
  copy = map;
  EXPECT_EQ(OneList(copy, "Old", 0), (Texts{"<none>"}));
  ExpectDeepCopy(map, copy);
}

TEST_F(CompMapDeleteTest, SwapExchangesBothMapsWholeAndTheLookupsFollow) {
  CtaCompMap other;
  other.AddItem("Old", "gone");
  map.Swap(other);
  EXPECT_EQ(OneList(map, "Old", 0), (Texts{"gone"}));
  EXPECT_EQ(OneList(map, "Area1", 0), (Texts{"<none>"}));
  // `other` holds the map's old content, and changes to it (through the
  // entries its lookups remember) reach only it.
  EXPECT_EQ(other.DeleteItem("Area1", "P-100", "Pump A"), 1);
  EXPECT_EQ(OneList(other, "Area1", 0), (Texts{"P-200", "P-100"}));
  EXPECT_EQ(OneList(other, "Area2", 1), (Texts{"Valve"}));
  EXPECT_EQ(map.AddItem("Old", "more"), 1);
  EXPECT_EQ(OneList(map, "Old", 0), (Texts{"gone", "more"}));
  EXPECT_EQ(OneList(other, "Old", 0), (Texts{"<none>"}));
  // An empty map swaps as well, both ways.
  CtaCompMap empty;
  empty.Swap(other);
  EXPECT_TRUE(TotalList(other, 0).empty());
  EXPECT_EQ(OneList(empty, "Area2", 1), (Texts{"Valve"}));
}

TEST_F(CompMapDeleteTest, SelfAssignmentChangesNothing) {
  CtaCompMap& self = map;
  map = self;
  EXPECT_EQ(OneList(map, "Area1", 0), (Texts{"P-100", "P-200", "P-100"}));
  EXPECT_EQ(OneList(map, "Area2", 1), (Texts{"Valve"}));
}

// The class layout is one pointer to a state that only the library's source
// knows: a host built with other standard-library settings shares it.
static_assert(sizeof(CtaCompMap) == sizeof(void*), "CtaCompMap holds more than its state pointer");

// Maps that have never been filled, or were cleared, read as empty and copy
// as empty; filling them later works as on a new map.
TEST(CompMapState, MapWithoutStateReadsCopiesAndFillsAsEmpty) {
  const CtaCompMap fresh;
  EXPECT_EQ(OneList(fresh, "Area1", 0), (Texts{"<none>"}));
  EXPECT_TRUE(TotalList(fresh, 1).empty());

  CtaCompMap copy(fresh);
  EXPECT_EQ(copy.DeleteItem("Area1", "P-100", "Pump"), 0);
  EXPECT_EQ(copy.AddItem("Area1", "P-100"), 0);
  EXPECT_EQ(OneList(copy, "Area1", 0), (Texts{"P-100"}));

  // Assigning an empty map empties the target; filling it again starts anew.
  copy = fresh;
  EXPECT_TRUE(TotalList(copy, 0).empty());
  EXPECT_EQ(copy.AddDispItem("Area1", "Pump"), 0);
  EXPECT_EQ(OneList(copy, "Area1", 1), (Texts{"Pump"}));

  // An empty map copied from a cleared one, and a filled one from it.
  copy.Clear();
  CtaCompMap fromCleared(copy);
  EXPECT_TRUE(TotalList(fromCleared, 1).empty());
  copy.AddItem("Area2", "V-1");
  fromCleared = copy;
  EXPECT_EQ(OneList(fromCleared, "Area2", 0), (Texts{"V-1"}));
  copy.Clear();
  EXPECT_EQ(OneList(fromCleared, "Area2", 0), (Texts{"V-1"}));
}

// The map remembers the entry it found last; the memory must never outlive
// the entry nor stand for a key that only resembles it.
TEST(CompMapLookups, TheEntryFoundLastIsForgottenWhenEntriesGo) {
  CtaCompMap map;
  map.AddItem("Area1", "old");
  map.Clear();  // "Area1" was the entry found last
  EXPECT_EQ(map.DeleteItem("Area1", "old", "old"), 0);
  EXPECT_EQ(map.AddItem("Area1", "new"), 0);
  EXPECT_EQ(OneList(map, "Area1", 0), (Texts{"new"}));

  CtaCompMap other;
  other.AddItem("Area1", "theirs");
  other.AddDispItem("Area1", "shown");
  map = other;  // the old "Area1" entries go with the old maps
  EXPECT_EQ(map.DeleteItem("Area1", "theirs", "shown"), 1);
  EXPECT_EQ(OneList(map, "Area1", 0), Texts{});
  EXPECT_EQ(OneList(map, "Area1", 1), Texts{});
  EXPECT_EQ(OneList(other, "Area1", 0), (Texts{"theirs"}));
}

TEST(CompMapLookups, AlternatingAndCaseDifferentAreasReachTheirOwnLists) {
  CtaCompMap map;
  const char* const areas[] = {"Area1", "AREA1", "Area2", "Area1", "AREA1"};
  for (const char* area : areas) map.AddItem(area, area);
  EXPECT_EQ(map.DeleteItem("area1", "Area1", nullptr), 0);
  EXPECT_EQ(map.DeleteItem("Area1", "AREA1", nullptr), 1);  // not held there
  EXPECT_EQ(OneList(map, "Area1", 0), (Texts{"Area1", "Area1"}));
  EXPECT_EQ(OneList(map, "AREA1", 0), (Texts{"AREA1", "AREA1"}));
  EXPECT_EQ(OneList(map, "Area2", 0), (Texts{"Area2"}));
}

// Many areas, reached in random order by adds and deletes, against a model
// of two ordered maps of texts. The names share long prefixes, some are
// prefixes of others and some differ in case only, so that a lookup which
// matched a near key, or an index out of step with its map, shows as a wrong
// list or a wrong result.
class CompMapModelTest : public ::testing::Test {
 protected:
  using Model = std::map<std::string, Texts>;

  CompMapModelTest() {
    for (int number = 0; number < 300; ++number) {
      names.push_back("Plant/Unit-7/Area-" + std::to_string(number));
      if (number % 25 == 0) names.push_back("PLANT/Unit-7/Area-" + std::to_string(number));
    }
  }

  const std::string& AnyName() {
    return names[std::uniform_int_distribution<std::size_t>(0, names.size() - 1)(random)];
  }
  // A text of `area`'s list in `model`, or one it does not hold.
  std::string AnyTextOf(const Model& model, const std::string& area) {
    const Model::const_iterator entry = model.find(area);
    if (entry == model.end() || entry->second.empty() || random() % 4 == 0) return "absent";
    return entry->second[random() % entry->second.size()];
  }
  static int Add(Model& model, const std::string& area, const std::string& text) {
    const int existed = model.count(area) != 0 ? 1 : 0;
    Texts& texts = model[area];
    if (!text.empty()) texts.push_back(text);
    return existed;
  }
  static void DeleteFirst(Model& model, const std::string& area, const std::string& text) {
    const Model::iterator entry = model.find(area);
    if (entry == model.end() || text.empty()) return;
    for (Texts::iterator at = entry->second.begin(); at != entry->second.end(); ++at) {
      if (*at == text) {
        entry->second.erase(at);
        return;
      }
    }
  }
  // Every name's two lists in `map` against the models, then both maps whole.
  void ExpectAsModelled(const CtaCompMap& map) const {
    for (const std::string& name : names) {
      for (int selector : {0, 1}) {
        const Model& model = selector == 0 ? items : dispItems;
        const Model::const_iterator entry = model.find(name);
        EXPECT_EQ(OneList(map, name.c_str(), selector),
                  entry != model.end() ? entry->second : Texts{"<none>"})
            << name << " selector " << selector;
      }
    }
    for (int selector : {0, 1}) {
      Texts total;
      for (const Model::value_type& entry : selector == 0 ? items : dispItems) {
        total.insert(total.end(), entry.second.begin(), entry.second.end());
      }
      EXPECT_EQ(TotalList(map, selector), total);
    }
  }
  // `steps` random adds and deletes on `map` and the models, each result and
  // the touched lists compared as they go.
  void RunSteps(CtaCompMap& map, int steps) {
    for (int step = 0; step < steps; ++step) {
      const std::string& area = AnyName();
      const std::string text = "T" + std::to_string(step % 97);
      switch (random() % 5) {
        case 0:
          ASSERT_EQ(map.AddItem(area.c_str(), text.c_str()), Add(items, area, text)) << area;
          break;
        case 1:
          ASSERT_EQ(map.AddDispItem(area.c_str(), text.c_str()), Add(dispItems, area, text))
              << area;
          break;
        default: {
          const std::string item = AnyTextOf(items, area);
          const std::string display = random() % 3 == 0 ? "" : AnyTextOf(dispItems, area);
          const int held = items.count(area) + dispItems.count(area) != 0 ? 1 : 0;
          ASSERT_EQ(map.DeleteItem(area.c_str(), item.c_str(), display.c_str()), held) << area;
          DeleteFirst(items, area, item);
          DeleteFirst(dispItems, area, display);
        }
      }
      const Model::const_iterator entry = items.find(area);
      ASSERT_EQ(OneList(map, area.c_str(), 0),
                entry != items.end() ? entry->second : Texts{"<none>"})
          << area;
    }
  }

  std::vector<std::string> names;
  std::mt19937 random{20240611};
  Model items;
  Model dispItems;
};

TEST_F(CompMapModelTest, RandomAddsAndDeletesOverManyAreasMatchTheModel) {
  CtaCompMap map;
  RunSteps(map, 6000);
  ExpectAsModelled(map);
}

TEST_F(CompMapModelTest, CopiesAndSwappedMapsFindTheirOwnEntries) {
  CtaCompMap original;
  RunSteps(original, 3000);
  const Model itemsBefore = items;
  const Model dispItemsBefore = dispItems;

  // The copy's lookups must reach its own lists: changing it leaves the
  // original as it was, and the original's lookups still work.
  CtaCompMap copy(original);
  RunSteps(copy, 3000);
  ExpectAsModelled(copy);
  const Model copyItems = items;
  const Model copyDispItems = dispItems;
  items = itemsBefore;
  dispItems = dispItemsBefore;
  ExpectAsModelled(original);
  CtaCompMap assigned;
  assigned.AddItem(names[0].c_str(), "replaced");
  assigned = original;
  RunSteps(assigned, 1000);
  ExpectAsModelled(assigned);

  // After a swap each map finds the other's entries, and changes them.
  items = copyItems;
  dispItems = copyDispItems;
  original.Swap(copy);
  RunSteps(original, 2000);
  ExpectAsModelled(original);
}

}  // namespace

namespace {

TEST(CompMapPlainTexts, PlainTextFormsBehaveAsTheStringForms) {
  CtaCompMap viaStrings;
  CtaCompMap viaTexts;
  const char* const texts[] = {"P-1\nP-2", nullptr, "", "P-1"};
  for (const char* text : texts) {
    EXPECT_EQ(viaTexts.AddItem("A", text), viaStrings.AddItem("A", CtaString(text)));
    EXPECT_EQ(viaTexts.AddDispItem("A", text), viaStrings.AddDispItem("A", CtaString(text)));
  }
  EXPECT_EQ(viaTexts.AddItem(nullptr, "x"), 0);
  EXPECT_EQ(viaTexts.DeleteItem("A", "P-1", nullptr),
            viaStrings.DeleteItem("A", CtaString("P-1"), CtaString()));
  EXPECT_EQ(viaTexts.DeleteItem("B", "P-1", "P-1"), 0);
  for (int selector : {0, 1}) {
    EXPECT_EQ(OneList(viaTexts, "A", selector), OneList(viaStrings, "A", selector));
  }
  EXPECT_EQ(OneList(viaTexts, "A", 0), (Texts{"P-2", "P-1"}));
}

}  // namespace

namespace {

// Each key of one map with its texts, as VisitLists gives them in place:
// "key|text|text", the lengths checked against the texts.
Texts ListsOf(const CtaCompMap& map, int selector) {
  Texts lists;
  map.VisitLists(
      selector,
      [](const char* key, std::size_t keyLength, const CStrList& texts, void* context) {
        EXPECT_EQ(std::string(key).size(), keyLength);
        std::string line(key, keyLength);
        for (const CDLLNode* at = texts.GetFirst(); at != nullptr; at = texts.GetNext(at)) {
          EXPECT_EQ(std::string(CStrList::Text(at)).size(), CStrList::Length(at));
          line.append("|").append(CStrList::Text(at), CStrList::Length(at));
        }
        static_cast<Texts*>(context)->push_back(line);
      },
      &lists);
  return lists;
}

TEST(CompMapKeys, VisitListsGivesEachMapsOwnKeysInByteOrderWithTheirListsEmptyOnesIncluded) {
  CtaCompMap map;
  EXPECT_TRUE(ListsOf(map, 0).empty());
  map.AddItem("b", "x\ny");
  map.AddItem("B", "");  // an entry with no item
  map.AddItem("a", "only");
  map.AddItem("b", "z");
  map.AddDispItem("c", "shown");
  map.DeleteItem("a", "only", "");  // the entry stays with an empty list
  EXPECT_EQ(ListsOf(map, 0), (Texts{"B", "a", "b|x|y|z"}));
  EXPECT_EQ(ListsOf(map, 1), (Texts{"c|shown"}));
  EXPECT_EQ(ListsOf(map, 7), (Texts{"c|shown"}));
  // The lists are the map's own: what a later add files shows in the next visit.
  map.AddDispItem("c", "again");
  EXPECT_EQ(ListsOf(map, 1), (Texts{"c|shown|again"}));
  map.Clear();
  EXPECT_TRUE(ListsOf(map, 0).empty());
  EXPECT_TRUE(ListsOf(map, 1).empty());
}

// Readers on several threads share one map that nobody changes. Each asks
// for areas in its own order, so that a read path which remembered the area
// it found (or made state on first use) would race with the others; a thread
// sanitizer build reports such a write, and any build sees wrong texts when
// one reader's memory leads another to the wrong list.
TEST(CompMapThreads, ConstReadsRunConcurrentlyOnAnUnchangedMap) {
  CtaCompMap map;
  const char* const areas[] = {"Area1", "Area2", "AREA1", "Area3"};
  for (const char* area : areas) {
    map.AddItem(area, std::string("item of ").append(area).c_str());
    map.AddDispItem(area, std::string("shown in ").append(area).c_str());
  }
  const CtaCompMap never;  // holds no state: readers must not make one
  const CtaCompMap& shared = map;
  constexpr int kThreads = 4;
  std::vector<int> faults(kThreads, 0);
  std::vector<std::thread> readers;
  for (int thread = 0; thread < kThreads; ++thread) {
    readers.emplace_back([&, thread] {
      for (int round = 0; round < 500; ++round) {
        const char* area = areas[(thread + round) % 4];
        const int selector = (thread + round) % 2;
        const std::string expected = std::string(selector == 0 ? "item of " : "shown in ") + area;
        if (OneList(shared, area, selector) != Texts{expected}) ++faults[thread];
        if (TotalList(shared, selector).size() != 4) ++faults[thread];
        if (ListsOf(shared, selector).size() != 4) ++faults[thread];
        if (!ListsOf(never, selector).empty()) ++faults[thread];
        if (OneList(never, area, selector) != Texts{"<none>"}) ++faults[thread];
        if (!TotalList(never, selector).empty()) ++faults[thread];
      }
    });
  }
  for (std::thread& reader : readers) reader.join();
  EXPECT_EQ(faults, std::vector<int>(kThreads, 0));
}

// A tree's undo takes a new key's entries out of the map whole and puts
// them back on redo. Among many keys, each taken out or put back in any
// order, every other key stays findable by name and the keys taken out
// are gone.
TEST(CompMapIndex, EntriesTakenOutAndPutBackByUndoLeaveEveryOtherKeyFindable) {
  constexpr int kAreas = 300;
  CQORObjTree tree;
  tree.AddSource("S", nullptr, QOR_ORIGIN_SIMULATOR);
  ASSERT_EQ(tree.EnableUndo(2 * kAreas), 1);
  std::vector<std::string> areas;
  for (int i = 0; i < kAreas; ++i) {
    areas.push_back("Area" + std::to_string(i * 7919 % 1000));
    tree.AddArea("S", areas.back().c_str(), nullptr, QOR_ORIGIN_SIMULATOR);
    const std::string name = "COMPONENT-0000" + areas.back();
    ASSERT_NE(tree.AddTaComp("S", areas.back().c_str(), name.c_str(), "shown", nullptr), 0u);
  }
  // Whether each key is in the map, against what it says.
  const auto check = [&](int present, const char* when) {
    for (int i = 0; i < kAreas; ++i) {
      const Texts expected =
          i < present ? Texts{areas[static_cast<std::size_t>(i)]} : Texts{"<none>"};
      ASSERT_EQ(OneList(tree.GetCmpMap(), areas[static_cast<std::size_t>(i)].c_str(), 0), expected)
          << when << ", " << present << " present, key " << areas[static_cast<std::size_t>(i)];
      ASSERT_EQ(OneList(tree.GetCmpMap(), areas[static_cast<std::size_t>(i)].c_str(), 1),
                i < present ? Texts{"shown"} : Texts{"<none>"});
    }
  };
  check(kAreas, "filled");
  for (int present = kAreas; present > 0; --present) {
    ASSERT_EQ(tree.Undo(), 1);  // the component: its key's entries go
    ASSERT_EQ(tree.Undo(), 1);  // the area
    check(present - 1, "undone");
  }
  for (int present = 0; present < kAreas; ++present) {
    ASSERT_EQ(tree.Redo(), 1);
    ASSERT_EQ(tree.Redo(), 1);
    if (present % 10 == 0) check(present + 1, "redone");
  }
  check(kAreas, "all redone");
}

}  // namespace
