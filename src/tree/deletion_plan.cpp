// The deletion plan's walk: the cascade's order, on the unchanged tree.
//
// Each kind's steps, as the deletion takes them:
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
#include "tree/deletion_plan.h"

#include <cassert>
#include <cstdint>

#include "tree/tree_internal.h"

using qortree_internal::IdAt;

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

// ---- The walk ---------------------------------------------------------------------

CQORObjTree::DeletionPlan::DeletionPlan(const CQORObjTree& tree, Keep keep, Roots roots)
    : tree_(tree),
      keepSteps_(keep != Keep::kReport),
      keepReport_(keep != Keep::kSteps),
      overlapping_(roots == Roots::kOverlapping) {}

void CQORObjTree::DeletionPlan::AddObject(const CQORObjTreeNode* node) {
  assert(tree_.Holds(node));
  const QOR_OBJ_NODE_TYPE kind = node->NodeType();
  if (tree_.TableOf(kind) == nullptr) return;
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
      Add(node, Action::kTaComp);
      break;
    default:
      // The stream kinds: the remaining kinds with a table.
      assert(node->IsStream() != 0);
      Add(node, Action::kRemove);
      break;
  }
  if (keepSteps_) {
    steps_.push_back(
        {nullptr, Action::kEndObject, static_cast<std::uint32_t>(report_.GetLength())});
  }
}

void CQORObjTree::DeletionPlan::AddList(const CIdList& ids) {
  const std::uint64_t count = ids.GetLength();
  for (std::uint64_t i = 0; i < count; ++i) {
    const CQORObjTreeNode* node = tree_.GetNode(IdAt(ids, i));
    if (node != nullptr) AddObject(node);
  }
}

void CQORObjTree::DeletionPlan::AddOfKind(const CIdList& ids, QOR_OBJ_NODE_TYPE kind) {
  const std::uint64_t count = ids.GetLength();
  for (std::uint64_t i = 0; i < count; ++i) {
    const CQORObjTreeNode* node = tree_.GetNode(IdAt(ids, i));
    if (node != nullptr && node->NodeType() == kind) AddObject(node);
  }
}

void CQORObjTree::DeletionPlan::AddStreams(const CIdList& ids) {
  // The stream kinds in the order of their tables.
  for (const IdTable& entry : kIdTables) {
    if (tree_.SelectStreamIdPointer(entry.kind) != nullptr) AddOfKind(ids, entry.kind);
  }
}

void CQORObjTree::DeletionPlan::AddAllSources() {
  if (tree_.sources == nullptr) return;
  const std::size_t base = pending_.size();
  tree_.sources->forEach(
      [](const void* item, void* context) {
        static_cast<std::vector<const CQORObjTreeNode*>*>(context)->push_back(
            static_cast<const CQORObjTreeNode*>(item));
      },
      &pending_);
  for (std::size_t i = base; i < pending_.size(); ++i) AddObject(pending_[i]);
  pending_.resize(base);
}

std::uint32_t CQORObjTree::DeletionPlan::Releases(QOR_OBJ_NODE_TYPE kind) const {
  for (std::size_t i = 0; i < kIdTableCount; ++i) {
    if (kIdTables[i].kind == kind) return releases_[i];
  }
  return 0;
}

void CQORObjTree::DeletionPlan::Source(const CQORObjTreeNode* source) {
  Add(source, Action::kCallBack);
  const std::size_t base = pending_.size();
  GatherMembers(source->ExistingChildren());
  // By index: the areas' walks push onto the stack and may move it.
  const std::size_t areasEnd = pending_.size();
  for (std::size_t i = base; i < areasEnd; ++i) {
    if (pending_[i]->IsArea() != 0) Area(pending_[i]);
  }
  pending_.resize(base);
  // Reported in name order as one block, but deleted kind by kind.
  GatherMembers(source->ExistingStreams());
  for (const IdTable& entry : kIdTables) {
    if (tree_.SelectStreamIdPointer(entry.kind) == nullptr) continue;
    for (std::size_t i = base; i < pending_.size(); ++i) {
      if (pending_[i]->NodeType() == entry.kind) Add(pending_[i], Action::kRemove);
    }
  }
  pending_.resize(base);
  Add(source, Action::kRemove);
}

void CQORObjTree::DeletionPlan::Area(const CQORObjTreeNode* area) {
  Add(area, Action::kCallBack);
  const std::size_t base = pending_.size();
  const CQORObjTreeNode* models = area->FindChildNode(qortree_internal::kSimulatorContainer);
  if (models != nullptr) GatherMembers(models->ExistingChildren());
  const std::size_t modelsEnd = pending_.size();
  // Gathering the components counts them as met before the models' walks:
  // those must not find them again.
  const CQORObjTreeNode* taComps = area->FindChildNode(qortree_internal::kTaCompContainer);
  if (taComps != nullptr) GatherMembers(taComps->ExistingChildren());
  for (std::size_t i = modelsEnd; i < pending_.size(); ++i) {
    if (pending_[i]->IsTavrinComp() != 0) Add(pending_[i], Action::kTaComp);
  }
  for (std::size_t i = base; i < modelsEnd; ++i) {
    if (pending_[i]->IsSimModel() != 0) SimModel(pending_[i]);
  }
  pending_.resize(base);
  Add(area, Action::kRemove);
}

void CQORObjTree::DeletionPlan::SimModel(const CQORObjTreeNode* model) {
  Add(model, Action::kCallBack);
  const std::size_t base = pending_.size();
  GatherLinked(model->ExistingLinks());
  for (std::size_t i = base; i < pending_.size(); ++i) {
    if (pending_[i]->IsTavrinComp() != 0) Add(pending_[i], Action::kTaComp);
  }
  pending_.resize(base);
  Add(model, Action::kRemove);
}

void CQORObjTree::DeletionPlan::Add(const CQORObjTreeNode* node, Action action) {
  if (action != Action::kCallBack) {
    const IdTable* entry = IdTableHolding(node->Id());
    assert(entry != nullptr && entry->kind == node->NodeType());
    ++releases_[entry - kIdTables];
  }
  if (keepSteps_) steps_.push_back({node, action, 0});
}

void CQORObjTree::DeletionPlan::GatherMembers(const TBSTree<CQORObjTreeNode>* collection) {
  if (collection == nullptr) return;
  collection->forEach(
      [](const void* item, void* context) {
        static_cast<DeletionPlan*>(context)->Gathered(static_cast<const CQORObjTreeNode*>(item));
      },
      this);
}

void CQORObjTree::DeletionPlan::GatherLinked(const TBSTree<CQORObjTreeNodeHolder>* links) {
  if (links == nullptr) return;
  links->forEach(
      [](const void* item, void* context) {
        const CQORObjTreeNode* taComp = static_cast<const CQORObjTreeNodeHolder*>(item)->Node();
        if (taComp != nullptr) static_cast<DeletionPlan*>(context)->Gathered(taComp);
      },
      this);
}

void CQORObjTree::DeletionPlan::Gathered(const CQORObjTreeNode* node) {
  if (!Take(node)) return;
  if (keepReport_) report_.AddId(node->Id(), 0);
  // Only the tree's own nodes are deleted; a node the host put into a
  // collection goes with the node above it.
  if (tree_.Holds(node)) pending_.push_back(node);
}

bool CQORObjTree::DeletionPlan::Take(const CQORObjTreeNode* node) {
  // A single object's cascade meets each node once, but a mapped component,
  // which its area and its model both take along.
  if (!overlapping_ && (node->IsTavrinComp() == 0 || node->Creator() == nullptr)) return true;
  return taken_.Insert(node);
}
