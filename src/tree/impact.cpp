// Impact analysis: which objects the deletion of one would take along. The
// answers read the tree through the listings and change nothing; the named
// object's own id is never among them.
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "qortree/obj_tree.h"
#include "tree/kinds.h"
#include "tree/tree_internal.h"

QORTREE_NAMESPACE_BEGIN

using qortree_internal::IdAt;

namespace {

// The ids of `collection`'s members (none for null) as one block.
void AppendMembers(const TBSTree<CQORObjTreeNode>* collection, CIdList* list) {
  if (collection != nullptr) collection->AppendIds(list);
}

// The members of `area`'s container `name`, or null.
const TBSTree<CQORObjTreeNode>* ContainerMembers(const CQORObjTreeNode& area, const char* name) {
  const CQORObjTreeNode* container = area.FindChildNode(name);
  return container != nullptr ? container->ExistingChildren() : nullptr;
}

std::uint64_t CountOf(const TBSTree<CQORObjTreeNode>* collection) {
  return collection != nullptr ? collection->GetCount() : 0;
}

// What the container-member listing adds for each of `area`'s containers,
// the simulator models' first: the area is found once, not once per
// container, and the list makes room for both blocks at once.
void AppendAreaContents(const CQORObjTreeNode& area, CIdList* list) {
  const TBSTree<CQORObjTreeNode>* models =
      ContainerMembers(area, qortree_internal::kSimulatorContainer);
  const TBSTree<CQORObjTreeNode>* taComps =
      ContainerMembers(area, qortree_internal::kTaCompContainer);
  list->Reserve(CountOf(models) + CountOf(taComps));
  AppendMembers(models, list);
  AppendMembers(taComps, list);
}

// The collections a source's impact list adds after its area ids, in that
// order, and how many ids they hold: gathered first, so that the list makes
// room for the whole answer at once rather than growing block by block. A
// source of a few areas needs no allocation for them.
class Blocks {
 public:
  // For up to `expected` collections.
  explicit Blocks(std::uint64_t expected) : expected_(expected) {}
  void Add(const TBSTree<CQORObjTreeNode>* collection) {
    if (collection == nullptr) return;
    if (held_ < kInPlace) {
      inPlace_[held_++] = collection;
    } else {
      // Never more collections than expected.
      assert(expected_ > kInPlace);
      if (more_.empty()) more_.reserve(expected_ - kInPlace);
      more_.push_back(collection);
    }
    ids_ += collection->GetCount();
  }
  std::uint64_t Ids() const { return ids_; }
  // Appends every collection's ids, in the order they were added.
  void AppendTo(CIdList* list) const {
    for (std::size_t i = 0; i < held_; ++i) inPlace_[i]->AppendIds(list);
    for (const TBSTree<CQORObjTreeNode>* collection : more_) collection->AppendIds(list);
  }

 private:
  static constexpr std::size_t kInPlace = 16;
  const TBSTree<CQORObjTreeNode>* inPlace_[kInPlace] = {};
  std::size_t held_ = 0;
  std::uint64_t expected_;
  std::vector<const TBSTree<CQORObjTreeNode>*> more_;  // after the first kInPlace
  std::uint64_t ids_ = 0;
};

}  // namespace

int CQORObjTree::GetImpactIds(unsigned long id, CIdList* list) const {
  if (list == nullptr) return 0;
  // The range alone picks the answer; whether the id is in use is for that
  // answer to find out. Streams take nothing along and have no impact list.
  const qortree_internal::KindInfo* range = qortree_internal::Kinds::IdTableHolding(id);
  switch (range != nullptr ? range->kind : QOR_NODE_UNKNOWN) {
    case QOR_NODE_SOURCE:
      return GetSourceImpactIds(id, list);
    case QOR_NODE_AREA:
      return GetAreaImpactIds(id, list);
    case QOR_NODE_SIM_MODEL:
      return GetSimModelImpactIds(id, list);
    case QOR_NODE_TAVRIN_COMP:
      return GetTaCompImpactIds(id, list);
    default:
      return 0;
  }
}

int CQORObjTree::GetSourceImpactIds(unsigned long sourceId, CIdList* list) const {
  if (list == nullptr) return 0;
  const CQORObjTreeNode* source = GetSourceNode(sourceId);
  if (source == nullptr) return 0;
  // All area ids first, then the areas' contents area by area, then the
  // streams of all four kinds as one block. Each area is found by the id
  // listed, as GetAreaImpactIds would find it.
  CIdList areas;
  AppendMembers(source->ExistingChildren(), &areas);
  // Two containers an area, and the streams.
  Blocks contents(2 * areas.GetLength() + 1);
  for (std::uint64_t i = 0; i < areas.GetLength(); ++i) {
    const CQORObjTreeNode* area = GetAreaNode(IdAt(areas, i));
    if (area == nullptr) continue;
    contents.Add(ContainerMembers(*area, qortree_internal::kSimulatorContainer));
    contents.Add(ContainerMembers(*area, qortree_internal::kTaCompContainer));
  }
  contents.Add(source->ExistingStreams());
  list->Reserve(areas.GetLength() + contents.Ids());
  list->AddIdList(&areas);
  contents.AppendTo(list);
  return 1;
}

int CQORObjTree::GetSourceImpactIds(unsigned long sourceId, QOR_OBJ_ORIGIN_TYPE origin,
                                    CIdList* list) const {
  if (list == nullptr || GetSourceNode(sourceId) == nullptr) return 0;
  // Each selected area's contents follow its own id; no streams. The origin
  // is compared exactly, so 0 selects the areas of unknown origin.
  CIdList areas;
  GetSourceAreas(sourceId, &areas);
  for (std::uint64_t i = 0; i < areas.GetLength(); ++i) {
    const unsigned long areaId = IdAt(areas, i);
    const CQORObjTreeNode* area = GetAreaNode(areaId);
    if (area == nullptr || area->OriginType() != origin) continue;
    list->AddId(areaId, 0);
    AppendAreaContents(*area, list);
  }
  return 1;
}

int CQORObjTree::GetAreaImpactIds(unsigned long areaId, CIdList* list) const {
  if (list == nullptr) return 0;
  const CQORObjTreeNode* area = GetAreaNode(areaId);
  if (area == nullptr) return 0;
  // Components of other areas mapped to this area's models go with its
  // deletion but are not listed here; the models' own impact lists have them.
  AppendAreaContents(*area, list);
  return 1;
}

int CQORObjTree::GetTaCompImpactIds(unsigned long /*taCompId*/, CIdList* list) const {
  // A component takes no other object along.
  return list != nullptr ? 1 : 0;
}

QORTREE_NAMESPACE_END
