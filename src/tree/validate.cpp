// The tree's consistency check, for tests and debug builds.
//
// It runs in three passes: a walk from the root collection that checks every
// node where it stands and collects the set of nodes reachable from the root;
// then the mapping links, whose pointers are looked up in that set before
// they are followed; then the id tables, whose slots are looked up in the set
// the same way. A pointer that leads to no reachable node (a node destroyed
// behind the tree's back, say) is reported and never dereferenced.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <unordered_set>
#include <vector>

#include "qortree/node_holder.h"
#include "qortree/obj_tree.h"
#include "qortree/typed_tree.h"
#include "talista/id_list.h"
#include "tree/tree_internal.h"

using qortree_internal::ListItems;

namespace {

using Node = CQORObjTreeNode;
using Holder = CQORObjTreeNodeHolder;

// The word for a node of `kind` in a failure report.
const char* KindName(QOR_OBJ_NODE_TYPE kind) {
  static const char* const kNames[] = {"node of unknown kind",
                                       "source",
                                       "area",
                                       "simulator model",
                                       "component",
                                       "process stream",
                                       "pre-mapped stream",
                                       "utility stream",
                                       "user stream",
                                       "container"};
  if (kind < QOR_NODE_UNKNOWN || kind > QOR_NODE_COLLECTION) return kNames[0];
  return kNames[kind];
}

// Where a collection stands, which decides the kind of node it may hold.
enum class Place { kRoot, kAreas, kStreams, kContainers, kSimModels, kTaComps };

bool Fits(Place place, const Node& node) {
  switch (place) {
    case Place::kRoot:
      return node.IsSource() != 0;
    case Place::kAreas:
      return node.IsArea() != 0;
    case Place::kStreams:
      return node.IsStream() != 0;
    case Place::kContainers:
      return node.IsCollection() != 0;
    case Place::kSimModels:
      return node.IsSimModel() != 0;
    case Place::kTaComps:
      return node.IsTavrinComp() != 0;
  }
  return false;
}

template <class T>
bool IsEmpty(const TBSTree<T>* collection) {
  return collection == nullptr || collection->IsEmpty() != 0;
}

}  // namespace

// Checks one tree, whose id tables are given in the order of kIdTables.
// Every check returns true when the invariant holds; the first that fails
// writes the report and ends the check.
class CQORObjTree::TreeChecker {
 public:
  TreeChecker(const CIdPointers* const (&tables)[kIdTableCount], CtaString* why)
      : tables_(), why_(why) {
    for (std::size_t i = 0; i < kIdTableCount; ++i) tables_[i] = tables[i];
  }

  bool Check(const TBSTree<Node>* root) {
    return CheckCollection(root, nullptr, Place::kRoot) && CheckLinks() && CheckTables();
  }

 private:
  // ---- The walk ------------------------------------------------------------

