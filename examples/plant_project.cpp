/*
 * Keeps the example project as constant tables and replays them into a tree, one add per row. The
 * rows hold no ids: they refer to their source, area or model by name, so those strings must name
 * a row of an earlier table. BuildPlantProject runs through the tables from sources down to
 * streams and counts the adds that give 0. Component rows go through AddComponent, which builds
 * the full name from area and tag and, for a row with a model, looks up the model's id first.
 */
#include "plant_project.h"

#include <cassert>
#include <cstring>

namespace {

struct SourcePlan {
  const char* name;
  const char* displayName;
  QOR_OBJ_ORIGIN_TYPE origin;
};

// The names are the keys that the tables below repeat in their source columns, so renaming a
// source here means changing those rows too, or their adds are refused.
const SourcePlan kSources[] = {
    {"Simulator-Case", "Refinery simulation case", QOR_ORIGIN_SIMULATOR},
    {"Operator-Input", "Entered by the operators", QOR_ORIGIN_USER},
    {"Legacy-Import", "Imported equipment list", QOR_ORIGIN_IMPORT},
};

// The source must name a row of kSources. An area that holds components needs a seven-character
// name such as "Area100", because ComponentName cuts it at a fixed position.
struct AreaPlan {
  const char* source;
  const char* name;
  const char* displayName;
  QOR_OBJ_ORIGIN_TYPE origin;
};

// The same area name under two sources: they are two areas.
const AreaPlan kAreas[] = {
    {"Simulator-Case", "Area100", "Crude distillation", QOR_ORIGIN_SIMULATOR},
    {"Simulator-Case", "Area200", "Vacuum unit", QOR_ORIGIN_SIMULATOR},
    {"Operator-Input", "Area100", "Crude distillation, field", QOR_ORIGIN_USER},
    {"Operator-Input", "Area900", "Tank farm", QOR_ORIGIN_USER},
    {"Legacy-Import", "Area500", "Flare system", QOR_ORIGIN_IMPORT},
};

// Source and area together must match one row of kAreas; the area name alone does not settle it,
// since Area100 exists under two sources.
struct ModelPlan {
  const char* source;
  const char* area;
  const char* name;
  const char* displayName;
  const char* model;  // the simulator's model type
};

// A model may have several components or none: P-101 has P-101A and P-101B, while no component row
// refers to K-502.
const ModelPlan kModels[] = {
    {"Simulator-Case", "Area100", "P-101", "Crude charge pump", "CentrifugalPump"},
    {"Simulator-Case", "Area100", "E-102", "Crude preheater, 24\" shell", "ShellTubeExchanger"},
    {"Simulator-Case", "Area100", "T-103", "Atmospheric column", "DistillationColumn"},
    {"Simulator-Case", "Area100", "V-104", "Overhead drum", "Separator"},
    {"Simulator-Case", "Area200", "P-201", "Vacuum residue pump", "CentrifugalPump"},
    {"Simulator-Case", "Area200", "T-202", "Vacuum column", "DistillationColumn"},
    {"Simulator-Case", "Area200", "K-203", "Off-gas compressor", "Compressor"},
    {"Operator-Input", "Area900", "P-901", "Tank transfer pump", "CentrifugalPump"},
    {"Operator-Input", "Area900", "V-902", "Slop tank", "Separator"},
    {"Legacy-Import", "Area500", "V-501", "Flare knock-out drum", "Separator"},
    {"Legacy-Import", "Area500", "K-502", "Flare gas compressor", "Compressor"},
};

// Holds the short tag, not the name the tree knows: a lookup by name needs the result of
// ComponentName(area, tag). The three model fields are set together or all null, because
// AddComponent tests modelName alone.
struct ComponentPlan {
  const char* source;
  const char* area;
  const char* tag;
  const char* displayName;
  // The simulator model the component was generated from; null for none.
  const char* modelSource;
  const char* modelArea;
  const char* modelName;
};

const ComponentPlan kComponents[] = {
    {"Simulator-Case", "Area100", "P-101A", "Charge pump A", "Simulator-Case", "Area100", "P-101"},
    {"Simulator-Case", "Area100", "P-101B", "Charge pump B", "Simulator-Case", "Area100", "P-101"},
    {"Simulator-Case", "Area100", "E-102A", "Preheater bundle A", "Simulator-Case", "Area100",
     "E-102"},
    {"Simulator-Case", "Area100", "T-103A", "Atmospheric column", "Simulator-Case", "Area100",
     "T-103"},
    {"Simulator-Case", "Area100", "V-104A", "Overhead drum", "Simulator-Case", "Area100", "V-104"},
    {"Simulator-Case", "Area200", "P-201A", "Residue pump A", "Simulator-Case", "Area200", "P-201"},
    {"Simulator-Case", "Area200", "T-202A", "Vacuum column", "Simulator-Case", "Area200", "T-202"},
    {"Simulator-Case", "Area200", "K-203A", "Off-gas compressor", "Simulator-Case", "Area200",
     "K-203"},
    // A spare bundle the operators recorded, generated from the simulator's
    // preheater model: a mapping link across sources.
    {"Operator-Input", "Area100", "E-102B", "Preheater bundle B", "Simulator-Case", "Area100",
     "E-102"},
    {"Operator-Input", "Area100", "P-105A", "Field booster pump", nullptr, nullptr, nullptr},
    {"Operator-Input", "Area900", "P-901A", "Transfer pump", "Operator-Input", "Area900", "P-901"},
    {"Operator-Input", "Area900", "V-902A", "Slop tank", "Operator-Input", "Area900", "V-902"},
    {"Operator-Input", "Area900", "P-903A", "Drain pump", nullptr, nullptr, nullptr},
    {"Legacy-Import", "Area500", "V-501A", "Knock-out drum", "Legacy-Import", "Area500", "V-501"},
    {"Legacy-Import", "Area500", "K-502A", "Flare compressor", nullptr, nullptr, nullptr},
};

// A stream belongs directly to a source, so there is no area column.
struct StreamPlan {
  const char* source;
  const char* name;
  unsigned long streamClass;
  const char* displayName;
};

const StreamPlan kStreams[] = {
    {"Simulator-Case", "Crude-Feed", QOR_CLASS_PROCESS_STREAM, "Crude oil to the preheat train"},
    {"Simulator-Case", "Naphtha", QOR_CLASS_PROCESS_STREAM, "Overhead naphtha"},
    {"Simulator-Case", "Kerosene", QOR_CLASS_PREMAP_STREAM, "Kerosene, mapped by the simulator"},
    {"Simulator-Case", "LP-Steam", QOR_CLASS_UTILITY_STREAM, "Low-pressure steam"},
    {"Operator-Input", "Slop-Oil", QOR_CLASS_USER_STREAM, "Slop oil to the tank farm"},
    {"Operator-Input", "Nitrogen", QOR_CLASS_UTILITY_STREAM, "Blanketing nitrogen"},
    {"Legacy-Import", "Flare-Gas", QOR_CLASS_PROCESS_STREAM, "Relief gas to the flare"},
};

// Adds one component, mapped to its model when it has one. AddMappedTaComp
// makes the component and its link in one call; it refuses when the model id
// finds no model, so a missing model counts as a refusal.
unsigned long AddComponent(CQORObjTree& tree, const ComponentPlan& plan) {
  const std::string name = ComponentName(plan.area, plan.tag);
  // With modelName null, the other two model fields are not read, and the component goes in
  // without a link.
  if (plan.modelName == nullptr) {
    return tree.AddTaComp(plan.source, plan.area, name.c_str(), plan.displayName, nullptr);
  }
  // The model is searched in its own source and area, not the component's. E-102B is added under
  // Operator-Input/Area100, but its model E-102 is found under Simulator-Case/Area100.
  const unsigned long model = tree.GetSimModelId(plan.modelSource, plan.modelArea, plan.modelName);
  return tree.AddMappedTaComp(plan.source, plan.area, name.c_str(), model, plan.displayName,
                              nullptr);
}

}  // namespace

