// The tree's consistency check: Validate, and the check Save makes of every
// tree it writes (the walk then tells Save's encoder each node it has
// checked, so that the tree is walked once for both).
//
// It runs in three passes: a walk from the root collection that checks every
// node where it stands and collects the nodes reachable from the root; then
// the mapping links, whose pointers are looked up among those nodes before
// they are followed; then the id tables. A pointer that leads to no reachable
// node (a node destroyed behind the tree's back, say) is reported and never
// dereferenced.
//
// What it remembers is its own, local to one check: Validate is const and
// may run on one tree from several threads at once, so it marks nothing in
// the tree. A node with an id is marked as reached in a local vector per id
// table, indexed by its slot (the walk has found the node registered there
// first), and a component's creator is recorded by its slot. A pointer that
// only a link gives is found reachable through the id its entry records: the
// slot of that id must hold the pointer and be marked, and the creator
// recorded there must be the linking model. Only a pointer that this cannot
// settle (an entry that records no id, or a failure being reported) is
// searched among all reachable nodes, sorted the first time one is.
#include <algorithm>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <iterator>
#include <vector>

#include "qortree/node_holder.h"
#include "qortree/obj_tree.h"
#include "qortree/typed_tree.h"
#include "talista/id_list.h"
#include "tree/kinds.h"
#include "tree/tree_internal.h"

QORTREE_NAMESPACE_BEGIN

namespace {

using Node = CQORObjTreeNode;
using qortree_internal::HeldIn;
using qortree_internal::KindInfo;
using qortree_internal::Kinds;
using Holder = CQORObjTreeNodeHolder;

// The word for a node of `kind` in a failure report.
const char* KindName(QOR_OBJ_NODE_TYPE kind) {
  return Kinds::Of(kind).word;
}

// Where a collection stands, which decides the kind of node it may hold: one
// whose parent is of `parent` (QOR_NODE_UNKNOWN: the root) and that such a
// parent holds `in` that collection; of kind `only` where a container says.
struct Place {
  QOR_OBJ_NODE_TYPE parent;
  HeldIn in;
  QOR_OBJ_NODE_TYPE only;
};

constexpr Place kRoot{QOR_NODE_UNKNOWN, HeldIn::kRoot, QOR_NODE_UNKNOWN};

Place ChildrenOf(const Node& owner, QOR_OBJ_NODE_TYPE only = QOR_NODE_UNKNOWN) {
  return {owner.NodeType(), HeldIn::kChildren, only};
}

Place StreamsOf(const Node& owner) {
  return {owner.NodeType(), HeldIn::kStreams, QOR_NODE_UNKNOWN};
}

bool Fits(const Place& place, const Node& node) {
  const KindInfo& kind = Kinds::Of(node.NodeType());
  return kind.parent == place.parent && kind.heldIn == place.in &&
         (place.only == QOR_NODE_UNKNOWN || kind.kind == place.only);
}

// Asks for the cache lines of a node block (the node and the texts after
// it) ahead of their use, where the compiler can.
void PrefetchNodeBlock(const void* node) {
#if defined(__GNUC__) || defined(__clang__)
  const char* at = static_cast<const char*>(node);
  __builtin_prefetch(at);
  __builtin_prefetch(at + 64);
  __builtin_prefetch(at + 128);
  __builtin_prefetch(at + 192);
#else
  static_cast<void>(node);
#endif
}

template <class T>
bool IsEmpty(const TBSTree<T>* collection) {
  return collection == nullptr || collection->IsEmpty() != 0;
}

}  // namespace

// Checks one tree, whose id tables are given in the order of the
// description of the kinds.
// Every check returns true when the invariant holds; the first that fails
// writes the report and ends the check.
class CQORObjTree::TreeChecker {
 public:
  TreeChecker(const CIdPointers* const (&tables)[Kinds::kIdTableCount], CtaString* why,
              qortree_internal::WalkObserver* observer)
      : tables_(), why_(why), observer_(observer) {
    for (std::size_t i = 0; i < Kinds::kIdTableCount; ++i) tables_[i] = tables[i];
  }

