// Many threads reading one tree at once: every const operation (lookups by id
// and by name, information queries, listings, impact analysis, mapping
// queries, Validate, copying the tree) and the component map's reads, on a
// tree that no thread changes. Built for ThreadSanitizer (the tsan preset),
// which fails the run on any race; each thread also checks every answer
// against the values worked out before the threads start, so a read that a
// race spoilt fails here even where no sanitizer watches.
#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "qortree/obj_tree.h"
#include "talista/id_list.h"
#include "talista/str_list.h"
#include "talista/ta_string.h"

namespace {

constexpr int kThreads = 8;
constexpr int kSources = 4;
constexpr int kAreasPerSource = 4;
constexpr int kModelsPerArea = 20;
constexpr int kTaCompsPerArea = 200;  // 3200 components in all
constexpr int kStreamsPerSource = 24;

// Zero-padded numbers, so that names sort (without regard to case) in the
// order they are made and every listing's expected order is that order.
std::string Numbered(const char* prefix, int number) {
  char text[64];
  std::snprintf(text, sizeof text, "%s%05d", prefix, number);
  return text;
}

std::vector<unsigned long> Ids(const CIdList& list) {
  std::vector<unsigned long> ids;
  for (std::uint32_t i = 0; i < list.GetLength(); ++i) {
    std::uint64_t value = 0;
    list.GetAt(i, &value);
    ids.push_back(static_cast<unsigned long>(value));
  }
  return ids;
}

std::string Texts(const CStrList& list) {
  CtaString joined;
  list.GetTextList(joined, "\n");
  return joined.Text() != nullptr ? joined.Text() : "";
}

struct TaCompFacts {
  unsigned long id;
  std::string source, area, name, displayName, model;
  unsigned long mappedTo;  // 0 when not mapped
};

struct AreaFacts {
  unsigned long id;
  std::string source, name;
  std::vector<unsigned long> models, taComps;  // in name order
  std::string items, displayItems;             // the component map's lists
};

struct StreamFacts {
  unsigned long id;
  std::string source, name;
  unsigned long streamClass;
};

// The tree and what every read of it must answer, all recorded while the
// tree was built on one thread.
class ConcurrentReadersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const unsigned long classes[] = {QOR_CLASS_PROCESS_STREAM, QOR_CLASS_PREMAP_STREAM,
                                     QOR_CLASS_UTILITY_STREAM, QOR_CLASS_USER_STREAM};
    for (int s = 0; s < kSources; ++s) {
      const std::string source = Numbered("Source-", s);
      sourceIds_.push_back(tree_.AddSource(source.c_str(), nullptr, QOR_ORIGIN_SIMULATOR));
      std::vector<unsigned long> sourceImpact;
      for (int a = 0; a < kAreasPerSource; ++a) AddArea(source, a);
      for (int a = 0; a < kAreasPerSource; ++a) {
        sourceImpact.push_back(areas_[areas_.size() - kAreasPerSource + a].id);
      }
      for (int a = 0; a < kAreasPerSource; ++a) {
        const AreaFacts& area = areas_[areas_.size() - kAreasPerSource + a];
        sourceImpact.insert(sourceImpact.end(), area.models.begin(), area.models.end());
        sourceImpact.insert(sourceImpact.end(), area.taComps.begin(), area.taComps.end());
      }
      for (int k = 0; k < kStreamsPerSource; ++k) {
        const std::string name = Numbered("Stream-", k);
        const unsigned long streamClass = classes[k % 4];
        const unsigned long id = tree_.AddStream(source.c_str(), name.c_str(), streamClass, "s");
        streams_.push_back({id, source, name, streamClass});
        sourceImpact.push_back(id);
      }
      sourceImpact_.push_back(sourceImpact);
    }
    // The map's total lists, area entries in ascending key order, which is
    // the order of the zero-padded area names.
    for (const AreaFacts& area : areas_) {
      AppendLines(totalItems_, area.items);
      AppendLines(totalDisplayItems_, area.displayItems);
    }
    ASSERT_EQ(tree_.Validate(), 1);
    ASSERT_EQ(taComps_.size(), std::size_t{kSources * kAreasPerSource * kTaCompsPerArea});
    map_ = &tree_.GetCmpMap();
  }

  static void AppendLines(std::string& to, const std::string& lines) {
    if (lines.empty()) return;
    if (!to.empty()) to += '\n';
    to += lines;
  }

  // An area with its models and components; every other component mapped,
  // to a model of this area or (every sixth) of the area made before it.
  void AddArea(const std::string& source, int a) {
    AreaFacts area;
    area.source = source;
    area.name = Numbered("Area-", static_cast<int>(areas_.size()));
    area.id = tree_.AddArea(source.c_str(), area.name.c_str(), nullptr, QOR_ORIGIN_USER);
    for (int m = 0; m < kModelsPerArea; ++m) {
      const std::string name = Numbered("Model-", m);
      area.models.push_back(
          tree_.AddSimModel(source.c_str(), area.name.c_str(), name.c_str(), "model", nullptr));
      mapped_[area.models.back()];
    }
    for (int c = 0; c < kTaCompsPerArea; ++c) {
      TaCompFacts comp;
      comp.source = source;
      comp.area = area.name;
      // Unique in the tree (a model holds one component per name), and long
      // enough for an item text in the component map (from the 15th
      // character on).
      comp.name = Numbered((area.name + "-Component-").c_str(), c);
      comp.displayName = Numbered("Display ", c);
      comp.model = Numbered("model text ", c);
      comp.mappedTo = 0;
      if (c % 2 == 0) {
        const bool otherArea = c % 6 == 0 && a > 0;
        const std::vector<unsigned long>& models = otherArea ? areas_.back().models : area.models;
        comp.mappedTo = models[static_cast<std::size_t>(c) % models.size()];
        comp.id =
            tree_.AddMappedTaComp(source.c_str(), area.name.c_str(), comp.name.c_str(),
                                  comp.mappedTo, comp.displayName.c_str(), comp.model.c_str());
        mapped_[comp.mappedTo].push_back(comp.id);
      } else {
        comp.id = tree_.AddTaComp(source.c_str(), area.name.c_str(), comp.name.c_str(),
                                  comp.displayName.c_str(), comp.model.c_str());
      }
      area.taComps.push_back(comp.id);
      AppendLines(area.items, comp.name.substr(14));
      AppendLines(area.displayItems, comp.displayName);
      taComps_.push_back(comp);
    }
    areas_.push_back(area);
  }

  // One reader's mixed load; returns the number of wrong answers and keeps
  // the first one's description.
  int ReadMixed(unsigned seed, int operations, std::string& firstWrong) const;
  // One reader's whole-tree operations: Validate, copies, total listings.
  int ReadWhole(int rounds, std::string& firstWrong) const;

  CQORObjTree tree_;
  const CtaCompMap* map_ = nullptr;  // the tree's map, read through const only
  std::vector<unsigned long> sourceIds_;
  std::vector<std::vector<unsigned long>> sourceImpact_;
  std::vector<AreaFacts> areas_;
  std::vector<TaCompFacts> taComps_;
  std::vector<StreamFacts> streams_;
  // Model id -> the components mapped to it, in name order: they come from
  // at most two areas, the earlier area's first (its name sorts first, and
  // component names start with their area's), each area's in name order.
  std::map<unsigned long, std::vector<unsigned long>> mapped_;
  std::string totalItems_, totalDisplayItems_;
};

