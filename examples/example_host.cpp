// The example host: how an application uses qortree.
//
//   qortree_example_host           builds a small plant project, printing each
//                                  callback as it arrives, then prints the
//                                  tree as an outline with ids and kinds
//   qortree_example_host 1000000   fills a tree of that many components and
//                                  times the filling, a round of lookups by id
//                                  and by name, and the destruction
//
// It uses only the public API, as a host would.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "qortree.h"

namespace {

// ---- Callbacks -------------------------------------------------------------------
// The callback is a plain function: the tree passes an id and a reason, and
// the id alone leads back to the object (GetNode, GetInfo*).

const char* ReasonText(enumQORObjTreeReason reason) {
  switch (reason) {
    case QOR_REASON_TACOMP_ADDED:
      return "component added";
    case QOR_REASON_SIMMODEL_ADDED:
      return "simulator model added";
    case QOR_REASON_TACOMP_DELETED:
      return "component deleted";
    case QOR_REASON_SIMMODEL_DELETED:
      return "simulator model deleted";
    case QOR_REASON_AREA_ADDED:
      return "area added";
    case QOR_REASON_AREA_DELETED:
      return "area deleted";
    case QOR_REASON_SOURCE_ADDED:
      return "source added";
    case QOR_REASON_SOURCE_DELETED:
      return "source deleted";
  }
  return "?";
}

void PrintCallback(unsigned long id, enumQORObjTreeReason reason) {
  std::printf("  callback: %-24s id %lu\n", ReasonText(reason), id);
}

// ---- The plant project -------------------------------------------------------------

struct SourcePlan {
  const char* name;
  const char* displayName;
  QOR_OBJ_ORIGIN_TYPE origin;
};

const SourcePlan kSources[] = {
    {"HYSYS-Case", "Refinery simulation case", QOR_ORIGIN_SIMULATOR},
    {"Operator-Input", "Entered by the operators", QOR_ORIGIN_USER},
    {"Legacy-Import", "Imported equipment list", QOR_ORIGIN_IMPORT},
};

struct AreaPlan {
  const char* source;
  const char* name;
  const char* code;  // four characters, part of each component's name
  const char* displayName;
  QOR_OBJ_ORIGIN_TYPE origin;
  int firstTag;  // equipment numbers start here
  int models;
  int components;
};

const AreaPlan kAreas[] = {
    {"HYSYS-Case", "Area100", "A100", "Crude distillation", QOR_ORIGIN_SIMULATOR, 101, 30, 60},
    {"HYSYS-Case", "Area200", "A200", "Vacuum unit", QOR_ORIGIN_SIMULATOR, 201, 25, 50},
    {"HYSYS-Case", "Area300", "A300", "Hydrotreater", QOR_ORIGIN_SIMULATOR, 301, 25, 50},
    {"Operator-Input", "Area100", "A100", "Crude distillation, field", QOR_ORIGIN_USER, 101, 0, 20},
    {"Operator-Input", "Area900", "A900", "Tank farm", QOR_ORIGIN_USER, 901, 5, 15},
    {"Legacy-Import", "Area500", "A500", "Flare system", QOR_ORIGIN_IMPORT, 501, 10, 20},
};

struct EquipmentKind {
  const char* letter;
  const char* description;
  const char* model;
};

const EquipmentKind kEquipment[] = {
    {"P", "pump", "CentrifugalPump"},  {"E", "heat exchanger", "ShellTubeExchanger"},
    {"V", "separator", "Separator"},   {"T", "column", "DistillationColumn"},
    {"K", "compressor", "Compressor"},
};
constexpr int kEquipmentKinds = sizeof kEquipment / sizeof kEquipment[0];

// The tag of the area's equipment number `index`, such as "P-101".
std::string Tag(const AreaPlan& area, int index) {
  return std::string(kEquipment[index % kEquipmentKinds].letter) + "-" +
         std::to_string(area.firstTag + index);
}

void AddSources(CQORObjTree& tree) {
  for (const SourcePlan& source : kSources) {
    tree.AddSource(source.name, source.displayName, source.origin);
  }
}

// Each model stands for one piece of equipment; each component for one
// installed unit of it, the main one (A) and the spare (B). Component names
// carry a 14-character prefix ("TAVRIN-A100-EQ"); the component map lists
// what follows it ("P-101A").
void AddEquipment(CQORObjTree& tree, const AreaPlan& area) {
  for (int i = 0; i < area.models; ++i) {
    const EquipmentKind& kind = kEquipment[i % kEquipmentKinds];
    const std::string displayName = std::string(area.displayName) + " " + kind.description;
    tree.AddSimModel(area.source, area.name, Tag(area, i).c_str(), displayName.c_str(), kind.model);
  }
  const std::string prefix = std::string("TAVRIN-") + area.code + "-EQ";
  for (int i = 0; i < area.components; ++i) {
    const char unit = i % 2 == 0 ? 'A' : 'B';
    const std::string tag = Tag(area, i / 2) + unit;
    const std::string displayName =
        std::string(kEquipment[(i / 2) % kEquipmentKinds].description) + " " + tag;
    tree.AddTaComp(area.source, area.name, (prefix + tag).c_str(), displayName.c_str(), nullptr);
  }
}

void AddStreams(CQORObjTree& tree) {
  tree.AddProcessStream("HYSYS-Case", "Crude-Feed", "Crude oil to the preheat train");
  tree.AddProcessStream("HYSYS-Case", "Naphtha", "Overhead naphtha");
  tree.AddProcessStream("HYSYS-Case", "Atm-Residue", "Atmospheric residue to vacuum");
  tree.AddPremapStream("HYSYS-Case", "Kerosene", "Kerosene, mapped by the simulator");
  tree.AddUtilityStream("HYSYS-Case", "LP-Steam", "Low-pressure steam");
  tree.AddUtilityStream("HYSYS-Case", "Cooling-Water", nullptr);
  tree.AddUserStream("Operator-Input", "Slop-Oil", "Slop oil to the tank farm");
  tree.AddUtilityStream("Operator-Input", "Nitrogen", "Blanketing nitrogen");
  tree.AddProcessStream("Legacy-Import", "Flare-Gas", "Relief gas to the flare");
}

void BuildPlantProject(CQORObjTree& tree) {
  AddSources(tree);
  for (const AreaPlan& area : kAreas) {
    tree.AddArea(area.source, area.name, area.displayName, area.origin);
  }
  for (const AreaPlan& area : kAreas) AddEquipment(tree, area);
  AddStreams(tree);
}

// ---- Printing the tree through the public API ------------------------------------

// The bounded information queries write nothing when a text does not fit;
// the outline then shows this placeholder.
constexpr std::size_t kTextSize = 1024;
struct Texts {
  char source[kTextSize] = "";
  char area[kTextSize] = "";
  char name[kTextSize] = "";
  char displayName[kTextSize] = "";
  char model[kTextSize] = "";
};

const char* OriginText(QOR_OBJ_ORIGIN_TYPE origin) {
  switch (origin) {
    case QOR_ORIGIN_SIMULATOR:
      return "simulator";
    case QOR_ORIGIN_USER:
      return "user";
    case QOR_ORIGIN_IMPORT:
      return "import";
    default:
      return "unknown";
  }
}

const char* StreamClassText(unsigned long streamClass) {
  switch (streamClass) {
    case QOR_CLASS_PROCESS_STREAM:
      return "process";
    case QOR_CLASS_PREMAP_STREAM:
      return "pre-mapped";
    case QOR_CLASS_UTILITY_STREAM:
      return "utility";
    case QOR_CLASS_USER_STREAM:
      return "user";
    default:
      return "?";
  }
}

// Calls `visit` with every id of the list, in order.
template <class Visit>
void ForEachId(const CIdList& ids, Visit visit) {
  for (CListNode* at = ids.GetFirst(); at != nullptr; at = ids.GetNext(at)) {
    visit(static_cast<unsigned long>(ids.Inspect(at)));
  }
}

void PrintMember(const CQORObjTree& tree, unsigned long id, bool isModel) {
  Texts t;
  const int described =
      isModel ? tree.GetInfoSimModel(id, t.source, kTextSize, t.area, kTextSize, t.name, kTextSize,
                                     t.displayName, kTextSize, t.model, kTextSize)
              : tree.GetInfoTaComp(id, t.source, kTextSize, t.area, kTextSize, t.name, kTextSize,
                                   t.displayName, kTextSize, t.model, kTextSize);
  if (described == 0) {
    std::printf("      %lu: (not described)\n", id);
    return;
  }
  std::printf("      %-15s %lu  %s  \"%s\"", isModel ? "simulator model" : "component", id, t.name,
              t.displayName);
  if (t.model[0] != '\0') std::printf("  model %s", t.model);
  std::printf("\n");
}

void PrintArea(const CQORObjTree& tree, unsigned long areaId) {
  Texts t;
  tree.GetInfoArea(areaId, t.source, kTextSize, t.area, kTextSize, t.displayName, kTextSize);
  const CQORObjTreeNode* node = tree.GetNode(areaId);
  std::printf("    area %lu  %s  \"%s\"  origin %s\n", areaId, t.area, t.displayName,
              OriginText(node->OriginType()));
  CIdList models;
  tree.GetAreaSimIds(areaId, &models);
  ForEachId(models, [&](unsigned long id) { PrintMember(tree, id, true); });
  CIdList components;
  tree.GetAreaTaCompIds(areaId, &components);
  ForEachId(components, [&](unsigned long id) { PrintMember(tree, id, false); });
}

void PrintStream(const CQORObjTree& tree, unsigned long streamId) {
  Texts t;
  unsigned long streamClass = 0;
  tree.GetInfoStream(streamId, t.source, kTextSize, t.name, kTextSize, streamClass, t.displayName,
                     kTextSize);
  std::printf("    stream %lu  %s  class %lu (%s)  \"%s\"\n", streamId, t.name, streamClass,
              StreamClassText(streamClass), t.displayName);
}

void PrintOutline(const CQORObjTree& tree) {
  CIdList sources;
  tree.GetSources(&sources, QOR_ORIGIN_UNKNOWN);  // origin 0: every source
  ForEachId(sources, [&](unsigned long sourceId) {
    Texts t;
    tree.GetInfoSource(sourceId, t.name, kTextSize, t.displayName, kTextSize);
    std::printf("  source %lu  %s  \"%s\"  origin %s\n", sourceId, t.name, t.displayName,
                OriginText(tree.GetNode(sourceId)->OriginType()));
    CIdList areas;
    tree.GetSourceAreas(sourceId, &areas);
    ForEachId(areas, [&](unsigned long areaId) { PrintArea(tree, areaId); });
    CIdList streams;
    tree.GetSourceStreamIds(sourceId, &streams, 0);  // class 0: all four classes
    ForEachId(streams, [&](unsigned long streamId) { PrintStream(tree, streamId); });
  });
}

// The component map's lists of one area, under its name as the components
// were added with it.
void PrintComponentMap(CQORObjTree& tree, const char* area) {
  for (int selector : {0, 1}) {
    CStrList list;
    CtaString text;
    if (tree.GetCmpMap().GetOneList(area, list, selector) != 0) list.GetTextList(text, ", ");
    std::printf("  %s of %s: %s\n", selector == 0 ? "items" : "display items", area, text.Text());
  }
}

int RunPlantProject() {
  CQORObjTree tree;
  tree.SetCallBack(&PrintCallback);
  std::printf("Building the plant project:\n");
  BuildPlantProject(tree);

  std::printf("\nThe tree:\n");
  PrintOutline(tree);

  std::printf("\nThe component map of one area:\n");
  PrintComponentMap(tree, "Area900");

  // Destroying a tree deletes everything in it, and the callback would hear
  // every source, area, simulator model and component go: turn it off first.
  tree.SetCallBack(nullptr);
  return 0;
}

// ---- The size run --------------------------------------------------------------------

constexpr unsigned long kComponentsPerArea = 1000;
constexpr unsigned long kAreasPerSource = 100;
constexpr unsigned long kComponentsPerModel = 4;
// The simulator model range holds 4000000 ids, one per four components.
constexpr unsigned long kMaxComponents = 16000000;

double SecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The names of component `index` and of its area and source.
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
  unsigned long foundById = 0;
  ForEachId(ids, [&](unsigned long id) {
    const CQORObjTreeNode* node = tree->GetNode(id);
    if (node != nullptr && node->IsTavrinComp() != 0) ++foundById;
  });
  std::printf("lookups by id:      %.3f s (%lu of %lu found)\n", SecondsSince(start), foundById,
              count);

  start = std::chrono::steady_clock::now();
  unsigned long foundByName = 0;
  for (unsigned long i = 0; i < count; ++i) {
    const ScaleNames names(i);
    if (tree->GetTaCompId(names.source, names.area, names.component) != 0) ++foundByName;
  }
  std::printf("lookups by name:    %.3f s (%lu of %lu found)\n", SecondsSince(start), foundByName,
              count);

  start = std::chrono::steady_clock::now();
  tree.reset();
  std::printf("destruction:        %.3f s\n", SecondsSince(start));
  return foundById == count && foundByName == count ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return RunPlantProject();
  char* end = nullptr;
  const unsigned long count = std::strtoul(argv[1], &end, 10);
  if (end == argv[1] || *end != '\0') {
    std::fprintf(stderr, "usage: %s [component count]\n", argv[0]);
    return 2;
  }
  return RunAtScale(count);
}