  bool Check(const TBSTree<Node>* root) {
    for (std::size_t i = 0; i < Kinds::kIdTableCount; ++i)
      reached_[i].assign(tables_[i]->TopIndex(), 0);
    creatorOf_.assign(tables_[IndexOf(QOR_NODE_TAVRIN_COMP)]->TopIndex(), nullptr);
    if (!CheckCollection(root, nullptr, kRoot)) return false;
    walked_ = true;
    return CheckLinks() && CheckTables();
  }

 private:
  // ---- The walk ------------------------------------------------------------

  // The items of `collection`, held by `owner` (null: the root), in strictly
  // ascending name order (so no two names equal without regard to case),
  // each of a kind that fits `place`, each then checked with its contents.
  bool CheckCollection(const TBSTree<Node>* collection, const Node* owner, const Place& place) {
    if (collection == nullptr) return true;
    const Node* previous = nullptr;
    // The nodes of a tree filled over time lie scattered: the walk asks for
    // the blocks of the next few while it checks one, so that the misses of a
    // run of leaves overlap instead of coming one after another.
    constexpr int kNodesAskedAhead = 6;
    const CTreeNode* ahead = collection->FirstEntry();
    for (int i = 0; i < kNodesAskedAhead && ahead != nullptr; ++i) {
      PrefetchNodeBlock(ahead->Item());
      ahead = collection->NextEntry(ahead);
    }
    for (const CTreeNode* entry = collection->FirstEntry(); entry != nullptr;
         entry = collection->NextEntry(entry)) {
      if (ahead != nullptr) {
        PrefetchNodeBlock(ahead->Item());
        ahead = collection->NextEntry(ahead);
      }
      const Node* node = static_cast<const Node*>(entry->Item());
      if (previous != nullptr && !CheckOrder(*previous, *node)) return false;
      if (!Fits(place, *node)) return Fail(*node, "stands in a collection of another kind");
      // The listings read ids from the entries; 0 sends them to the node.
      if (entry->Data() != 0 && entry->Data() != node->Id()) {
        return Fail(*node, "its entry records another id");
      }
      if (!Enter(*node, owner)) return false;
      // Compared, never followed: removing the node goes through this entry.
      if (node->HeldBy() != entry || entry->Key() != node->Key()) {
        return Fail(*node, "does not know the entry that holds it");
      }
      if (observer_ != nullptr) observer_->Enter(*node);
      if (!CheckContents(*node)) return false;
      if (observer_ != nullptr) observer_->Leave(*node);
      previous = node;
    }
    return true;
  }

  bool CheckOrder(const Node& previous, const Node& node) {
    const int order = Node::CompareKeys(previous.Key(), node.Key());
    if (order == 0) return Fail(node, "shares its name with a sibling (case aside)");
    if (order > 0) return Fail(node, "stands out of name order in its collection");
    return true;
  }

  // What every node must keep, whatever its kind: seen once, held by its
  // parent, registered under its id. A registered node is marked at its
  // slot, so that a second sighting finds the mark. A container (no id) is
  // known by its parent, which can name only one of two areas holding it.
  bool Enter(const Node& node, const Node* owner) {
    const std::size_t index = IndexOf(node.NodeType());
    const CIdPointers* table = index < Kinds::kIdTableCount ? tables_[index] : nullptr;
    const bool registered = table != nullptr && table->GetItem(node.Id()) == &node;
    if (registered) {
      unsigned char& reached = reached_[index][node.Id() - table->FirstId()];
      if (reached != 0) return Fail(node, "stands in two collections");
      reached = 1;
    }
    nodes_.push_back(&node);
    if (node.Parent() != owner) return Fail(node, "its parent is not the node holding it");
    if (!node.IsHeld()) return Fail(node, "is not marked as held");
    if (node.IsCollection() != 0) {
      return node.Id() == 0 ? true : Fail(node, "is a container with an id");
    }
    if (!registered) return Fail(node, "is not registered under its id");
    ++counts_[index];
    // Kept for the links' check, which then reads no other node again.
    if (node.IsSimModel() != 0) models_.push_back(&node);
    if (node.IsTavrinComp() != 0 && node.Creator() != nullptr) {
      creatorOf_[node.Id() - table->FirstId()] = node.Creator();
    }
    return true;
  }

