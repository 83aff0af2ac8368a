// Building the hierarchy: sources, areas with their containers, simulator
// models, components with their component map entries, and streams.
//
// Every add runs the same way: refuse what cannot be added (nothing changed,
// nobody called), make the node with its texts and id while it is still the
// add's own, place it in its collection, relate it to its parent, and only
// then call back. A node that never got placed is destroyed directly and its
// id given back, also when an allocation throws on the way.
#include <cassert>
#include <cstring>
#include <memory>

#include "node/node_access.h"
#include "qortree/obj_tree.h"
#include "tree/building.h"
#include "tree/filed_texts.h"
#include "tree/id_registry.h"
#include "tree/tree_internal.h"
#include "tree/undo_access.h"

QORTREE_NAMESPACE_BEGIN

using qortree_internal::Done;
using qortree_internal::Fail;
using qortree_internal::StructureLocked;

using qortree_internal::Building;
using qortree_internal::Notices;
using qortree_internal::WatchScope;

namespace {

// Holds a node that has been made and given an id but is not yet placed in a
// collection. Unless Placed() is called, it gives the id back to `table` and
// destroys the node, so a step that fails or throws leaves nothing behind.
class PendingNode {
 public:
  PendingNode(CQORObjTreeNode* node, CIdPointers* table) : node_(node), table_(table) {}
  PendingNode(const PendingNode&) = delete;
  PendingNode& operator=(const PendingNode&) = delete;
  ~PendingNode() {
    if (node_ == nullptr) return;
    if (table_ != nullptr) table_->ReleaseId(node_->Id());
    delete node_;
  }

  CQORObjTreeNode* Node() const { return node_; }
  // The collection owns the node now.
  void Placed() { node_ = nullptr; }

 private:
  CQORObjTreeNode* node_;
  CIdPointers* table_;
};

// Places `made`, a new simulator model or component that holds its id from
// `table` (null when none could be made), in `container` at `spot`, where
// ContainerWithRoomFor found room for its name. The node placed, or null when
// none was made; if placing throws, the node is destroyed and its id given
// back. Calls nobody back.
CQORObjTreeNode* PlaceMember(CQORObjTree& tree, CQORObjTreeNode* container,
                             const CBSTree::Spot& spot, CQORObjTreeNode* made, CIdPointers* table) {
  PendingNode pending(made, table);
  if (made == nullptr) return nullptr;
  // The parent is set while the node is still the add's own: once it is
  // held, only the tree's own path may change it.
  made->SetParent(container);
  // Making the node changed no collection: the spot still holds.
  qortree_internal::NodeAccess::PlaceChildAt(container, made, spot);
  pending.Placed();
  qortree_internal::UndoAccess::PlacedIfOn(tree, made);
  return made;
}

// Whether `held`, a name in the tree, is `asked` without regard to case.
// Mostly the caller spells it as it was added, which one byte comparison
// settles.
bool SameName(const char* held, const char* asked) {
  return std::strcmp(held, asked) == 0 || CQORObjTreeNode::CompareKeys(held, asked) == 0;
}

}  // namespace

CQORObjTreeNode* Building::MakeNode(CQORObjTree& tree, QOR_OBJ_NODE_TYPE kind, const char* name,
                                    const char* source, const char* displayName, const char* model,
                                    bool modelLater) {
  std::unique_ptr<CQORObjTreeNode> node(qortree_internal::NodeAccess::MakeWithTexts(
      name, kind, displayName, model, source, modelLater));
  CIdPointers* table = qortree_internal::Registry::TableOf(tree, kind);
  if (tree.undo != nullptr && table != nullptr) {
    qortree_internal::UndoAccess::BeforeMake(tree, table);
  }
  // Containers have no table and keep id 0.
  if (table != nullptr && table->AllocateId(node.get()) == 0) return nullptr;
  return node.release();
}

// ---- Sources -------------------------------------------------------------------

unsigned long CQORObjTree::AddSource(const char* source, const char* displayName,
                                     QOR_OBJ_ORIGIN_TYPE origin) {
  if (StructureLocked(*this)) return Fail<unsigned long>(*this, QOR_FAILURE_LOCKED);
  const qortree_internal::UndoAccess::Scope step(*this);
  if (source == nullptr) return Fail<unsigned long>(*this, QOR_FAILURE_NO_NAME);
  if (GetSourceNode(source) != nullptr) return Fail<unsigned long>(*this, QOR_FAILURE_NAME_TAKEN);
  PendingNode pending(Building::MakeNode(*this, QOR_NODE_SOURCE, source, source, displayName),
                      sourceIds);
  CQORObjTreeNode* node = pending.Node();
  if (node == nullptr) return Fail<unsigned long>(*this, QOR_FAILURE_RANGE_EXHAUSTED);
  node->SetOriginType(origin);
  CTreeNode* entry = sources->Place(node, node->Id());
  pending.Placed();
  node->MarkHeld(entry);
  if (undo != nullptr) qortree_internal::UndoAccess::Placed(*this, node);
  const unsigned long id = node->Id();
  Notices::NotifyAdded(*this, id, QOR_REASON_SOURCE_ADDED);
  return Done(*this, id);
}

