// Mapping links: which simulator model a component was generated from.
//
// A link lives on both ends: the component's creator names the model, and the
// model's links hold a holder of the component under its name. Every change
// here keeps the two ends agreeing, also when an allocation fails: the one
// step that may throw (filing the new holder) comes before any old link is
// undone.
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>

#include "node/node_access.h"
#include "qortree/obj_tree.h"
#include "tree/building.h"
#include "tree/tree_internal.h"
#include "tree/undo_access.h"

QORTREE_NAMESPACE_BEGIN

using qortree_internal::Done;
using qortree_internal::Fail;
using qortree_internal::StructureLocked;

using qortree_internal::IdAt;
using qortree_internal::WatchScope;

int CQORObjTree::SetMappingLink(unsigned long simModelId, unsigned long taCompId) {
  if (StructureLocked(*this)) return Fail(*this, QOR_FAILURE_LOCKED);
  const qortree_internal::UndoAccess::Scope step(*this);
  CQORObjTreeNode* model = GetSimModelNode(simModelId);
  if (model == nullptr) return Fail(*this, QOR_FAILURE_NO_OBJECT);
  CQORObjTreeNode* taComp = GetTaCompNode(taCompId);
  if (taComp == nullptr) return Fail(*this, QOR_FAILURE_NO_OBJECT);

  qortree_internal::Building::Link(*this, model, taComp,
                                   std::make_unique<CQORObjTreeNodeHolder>(taComp));
  return Done(*this, 1);
}

void qortree_internal::Building::Link(CQORObjTree& tree, CQORObjTreeNode* model,
                                      CQORObjTreeNode* taComp,
                                      std::unique_ptr<CQORObjTreeNodeHolder> holder) {
  assert(holder != nullptr && holder->Node() == taComp);
  CQORObjTreeNode* oldModel = taComp->Creator();
  // One search finds a namesake and, when there is none, where the holder
  // goes.
  CBSTree::Spot spot;
  const CTreeNode* namesakeEntry = model->Links()->Probe(taComp->Name(), spot);
  const CQORObjTreeNodeHolder* namesake =
      namesakeEntry != nullptr ? static_cast<const CQORObjTreeNodeHolder*>(namesakeEntry->Item())
                               : nullptr;
  CQORObjTreeNode* displaced = namesake != nullptr ? namesake->Node() : nullptr;

  // Filing the new holder is the only step that can throw; it replaces (and
  // destroys) a holder filed under the same name, so `namesake` is not used
  // after this line.
  if (namesake != nullptr) {
    qortree_internal::NodeAccess::FileHolder(model, holder);
  } else {
    qortree_internal::NodeAccess::FileHolderAt(model, holder, spot);
  }
  assert(model->ExistingLinks() != nullptr &&
         model->ExistingLinks()->FindItem(taComp->Name())->Node() == taComp);
  if (tree.undo != nullptr) {
    qortree_internal::UndoAccess::Linked(tree, model, taComp, oldModel, displaced);
  }

  // A namesake of another area that the model held is no longer mapped.
  if (displaced != nullptr && displaced != taComp && displaced->Creator() == model) {
    qortree_internal::NodeAccess::AttachCreator(displaced, nullptr);
  }
  // A component is held by one model at most: the model it was mapped to
  // before lets go of it.
  if (oldModel != nullptr && oldModel != model) {
    qortree_internal::NodeAccess::DropLinkHolder(oldModel, taComp);
  }
  qortree_internal::NodeAccess::AttachCreator(taComp, model);
}

namespace {

// The room AddMappedTaComp's link needs, made before the add and its
// callback: the holder (of no node yet) and one place reserved in the
// model's links, so that linking after the callback allocates nothing unless
// the callback used that place up (it mapped another component to the model)
// or ended the reservation (an add of its own that reserved there too).
// The reservation ends with this object, unless the model went (Forget).
class LinkRoom {
 public:
  explicit LinkRoom(CQORObjTreeNode* model) : holder_(std::make_unique<CQORObjTreeNodeHolder>()) {
    model->Links()->Reserve(1);
    model_ = model;
  }
  LinkRoom(const LinkRoom&) = delete;
  LinkRoom& operator=(const LinkRoom&) = delete;
  ~LinkRoom() {
    if (model_ != nullptr) model_->ExistingLinks()->Unreserve();
  }

  // The model is gone, and its links with it.
  void Forget() { model_ = nullptr; }
  // The holder, now of `taComp`.
  std::unique_ptr<CQORObjTreeNodeHolder> HolderOf(CQORObjTreeNode* taComp) {
    *holder_ = CQORObjTreeNodeHolder(taComp);
    return std::move(holder_);
  }

 private:
  std::unique_ptr<CQORObjTreeNodeHolder> holder_;
  CQORObjTreeNode* model_ = nullptr;
};

}  // namespace

