// The walk of a deletion cascade, and the room it needs. Not part of the
// public API.
//
// A deletion must either fail before its first callback or change, or run to
// its end without allocating: then running out of memory leaves the tree as
// it was. So it runs in two passes. The first (Deletion::Room) counts, on the
// unchanged tree, how much room the deletion can need at most: the report's
// length, the ids it gives back to each table, the ids one named object
// reports. It reads collection sizes, not the objects in them, so it costs
// little beside the deletion. The tree reserves that room; the second pass
// (Deletion::Walk) then walks and deletes the cascade, allocating nothing.
//
// The deletion preview is the same Deletion::Walk, run on the unchanged tree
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
#include "talista/id_list.h"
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

// The deletion cascade below the entry points, which have asked once
// whether the structure is locked and whether the node is the tree's; these
// only assert it. Each counts the room the whole deletion can need, reserves
// it, then walks and deletes without allocating: std::bad_alloc comes before
// the first callback or change. A friend of CQORObjTree.
// REQUIRES (of each): Holds(node), the structure not locked.
struct Deletion {
  // The count of the room a deletion needs, and the walk that deletes, which
  // the preview shares.
  class Room;
  class Walk;

  // The deletion of one kind by node (DeleteSource ... DeleteStream): the
  // node's kind is asked with `isKind`; the results are theirs.
  static int OfKind(CQORObjTree& tree, CQORObjTreeNode* node,
                    int (CQORObjTreeNode::*isKind)() const, CIdList* report);
  // Deletes a node of any deletable kind; nothing for the other kinds.
  static void Dispatch(CQORObjTree& tree, CQORObjTreeNode* node, CIdList* report);
  // The nodes of `ids` (of `kind`), in list order; ids that find nothing, or
  // whose object an earlier one takes along, are skipped.
  static void HeldList(CQORObjTree& tree, const CIdList& ids, CIdList* report);
  static void HeldOfKind(CQORObjTree& tree, const CIdList& ids, QOR_OBJ_NODE_TYPE kind,
                         CIdList* report);
  // The process, pre-mapped, utility and user streams of `ids`, kind by kind.
  static void HeldStreams(CQORObjTree& tree, const CIdList& ids, CIdList* report);
  // Every source, in name order.
  static void HeldSources(CQORObjTree& tree, CIdList* report);
  // Deletes the nodes that forEachNamed(visit) hands to `visit`, in that
  // order, as named objects: counts their room, reserves it, then deletes.
  // forEachNamed is called twice and must name the same nodes both times,
  // less those an earlier one took along (deletion.cpp).
  template <class ForEachNamed>
  static void NamedObjects(CQORObjTree& tree, ForEachNamed forEachNamed, CIdList* report);
  // Reserves what `room` counts: `walk`'s own, the report's, the free lists'.
  // On std::bad_alloc nothing visible changed.
  // REQUIRES: `room` counted on `tree` as it is.
  static void ReserveRoom(CQORObjTree& tree, const Room& room, Walk& walk, CIdList* report);
  // Deletes `node` as a named object with `walk`, then appends its part of
  // the report, allocating nothing. A callback that throws stops it there;
  // what went before stays deleted, and its part is not reported.
  // REQUIRES: the room of `node` reserved on `walk` and `report`.
  static void Named(Walk& walk, const CQORObjTreeNode* node, CIdList* report);
  // The deletion reason of a source, area, simulator model or component.
  static enumQORObjTreeReason ReasonOf(QOR_OBJ_NODE_TYPE kind);
};

// The most a deletion can need, counted before it begins. Each figure is an
// upper bound (an object that an earlier one takes along is counted with
// both), which is all a reservation asks for.
class Deletion::Room {
 public:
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

  std::uint64_t report_ = 0;
  std::uint64_t part_ = 0;
  std::uint32_t releases_[Kinds::kIdTableCount] = {};
};

class Deletion::Walk {
 public:
  // A walk that deletes (and calls back) as it goes, on `tree`: the room it
  // needs must be reserved first (Reserve), and then it allocates nothing.
  explicit Walk(CQORObjTree& tree);
  // A walk that only reports, leaving `tree` as it is: the preview. It
  // allocates as it goes.
  struct Preview {};
  Walk(const CQORObjTree& tree, Preview preview);
  Walk(const Walk&) = delete;
  Walk& operator=(const Walk&) = delete;
  ~Walk() = default;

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
  NodeSet taken_;  // a preview's
};

}  // namespace qortree_internal

#endif  // QORTREE_SRC_TREE_DELETION_PLAN_H_
