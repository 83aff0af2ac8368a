// The deletion's two passes: the room it needs, then the walk.
//
// Each kind's steps, as the walk takes them:
//   a source:  its callback; its areas in name order, each deleted as below;
//              its streams, process, pre-mapped, utility then user, each kind
//              in name order; then the source goes. It reports its areas,
//              what their deletions report, then its streams in name order.
//   an area:   its callback; its components, each deleted as below; its
//              simulator models, each deleted as below; then the area goes
//              with its two containers, empty by then. It reports its models,
//              its components, then what the models' deletions report.
//   a model:   its callback; the components mapped to it; then it goes. It
//              reports those components.
//   a component: its callback; its map texts, its link and the node go.
//   a stream:  it goes, without a callback.
// An area's components go before its models, so the models' links then hold
// only components of other areas; those go, and are reported, with the model.
#include "tree/deletion/deletion_plan.h"

#include <algorithm>
#include <cassert>
#include <cstdint>
#include <limits>

#include "node/node_access.h"
#include "tree/filed_texts.h"
#include "tree/id_registry.h"
#include "tree/kinds.h"
#include "tree/tree_internal.h"
#include "tree/undo_access.h"

QORTREE_NAMESPACE_BEGIN

using qortree_internal::Deletion;
using qortree_internal::Filings;
using qortree_internal::KindInfo;
using qortree_internal::Kinds;

namespace {

// Calls visit(item) for each item of `collection` (none when it is null), in
// name order. `visit` must not change the collection.
template <class Item, class Visit>
void ForEachItem(const TBSTree<Item>* collection, Visit& visit) {
  if (collection == nullptr) return;
  collection->forEach(
      [](const void* item, void* context) {
        (*static_cast<Visit*>(context))(static_cast<const Item*>(item));
      },
      &visit);
}

std::uint64_t CountOf(const CBSTree* collection) {
  return collection != nullptr ? collection->GetCount() : 0;
}

// The members of the container `name` of `node`, or null.
const TBSTree<CQORObjTreeNode>* ContainerMembers(const CQORObjTreeNode* node, const char* name) {
  const CQORObjTreeNode* container = node->FindChildNode(name);
  return container != nullptr ? container->ExistingChildren() : nullptr;
}

}  // namespace

// ---- The set of nodes met -------------------------------------------------------

namespace qortree_internal {

namespace {

// Spreads the pointer's bits: nodes are aligned, so the low bits are equal.
std::size_t SlotOf(const CQORObjTreeNode* node, std::size_t mask) {
  const auto bits = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(node));
  return static_cast<std::size_t>((bits * 0x9E3779B97F4A7C15ull) >> 32) & mask;
}

}  // namespace

bool NodeSet::Insert(const CQORObjTreeNode* node) {
  assert(node != nullptr);
  // At most half full, so a probe ends soon at an empty slot.
  if (2 * (count_ + 1) > slots_.size()) Grow();
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t slot = SlotOf(node, mask);; slot = (slot + 1) & mask) {
    if (slots_[slot] == node) return false;
    if (slots_[slot] == nullptr) {
      slots_[slot] = node;
      ++count_;
      return true;
    }
  }
}

void NodeSet::Grow() {
  std::vector<const CQORObjTreeNode*> old(slots_.empty() ? 64 : 2 * slots_.size(), nullptr);
  old.swap(slots_);
  const std::size_t mask = slots_.size() - 1;
  for (const CQORObjTreeNode* node : old) {
    if (node == nullptr) continue;
    std::size_t slot = SlotOf(node, mask);
    while (slots_[slot] != nullptr) slot = (slot + 1) & mask;
    slots_[slot] = node;
  }
}

}  // namespace qortree_internal

// ---- One named object, and the steps every deletion shares ----------------------
// Dispatch is the whole deletion of one object; the lists' deletions
// (deletion.cpp) count and delete many objects with the same steps.