// ---- Areas ---------------------------------------------------------------------

unsigned long CQORObjTree::AddArea(const char* source, const char* area, const char* displayName,
                                   QOR_OBJ_ORIGIN_TYPE origin) {
  if (StructureLocked(*this)) return Fail<unsigned long>(*this, QOR_FAILURE_LOCKED);
  const qortree_internal::UndoAccess::Scope step(*this);
  if (area == nullptr) return Fail<unsigned long>(*this, QOR_FAILURE_NO_NAME);
  CQORObjTreeNode* sourceNode = GetSourceNode(source);
  if (sourceNode == nullptr) return Fail<unsigned long>(*this, QOR_FAILURE_NO_SOURCE);
  // One search both refuses a taken name and finds where the area goes.
  CBSTree::Spot spot;
  if (qortree_internal::NodeAccess::ProbeChild(sourceNode, area, spot) != nullptr) {
    return Fail<unsigned long>(*this, QOR_FAILURE_NAME_TAKEN);
  }
  PendingNode pending(Building::MakeNode(*this, QOR_NODE_AREA, area, source, displayName), areaIds);
  CQORObjTreeNode* node = pending.Node();
  if (node == nullptr) return Fail<unsigned long>(*this, QOR_FAILURE_RANGE_EXHAUSTED);
  node->SetOriginType(origin);
  // Making the node changed no collection: the spot still holds.
  qortree_internal::NodeAccess::PlaceChildAt(sourceNode, node, spot);
  pending.Placed();
  node->AttachParent(sourceNode);
  if (undo != nullptr) qortree_internal::UndoAccess::Placed(*this, node);
  // From here the area is in the tree: a failure to make its containers is
  // undone through the tree, which tells the host.
  int made = 0;
  try {
    made = InitializeArea(node);
  } catch (...) {
    Building::UndoArea(*this, sourceNode, node);
    throw;
  }
  // The node is an area: InitializeArea fails only by throwing.
  assert(made != 0);
  static_cast<void>(made);
  const unsigned long id = node->Id();
  Notices::NotifyAdded(*this, id, QOR_REASON_AREA_ADDED);
  return Done(*this, id);
}

int CQORObjTree::InitializeArea(CQORObjTreeNode* area) {
  if (area == nullptr || area->IsArea() == 0) return 0;
  // The component container first: it stays the root of the area's two
  // children, so that looking a component up (the most frequent lookup of
  // all, and every listing of an area's components) compares one name there.
  for (const char* name :
       {qortree_internal::kTaCompContainer, qortree_internal::kSimulatorContainer}) {
    // Placing a second container under a taken name would destroy the first
    // with every member in it, whose ids stay registered.
    CBSTree::Spot spot;
    if (qortree_internal::NodeAccess::ProbeChild(area, name, spot) != nullptr) continue;
    std::unique_ptr<CQORObjTreeNode> container(
        Building::MakeNode(*this, QOR_NODE_COLLECTION, name, nullptr));
    assert(container != nullptr && container->Id() == 0);
    qortree_internal::NodeAccess::PlaceChildAt(area, container.get(), spot);
    container.release()->AttachParent(area);
  }
  return 1;
}

void Building::UndoArea(CQORObjTree& tree, CQORObjTreeNode* source, CQORObjTreeNode* area) {
  assert(area != nullptr && area->Parent() == source);
  (void)source;
  // The containers made so far hold no members, so no id but the area's own
  // needs to go back. The host has been told the area is deleted even when
  // its callback throws, so the undo finishes before the exception leaves.
  try {
    Notices::NotifyDeleting(tree, area->Id(), QOR_REASON_AREA_DELETED);
  } catch (...) {
    qortree_internal::Registry::RemoveHeld(tree, area);
    throw;
  }
  qortree_internal::Registry::RemoveHeld(tree, area);
}

// ---- Simulator models and components -------------------------------------------

