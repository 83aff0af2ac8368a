// The component map texts that components' adds filed, where they differ from
// what the component's nodes hold. Not part of the public API.
#ifndef QORTREE_SRC_TREE_FILED_TEXTS_H_
#define QORTREE_SRC_TREE_FILED_TEXTS_H_

#include <map>
#include <string>
#include <utility>

#include "compmap/comp_map_filing.h"
#include "qortree/export.h"
#include "qortree/obj_tree.h"

QORTREE_NAMESPACE_BEGIN

namespace qortree_internal {

// A component's deletion takes its map texts back under the key and with the
// display text its add filed. Mostly those are its area's own name and its
// node's display text as it was made, and nothing is kept; a record is kept
// only for a component filed under another spelling of its area's name, left
// with nothing filed, or loaded from a snapshot that recorded a display text
// other than its present one. Records are found by component id.
class FiledTexts {
 public:
  struct Record {
    bool unfiled = false;  // the add filed nothing (memory ran out)
    bool hasKey = false;   // `key` is the key filed under
    std::string key;
    bool hasDisplay = false;  // `display` is the display text filed
    std::string display;
  };

  // The record of `id`, or null.
  Record* Find(unsigned long id) {
    const auto found = records_.find(id);
    return found != records_.end() ? &found->second : nullptr;
  }
  // The record of `id`, made empty when there was none. May throw
  // std::bad_alloc; then nothing changed.
  Record& Make(unsigned long id) { return records_[id]; }
  // Forgets the record of `id`, if any. Never throws.
  void Drop(unsigned long id) noexcept { records_.erase(id); }
  // A record taken out with its storage, and put back without allocating
  // (for the undo journal, which keeps a deleted component's record aside).
  typedef std::map<unsigned long, Record>::node_type Kept;
  Kept Extract(unsigned long id) noexcept { return records_.extract(id); }
  void Insert(Kept&& kept) noexcept {
    if (!kept.empty()) records_.insert(std::move(kept));
  }
  // True when no component has a record.
  bool Empty() const { return records_.empty(); }
  // Calls visit(id, record) for every record, in ascending id order.
  template <class Visit>
  void ForEach(Visit visit) const {
    for (const auto& entry : records_) visit(entry.first, entry.second);
  }

 private:
  std::map<unsigned long, Record> records_;
};

// What the tree does with a component's map texts, on its behalf: a friend
// of CQORObjTree.
struct Filings {
  // A copy of the record store for a copy or a snapshot of `tree`, with
  // every component whose adding callback is running recorded as having
  // filed nothing; null when there is nothing to record. The caller owns it.
  static FiledTexts* CopyFiledTexts(const CQORObjTree& tree);
  // The record store of `tree`, made on first use.
  static FiledTexts& Store(CQORObjTree& tree);
  // True while `taComp`'s adding callback runs: nothing of it is filed yet.
  static bool Pending(const CQORObjTree& tree, const CQORObjTreeNode* taComp);
  // Before the adding callback: remembers the key `area` when it is not the
  // area's own spelling, and gives the key to file under, held by the tree
  // (the record's copy or the area's name) for as long as the component
  // stands. On std::bad_alloc nothing is remembered.
  static const char* RememberKey(CQORObjTree& tree, const CQORObjTreeNode* taComp,
                                 const char* area);
  // Before the adding callback: makes the room filing `item` and the display
  // text the component was made with under `area` needs (see
  // CompMapFiling::MakeRoom), and tells the undo journal which lists are to
  // change. The room made aside, or null. On std::bad_alloc nothing changed
  // in the map.
  static CompMapFiling::Room* MakeRoom(CQORObjTree& tree, const CQORObjTreeNode* taComp,
                                       const char* area, const char* item);
  // Files `item` and the display text the component was made with under
  // `area`, all or nothing, through `room` (freed): allocates nothing unless
  // the callback changed the map so that the room is gone. When memory runs
  // out, remembers that nothing is filed and rethrows.
  static void File(CQORObjTree& tree, const CQORObjTreeNode* taComp, const char* area,
                   const char* item, CompMapFiling::Room* room);
  // The deletion's part (deletion/map_texts.cpp): takes back exactly what
  // the add filed, under the key it filed it under, and forgets the record.
  // Allocates nothing.
  static void TakeBack(CQORObjTree& tree, const CQORObjTreeNode* taComp);
};

}  // namespace qortree_internal

QORTREE_NAMESPACE_END

#endif  // QORTREE_SRC_TREE_FILED_TEXTS_H_