void Deletion::Dispatch(CQORObjTree& tree, CQORObjTreeNode* node, CIdList* report) {
  // The entry point has asked whether the tree holds `node`, once: the
  // steps below only read its kind.
  assert(!StructureLocked(tree));
  const qortree_internal::UndoAccess::Scope step(tree);
  Room room;
  room.AddObject(node);
  Walk walk(tree);
  ReserveRoom(tree, room, walk, report);
  // The journal keeps what goes: it makes its room before the first callback.
  if (tree.undo != nullptr) qortree_internal::UndoAccess::BeforeDeleting(tree, node);
  Named(walk, node, report);
}

void Deletion::ReserveRoom(CQORObjTree& tree, const Room& room, Walk& walk, CIdList* report) {
  assert(!StructureLocked(tree));
  // Room changes nothing the host can see, so a failure here leaves the
  // tree, the report and the host as they were.
  // Only what the count needs: a component's deletion reserves one release
  // in its own table and nothing else.
  if (room.Part() != 0) walk.Reserve(room.Part());
  if (report != nullptr && room.Report() != 0) report->Reserve(room.Report());
  for (std::size_t i = 0; i < Kinds::kIdTableCount; ++i) {
    // Every tree points each table at storage of its own (Init).
    CIdPointers* table = tree.*Kinds::kIdTables[i].table;
    assert(table != nullptr);
    if (room.Releases(i) != 0) table->ReserveReleases(room.Releases(i));
  }
}

void Deletion::Named(Walk& walk, const CQORObjTreeNode* node, CIdList* report) {
  walk.Object(node);
  // The named object is done: its part of the report goes out.
  if (report == nullptr) return;
  for (const std::uint32_t reported : walk.Part()) report->AddId(reported, 0);
}

enumQORObjTreeReason Deletion::ReasonOf(QOR_OBJ_NODE_TYPE kind) {
  const Kinds::Reasons* reasons = Kinds::CallingKind(kind);
  assert(reasons != nullptr);
  return reasons->deleted;
}

// ---- The room -------------------------------------------------------------------
// Counted from collection sizes: a component's own deletion reports nothing,
// so no component need be visited, and the bounds stay O(areas + models).

void Deletion::Room::AddObject(const CQORObjTreeNode* node) {
  // The entry points have asked whether the tree holds `node`.
  const QOR_OBJ_NODE_TYPE kind = node->NodeType();
  if (!Kinds::Of(kind).HasIds()) return;
  std::uint64_t reported = 0;
  switch (kind) {
    case QOR_NODE_SOURCE:
      reported = Source(node);
      break;
    case QOR_NODE_AREA:
      reported = Area(node);
      break;
    case QOR_NODE_SIM_MODEL:
      reported = SimModel(node);
      break;
    default:
      // A component or a stream goes alone and reports nothing.
      Release(kind, 1);
      break;
  }
  report_ += reported;
  part_ = std::max(part_, reported);
}

std::uint64_t Deletion::Room::Source(const CQORObjTreeNode* source) {
  Release(QOR_NODE_SOURCE, 1);
  std::uint64_t reported = CountOf(source->ExistingChildren());
  auto area = [&](const CQORObjTreeNode* child) {
    if (child->IsArea() != 0) reported += Area(child);
  };
  ForEachItem(source->ExistingChildren(), area);
  // Streams are few: each is looked at for the table its id goes back to.
  auto stream = [&](const CQORObjTreeNode* member) {
    if (Kinds::Of(member->NodeType()).HasIds()) Release(member->NodeType(), 1);
  };
  ForEachItem(source->ExistingStreams(), stream);
  return reported + CountOf(source->ExistingStreams());
}