CQORObjTreeNode* Building::ContainerWithRoomFor(CQORObjTree& tree, const char* source,
                                                const char* area, const char* container,
                                                const char* name, CBSTree::Spot& spot,
                                                enumQORFailure& why) {
  if (name == nullptr) {
    why = QOR_FAILURE_NO_NAME;
    return nullptr;
  }
  CQORObjTreeNode* node = BuildingContainer(tree, source, area, container, why);
  if (node == nullptr) return nullptr;
  // One search both refuses a taken name and finds where the new member goes.
  if (qortree_internal::NodeAccess::ProbeChild(node, name, spot) != nullptr) {
    why = QOR_FAILURE_NAME_TAKEN;
    return nullptr;
  }
  return node;
}

CQORObjTreeNode* Building::BuildingContainer(CQORObjTree& tree, const char* source,
                                             const char* area, const char* container,
                                             enumQORFailure& why) {
  // A project is filled area by area, so the container of the last add is
  // mostly the one asked for again: comparing its area's and source's names
  // confirms it, where a lookup would search three collections. Names are
  // unique in their collections, so a match is the node the lookup would
  // find. The remembered container is forgotten whenever a node goes.
  CQORObjTreeNode* last = tree.lastContainer;
  if (last != nullptr && container == tree.lastContainerName && source != nullptr &&
      area != nullptr) {
    const CQORObjTreeNode* areaNode = last->Parent();
    const CQORObjTreeNode* sourceNode = areaNode->Parent();
    assert(areaNode->IsArea() != 0 && sourceNode->IsSource() != 0);
    if (SameName(areaNode->Name(), area) && SameName(sourceNode->Name(), source)) {
      return last;
    }
  }
  CQORObjTreeNode* found = FindContainerOrWhy(tree, source, area, container, why);
  tree.lastContainer = found;
  tree.lastContainerName = container;
  return found;
}

unsigned long CQORObjTree::AddSimModel(const char* source, const char* area, const char* name,
                                       const char* displayName, const char* model) {
  if (StructureLocked(*this)) return Fail<unsigned long>(*this, QOR_FAILURE_LOCKED);
  const qortree_internal::UndoAccess::Scope step(*this);
  enumQORFailure why = QOR_FAILURE_NONE;
  CBSTree::Spot spot;
  CQORObjTreeNode* container = Building::ContainerWithRoomFor(
      *this, source, area, qortree_internal::kSimulatorContainer, name, spot, why);
  if (container == nullptr) return Fail<unsigned long>(*this, why);
  CQORObjTreeNode* node = PlaceMember(
      *this, container, spot,
      Building::MakeNode(*this, QOR_NODE_SIM_MODEL, name, source, displayName, model), simModelIds);
  if (node == nullptr) return Fail<unsigned long>(*this, QOR_FAILURE_RANGE_EXHAUSTED);
  const unsigned long id = node->Id();
  Notices::NotifyAdded(*this, id, QOR_REASON_SIMMODEL_ADDED);
  return Done(*this, id);
}

unsigned long CQORObjTree::AddTaComp(const char* source, const char* area, const char* name,
                                     const char* displayName, const char* model) {
  bool stands = false;
  return Building::AddTaCompWatched(*this, source, area, name, displayName, model, stands);
}

unsigned long Building::AddTaCompWatched(CQORObjTree& tree, const char* source, const char* area,
                                         const char* name, const char* displayName,
                                         const char* model, bool& stands, bool modelLater) {
  stands = false;
  if (StructureLocked(tree)) return Fail<unsigned long>(tree, QOR_FAILURE_LOCKED);
  const qortree_internal::UndoAccess::Scope step(tree);
  enumQORFailure why = QOR_FAILURE_NONE;
  CBSTree::Spot spot;
  CQORObjTreeNode* container = Building::ContainerWithRoomFor(
      tree, source, area, qortree_internal::kTaCompContainer, name, spot, why);
  if (container == nullptr) return Fail<unsigned long>(tree, why);
  CQORObjTreeNode* node = PlaceMember(
      tree, container, spot,
      MakeNode(tree, QOR_NODE_TAVRIN_COMP, name, source, displayName, model, modelLater),
      tree.taCompIds);
  if (node == nullptr) return Fail<unsigned long>(tree, QOR_FAILURE_RANGE_EXHAUSTED);
  const unsigned long id = node->Id();
  // What filing needs is made before the callback, while a failure can still
  // take the component out unheard: the key, the item text, and the room the
  // map needs for the texts, so that filing after the callback allocates
  // nothing unless the callback changed the map under that key.
  CtaString cutItem;
  const char* item = nullptr;
  const char* key = nullptr;
  qortree_internal::CompMapFiling::Room* room = nullptr;
  try {
    // Both held by the tree (the node's own name, which stays while it is
    // held; the key's copy or the area's name): the caller's texts may be
    // gone once the callback returns.
    item = qortree_internal::ItemTextOf(node->Name(), cutItem);
    // Under the key's bytes: the spelling passed, which RememberKey keeps
    // (the area was found by it).
    room = qortree_internal::Filings::MakeRoom(tree, node, area, item);
    key = qortree_internal::Filings::RememberKey(tree, node, area);
  } catch (...) {
    qortree_internal::CompMapFiling::Drop(tree.cmpMap, room, area);
    tree.RemoveNode(node);
    throw;
  }
  {
    // The host may delete the component (or its area or source) from inside
    // its adding callback. That deletion took nothing back, as nothing was
    // filed yet (and gave back the room made for it), so filing afterwards
    // would leave texts of an object that is gone. A callback that throws
    // leaves the component standing, and so filed.
    const WatchScope watch(tree, node);
    try {
      Notices::NotifyAdded(tree, id, QOR_REASON_TACOMP_ADDED);
    } catch (...) {
      if (!watch.Gone()) {
        qortree_internal::Filings::File(tree, node, key, item, room);
      } else {
        qortree_internal::CompMapFiling::Drop(tree.cmpMap, room, nullptr);
      }
      throw;
    }
    if (watch.Gone()) {
      qortree_internal::CompMapFiling::Drop(tree.cmpMap, room, nullptr);
      return Done(tree, id);
    }
  }
  stands = true;
  // The map entries come after the callback, with the texts as the add was
  // given them (the callback may have changed the node's display name, or
  // freed what the caller's arguments pointed to): keyed by the area name as
  // passed.
  qortree_internal::Filings::File(tree, node, key, item, room);
  return Done(tree, id);
}

