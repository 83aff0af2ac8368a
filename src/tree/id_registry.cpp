// The id registry: which table keeps a kind's ids, whether this tree holds a
// node, and taking a single node out of the tree with its id given back.
// Every path that removes an object ends here, so the rule that only the node
// an id registers may give that id back lives in one place.
#include <cassert>

#include "node/node_access.h"
#include "qortree/obj_tree.h"
#include "tree/id_registry.h"
#include "tree/kinds.h"
#include "tree/tree_internal.h"
#include "tree/undo_access.h"

QORTREE_NAMESPACE_BEGIN

namespace {

// Deletes `entry`, the collection entry that holds `node`, from `collection`,
// which destroys the node. False, with nothing changed, when the entry is not
// one of that collection's or holds another node. The node knows its entry,
// so no name is looked up.
bool DeleteEntryOf(TBSTree<CQORObjTreeNode>* collection, CTreeNode* entry,
                   const CQORObjTreeNode* node) {
  assert(collection != nullptr);
  if (entry == nullptr || entry->Item() != node) return false;
  return collection->DeleteNode(entry) != 0;
}

// Takes `node`, held by `entry`, out of the collection that holds it (its
// parent's streams or children, or for a source the root collection
// `sources`), which destroys it. False, with nothing changed, when that
// collection does not hold it. A collection that was never made holds
// nothing and is not made here, so taking a node out never allocates.
bool TakeOutOfCollection(CQORObjTreeNode* node, CTreeNode* entry,
                         TBSTree<CQORObjTreeNode>* sources) {
  CQORObjTreeNode* parent = node->Parent();
  TBSTree<CQORObjTreeNode>* collection = nullptr;
  if (parent != nullptr) {
    collection = node->IsStream() != 0 ? parent->ExistingStreams() : parent->ExistingChildren();
  } else if (node->IsSource() != 0) {
    collection = sources;
  }
  return collection != nullptr && DeleteEntryOf(collection, entry, node);
}

// The node that tells which tree `node` belongs to: the node itself when it
// carries an id, else (a container) its nearest ancestor that carries one;
// null when there is none.
const CQORObjTreeNode* IdCarrier(const CQORObjTreeNode* node) {
  while (node != nullptr && node->Id() == 0) node = node->Parent();
  return node;
}

}  // namespace

using qortree_internal::Registry;

CIdPointers* Registry::TableOf(const CQORObjTree& tree, QOR_OBJ_NODE_TYPE kind) {
  const qortree_internal::KindInfo& entry = qortree_internal::Kinds::Of(kind);
  return entry.HasIds() ? tree.*entry.table : nullptr;
}

bool Registry::Holds(const CQORObjTree& tree, const CQORObjTreeNode* node) {
  if (node == nullptr || node->Id() == 0) return false;
  const CIdPointers* table = TableOf(tree, node->NodeType());
  return table != nullptr && table->GetItem(node->Id()) == node;
}

// ---- Taking a node out -------------------------------------------------------

int CQORObjTree::ReleaseId(CQORObjTreeNode* node) {
  if (node == nullptr) return 0;
  CIdPointers* table = Registry::TableOf(*this, node->NodeType());
  // Only an id that registers this very node is given back. A node of another
  // tree (a copy's, with the same ids) would otherwise free the id of an
  // object this tree still holds, and the next add would overwrite its slot.
  if (table != nullptr && table->GetItem(node->Id()) == node) table->ReleaseId(node->Id());
  return 1;
}

int CQORObjTree::RemoveNode(CQORObjTreeNode* node) {
  if (node == nullptr) return 0;
  // A node that sits in another tree's collection (a copy's, with the same
  // ids and names) is that tree's: taking it out would leave that tree's id
  // table pointing to freed memory. O(1): a container is one step below its
  // area.
  const CQORObjTreeNode* carrier = node->IsHeld() ? IdCarrier(node) : nullptr;
  if (carrier != nullptr && GetNode(carrier->Id()) != carrier) return 1;
  ReleaseId(node);
  Registry::TakeOut(*this, node);
  return 1;
}

void Registry::RemoveHeld(CQORObjTree& tree, CQORObjTreeNode* node) {
  // The caller has asked Holds(node) (or reached the node through what the
  // tree holds); the table it reads for the id says the same.
  CIdPointers* table = TableOf(tree, node->NodeType());
  assert(table != nullptr && table->GetItem(node->Id()) == node);
  table->ReleaseId(node->Id());
  TakeOut(tree, node);
}

void Registry::TakeOut(CQORObjTree& tree, CQORObjTreeNode* node) {
  // Only an operation that fires a callback holds a watch.
  if (tree.watches != nullptr) qortree_internal::Watches::MarkWatchesGone(tree, node);
  tree.lastContainer = nullptr;
  if (tree.undo != nullptr && qortree_internal::UndoAccess::TakeOut(tree, node)) return;
  if (TakeOutOfCollection(node, qortree_internal::NodeAccess::HeldBy(node), tree.sources)) return;
  // A node in no collection is destroyed here. One that is held in a
  // collection not found above is not ours to destroy.
  if (qortree_internal::NodeAccess::HeldBy(node) == nullptr) delete node;
}

QORTREE_NAMESPACE_END