std::uint64_t Deletion::Room::Area(const CQORObjTreeNode* area) {
  Release(QOR_NODE_AREA, 1);
  const TBSTree<CQORObjTreeNode>* models =
      ContainerMembers(area, qortree_internal::kSimulatorContainer);
  const TBSTree<CQORObjTreeNode>* taComps =
      ContainerMembers(area, qortree_internal::kTaCompContainer);
  std::uint64_t reported = CountOf(models) + CountOf(taComps);
  Release(QOR_NODE_TAVRIN_COMP, CountOf(taComps));
  auto model = [&](const CQORObjTreeNode* member) {
    if (member->IsSimModel() != 0) reported += SimModel(member);
  };
  ForEachItem(models, model);
  return reported;
}

std::uint64_t Deletion::Room::SimModel(const CQORObjTreeNode* model) {
  Release(QOR_NODE_SIM_MODEL, 1);
  // Its links may hold components of its own area too, which go (and are
  // counted) with the area first: a bound, not the count.
  const std::uint64_t linked = CountOf(model->ExistingLinks());
  Release(QOR_NODE_TAVRIN_COMP, linked);
  return linked;
}

void Deletion::Room::Release(QOR_OBJ_NODE_TYPE kind, std::uint64_t count) {
  std::uint32_t& releases = releases_[Kinds::IdTableIndex(kind)];
  // Saturates: a table reserves no more than it can still release anyway.
  releases = static_cast<std::uint32_t>(
      std::min<std::uint64_t>(releases + count, std::numeric_limits<std::uint32_t>::max()));
}

// ---- The walk ---------------------------------------------------------------------

Deletion::Walk::Walk(CQORObjTree& tree) : tree_(tree), deleting_(&tree) {}

Deletion::Walk::Walk(const CQORObjTree& tree, Preview /*preview*/)
    : tree_(tree), deleting_(nullptr) {}

void Deletion::Walk::Reserve(std::uint64_t part) {
  part_.reserve(part);
  pending_.reserve(part);
}

void Deletion::Walk::Object(const CQORObjTreeNode* node) {
  part_.clear();
  const QOR_OBJ_NODE_TYPE kind = node->NodeType();
  if (!Kinds::Of(kind).HasIds()) return;
  if (!Take(node)) return;
  switch (kind) {
    case QOR_NODE_SOURCE:
      Source(node);
      break;
    case QOR_NODE_AREA:
      Area(node);
      break;
    case QOR_NODE_SIM_MODEL:
      SimModel(node);
      break;
    case QOR_NODE_TAVRIN_COMP:
      TaComp(node);
      break;
    default:
      // The stream kinds: the remaining kinds with a table.
      assert(node->IsStream() != 0);
      Remove(node);
      break;
  }
}

void Deletion::Walk::Source(const CQORObjTreeNode* source) {
  CallBack(source);
  const std::size_t base = pending_.size();
  GatherMembers(source->ExistingChildren());
  // By index: the areas' walks push onto the stack (a preview's may move it).
  const std::size_t areasEnd = pending_.size();
  for (std::size_t i = base; i < areasEnd; ++i) {
    if (pending_[i]->IsArea() != 0) Area(pending_[i]);
  }
  pending_.resize(base);
  // Reported in name order as one block, but deleted kind by kind.
  GatherMembers(source->ExistingStreams());
  // A stream that went is struck out: a deletion has destroyed it, and the
  // later kinds' rounds must not read it.
  for (const KindInfo& entry : Kinds::kIdTables) {
    if (!entry.stream) continue;
    for (std::size_t i = base; i < pending_.size(); ++i) {
      if (pending_[i] == nullptr || pending_[i]->NodeType() != entry.kind) continue;
      Remove(pending_[i]);
      pending_[i] = nullptr;
    }
  }
  pending_.resize(base);
  Remove(source);
}

