#include "scale_run.h"

#include <chrono>
#include <cstdio>
#include <memory>

#include "qortree.h"
#include "tree_text.h"

namespace {

constexpr unsigned long kComponentsPerArea = 1000;
constexpr unsigned long kAreasPerSource = 100;
constexpr unsigned long kComponentsPerModel = 4;
// The simulator model range holds 4000000 ids, one per four components.
constexpr unsigned long kMaxComponents = 16000000;

double SecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The names of component `index` and of its area, source and model.
struct ScaleNames {
  explicit ScaleNames(unsigned long index) {
    const unsigned long area = index / kComponentsPerArea;
    std::snprintf(source, sizeof source, "Source-%04lu", area / kAreasPerSource);
    std::snprintf(this->area, sizeof this->area, "Area-%06lu", area);
    std::snprintf(component, sizeof component, "TAVRIN-XXXX-EQC-%08lu", index);
    std::snprintf(model, sizeof model, "M-%08lu", index / kComponentsPerModel);
  }
  char source[32];
  char area[32];
  char component[48];
  char model[32];
};

void FillAtScale(CQORObjTree& tree, unsigned long count) {
  const unsigned long progressStep = count >= 10 ? count / 10 : 1;
  for (unsigned long i = 0; i < count; ++i) {
    const ScaleNames names(i);
    if (i % (kComponentsPerArea * kAreasPerSource) == 0) {
      tree.AddSource(names.source, nullptr, QOR_ORIGIN_SIMULATOR);
    }
    if (i % kComponentsPerArea == 0) {
      tree.AddArea(names.source, names.area, nullptr, QOR_ORIGIN_SIMULATOR);
    }
    if (i % kComponentsPerModel == 0) {
      tree.AddSimModel(names.source, names.area, names.model, nullptr, "Model");
    }
    tree.AddTaComp(names.source, names.area, names.component, nullptr, nullptr);
    if ((i + 1) % progressStep == 0) std::printf("  filled %lu of %lu components\n", i + 1, count);
  }
}

unsigned long CountFoundById(const CQORObjTree& tree, const CIdList& ids) {
  unsigned long found = 0;
  ForEachId(ids, [&](unsigned long id) {
    const CQORObjTreeNode* node = tree.GetNode(id);
    if (node != nullptr && node->IsTavrinComp() != 0) ++found;
  });
  return found;
}

unsigned long CountFoundByName(const CQORObjTree& tree, unsigned long count) {
  unsigned long found = 0;
  for (unsigned long i = 0; i < count; ++i) {
    const ScaleNames names(i);
    if (tree.GetTaCompId(names.source, names.area, names.component) != 0) ++found;
  }
  return found;
}

}  // namespace

int RunAtScale(unsigned long count) {
  if (count == 0 || count > kMaxComponents) {
    std::fprintf(stderr, "the component count must be 1 to %lu\n", kMaxComponents);
    return 2;
  }
  // No callback here: a million lines of output would measure the terminal.
  auto tree = std::make_unique<CQORObjTree>();
  std::printf("Filling a tree of %lu components:\n", count);
  auto start = std::chrono::steady_clock::now();
  FillAtScale(*tree, count);
  std::printf("filling:            %.3f s\n", SecondsSince(start));

  CIdList ids;
  tree->GetTreeTaCompIds(&ids);
  start = std::chrono::steady_clock::now();
  const unsigned long foundById = CountFoundById(*tree, ids);
  std::printf("lookups by id:      %.3f s (%lu of %lu found)\n", SecondsSince(start), foundById,
              count);

  start = std::chrono::steady_clock::now();
  const unsigned long foundByName = CountFoundByName(*tree, count);
  std::printf("lookups by name:    %.3f s (%lu of %lu found)\n", SecondsSince(start), foundByName,
              count);

  start = std::chrono::steady_clock::now();
  tree.reset();
  std::printf("destruction:        %.3f s\n", SecondsSince(start));
  return foundById == count && foundByName == count ? 0 : 1;
}
