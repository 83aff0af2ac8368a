// The steps of the adding operations (building.cpp, failure.cpp). Not part
// of the public API.
#ifndef QORTREE_SRC_TREE_BUILDING_H_
#define QORTREE_SRC_TREE_BUILDING_H_

#include <memory>

#include "qortree/node_holder.h"
#include "qortree/obj_tree.h"

QORTREE_NAMESPACE_BEGIN

namespace qortree_internal {

// The adding operations' work on the tree. A friend of CQORObjTree.
struct Building {
  // The container of `source`/`area` named `container` by the lookup steps
  // of GetAreaContainerNode; null, with `why` set to the first step that
  // found nothing (NO_SOURCE, NO_AREA, NO_CONTAINER), when there is none.
  static CQORObjTreeNode* FindContainerOrWhy(const CQORObjTree& tree, const char* source,
                                             const char* area, const char* container,
                                             enumQORFailure& why);
  // Makes a node of `kind` with copies of `name`, `source` and the optional
  // texts (null leaves one out), all in the node's own block, and, for a kind
  // with an id table, registers it under the table's next id. The node is
  // placed in no collection: the caller owns it. Null, with nothing made or
  // taken, when the id range is exhausted. With `modelLater` the model text
  // waits in the node's block until NodeAccess::RevealModel sets it.
  static CQORObjTreeNode* MakeNode(CQORObjTree& tree, QOR_OBJ_NODE_TYPE kind, const char* name,
                                   const char* source, const char* displayName = nullptr,
                                   const char* model = nullptr, bool modelLater = false);
  // Undoes a half-made area (AddArea's failure path).
  static void UndoArea(CQORObjTree& tree, CQORObjTreeNode* source, CQORObjTreeNode* area);
  // SetMappingLink's work once both ends are found: links `taComp` to
  // `model` with `holder`, a holder of `taComp` made by the caller. Filing
  // the holder is the only step that may throw, before any link changes; it
  // allocates nothing when room was reserved in the model's links.
  static void Link(CQORObjTree& tree, CQORObjTreeNode* model, CQORObjTreeNode* taComp,
                   std::unique_ptr<CQORObjTreeNodeHolder> holder);
  // AddTaComp's work. `stands` tells whether the component still stands when
  // AddTaComp returns: its adding callback may have deleted it again. With
  // `modelLater` the model text is made with the node but set only by
  // NodeAccess::RevealModel (AddMappedTaComp's, after the callback).
  static unsigned long AddTaCompWatched(CQORObjTree& tree, const char* source, const char* area,
                                        const char* name, const char* displayName,
                                        const char* model, bool& stands, bool modelLater = false);
  // The container of `source`/`area` named `container` (one of the two
  // container names) when it exists and has no member called `name`
  // (without regard to case), with `spot` telling where a member of that
  // name goes (NodeAccess::PlaceChildAt); else null, with `why` set to the
  // reason.
  static CQORObjTreeNode* ContainerWithRoomFor(CQORObjTree& tree, const char* source,
                                               const char* area, const char* container,
                                               const char* name, CBSTree::Spot& spot,
                                               enumQORFailure& why);
  // GetAreaContainerNode for the adding operations, through lastContainer;
  // on a miss `why` tells which step found nothing.
  static CQORObjTreeNode* BuildingContainer(CQORObjTree& tree, const char* source, const char* area,
                                            const char* container, enumQORFailure& why);
};

}  // namespace qortree_internal

QORTREE_NAMESPACE_END

#endif  // QORTREE_SRC_TREE_BUILDING_H_
