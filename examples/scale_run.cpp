/*
 * Fills a tree with generated components and times the filling, the lookups, a deep copy, the
 * deletion of all sources in the copy and the destruction of the original. The names are not
 * stored: ScaleNames derives them from a component's index, so the filling and the lookup by name
 * arrive at the same strings independently. One clock start is reused, and has to be set again
 * right before each timed step. The exit status depends on the two lookup counts, not on the
 * times.
 */
#include "scale_run.h"

#include <chrono>
#include <cstdio>
#include <memory>
#if defined(__unix__)
#include <sys/resource.h>
#endif

#include "qortree.h"
#include "tree_text.h"

namespace {

// Keep this a multiple of kComponentsPerModel, so that the four components sharing a model name
// also share an area.
constexpr unsigned long kComponentsPerArea = 1000;
constexpr unsigned long kAreasPerSource = 100;
constexpr unsigned long kComponentsPerModel = 4;
// The simulator model range holds 4000000 ids, one per four components.
constexpr unsigned long kMaxComponents = 16000000;

// The steady clock never runs backwards, so a change of the system time cannot distort a
// measurement.
double SecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The names of component `index` and of its area, source and model.
struct ScaleNames {
  // Index 123456 gives area 123, source 1 and model 30864: "Source-0001", "Area-000123",
  // "TAVRIN-XXXX-EQC-00123456" and "M-00030864". Area numbers run on across sources instead of
  // starting again in each.
  explicit ScaleNames(unsigned long index) {
    const unsigned long area = index / kComponentsPerArea;
    std::snprintf(source, sizeof source, "Source-%04lu", area / kAreasPerSource);
    // The local number hides the array of the same name, hence this->area.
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
  // Gives about ten progress lines for a large count; the fallback of 1 keeps the modulo below
  // from dividing by zero when count is under 10.
  const unsigned long progressStep = count >= 10 ? count / 10 : 1;
  for (unsigned long i = 0; i < count; ++i) {
    const ScaleNames names(i);
    // The first index of each group creates the parent, before anything is added beneath it. Index
    // 0 adds a source, an area, a model and a component; index 4 only a model and a component;
    // index 1000 adds an area as well.
    if (i % (kComponentsPerArea * kAreasPerSource) == 0) {
      tree.AddSource(names.source, nullptr, QOR_ORIGIN_SIMULATOR);
    }
    if (i % kComponentsPerArea == 0) {
      tree.AddArea(names.source, names.area, nullptr, QOR_ORIGIN_SIMULATOR);
    }
    if (i % kComponentsPerModel == 0) {
      tree.AddSimModel(names.source, names.area, names.model, nullptr, "Model");
    }
    // Results are not checked here: a component that was refused shows up later as a lookup count
    // below `count`. No component is linked to a model.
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
    // Formatting the names is part of the measured time, here as in the filling.
    const ScaleNames names(i);
    if (tree.GetTaCompId(names.source, names.area, names.component) != 0) ++found;
  }
  return found;
}

#ifndef QORTREE_EXAMPLE_BUILD_TYPE
// The build can define this macro to label the output with its build type.
#define QORTREE_EXAMPLE_BUILD_TYPE "unknown"
#endif

// Prints one timed step: its total time and its time per operation.
void PrintStep(const char* what, double seconds, unsigned long operations) {
  // The divisor is the number of components even where other objects are handled too; 0.5 s for
  // 1000000 components prints 500.0 ns. It must not be 0, which RunAtScale rules out.
  std::printf("%-18s %8.3f s  %8.1f ns per component\n", what, seconds,
              seconds * 1e9 / static_cast<double>(operations));
}

// The process's peak resident memory so far, where the system tells it.
void PrintPeakMemory() {
#if defined(__unix__)
  rusage usage{};
  if (getrusage(RUSAGE_SELF, &usage) == 0) {
    // Linux reports ru_maxrss in units of 1024 bytes, so one division gives MiB.
    std::printf("peak memory:       %8.1f MiB\n", static_cast<double>(usage.ru_maxrss) / 1024.0);
  }
#endif
}

}  // namespace

int RunAtScale(unsigned long count) {
  if (count == 0 || count > kMaxComponents) {
    std::fprintf(stderr, "the component count must be 1 to %lu\n", kMaxComponents);
    return 2;
  }
  // No callback here: a million lines of output would measure the terminal.
  auto tree = std::make_unique<CQORObjTree>();
  // Rounds up, so that a partly filled last area counts: 1001 components give 2 areas. Sources and
  // models are rounded the same way below.
  const unsigned long areas = (count + kComponentsPerArea - 1) / kComponentsPerArea;
  std::printf("build type: %s\n", QORTREE_EXAMPLE_BUILD_TYPE);
  std::printf(
      "project: %lu components, %lu per area; %lu areas, %lu per source; %lu sources; "
      "%lu simulator models, one per %lu components\n",
      count, kComponentsPerArea, areas, kAreasPerSource,
      (areas + kAreasPerSource - 1) / kAreasPerSource,
      (count + kComponentsPerModel - 1) / kComponentsPerModel, kComponentsPerModel);
  std::printf("filling the tree:\n");
  auto start = std::chrono::steady_clock::now();
  FillAtScale(*tree, count);
  PrintStep("filling:", SecondsSince(start), count);

  // The ids are collected before the clock is set again, so the listing is not charged to the
  // lookups.
  CIdList ids;
  tree->GetTreeTaCompIds(&ids);
  start = std::chrono::steady_clock::now();
  const unsigned long foundById = CountFoundById(*tree, ids);
  PrintStep("lookups by id:", SecondsSince(start), count);
  std::printf("  %lu of %lu found\n", foundById, count);

  start = std::chrono::steady_clock::now();
  const unsigned long foundByName = CountFoundByName(*tree, count);
  PrintStep("lookups by name:", SecondsSince(start), count);
  std::printf("  %lu of %lu found\n", foundByName, count);

  std::printf("copying the tree...\n");
  start = std::chrono::steady_clock::now();
  auto copy = std::make_unique<CQORObjTree>(*tree);
  PrintStep("copy:", SecondsSince(start), count);
  // Called while both trees are alive, so the peak includes the copy.
  PrintPeakMemory();

  std::printf("deleting every source of the copy (the full cascade)...\n");
  start = std::chrono::steady_clock::now();
  copy->DeleteAllSources();
  PrintStep("deletion:", SecondsSince(start), count);
  // Frees the emptied copy after its deletion time is printed and before the next clock start, so
  // it counts in neither step.
  copy.reset();

  std::printf("destroying the tree...\n");
  start = std::chrono::steady_clock::now();
  // Holding the tree by pointer lets its destructor run here, between two clock readings, instead
  // of at the end of the function.
  tree.reset();
  PrintStep("destruction:", SecondsSince(start), count);
  return foundById == count && foundByName == count ? 0 : 1;
}