  // The items of `collection`, held by `owner` (null: the root), in strictly
  // ascending name order (so no two names equal without regard to case),
  // each of a kind that fits `place`, each then checked with its contents.
  bool CheckCollection(const TBSTree<Node>* collection, const Node* owner, Place place) {
    const Node* previous = nullptr;
    for (const Node* node : ListItems(collection)) {
      if (previous != nullptr && !CheckOrder(*previous, *node)) return false;
      if (!Fits(place, *node)) return Fail(*node, "stands in a collection of another kind");
      if (!Enter(*node, owner)) return false;
      // Compared, never followed: removing the node goes through this entry.
      if (node->HeldBy() != collection->Search(node->Key())) {
        return Fail(*node, "does not know the entry that holds it");
      }
      if (!CheckContents(*node)) return false;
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
  // parent, registered under its id.
  bool Enter(const Node& node, const Node* owner) {
    if (!reachable_.insert(&node).second) return Fail(node, "stands in two collections");
    nodes_.push_back(&node);
    if (node.Parent() != owner) return Fail(node, "its parent is not the node holding it");
    if (!node.IsHeld()) return Fail(node, "is not marked as held");
    if (node.IsCollection() != 0) {
      return node.Id() == 0 ? true : Fail(node, "is a container with an id");
    }
    const CIdPointers* table = TableOf(node.NodeType());
    if (table == nullptr || table->GetItem(node.Id()) != &node) {
      return Fail(node, "is not registered under its id");
    }
    ++counts_[IndexOf(node.NodeType())];
    return true;
  }

  bool CheckContents(const Node& node) {
    switch (node.NodeType()) {
      case QOR_NODE_SOURCE:
        if (!IsEmpty(node.ExistingLinks())) return Fail(node, "holds mapping links");
        return CheckCollection(node.ExistingChildren(), &node, Place::kAreas) &&
               CheckCollection(node.ExistingStreams(), &node, Place::kStreams);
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
    return CheckCollection(children, &area, Place::kContainers);
  }

  bool CheckContainer(const Node& container) {
    if (!IsEmpty(container.ExistingLinks()) || !IsEmpty(container.ExistingStreams())) {
      return Fail(container, "holds links or streams");
    }
    const bool simulator =
        Node::CompareKeys(container.Key(), qortree_internal::kSimulatorContainer) == 0;
    return CheckCollection(container.ExistingChildren(), &container,
                           simulator ? Place::kSimModels : Place::kTaComps);
  }

  // ---- Mapping links -------------------------------------------------------

  bool CheckLinks() {
    for (const Node* node : nodes_) {
      if (node->IsSimModel() != 0 && !CheckModelLinks(*node)) return false;
      if (node->IsTavrinComp() != 0 && !CheckCreator(*node)) return false;
    }
    return true;
  }

  // Every holder leads to a reachable component whose creator is the model,
  // in strictly ascending name order. Since a component has one creator,
  // this also keeps a component linked by one model at most.
  bool CheckModelLinks(const Node& model) {
    const Node* previous = nullptr;
    for (const Holder* holder : ListItems(model.ExistingLinks())) {
      const Node* linked = holder->Node();
      if (!IsReachable(linked)) return Fail(model, "links a node that is not in the tree");
      if (linked->IsTavrinComp() == 0) return Fail(model, "links a node that is no component");
      if (linked->Creator() != &model) {
        return Fail(model, "links a component whose creator is not this model");
      }
      if (previous != nullptr && Node::CompareKeys(previous->Key(), linked->Key()) >= 0) {
        return Fail(model, "its links are not unique and in name order");
      }
      previous = linked;
    }
    return true;
  }

  // A component's creator is a reachable model that links it under its name.
  bool CheckCreator(const Node& component) {
    const Node* creator = component.Creator();
    if (creator == nullptr) return true;
    if (!IsReachable(creator)) return Fail(component, "its creator is not in the tree");
    if (creator->IsSimModel() == 0) return Fail(component, "its creator is no simulator model");
    const TBSTree<Holder>* links = creator->ExistingLinks();
    const Holder* holder = links != nullptr ? links->FindItem(component.Key()) : nullptr;
    if (holder == nullptr || holder->Node() != &component) {
      return Fail(component, "its creator does not link it back");
    }
    return true;
  }

  // ---- Id tables -----------------------------------------------------------

  bool CheckTables() {
    for (std::size_t i = 0; i < kIdTableCount; ++i) {
      if (!CheckBounds(i) || !CheckSlots(i) || !CheckFreeList(i)) return false;
    }
    return true;
  }

  bool CheckBounds(std::size_t index) {
    const CIdPointers& table = *tables_[index];
    const QOR_OBJ_NODE_TYPE kind = kIdTables[index].kind;
    if (table.FirstId() != kIdTables[index].first || table.LastId() != kIdTables[index].last) {
      return FailTable(kind, table.FirstId(), "its table covers the wrong range");
    }
    const std::uint32_t rangeSize = table.LastId() - table.FirstId() + 1;
    if (table.TopIndex() > table.Capacity() || table.Capacity() > rangeSize) {
      return FailTable(kind, table.FirstId(), "its table's high-water mark or capacity is wrong");
    }
    return true;
  }

  // Each slot below the high-water mark: released and empty, empty, or a
  // reachable node of the table's kind that carries the slot's id. The slot
  // is looked up among the reachable nodes before it is read through.
  bool CheckSlots(std::size_t index) {
    const CIdPointers& table = *tables_[index];
    const QOR_OBJ_NODE_TYPE kind = kIdTables[index].kind;
    const std::uint32_t end = table.FirstId() + table.TopIndex();
    std::size_t registered = 0;
    released_ = 0;
    for (std::uint32_t id = table.FirstId(); id < end; ++id) {
      const CIdBased* item = table.GetItem(id);
      if (table.IsReleased(id) != 0) {
        if (item != nullptr) return FailTable(kind, id, "is released but still registered");
        ++released_;
        continue;
      }
      if (item == nullptr) continue;
      if (reachable_.count(item) == 0) {
        return FailTable(kind, id, "is registered to a node that is not in the tree");
      }
      const Node* node = static_cast<const Node*>(item);
      if (node->NodeType() != kind || node->Id() != id) {
        return FailTable(kind, id, "is registered to a node of another kind or id");
      }
      ++registered;
    }
    if (registered != counts_[index]) {
      return FailTable(kind, table.FirstId(), "its table and the tree count different nodes");
    }
    return true;
  }

  // Each entry a released slot below the high-water mark, once; together
  // every released slot (CheckSlots counted them).
  bool CheckFreeList(std::size_t index) {
    const CIdPointers& table = *tables_[index];
    const QOR_OBJ_NODE_TYPE kind = kIdTables[index].kind;
    const CIdList* freeIndexes = table.FreeIndexes();
    std::vector<bool> listed(table.TopIndex(), false);
    std::size_t entries = 0;
    for (CListNode* entry = freeIndexes != nullptr ? freeIndexes->GetFirst() : nullptr;
         entry != nullptr; entry = freeIndexes->GetNext(entry)) {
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

  // The position of `kind` in kIdTables, or kIdTableCount for a kind with
  // no table.
  static std::size_t IndexOf(QOR_OBJ_NODE_TYPE kind) {
    std::size_t index = 0;
    while (index < kIdTableCount && kIdTables[index].kind != kind) ++index;
    return index;
  }

  const CIdPointers* TableOf(QOR_OBJ_NODE_TYPE kind) const {
    const std::size_t index = IndexOf(kind);
    return index < kIdTableCount ? tables_[index] : nullptr;
  }

  bool IsReachable(const Node* node) const {
    return node != nullptr && reachable_.count(node) != 0;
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

  const CIdPointers* tables_[kIdTableCount];
  CtaString* why_;
  // Every node reached from the root, as the id tables see them.
  std::unordered_set<const CIdBased*> reachable_;
  std::vector<const Node*> nodes_;          // in walk order
  std::size_t counts_[kIdTableCount] = {};  // reachable nodes per kind
  std::size_t released_ = 0;                // of the table being checked
};

int CQORObjTree::Validate(CtaString* why) const {
  const CIdPointers* tables[kIdTableCount] = {};
  for (std::size_t i = 0; i < kIdTableCount; ++i) tables[i] = this->*kIdTables[i].table;
  for (const CIdPointers* table : tables) {
    if (table != nullptr && sources != nullptr) continue;
    if (why != nullptr) *why = CtaString("tree: an id table or the root collection is missing");
    return 0;
  }
  TreeChecker checker(tables, why);
  return checker.Check(sources) ? 1 : 0;
}
