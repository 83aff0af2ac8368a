// The walk of a deletion cascade, and the room it needs. Not part of the
// public API.
//
// A deletion must either fail before its first callback or change, or run to
// its end without allocating: then running out of memory leaves the tree as
// it was. So it runs in two passes. The first (DeletionRoom) counts, on the
// unchanged tree, how much room the deletion can need at most: the report's
// length, the ids it gives back to each table, the ids one named object
// reports. It reads collection sizes, not the objects in them, so it costs
// little beside the deletion. The tree reserves that room; the second pass
// (DeletionWalk) then walks and deletes the cascade, allocating nothing.
//
// The deletion preview is the same DeletionWalk, run on the unchanged tree
// without deleting, so preview and deletion cannot disagree: one function
// fixes the order of both. What a deletion no longer finds because an earlier
// step took it along (a component mapped to a model of an earlier area) the
// preview skips, remembering what it has met.
#ifndef QORTREE_SRC_TREE_DELETION_PLAN_H_
#define QORTREE_SRC_TREE_DELETION_PLAN_H_

#include <cstddef>
#include <cstdint>
#include <vector>

#include "qortree/obj_tree.h"
#include "tree/kinds.h"

namespace qortree_internal {

// A set of node pointers, open addressing over a power-of-two table: one
// probe, no allocation per insert, as the preview asks for each node it meets.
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

// The most a deletion can need, counted before it begins. Each figure is an
// upper bound (an object that an earlier one takes along is counted with
// both), which is all a reservation asks for.
class CQORObjTree::DeletionRoom {
 public:
  explicit DeletionRoom(const CQORObjTree& tree) : tree_(tree) {}

  // Counts the deletion of `node` as a named object. REQUIRES: the tree
  // holds `node`.
  void AddObject(const CQORObjTreeNode* node);

  // The ids all named objects report together.
  std::uint64_t Report() const { return report_; }
  // The ids the largest named object reports.
  std::uint64_t Part() const { return part_; }
  // The ids given back to the id table at `index` (Kinds::kIdTables).
  std::uint32_t Releases(std::size_t index) const { return releases_[index]; }

 private:
  // Each counts one object's releases and returns what it reports.
  std::uint64_t Source(const CQORObjTreeNode* source);
  std::uint64_t Area(const CQORObjTreeNode* area);
  std::uint64_t SimModel(const CQORObjTreeNode* model);
  void Release(QOR_OBJ_NODE_TYPE kind, std::uint64_t count);

  const CQORObjTree& tree_;
  std::uint64_t report_ = 0;
  std::uint64_t part_ = 0;
  std::uint32_t releases_[qortree_internal::Kinds::kIdTableCount] = {};
};

class CQORObjTree::DeletionWalk {
 public:
  // A walk that deletes (and calls back) as it goes, on `tree`: the room it
  // needs must be reserved first (Reserve), and then it allocates nothing.
  explicit DeletionWalk(CQORObjTree& tree);
  // A walk that only reports, leaving `tree` as it is: the preview. It
  // allocates as it goes.
  struct Preview {};
  DeletionWalk(const CQORObjTree& tree, Preview preview);
  DeletionWalk(const DeletionWalk&) = delete;
  DeletionWalk& operator=(const DeletionWalk&) = delete;
  ~DeletionWalk() = default;

  // Makes room for a named object that reports up to `part` ids. On
  // std::bad_alloc nothing changed.
  void Reserve(std::uint64_t part);
  // Walks `node` as a named object (deleting it with its dependants, unless
  // this is a preview); Part() then holds what it reports. Kinds that are not
  // deleted (unknown, containers) do nothing. A callback that throws stops
  // the walk there. REQUIRES: the tree holds `node`.
  void Object(const CQORObjTreeNode* node);
  // The ids the last named object reported, in report order.
  const std::vector<std::uint32_t>& Part() const { return part_; }

 private:
  void Source(const CQORObjTreeNode* source);
  void Area(const CQORObjTreeNode* area);
  void SimModel(const CQORObjTreeNode* model);
  // The three effects of the steps, none in a preview: the callback of a
  // source, area or model; a component's whole deletion; a node's removal.
  void CallBack(const CQORObjTreeNode* node);
  void TaComp(const CQORObjTreeNode* node);
  void Remove(const CQORObjTreeNode* node);
  // Appends to pending_ the nodes of `collection` (or, for links, the
  // components they hold) that are still to be taken, and reports their ids.
  void GatherMembers(const TBSTree<CQORObjTreeNode>* collection);
  void GatherLinked(const TBSTree<CQORObjTreeNodeHolder>* links);
  void Gathered(const CQORObjTreeNode* node);
  // True when `node` is still to be taken. A deletion takes what it finds:
  // what an earlier step took is gone from the tree. A preview must skip
  // what it has met already, as the tree still holds it.
  bool Take(const CQORObjTreeNode* node);

  const CQORObjTree& tree_;
  CQORObjTree* const deleting_;  // null in a preview
  std::vector<std::uint32_t> part_;
  // The members each level of the walk has gathered and not yet visited, as
  // a stack: a level appends its members and drops them when it is done, so
  // the walk allocates no list per level. Never longer than part_: every
  // node gathered is reported.
  std::vector<const CQORObjTreeNode*> pending_;
  qortree_internal::NodeSet taken_;  // a preview's
};

#endif  // QORTREE_SRC_TREE_DELETION_PLAN_H_