void Deletion::Walk::Area(const CQORObjTreeNode* area) {
  CallBack(area);
  const std::size_t base = pending_.size();
  GatherMembers(ContainerMembers(area, qortree_internal::kSimulatorContainer));
  const std::size_t modelsEnd = pending_.size();
  // A preview counts the components as met before the models' walks: those
  // must not find them again (a deletion has removed them by then).
  GatherMembers(ContainerMembers(area, qortree_internal::kTaCompContainer));
  for (std::size_t i = modelsEnd; i < pending_.size(); ++i) {
    if (pending_[i]->IsTavrinComp() != 0) TaComp(pending_[i]);
  }
  for (std::size_t i = base; i < modelsEnd; ++i) {
    if (pending_[i]->IsSimModel() != 0) SimModel(pending_[i]);
  }
  pending_.resize(base);
  Remove(area);
}

void Deletion::Walk::SimModel(const CQORObjTreeNode* model) {
  CallBack(model);
  const std::size_t base = pending_.size();
  GatherLinked(model->ExistingLinks());
  for (std::size_t i = base; i < pending_.size(); ++i) {
    if (pending_[i]->IsTavrinComp() != 0) TaComp(pending_[i]);
  }
  pending_.resize(base);
  Remove(model);
}

// The walk's nodes are this tree's own, reached through const collections:
// changing them is this tree's right.

void Deletion::Walk::CallBack(const CQORObjTreeNode* node) {
  if (deleting_ != nullptr)
    Notices::NotifyDeleting(*deleting_, node->Id(), ReasonOf(node->NodeType()));
}

void Deletion::Walk::TaComp(const CQORObjTreeNode* node) {
  if (deleting_ == nullptr) return;
  Notices::NotifyDeleting(*deleting_, node->Id(), QOR_REASON_TACOMP_DELETED);
  // The walk reads nodes as const, since the preview shares it; a deleting
  // walk's nodes are its own non-const tree's.
  auto* taComp =
      const_cast<CQORObjTreeNode*>(node);  // NOLINT(cppcoreguidelines-pro-type-const-cast)
  Filings::TakeBack(*deleting_, taComp);
  CQORObjTreeNode* model = taComp->Creator();
  if (model != nullptr && deleting_->undo != nullptr) {
    qortree_internal::UndoAccess::Unlinking(*deleting_, model, taComp);
  }
  qortree_internal::NodeAccess::Unlink(taComp);
  Registry::RemoveHeld(*deleting_, taComp);
}

void Deletion::Walk::Remove(const CQORObjTreeNode* node) {
  // As in TaComp: the node is the deleting tree's own.
  if (deleting_ != nullptr) {
    Registry::RemoveHeld(
        *deleting_,
        const_cast<CQORObjTreeNode*>(node));  // NOLINT(cppcoreguidelines-pro-type-const-cast)
  }
}

void Deletion::Walk::GatherMembers(const TBSTree<CQORObjTreeNode>* collection) {
  auto gathered = [this](const CQORObjTreeNode* member) { Gathered(member); };
  ForEachItem(collection, gathered);
}

void Deletion::Walk::GatherLinked(const TBSTree<CQORObjTreeNodeHolder>* links) {
  auto gathered = [this](const CQORObjTreeNodeHolder* link) {
    if (link->Node() != nullptr) Gathered(link->Node());
  };
  ForEachItem(links, gathered);
}

void Deletion::Walk::Gathered(const CQORObjTreeNode* node) {
  if (!Take(node)) return;
  // A deletion's room is reserved (Deletion::Room bounds the part, and the
  // stack never outgrows it): these appends do not allocate.
  assert(deleting_ == nullptr || part_.size() < part_.capacity());
  part_.push_back(static_cast<std::uint32_t>(node->Id()));
  // Only the tree's own nodes are deleted; a node the host put into a
  // collection goes with the node above it.
  if (Registry::Holds(tree_, node)) pending_.push_back(node);
}

bool Deletion::Walk::Take(const CQORObjTreeNode* node) {
  if (deleting_ != nullptr) return true;
  // A single object's cascade meets each node once, but a mapped component,
  // which its area and its model both take along.
  if (node->IsTavrinComp() == 0 || node->Creator() == nullptr) return true;
  return taken_.Insert(node);
}

QORTREE_NAMESPACE_END