  bool CheckContents(const Node& node) {
    // The adds' rules on names: a stream has one, and only a source with a
    // name takes streams.
    if (node.IsStream() != 0 && node.Name()[0] == '\0')
      return Fail(node, "is a stream without a name");
    switch (node.NodeType()) {
      case QOR_NODE_SOURCE:
        if (!IsEmpty(node.ExistingLinks())) return Fail(node, "holds mapping links");
        if (node.Name()[0] == '\0' && !IsEmpty(node.ExistingStreams())) {
          return Fail(node, "holds streams under an empty name");
        }
        return CheckCollection(node.ExistingChildren(), &node, ChildrenOf(node)) &&
               CheckCollection(node.ExistingStreams(), &node, StreamsOf(node));
      case QOR_NODE_AREA:
        return CheckArea(node);
      case QOR_NODE_COLLECTION:
        return CheckContainer(node);
      case QOR_NODE_SIM_MODEL:
        // Its links are checked once every reachable node is known.
        return CheckLeaf(node, true);
      default:
        return CheckLeaf(node, false);
    }
  }

  bool CheckLeaf(const Node& node, bool mayLink) {
    if (!IsEmpty(node.ExistingChildren())) return Fail(node, "holds children");
    if (!IsEmpty(node.ExistingStreams())) return Fail(node, "holds streams");
    if (!mayLink && !IsEmpty(node.ExistingLinks())) return Fail(node, "holds mapping links");
    // A creator is checked with the links; only components may have one.
    if (node.Creator() != nullptr && node.IsTavrinComp() == 0) {
      return Fail(node, "has a creator but is no component");
    }
    return true;
  }

  // Exactly the two containers, under their names.
  bool CheckArea(const Node& area) {
    const TBSTree<Node>* children = area.ExistingChildren();
    if (!IsEmpty(area.ExistingLinks())) return Fail(area, "holds mapping links");
    if (!IsEmpty(area.ExistingStreams())) return Fail(area, "holds streams");
    if (children == nullptr || children->GetCount() != 2 ||
        children->FindItem(qortree_internal::kSimulatorContainer) == nullptr ||
        children->FindItem(qortree_internal::kTaCompContainer) == nullptr) {
      return Fail(area, "does not hold exactly its two containers");
    }
    return CheckCollection(children, &area, ChildrenOf(area));
  }

  bool CheckContainer(const Node& container) {
    if (!IsEmpty(container.ExistingLinks()) || !IsEmpty(container.ExistingStreams())) {
      return Fail(container, "holds links or streams");
    }
    const bool simulator =
        Node::CompareKeys(container.Key(), qortree_internal::kSimulatorContainer) == 0;
    return CheckCollection(
        container.ExistingChildren(), &container,
        ChildrenOf(container, simulator ? QOR_NODE_SIM_MODEL : QOR_NODE_TAVRIN_COMP));
  }

  // ---- Mapping links -------------------------------------------------------

  // The models' links first, which mark each component they link back;
  // then every component's creator, which must have marked it.
  bool CheckLinks() {
    for (const Node* model : models_) {
      if (!CheckModelLinks(*model)) return false;
    }
    // A creator left recorded was never found linking its component back.
    const CIdPointers& taComps = *tables_[IndexOf(QOR_NODE_TAVRIN_COMP)];
    for (std::uint32_t slot = 0; slot < creatorOf_.size(); ++slot) {
      // A recorded slot holds a reached component (the walk found it there).
      if (creatorOf_[slot] != nullptr) {
        return FailCreator(*static_cast<const Node*>(taComps.GetItemAt(slot)));
      }
    }
    return true;
  }

