// Helpers shared by the tree's source files. Not part of the public API.
#ifndef QORTREE_SRC_TREE_TREE_INTERNAL_H_
#define QORTREE_SRC_TREE_TREE_INTERNAL_H_

#include <cstddef>

#include "qortree/obj_tree.h"

namespace qortree_internal {

// The two container names, as texts.
constexpr const char* kSimulatorContainer = QOR_CONTAINER_SIMULATOR_OBJECTS;
constexpr const char* kTaCompContainer = QOR_CONTAINER_TAVRIN_OBJECTS;

// A component's item text in the component map starts at its 15th character
// and holds at most 511 characters (it used to be copied into a zeroed
// 512-byte buffer).
constexpr std::size_t kItemTextSkip = 14;
constexpr std::size_t kItemTextMax = 511;

// The component map's item text of a component named `name`: the name from
// its 15th character on, cut to 511 characters; empty for a name of 14
// characters or fewer, or null. Reads no byte past the name's NUL.
CtaString MakeItemText(const char* name);

// True when `id` lies in [first, last].
inline bool InRange(unsigned long id, unsigned long first, unsigned long last) {
  return id >= first && id <= last;
}

}  // namespace qortree_internal

#endif  // QORTREE_SRC_TREE_TREE_INTERNAL_H_
