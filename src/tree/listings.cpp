// Listings: which objects stand under a given one, as ids added to the
// caller's list. Each collection is visited in ascending name order and its
// ids are added as one block; nothing is cleared or de-duplicated.
#include <cassert>

#include "qortree/obj_tree.h"
#include "tree/tree_internal.h"

QORTREE_NAMESPACE_BEGIN

namespace {

// The ids come from the collection's entries, not from the nodes, as one
// block whose room is made first. A node's collections are made on first
// use; one that was never made (null) is empty, and listing it does not
// make it.
void CollectAllIds(const TBSTree<CQORObjTreeNode>* collection, CIdList* list) {
  if (collection != nullptr) collection->AppendIds(list);
}

// forEach context and callbacks that add, area by area, the members of one
// container of each area: for one source's areas, or for every source's.
// Visiting the collections directly needs no gathered list of areas or
// sources, so these listings allocate nothing but the ids they add.
struct ContainerMembers {
  CIdList* list;
  const char* container;
};

void CollectContainerMembers(const void* item, void* context) {
  const auto* area = static_cast<const CQORObjTreeNode*>(item);
  const auto* members = static_cast<ContainerMembers*>(context);
  const CQORObjTreeNode* container = area->FindChildNode(members->container);
  if (container != nullptr) CollectAllIds(container->ExistingChildren(), members->list);
}

void CollectAreaMembers(const void* item, void* context) {
  const auto* source = static_cast<const CQORObjTreeNode*>(item);
  const TBSTree<CQORObjTreeNode>* areas = source->ExistingChildren();
  if (areas != nullptr) areas->forEach(CollectContainerMembers, context);
}

// forEach context and callback that add the ids of the sources of one origin.
struct OriginFilter {
  CIdList* list;
  QOR_OBJ_ORIGIN_TYPE origin;
};

void CollectIdsOfOrigin(const void* item, void* context) {
  const auto* node = static_cast<const CQORObjTreeNode*>(item);
  auto* filter = static_cast<OriginFilter*>(context);
  if (node->OriginType() == filter->origin) filter->list->AddId(node->Id(), 0);
}

// forEach context and callback that add the ids of the streams of one kind.
struct KindFilter {
  CIdList* list;
  QOR_OBJ_NODE_TYPE kind;
};

void CollectIdsOfKind(const void* item, void* context) {
  const auto* node = static_cast<const CQORObjTreeNode*>(item);
  auto* filter = static_cast<KindFilter*>(context);
  if (node->NodeType() == filter->kind) filter->list->AddId(node->Id(), 0);
}

}  // namespace

int CQORObjTree::GetSources(CIdList* list, QOR_OBJ_ORIGIN_TYPE origin) const {
  if (list == nullptr) return 0;
  if (sources->IsEmpty() != 0) return 1;
  if (origin == QOR_ORIGIN_UNKNOWN) {
    CollectAllIds(sources, list);
    return 1;
  }
  OriginFilter filter{list, origin};
  sources->forEach(CollectIdsOfOrigin, &filter);
  return 1;
}

int CQORObjTree::GetSourceAreas(unsigned long sourceId, CIdList* list) const {
  if (list == nullptr) return 0;
  const CQORObjTreeNode* source = GetSourceNode(sourceId);
  if (source == nullptr) return 0;
  CollectAllIds(source->ExistingChildren(), list);
  return 1;
}

int CQORObjTree::GetAreaImpactIds(unsigned long areaId, const char* container,
                                  CIdList* list) const {
  if (list == nullptr || container == nullptr) return 0;
  CQORObjTreeNode* area = GetAreaNode(areaId);
  if (area == nullptr) return 0;
  // An area's only children are its two containers, so any other name
  // finds nothing here.
  const CQORObjTreeNode* members = area->FindChildNode(container);
  if (members == nullptr) return 0;
  CollectAllIds(members->ExistingChildren(), list);
  return 1;
}

int CQORObjTree::GetAreaSimIds(unsigned long areaId, CIdList* list) const {
  return GetAreaImpactIds(areaId, qortree_internal::kSimulatorContainer, list);
}

int CQORObjTree::GetAreaTaCompIds(unsigned long areaId, CIdList* list) const {
  return GetAreaImpactIds(areaId, qortree_internal::kTaCompContainer, list);
}

int CQORObjTree::GetSourceSimIds(unsigned long sourceId, CIdList* list) const {
  // A missing list or source adds nothing, and this form still answers 1.
  CQORObjTreeNode* source = GetSourceNode(sourceId);
  if (list == nullptr || source == nullptr) return 1;
  ContainerMembers members{list, qortree_internal::kSimulatorContainer};
  CollectAreaMembers(source, &members);
  return 1;
}

int CQORObjTree::GetSourceTaCompIds(unsigned long sourceId, CIdList* list) const {
  CQORObjTreeNode* source = GetSourceNode(sourceId);
  if (list == nullptr || source == nullptr) return 1;
  ContainerMembers members{list, qortree_internal::kTaCompContainer};
  CollectAreaMembers(source, &members);
  return 1;
}

int CQORObjTree::GetTreeTaCompIds(CIdList* list) const {
  if (list == nullptr) return 1;
  // The component table knows how many components there are: room for
  // them all at once spares the list its growth, block by block, through
  // every size up to the whole listing (and the copying at each step).
  // Every tree points each table at storage of its own (Init).
  assert(taCompIds != nullptr);
  list->Reserve(taCompIds->TopIndex() - taCompIds->FreeIndexes()->GetLength());
  ContainerMembers members{list, qortree_internal::kTaCompContainer};
  sources->forEach(CollectAreaMembers, &members);
  return 1;
}

int CQORObjTree::GetSourceStreamIds(unsigned long sourceId, CIdList* list,
                                    unsigned long streamClass) const {
  if (list == nullptr) return 0;
  const CQORObjTreeNode* source = GetSourceNode(sourceId);
  if (source == nullptr) return 0;
  const TBSTree<CQORObjTreeNode>* streams = source->ExistingStreams();
  if (streamClass == 0) {
    CollectAllIds(streams, list);
    return 1;
  }
  // A code of no stream class maps to the unknown kind, which no stream has.
  KindFilter filter{list, StreamClassToNodeType(streamClass)};
  if (filter.kind != QOR_NODE_UNKNOWN && streams != nullptr) {
    streams->forEach(CollectIdsOfKind, &filter);
  }
  return 1;
}

QORTREE_NAMESPACE_END