  // Every holder leads to a reachable component whose creator is the model,
  // in strictly ascending name order. Since a component has one creator,
  // this also keeps a component linked by one model at most.
  //
  // A link whose entry records the id of the reached component it leads to
  // is settled from what the walk recorded (the component's slot and its
  // creator), without reading the component again: the linked components of
  // a large tree lie scattered, and reading each costs a cache miss. Its
  // place in the order needs no look either: a reached component is held,
  // so its name has not changed since Place put the link where it stands,
  // and Place keeps the names of a collection unique and in order. Only a
  // link this cannot settle is read through, once found reachable.
  bool CheckModelLinks(const Node& model) {
    const Node* previous = nullptr;
    const TBSTree<Holder>* links = model.ExistingLinks();
    const CTreeNode* entry = links != nullptr ? links->FirstEntry() : nullptr;
    for (; entry != nullptr; entry = links->NextEntry(entry)) {
      const Node* linked = static_cast<const Holder*>(entry->Item())->Node();
      std::uint32_t slot = 0;
      if (ReachedComponentSlot(linked, entry->Data(), slot)) {
        if (creatorOf_[slot] != &model) {
          return Fail(model, "links a component whose creator is not this model");
        }
      } else if (!CheckLinkReadThrough(model, linked, *entry, previous, slot)) {
        return false;
      }
      creatorOf_[slot] = nullptr;  // linked back
      previous = linked;
    }
    return true;
  }

  // A link its entry does not settle: the linked node is read once it is
  // known to be reachable. Sets `slot` to the component's slot.
  bool CheckLinkReadThrough(const Node& model, const Node* linked, const CTreeNode& entry,
                            const Node* previous, std::uint32_t& slot) {
    if (!IsReachable(linked)) return Fail(model, "links a node that is not in the tree");
    if (linked->IsTavrinComp() == 0) return Fail(model, "links a node that is no component");
    if (linked->Creator() != &model) {
      return Fail(model, "links a component whose creator is not this model");
    }
    if (previous != nullptr && Node::CompareKeys(previous->Key(), linked->Key()) >= 0) {
      return Fail(model, "its links are not unique and in name order");
    }
    // An entry that records the id of the reached component it leads to is
    // settled without a read: one that comes here records another.
    if (entry.Data() != 0) return Fail(model, "a link's entry records another id");
    // Reachable components are registered (the walk checked it).
    slot = linked->Id() - tables_[IndexOf(QOR_NODE_TAVRIN_COMP)]->FirstId();
    return true;
  }

  // A component's creator is a reachable model that links it: the model's
  // links cleared the creator recorded for it. Only a component whose
  // record is left comes here, to say what is wrong. A reachable model is
  // among the models whose links were all followed, so one that is its
  // creator holds no link to it.
  bool FailCreator(const Node& component) {
    const Node* creator = component.Creator();
    if (!IsReachable(creator)) return Fail(component, "its creator is not in the tree");
    if (creator->IsSimModel() == 0) return Fail(component, "its creator is no simulator model");
    return Fail(component, "its creator does not link it back");
  }

  // ---- Id tables -----------------------------------------------------------

  bool CheckTables() {
    for (std::size_t i = 0; i < Kinds::kIdTableCount; ++i) {
      if (!CheckBounds(i) || !CheckSlots(i) || !CheckFreeList(i)) return false;
    }
    return true;
  }

