// The example's plant project: a small refinery held by three data sources.
//
//   Simulator-Case  (simulator)  Area100 crude distillation, Area200 vacuum unit
//   Operator-Input  (user)       Area100 field equipment, Area900 tank farm
//   Legacy-Import   (import)     Area500 flare system
//
// Each simulator model stands for one piece of equipment (P-101, E-102, ...);
// most components are installed units generated from one of them (P-101A,
// P-101B) and are mapped to it, one of them across sources. Each source has a
// few streams.
#ifndef QORTREE_EXAMPLES_PLANT_PROJECT_H_
#define QORTREE_EXAMPLES_PLANT_PROJECT_H_

#include <string>

#include "qortree.h"

// The name under which a component of `area` ("Area100") is added for the
// equipment `tag` ("P-101A"): "TAVRIN-A100-EQP-101A". Its first 14 characters
// are a fixed prefix; the component map lists what follows it.
std::string ComponentName(const char* area, const char* tag);

// Adds the whole project to `tree`, top-down. Returns the number of objects
// the tree refused (0 when everything went in).
int BuildPlantProject(CQORObjTree& tree);

#endif  // QORTREE_EXAMPLES_PLANT_PROJECT_H_