unsigned long CQORObjTree::AddMappedTaComp(const char* source, const char* area, const char* name,
                                           unsigned long simModelId, const char* displayName,
                                           const char* model) {
  if (StructureLocked(*this)) return Fail<unsigned long>(*this, QOR_FAILURE_LOCKED);
  const qortree_internal::UndoAccess::Scope step(*this);
  CQORObjTreeNode* simModel = GetSimModelNode(simModelId);
  if (simModel == nullptr) return Fail<unsigned long>(*this, QOR_FAILURE_NO_OBJECT);
  // What the link and the model text need is made before the add, whose
  // callback comes first: so after the callback nothing allocates, and a
  // failure leaves nothing behind. The model text is copied into the
  // component's block when it is made (the callback may free what `model`
  // points to: the model's own text, say, with the model), and set after
  // the callback. The display text is the one the component was made with.
  LinkRoom room(simModel);
  // The adding callback runs inside AddTaComp, before the link exists. It
  // may delete the model, and another model added there may get its id: the
  // model is watched across it as the component is.
  bool stands = false;
  bool modelGone = false;
  unsigned long id = 0;
  {
    const WatchScope watch(*this, simModel);
    try {
      id = qortree_internal::Building::AddTaCompWatched(*this, source, area, name, displayName,
                                                        model, stands, true);
    } catch (...) {
      if (watch.Gone()) room.Forget();
      throw;
    }
    modelGone = watch.Gone();
  }
  if (modelGone) room.Forget();
  // The adding callback may have deleted the component again; its id may
  // even have gone to another component added there. A failed add has
  // recorded its reason.
  if (id == 0) return 0;
  if (!stands) return Fail<unsigned long>(*this, QOR_FAILURE_NO_OBJECT);
  CQORObjTreeNode* taComp = GetTaCompNode(id);
  assert(taComp != nullptr);
  // A model the callback deleted leaves the component unmapped.
  if (!modelGone) qortree_internal::Building::Link(*this, simModel, taComp, room.HolderOf(taComp));
  if (displayName != nullptr) qortree_internal::NodeAccess::RestoreMadeDisplay(taComp);
  qortree_internal::NodeAccess::RevealModel(taComp);
  return Done(*this, id);
}

int CQORObjTree::RemoveMappingLink(unsigned long taCompId) {
  if (StructureLocked(*this)) return Fail(*this, QOR_FAILURE_LOCKED);
  const qortree_internal::UndoAccess::Scope step(*this);
  CQORObjTreeNode* taComp = GetTaCompNode(taCompId);
  if (taComp == nullptr) return Fail(*this, QOR_FAILURE_NO_OBJECT);
  return Done(*this, RemoveSimModelLink(taComp));
}

int CQORObjTree::RemoveSimModelLink(CQORObjTreeNode* taComp) {
  if (taComp == nullptr || taComp->IsTavrinComp() == 0) return 0;
  CQORObjTreeNode* model = taComp->Creator();
  if (model == nullptr) return 1;
  if (undo != nullptr) qortree_internal::UndoAccess::Unlinking(*this, model, taComp);
  qortree_internal::NodeAccess::Unlink(taComp);
  return 1;
}

int CQORObjTree::RemoveSimModelLink(CIdList* componentIds) {
  if (componentIds == nullptr) return 0;
  // Unlinking changes no id list, so the length read once holds throughout.
  const std::uint64_t count = componentIds->GetLength();
  for (std::uint64_t i = 0; i < count; ++i) {
    CQORObjTreeNode* taComp = GetTaCompNode(IdAt(*componentIds, i));
    if (taComp != nullptr) RemoveSimModelLink(taComp);
  }
  return 1;
}

int CQORObjTree::IsMappedTaComp(unsigned long taCompId) const {
  const CQORObjTreeNode* taComp = GetTaCompNode(taCompId);
  return taComp != nullptr && taComp->Creator() != nullptr ? 1 : 0;
}

int CQORObjTree::GetTaCompSimParent(unsigned long taCompId, unsigned long& simModelId) const {
  const CQORObjTreeNode* taComp = GetTaCompNode(taCompId);
  if (taComp == nullptr) return 0;
  const CQORObjTreeNode* model = taComp->Creator();
  if (model == nullptr || model->Id() == 0) return 0;
  simModelId = model->Id();
  return 1;
}

int CQORObjTree::GetSimModelImpactIds(unsigned long simModelId, CIdList* list) const {
  if (list == nullptr) return 0;
  const CQORObjTreeNode* model = GetSimModelNode(simModelId);
  if (model == nullptr) return 0;
  const TBSTree<CQORObjTreeNodeHolder>* links = model->ExistingLinks();
  if (links != nullptr) links->AppendIds(list);
  return 1;
}

int CQORObjTree::GetSimModelMapIds(unsigned long simModelId, CIdList* list) const {
  return GetSimModelImpactIds(simModelId, list);
}

int CQORObjTree::GetSimModelMapIds(const CIdList& modelIds, CIdList* list) const {
  if (list == nullptr) return 0;
  // The model list may be the result list itself: only the ids it held when
  // the call began are walked, by index, as additions move its storage.
  const std::uint64_t count = modelIds.GetLength();
  for (std::uint64_t i = 0; i < count; ++i) GetSimModelMapIds(IdAt(modelIds, i), list);
  return 1;
}

QORTREE_NAMESPACE_END
