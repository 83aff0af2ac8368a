// Printing a tree as an indented outline, and counting what it holds; both
// through the listings and information queries of the public API.
#ifndef QORTREE_EXAMPLES_TREE_OUTLINE_H_
#define QORTREE_EXAMPLES_TREE_OUTLINE_H_

#include "qortree.h"

// Source by source: its areas with their simulator models and components
// (and the model each component is mapped to), then its streams.
void PrintOutline(const CQORObjTree& tree);

// The component map's two lists of one area (item texts, display texts),
// under the area name as the components were added with it.
void PrintComponentMap(CQORObjTree& tree, const char* area);

struct TreeCounts {
  unsigned long sources = 0;
  unsigned long areas = 0;
  unsigned long simModels = 0;
  unsigned long components = 0;
  unsigned long streams = 0;

  bool operator==(const TreeCounts& other) const;
};

TreeCounts CountObjects(const CQORObjTree& tree);
void PrintCounts(const char* label, const TreeCounts& counts);

#endif  // QORTREE_EXAMPLES_TREE_OUTLINE_H_