// ---- Streams -------------------------------------------------------------------

unsigned long CQORObjTree::AddStream(const char* source, const char* name,
                                     unsigned long streamClass, const char* displayName) {
  if (StructureLocked(*this)) return Fail<unsigned long>(*this, QOR_FAILURE_LOCKED);
  const qortree_internal::UndoAccess::Scope step(*this);
  if (name == nullptr || *name == '\0') return Fail<unsigned long>(*this, QOR_FAILURE_NO_NAME);
  const QOR_OBJ_NODE_TYPE kind = StreamClassToNodeType(streamClass);
  if (kind == QOR_NODE_UNKNOWN) return Fail<unsigned long>(*this, QOR_FAILURE_BAD_CLASS);
  // Streams are refused under an empty source name, even where a source of
  // that name exists: no source takes them.
  if (source == nullptr || *source == '\0')
    return Fail<unsigned long>(*this, QOR_FAILURE_NO_SOURCE);
  CQORObjTreeNode* sourceNode = GetSourceNode(source);
  if (sourceNode == nullptr) return Fail<unsigned long>(*this, QOR_FAILURE_NO_SOURCE);
  // One name space for all four classes of a source's streams.
  CBSTree::Spot spot;
  if (qortree_internal::NodeAccess::ProbeStream(sourceNode, name, spot) != nullptr) {
    return Fail<unsigned long>(*this, QOR_FAILURE_NAME_TAKEN);
  }
  PendingNode pending(Building::MakeNode(*this, kind, name, source, displayName),
                      SelectStreamIdPointer(kind));
  CQORObjTreeNode* node = pending.Node();
  if (node == nullptr) return Fail<unsigned long>(*this, QOR_FAILURE_RANGE_EXHAUSTED);
  // The source's origin as it is now; a later change of it does not reach
  // the stream.
  node->SetOriginType(sourceNode->OriginType());
  qortree_internal::NodeAccess::PlaceStreamAt(sourceNode, node, spot);
  pending.Placed();
  node->AttachParent(sourceNode);
  if (undo != nullptr) qortree_internal::UndoAccess::Placed(*this, node);
  const unsigned long id = node->Id();
  return Done(*this, id);
}

unsigned long CQORObjTree::AddProcessStream(const char* source, const char* name,
                                            const char* displayName) {
  return AddStream(source, name, QOR_CLASS_PROCESS_STREAM, displayName);
}

unsigned long CQORObjTree::AddPremapStream(const char* source, const char* name,
                                           const char* displayName) {
  return AddStream(source, name, QOR_CLASS_PREMAP_STREAM, displayName);
}

unsigned long CQORObjTree::AddUtilityStream(const char* source, const char* name,
                                            const char* displayName) {
  return AddStream(source, name, QOR_CLASS_UTILITY_STREAM, displayName);
}

unsigned long CQORObjTree::AddUserStream(const char* source, const char* name,
                                         const char* displayName) {
  return AddStream(source, name, QOR_CLASS_USER_STREAM, displayName);
}

QORTREE_NAMESPACE_END