  bool CheckBounds(std::size_t index) {
    const CIdPointers& table = *tables_[index];
    const QOR_OBJ_NODE_TYPE kind = Kinds::kIdTables[index].kind;
    if (table.FirstId() != Kinds::kIdTables[index].first ||
        table.LastId() != Kinds::kIdTables[index].last) {
      return FailTable(kind, table.FirstId(), "its table covers the wrong range");
    }
    // The table keeps its high-water mark within its capacity and that
    // within its range whatever its user does.
    assert(table.TopIndex() <= table.Capacity() &&
           table.Capacity() <= std::uint64_t{table.LastId()} - table.FirstId() + 1);
    return true;
  }

  // Each slot below the high-water mark: released and empty, empty, or a
  // reachable node of the table's kind that carries the slot's id, which the
  // walk's mark tells without reading through the slot.
  bool CheckSlots(std::size_t index) {
    const CIdPointers& table = *tables_[index];
    const QOR_OBJ_NODE_TYPE kind = Kinds::kIdTables[index].kind;
    const std::uint32_t end = table.FirstId() + table.TopIndex();
    std::size_t registered = 0;
    released_ = 0;
    for (std::uint32_t id = table.FirstId(); id < end; ++id) {
      const CIdBased* item = table.GetItem(id);
      if (table.IsReleased(id) != 0) {
        // The table empties a slot as it releases it, and fills none while
        // it stays released.
        assert(item == nullptr);
        ++released_;
        continue;
      }
      if (item == nullptr) continue;
      // The walk marked the slot of every reachable node registered there,
      // once it had found the node of this table's kind, carrying this id,
      // in this slot: a marked slot needs no second look.
      if (reached_[index][id - table.FirstId()] == 0) {
        return FailTable(kind, id, "is registered to a node that is not in the tree");
      }
      ++registered;
    }
    // Each count is of a node the walk found registered in its own slot,
    // which it marked: the marked slots, each counted above.
    assert(registered == counts_[index]);
    static_cast<void>(registered);
    return true;
  }

  // Each entry a released slot below the high-water mark, once; together
  // every released slot (CheckSlots counted them).
  bool CheckFreeList(std::size_t index) {
    const CIdPointers& table = *tables_[index];
    const QOR_OBJ_NODE_TYPE kind = Kinds::kIdTables[index].kind;
    const CIdList* freeIndexes = table.FreeIndexes();
    std::vector<bool> listed(table.TopIndex(), false);
    std::size_t entries = 0;
    for (CListNode* entry = freeIndexes->GetFirst(); entry != nullptr;
         entry = freeIndexes->GetNext(entry)) {
      const std::uint64_t slot = freeIndexes->Inspect(entry);
      if (slot >= table.TopIndex()) {
        return FailTable(kind, table.FirstId(), "its free list holds a slot never handed out");
      }
      const std::uint32_t id = table.FirstId() + static_cast<std::uint32_t>(slot);
      if (table.IsReleased(id) == 0) return FailTable(kind, id, "is on the free list but in use");
      if (listed[slot]) return FailTable(kind, id, "is on the free list twice");
      listed[slot] = true;
      ++entries;
    }
    if (entries != released_)
      return FailTable(kind, table.FirstId(), "is released off the free list");
    return true;
  }

  // ---- Helpers -------------------------------------------------------------

  // The position of `kind` among the id tables, or Kinds::kIdTableCount for a
  // kind with no table.
  static std::size_t IndexOf(QOR_OBJ_NODE_TYPE kind) { return Kinds::IdTableIndex(kind); }

  const CIdPointers* TableOf(QOR_OBJ_NODE_TYPE kind) const {
    const std::size_t index = IndexOf(kind);
    return index < Kinds::kIdTableCount ? tables_[index] : nullptr;
  }