std::string ComponentName(const char* area, const char* tag) {
  // "Area100" -> "A100"; the prefix "TAVRIN-A100-EQ" is 14 characters.
  assert(std::strlen(area) == 7);
  // Skips the four letters of "Area" and keeps the three digits: 8 characters of "TAVRIN-A", 3
  // digits and 3 of "-EQ" make the 14. Both asserts vanish in a build with NDEBUG, so callers must
  // keep to the seven-character form.
  const std::string prefix = std::string("TAVRIN-A") + (area + 4) + "-EQ";
  assert(prefix.size() == 14);
  return prefix + tag;
}

int BuildPlantProject(CQORObjTree& tree) {
  // The comparison binds tighter than +=, so each line below adds 1 for an add that gave 0 and
  // nothing otherwise. A refusal does not stop the build, and a missing parent counts again for
  // its children: without the Legacy-Import row in kSources, its area, two models, two components
  // and stream would give 6.
  int refused = 0;
  // Parents before children: every add finds its parent by its path of names.
  for (const SourcePlan& s : kSources)
    refused += tree.AddSource(s.name, s.displayName, s.origin) == 0;
  for (const AreaPlan& a : kAreas) {
    refused += tree.AddArea(a.source, a.name, a.displayName, a.origin) == 0;
  }
  for (const ModelPlan& m : kModels) {
    refused += tree.AddSimModel(m.source, m.area, m.name, m.displayName, m.model) == 0;
  }
  // Must follow the models, because AddComponent needs the id of a model that is already in the
  // tree.
  for (const ComponentPlan& c : kComponents) refused += AddComponent(tree, c) == 0;
  // Streams need only their source, so this loop could run anywhere after the first one.
  for (const StreamPlan& s : kStreams) {
    refused += tree.AddStream(s.source, s.name, s.streamClass, s.displayName) == 0;
  }
  return refused;
}
