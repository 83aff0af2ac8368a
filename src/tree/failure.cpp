// The lookup steps of the adding operations that also tell which step found
// nothing, for LastFailure: the same steps GetAreaContainerNode takes, so a
// failure costs no lookup of its own.
#include "qortree/obj_tree.h"
#include "tree/building.h"

QORTREE_NAMESPACE_BEGIN

CQORObjTreeNode* qortree_internal::Building::FindContainerOrWhy(const CQORObjTree& tree,
                                                                const char* source,
                                                                const char* area,
                                                                const char* container,
                                                                enumQORFailure& why) {
  CQORObjTreeNode* sourceNode = tree.GetSourceNode(source);
  if (sourceNode == nullptr) {
    why = QOR_FAILURE_NO_SOURCE;
    return nullptr;
  }
  CQORObjTreeNode* areaNode = area != nullptr ? sourceNode->FindChildNode(area) : nullptr;
  if (areaNode == nullptr) {
    why = QOR_FAILURE_NO_AREA;
    return nullptr;
  }
  // An area's only children are its two containers, so any other name misses.
  CQORObjTreeNode* found = container != nullptr ? areaNode->FindChildNode(container) : nullptr;
  if (found == nullptr) why = QOR_FAILURE_NO_CONTAINER;
  return found;
}

QORTREE_NAMESPACE_END
