// The deletion preview: the report a deletion would give, without deleting.
//
// A host asks before it deletes ("this will delete 8 objects"), so the
// preview must match the report exactly, order included. It therefore walks
// the cascade the way the deletion does (each kind's steps, dependants
// gathered when their owner's deletion reaches them) and keeps track of the
// components the walk has already taken: a component mapped to a model of an
// earlier area goes with that model, and the later walk of its own area must
// no longer find it, just as the real cascade no longer does.
#include <cstdint>
#include <unordered_set>

#include "qortree/obj_tree.h"
#include "tree/tree_internal.h"

using qortree_internal::IdAt;

namespace {

class DeletionPreview {
 public:
  explicit DeletionPreview(const CQORObjTree& tree) : tree_(tree) {}
  DeletionPreview(const DeletionPreview&) = delete;
  DeletionPreview& operator=(const DeletionPreview&) = delete;

  // Appends to `report` what deleting `node` would report.
  void Object(const CQORObjTreeNode& node, CIdList& report) {
    switch (node.NodeType()) {
      case QOR_NODE_SOURCE:
        Source(node.Id(), report);
        return;
      case QOR_NODE_AREA:
        Area(node.Id(), report);
        return;
      case QOR_NODE_SIM_MODEL:
        SimModel(node.Id(), report);
        return;
      default:
        // A component or a stream takes nothing along.
        return;
    }
  }

 private:
  // A source: its areas, what their deletions report, then its streams.
  void Source(unsigned long id, CIdList& report) {
    CIdList areas;
    tree_.GetSourceAreas(id, &areas);
    CIdList areaReport;
    for (std::uint64_t i = 0; i < areas.GetLength(); ++i) Area(IdAt(areas, i), areaReport);
    CIdList streams;
    tree_.GetSourceStreamIds(id, &streams, 0);
    report.AddIdList(&areas);
    report.AddIdList(&areaReport);
    report.AddIdList(&streams);
  }

  // An area: its models, its components, then what the models' deletions
  // report (the components of other areas mapped to them). The components go
  // before the models, so a model's own area's components are not among its
  // mapped ones any more.
  void Area(unsigned long id, CIdList& report) {
    CIdList models;
    tree_.GetAreaSimIds(id, &models);
    CIdList members;
    tree_.GetAreaTaCompIds(id, &members);
    CIdList taComps;
    TakeStanding(members, taComps);
    CIdList side;
    for (std::uint64_t i = 0; i < models.GetLength(); ++i) SimModel(IdAt(models, i), side);
    report.AddIdList(&models);
    report.AddIdList(&taComps);
    report.AddIdList(&side);
  }

  // A model: the components still mapped to it.
  void SimModel(unsigned long id, CIdList& report) {
    CIdList mapped;
    tree_.GetSimModelImpactIds(id, &mapped);
    TakeStanding(mapped, report);
  }

  // Appends to `taken` the components of `ids` that the walk has not taken
  // yet, and counts them as taken from now on.
  void TakeStanding(const CIdList& ids, CIdList& taken) {
    for (std::uint64_t i = 0; i < ids.GetLength(); ++i) {
      const unsigned long id = IdAt(ids, i);
      if (takenTaComps_.insert(id).second) taken.AddId(id, 0);
    }
  }

  const CQORObjTree& tree_;
  std::unordered_set<unsigned long> takenTaComps_;
};

}  // namespace

int CQORObjTree::GetDeletionIds(unsigned long id, CIdList* list) const {
  if (list == nullptr || StructureLocked()) return 0;
  const CQORObjTreeNode* node = GetNode(id);
  if (node == nullptr) return 0;
  // Gathered aside, so that the caller's list is untouched when memory runs
  // out on the way.
  CIdList report;
  DeletionPreview(*this).Object(*node, report);
  list->AddIdList(&report);
  return 1;
}
