// The plan of a deletion: everything a deletion will do, gathered before it
// does any of it. Not part of the public API.
//
// A deletion must either fail before its first callback or change, or run to
// its end without allocating: then running out of memory leaves the tree as
// it was. So the cascade is walked once, on the unchanged tree, into a list
// of steps in the order the deletion takes them (each callback, each removal),
// with the report it gives and the number of ids it gives back to each table;
// the tree reserves that room, then carries the steps out (see
// CQORObjTree::CarryOut). The deletion preview is the same walk, keeping the
// report only, so preview and deletion cannot disagree.
//
// The walk visits an object before its dependants and takes each object once.
// A dependant that the real cascade would no longer find, because an earlier
// step took it along (a component mapped to a model of an earlier area, an
// object of a list that an earlier one took), is skipped: the walk remembers
// what it has taken.
#ifndef QORTREE_SRC_TREE_DELETION_PLAN_H_
#define QORTREE_SRC_TREE_DELETION_PLAN_H_

#include <cstddef>
#include <cstdint>
#include <vector>

#include "qortree/obj_tree.h"

namespace qortree_internal {

// A set of node pointers, open addressing over a power-of-two table: one
// probe, no allocation per insert, as the walk asks for each node it meets.
class NodeSet {
 public:
  // Adds `node`; true when it was not in the set yet.
  bool Insert(const CQORObjTreeNode* node);

 private:
  void Grow();

  std::vector<const CQORObjTreeNode*> slots_;  // null: empty
  std::size_t count_ = 0;
};

}  // namespace qortree_internal

class CQORObjTree::DeletionPlan {
 public:
  // What a step does, in the order the steps stand.
  enum class Action : std::uint8_t {
    kCallBack,  // calls back the deletion of a source, area or simulator model
    kTaComp,    // calls back a component's deletion, takes its map texts and
                // its link back and removes it
    kRemove,    // releases the id and removes the node (destroying it)
    kEndObject  // a named object is done: the caller's report gets its part
  };
  struct Step {
    const CQORObjTreeNode* node;  // null for kEndObject
    Action action;
    // kEndObject: the length of Report() once the named object is done.
    // Fits: no deletion reports more objects than the id ranges hold.
    std::uint32_t reportEnd;
  };
  // What the walk keeps: the preview needs the report only; a deletion
  // without a report needs the steps only.
  enum class Keep { kReport, kSteps, kStepsAndReport };
  // What a deletion with or without `report` keeps.
  static Keep KeepFor(const CIdList* report) {
    return report != nullptr ? Keep::kStepsAndReport : Keep::kSteps;
  }
  // Whether the named objects may take each other along (the objects of a
  // list) or never do (a single object, every source). When they never do,
  // only a mapped component can be met twice (through its area and through
  // its model), so only those are remembered.
  enum class Roots { kDisjoint, kOverlapping };

  DeletionPlan(const CQORObjTree& tree, Keep keep, Roots roots);
  DeletionPlan(const DeletionPlan&) = delete;
  DeletionPlan& operator=(const DeletionPlan&) = delete;

  // Adds the deletion of `node` as a named object, unless a planned step
  // takes it along already. Kinds that are not deleted (unknown, containers)
  // add nothing. REQUIRES: the tree holds `node`.
  void AddObject(const CQORObjTreeNode* node);
  // AddObject for the node of each id of `ids`, in list order (ids that find
  // nothing are skipped); with a kind, only nodes of that kind.
  void AddList(const CIdList& ids);
  void AddOfKind(const CIdList& ids, QOR_OBJ_NODE_TYPE kind);
  // The process, pre-mapped, utility and user streams of `ids`, kind by kind.
  void AddStreams(const CIdList& ids);
  // Every source, in name order.
  void AddAllSources();

  const std::vector<Step>& Steps() const { return steps_; }
  // The ids reported, all named objects' in order.
  const CIdList& Report() const { return report_; }
  // The ids the steps give back to the table of `kind`.
  std::uint32_t Releases(QOR_OBJ_NODE_TYPE kind) const;

 private:
  void Source(const CQORObjTreeNode* source);
  void Area(const CQORObjTreeNode* area);
  void SimModel(const CQORObjTreeNode* model);
  void Add(const CQORObjTreeNode* node, Action action);
  // Appends to pending_ the nodes of `collection` (or, for links, the
  // components they hold) not taken yet, and reports their ids.
  void GatherMembers(const TBSTree<CQORObjTreeNode>* collection);
  void GatherLinked(const TBSTree<CQORObjTreeNodeHolder>* links);
  void Gathered(const CQORObjTreeNode* node);
  // True when the walk has not met `node` yet; it counts as met from now on.
  bool Take(const CQORObjTreeNode* node);

  const CQORObjTree& tree_;
  const bool keepSteps_;
  const bool keepReport_;
  const bool overlapping_;
  std::vector<Step> steps_;
  CIdList report_;
  std::uint32_t releases_[kIdTableCount] = {};
  qortree_internal::NodeSet taken_;
  // The members each level of the walk has gathered and not yet visited, as
  // a stack: a level appends its members and drops them when it is done, so
  // the walk allocates no list per level.
  std::vector<const CQORObjTreeNode*> pending_;
};

#endif  // QORTREE_SRC_TREE_DELETION_PLAN_H_