// Counts a wrong answer and keeps the description of the first.
class Wrong {
 public:
  explicit Wrong(std::string& first) : first_(first) {}
  void Check(bool holds, const char* what, unsigned long id) {
    if (holds) return;
    if (count_++ == 0) first_ = std::string(what) + " (id " + std::to_string(id) + ")";
  }
  int Count() const { return count_; }

 private:
  std::string& first_;
  int count_ = 0;
};

std::string Lower(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

std::string Upper(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

// Runs `read` on `threads` threads released together, so that their reads
// overlap; returns the wrong answers of all of them and the first one's
// description.
template <class Read>
int RunTogether(int threads, Read read, std::string& firstWrong) {
  std::atomic<int> waiting{threads};
  std::vector<int> wrong(static_cast<std::size_t>(threads), 0);
  std::vector<std::string> first(static_cast<std::size_t>(threads));
  std::vector<std::thread> workers;
  for (int t = 0; t < threads; ++t) {
    workers.emplace_back([&, t] {
      waiting.fetch_sub(1);
      while (waiting.load() != 0) std::this_thread::yield();
      wrong[static_cast<std::size_t>(t)] = read(t, first[static_cast<std::size_t>(t)]);
    });
  }
  int total = 0;
  for (std::thread& worker : workers) worker.join();
  for (int t = threads - 1; t >= 0; --t) {
    total += wrong[static_cast<std::size_t>(t)];
    if (wrong[static_cast<std::size_t>(t)] != 0) firstWrong = first[static_cast<std::size_t>(t)];
  }
  return total;
}

}  // namespace

int ConcurrentReadersTest::ReadMixed(unsigned seed, int operations, std::string& firstWrong) const {
  Wrong wrong(firstWrong);
  std::mt19937 random(seed);
  char source[256], area[256], name[256], display[256], model[256];
  for (int i = 0; i < operations; ++i) {
    const TaCompFacts& comp = taComps_[random() % taComps_.size()];
    const AreaFacts& someArea = areas_[random() % areas_.size()];
    const StreamFacts& stream = streams_[random() % streams_.size()];
    const std::size_t s = random() % sourceIds_.size();
    CIdList list;
    switch (random() % 12) {
      case 0: {
        const CQORObjTreeNode* node = tree_.GetNode(comp.id);
        wrong.Check(node != nullptr && node->Id() == comp.id && comp.name == node->Name(),
                    "GetNode finds the component", comp.id);
        const CQORObjTreeNode* creator = node != nullptr ? node->Creator() : nullptr;
        wrong.Check((creator != nullptr ? creator->Id() : 0) == comp.mappedTo,
                    "the component's creator", comp.id);
        break;
      }
      case 1:
        wrong.Check(tree_.GetTaCompId(Upper(comp.source).c_str(), Lower(comp.area).c_str(),
                                      Lower(comp.name).c_str()) == comp.id,
                    "GetTaCompId without regard to case", comp.id);
        wrong.Check(
            tree_.GetSimModelId(comp.source.c_str(), comp.area.c_str(), comp.name.c_str()) == 0,
            "a component is no simulator model", comp.id);
        break;
      case 2:
        wrong.Check(tree_.GetInfoTaComp(comp.id, source, area, name, display, model) == 1 &&
                        comp.source == source && comp.area == area && comp.name == name &&
                        comp.displayName == display && comp.model == model,
                    "GetInfoTaComp", comp.id);
        break;
      case 3:
        name[0] = 'x';
        wrong.Check(tree_.GetInfoTaComp(comp.id, source, sizeof source, area, sizeof area, name,
                                        comp.name.size(), nullptr, 0, nullptr, 0) == 0 &&
                        name[0] == 'x',
                    "a bounded GetInfoTaComp refuses a short buffer", comp.id);
        break;
      case 4: {
        unsigned long streamClass = 0;
        wrong.Check(tree_.GetInfoStream(stream.id, source, name, streamClass, nullptr) == 1 &&
                        streamClass == stream.streamClass && stream.source == source &&
                        stream.name == name,
                    "GetInfoStream", stream.id);
        wrong.Check(
            tree_.GetStreamId(stream.source.c_str(), Lower(stream.name).c_str(), 0) == stream.id,
            "GetStreamId", stream.id);
        break;
      }
      case 5: {
        CIdList models;
        wrong.Check(
            tree_.GetAreaTaCompIds(someArea.id, &list) == 1 && Ids(list) == someArea.taComps,
            "GetAreaTaCompIds", someArea.id);
        wrong.Check(
            tree_.GetAreaSimIds(someArea.id, &models) == 1 && Ids(models) == someArea.models,
            "GetAreaSimIds", someArea.id);
        break;
      }
      case 6:
        wrong.Check(tree_.GetImpactIds(sourceIds_[s], &list) == 1 && Ids(list) == sourceImpact_[s],
                    "GetImpactIds of a source", sourceIds_[s]);
        break;
      case 7: {
        unsigned long parent = 0;
        const int found = tree_.GetTaCompSimParent(comp.id, parent);
        wrong.Check(tree_.IsMappedTaComp(comp.id) == (comp.mappedTo != 0 ? 1 : 0) &&
                        found == (comp.mappedTo != 0 ? 1 : 0) && parent == comp.mappedTo,
                    "the component's mapping", comp.id);
        const unsigned long modelId = someArea.models[random() % someArea.models.size()];
        wrong.Check(
            tree_.GetSimModelMapIds(modelId, &list) == 1 && Ids(list) == mapped_.at(modelId),
            "GetSimModelMapIds", modelId);
        break;
      }
      case 8: {
        CStrList out;
        const int selector = static_cast<int>(random() % 2);
        wrong.Check(map_->GetOneList(someArea.name.c_str(), out, selector) == 1 &&
                        Texts(out) == (selector == 0 ? someArea.items : someArea.displayItems),
                    "GetOneList", someArea.id);
        break;
      }
      case 9: {
        CIdList sources;
        wrong.Check(
            tree_.GetSources(&sources, QOR_ORIGIN_UNKNOWN) == 1 && Ids(sources) == sourceIds_,
            "GetSources", 0);
        wrong.Check(tree_.GetSourceStreamIds(sourceIds_[s], &list, stream.streamClass) == 1 &&
                        list.GetLength() == kStreamsPerSource / 4,
                    "GetSourceStreamIds of one class", sourceIds_[s]);
        break;
      }
      case 10:
        wrong.Check(tree_.GetInfoArea(someArea.id, source, area, nullptr) == 1 &&
                        someArea.source == source && someArea.name == area,
                    "GetInfoArea", someArea.id);
        wrong.Check(tree_.GetAreaId(Lower(someArea.source).c_str(), Upper(someArea.name).c_str()) ==
                        someArea.id,
                    "GetAreaId without regard to case", someArea.id);
        break;
      default:
        // Ids that must find nothing: the unused block, a released-never
        // slot above the high-water mark, an id of the wrong kind.
        wrong.Check(tree_.GetNode(62000001UL + comp.id % 1000) == nullptr &&
                        tree_.GetNode(QOR_LAST_TACOMP_ID) == nullptr &&
                        tree_.GetInfoSimModel(comp.id, source, area, name, nullptr, nullptr) == 0,
                    "ids that find nothing", comp.id);
        wrong.Check(
            tree_.GetSourceTaCompIds(sourceIds_[s], &list) == 1 &&
                list.GetLength() == static_cast<std::uint64_t>(kAreasPerSource * kTaCompsPerArea),
            "GetSourceTaCompIds", sourceIds_[s]);
        break;
    }
  }
  return wrong.Count();
}

int ConcurrentReadersTest::ReadWhole(int rounds, std::string& firstWrong) const {
  Wrong wrong(firstWrong);
  std::vector<unsigned long> allTaComps;
  for (const TaCompFacts& comp : taComps_) allTaComps.push_back(comp.id);
  for (int round = 0; round < rounds; ++round) {
    wrong.Check(tree_.Validate() == 1, "Validate", 0);
    CIdList list;
    wrong.Check(tree_.GetTreeTaCompIds(&list) == 1 && Ids(list) == allTaComps, "GetTreeTaCompIds",
                0);
    CStrList items, displayItems;
    wrong.Check(map_->GetTotalList(items, 0) == 1 && Texts(items) == totalItems_,
                "GetTotalList of the items", 0);
    wrong.Check(
        map_->GetTotalList(displayItems, 1) == 1 && Texts(displayItems) == totalDisplayItems_,
        "GetTotalList of the display items", 0);
    // A worker's snapshot: a copy made while others read the original.
    const CQORObjTree copy(tree_);
    const TaCompFacts& comp = taComps_[static_cast<std::size_t>(round * 97) % taComps_.size()];
    unsigned long parent = 0;
    copy.GetTaCompSimParent(comp.id, parent);
    wrong.Check(copy.Validate() == 1 &&
                    copy.GetTaCompId(comp.source.c_str(), comp.area.c_str(), comp.name.c_str()) ==
                        comp.id &&
                    parent == comp.mappedTo,
                "a copy made beside the readers", comp.id);
  }
  return wrong.Count();
}

namespace {

TEST_F(ConcurrentReadersTest, EightThreadsOfMixedReadsAllSeeTheBuiltTree) {
  // The expectations first hold on one thread, so that a failure below can
  // only come from reading at the same time.
  std::string firstWrong;
  ASSERT_EQ(ReadMixed(1, 2000, firstWrong), 0) << firstWrong;
  const int wrong = RunTogether(
      kThreads,
      [this](int thread, std::string& first) {
        return ReadMixed(100u + static_cast<unsigned>(thread), 15000, first);
      },
      firstWrong);
  EXPECT_EQ(wrong, 0) << firstWrong;
  EXPECT_EQ(tree_.Validate(), 1);
}

TEST_F(ConcurrentReadersTest, ValidateCopiesAndWholeListingsRunBesideLookups) {
  std::string firstWrong;
  ASSERT_EQ(ReadWhole(1, firstWrong), 0) << firstWrong;
  const int wrong = RunTogether(
      kThreads,
      [this](int thread, std::string& first) {
        // Half the threads walk the whole tree, half look single objects up.
        return thread % 2 == 0 ? ReadWhole(3, first)
                               : ReadMixed(200u + static_cast<unsigned>(thread), 3000, first);
      },
      firstWrong);
  EXPECT_EQ(wrong, 0) << firstWrong;
}

}  // namespace