  // Whether `node` is the reached component registered under `id`, found
  // without reading through the pointer; then `slot` is its slot. False also
  // when it cannot tell (no such id or slot: an entry that records no id).
  bool ReachedComponentSlot(const Node* node, std::uint64_t id, std::uint32_t& slot) const {
    const std::size_t index = IndexOf(QOR_NODE_TAVRIN_COMP);
    const CIdPointers& table = *tables_[index];
    const std::uint64_t first = table.FirstId();
    if (node == nullptr || id < first || id - first >= table.TopIndex()) return false;
    slot = static_cast<std::uint32_t>(id - first);
    return table.GetItemAt(slot) == node && reached_[index][slot] != 0;
  }

  // Among the nodes reached so far: while the walk runs (only a failure
  // report asks then) by a scan, afterwards by bisection in the reached
  // nodes, sorted by the first search that needs them.
  bool IsReachable(const Node* node) {
    if (node == nullptr) return false;
    if (!walked_) return std::find(nodes_.begin(), nodes_.end(), node) != nodes_.end();
    if (reachable_.empty()) {
      reachable_.assign(nodes_.begin(), nodes_.end());
      std::sort(reachable_.begin(), reachable_.end(), std::less<const Node*>());
    }
    return std::binary_search(reachable_.begin(), reachable_.end(), node, std::less<const Node*>());
  }

  bool Fail(const Node& node, const char* what) {
    // A container has no id: name it by the node holding it, which the walk
    // has checked before it looks at the container's own parent field.
    if (node.IsCollection() != 0 && IsReachable(node.Parent())) {
      return Report("container of area", node.Parent()->Id(), what);
    }
    return Report(KindName(node.NodeType()), node.Id(), what);
  }

  bool FailTable(QOR_OBJ_NODE_TYPE kind, unsigned long id, const char* what) {
    return Report(KindName(kind), id, what);
  }

  bool Report(const char* subject, unsigned long id, const char* what) {
    if (why_ == nullptr) return false;
    char text[192];
    // A longer report is cut at the buffer's end, which is all it needs.
    // NOLINTNEXTLINE(cppcoreguidelines-pro-type-vararg): bounded, with its format checked
    static_cast<void>(std::snprintf(text, sizeof text, "%s %lu: %s", subject, id, what));
    *why_ = CtaString(text);
    return false;
  }

  const CIdPointers* tables_[Kinds::kIdTableCount];
  CtaString* why_;
  qortree_internal::WalkObserver* observer_;  // or null
  std::vector<const Node*> nodes_;            // reached from the root, in walk order
  std::vector<const Node*> models_;           // the reached simulator models
  std::vector<const Node*> reachable_;        // the same, sorted when first searched
  bool walked_ = false;
  // Per id table, by slot: 1 for a slot whose node the walk reached.
  std::vector<unsigned char> reached_[Kinds::kIdTableCount];
  // By component slot: the creator of the reached component there, until
  // that creator's links are found to hold it; else null. Compared, never
  // followed.
  std::vector<const Node*> creatorOf_;
  std::size_t counts_[Kinds::kIdTableCount] = {};  // reachable nodes per kind
  std::size_t released_ = 0;                       // of the table being checked
};

int CQORObjTree::Validate(CtaString* why) const {
  return qortree_internal::Checks::CheckTree(*this, why, nullptr);
}

int qortree_internal::Checks::CheckTree(const CQORObjTree& tree, CtaString* why,
                                        WalkObserver* observer) {
  const CIdPointers* tables[Kinds::kIdTableCount] = {};
  for (std::size_t i = 0; i < Kinds::kIdTableCount; ++i)
    tables[i] = tree.*Kinds::kIdTables[i].table;
  // Every tree points its tables and its root collection at storage of its
  // own from construction on (Init, which a move's target runs too; nothing
  // sets them otherwise), and no public path reaches those pointers.
  assert(tree.sources != nullptr &&
         std::find(std::begin(tables), std::end(tables), nullptr) == std::end(tables));
  CQORObjTree::TreeChecker checker(tables, why, observer);
  return checker.Check(tree.sources) ? 1 : 0;
}

QORTREE_NAMESPACE_END
