// Copies of the tree: a deep, independent copy of every node, every mapping
// link, the component map and the id tables (free lists included), made
// without any callback.
//
// The copy is built aside and taken over only once complete, so that a
// failed allocation halfway leaves nothing made and nothing leaked.
//
// Every collection is cloned in the shape of the original (CBSTree::CloneFrom)
// and every node in one block with its texts, so the copy compares and hashes
// no name. The tree's own relations (a model's links, and with them each
// linked component's creator) lead to nodes that its id tables register, and
// are resolved through the ids the link entries record: the clone of a node
// is what the copied table holds under its id, once the original table is
// seen to hold that very pointer there. No related node is read before: after
// a host's raw removal (a model taken out through its container's
// collection, say) a creator or a link may lead to a node destroyed long ago,
// which the copy then leaves out. The host's
// sibling links are never followed: they may point to a node destroyed long
// ago, so they are matched by address against the nodes of the original, and
// only when some node has one.
#include <algorithm>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "qortree/node_holder.h"
#include "qortree/obj_tree.h"
#include "qortree/typed_tree.h"
#include "tree/filed_texts.h"
#include "tree/kinds.h"
#include "tree/tree_internal.h"
#include "tree/undo_access.h"

QORTREE_NAMESPACE_BEGIN

using qortree_internal::Done;

using qortree_internal::KindInfo;
using qortree_internal::Kinds;
using qortree_internal::ListItems;
using qortree_internal::Notices;

using Node = CQORObjTreeNode;
using Holder = CQORObjTreeNodeHolder;

// Clones the nodes of one tree into copied id tables, both given in the order
// of the id tables in the description of the kinds.
class CQORObjTree::TreeCopier {
 public:
  TreeCopier(CIdPointers* const (&copies)[Kinds::kIdTableCount],
             const CIdPointers* const (&originals)[Kinds::kIdTableCount]) {
    for (std::size_t i = 0; i < Kinds::kIdTableCount; ++i) {
      copies_[i] = copies[i];
      originals_[i] = originals[i];
    }
  }

  // Clones every source of `from`, with everything below it, into `into`,
  // and registers each clone in the copied table under its id.
  void CloneSources(const TBSTree<Node>& from, TBSTree<Node>* into) {
    Placement at{this, nullptr};
    into->CloneFrom(from, &CloneNode, &at);
  }

  // Gives every registered clone the links of its original, each pointing
  // at the matching clone, and each linked component's clone its creator;
  // empties every slot of the copied tables that still points at a node of
  // the original (one that the walk did not reach), so that the copy shares
  // nothing with it. One pass over the tables' slots. The components'
  // creator pointers are never followed: a creator that links its
  // component back is found from the model's side, and one that does not
  // (a model destroyed behind the tree's back) is no relation the copy
  // keeps.
  void LinkClones() {
    for (std::size_t t = 0; t < Kinds::kIdTableCount; ++t) {
      const CIdPointers& original = *originals_[t];
      CIdPointers& copy = *copies_[t];
      const std::uint32_t top = copy.TopIndex();
      for (std::uint32_t index = 0; index < top; ++index) {
        CIdBased* item = copy.GetItemAt(index);
        if (item == nullptr) continue;
        const CIdBased* was = original.GetItemAt(index);
        if (item == was) {
          copy.ReplaceItem(copy.FirstId() + index, nullptr);
          continue;
        }
        // Only Register puts a clone in a slot: the original's node there is
        // its original.
        Node* clone = static_cast<Node*>(item);
        CloneLinks(*static_cast<const Node*>(was), clone);
      }
    }
  }

  // Gives every clone the host's sibling links of its original, each pointing
  // at the matching clone; a sibling that is no node of the original becomes
  // null. Walks both trees side by side: they have the same shape.
  void LinkSiblings(const TBSTree<Node>& from, const TBSTree<Node>& into) {
    if (!siblingsSeen_) return;
    std::vector<std::pair<const Node*, Node*>> pairs;
    Pair(&from, &into, pairs);
    std::sort(pairs.begin(), pairs.end());
    const auto matching = [&pairs](const Node* sibling) -> Node* {
      if (sibling == nullptr) return nullptr;
      const auto found = std::lower_bound(pairs.begin(), pairs.end(),
                                          std::pair<const Node*, Node*>(sibling, nullptr));
      return found != pairs.end() && found->first == sibling ? found->second : nullptr;
    };
    for (const auto& [original, clone] : pairs) {
      clone->SetPrev(matching(original->PrevSibling()));
      clone->SetNext(matching(original->NextSibling()));
    }
  }

 private:
  // Where the clones of one collection go: under `parent` (null for the
  // root collection).
  struct Placement {
    TreeCopier* copier;
    Node* parent;
  };

  static void* CloneNode(const void* item, CTreeNode* entry, void* context) {
    const Placement& at = *static_cast<const Placement*>(context);
    return at.copier->Clone(*static_cast<const Node*>(item), entry, at.parent);
  }

  // The clone of `original` with its collections, held in `entry` under
  // `parent`.
  Node* Clone(const Node& original, CTreeNode* entry, Node* parent) {
    std::unique_ptr<Node> clone(Node::MakeClone(original));
    clone->AttachParent(parent);
    if (original.PrevSibling() != nullptr || original.NextSibling() != nullptr) {
      siblingsSeen_ = true;
    }
    CloneMembers(original.ExistingChildren(), clone->children, clone.get());
    CloneMembers(original.ExistingStreams(), clone->streams, clone.get());
    Register(original, clone.get());
    // Held from here on: `entry` owns it (a failure before frees it here).
    clone->MarkHeld(entry);
    return clone.release();
  }

  // Clones the collection `from` into `into` (null so far) of `parent`; an
  // empty one stays unmade.
  void CloneMembers(const TBSTree<Node>* from, TBSTree<Node>*& into, Node* parent) {
    assert(into == nullptr);
    if (from == nullptr || from->IsEmpty() != 0) return;
    // `parent` owns the collection from here on, so a failure below frees it.
    into = new TBSTree<Node>;
    Placement at{this, parent};
    into->CloneFrom(*from, &CloneNode, &at);
  }

  // A link to a node that is none of the original tree's, which the tree
  // itself never files (only raw access to a collection could).
  struct ForeignLink {};

  // Where the holders of one model's links go: the clone of the model.
  struct Linking {
    TreeCopier* copier;
    Node* model;
  };

  static void* CloneHolder(const void* item, CTreeNode* entry, void* context) {
    const Linking& at = *static_cast<const Linking*>(context);
    Node* linked = at.copier->LinkedClone(static_cast<const Holder*>(item)->Node(), entry->Data());
    if (linked == nullptr) throw ForeignLink();
    linked->AttachCreator(at.model);
    return new Holder(linked);
  }

  // The links of `original`, to the matching clones, filed in `clone`, each
  // linked clone with `clone` as its creator.
  void CloneLinks(const Node& original, Node* clone) {
    const TBSTree<Holder>* from = original.ExistingLinks();
    if (from == nullptr || from->IsEmpty() != 0) return;
    assert(clone->links == nullptr);
    clone->links = new TBSTree<Holder>;
    Linking at{this, clone};
    try {
      clone->links->CloneFrom(*from, &CloneHolder, &at);
    } catch (const ForeignLink&) {
      // The collection is empty again: file the links that have a clone one
      // by one, and leave out the others (whose creator stays unset).
      from->forEachEntry(
          [](const CTreeNode* entry, void* context) {
            const Linking& link = *static_cast<const Linking*>(context);
            const Node* linked = static_cast<const Holder*>(entry->Item())->Node();
            Node* found = link.copier->LinkedClone(linked, entry->Data());
            if (found == nullptr) return;
            link.model->FileLink(found);
            found->AttachCreator(link.model);
          },
          &at);
    }
  }

  // The copied table still points at the original under its id; the clone
  // takes that slot. A node that its table does not hold under its id (a
  // container, id 0) just keeps the id it had.
  void Register(const Node& original, Node* clone) {
    const int table = TableOf(original.NodeType());
    if (table >= 0 && originals_[table]->GetItem(original.Id()) == &original) {
      copies_[table]->ReplaceItem(original.Id(), clone);
    }
  }

  // The position of `kind`'s table, -1 for a kind without one.
  static int TableOf(QOR_OBJ_NODE_TYPE kind) {
    const std::size_t index = Kinds::IdTableIndex(kind);
    return index < Kinds::kIdTableCount ? static_cast<int>(index) : -1;
  }

  // The clone of the component `linked` that a link leads to, whose entry
  // records `id`: what the copied component table holds under that id, when
  // the original table holds `linked` there and the walk cloned it. Null
  // otherwise. `linked` is compared, never followed: it may be a node
  // destroyed behind the tree's back. The tree records the id with every
  // link; an entry that records none (a host's raw Place) is settled by
  // comparing `linked` with every component slot, which costs a pass over
  // the table.
  Node* LinkedClone(const Node* linked, unsigned long id) const {
    const int table = TableOf(QOR_NODE_TAVRIN_COMP);
    const CIdPointers& original = *originals_[table];
    const CIdPointers& copy = *copies_[table];
    std::uint32_t index = 0;
    if (id != 0) {
      index = static_cast<std::uint32_t>(id) - original.FirstId();
    } else {
      while (index < original.TopIndex() && original.GetItemAt(index) != linked) ++index;
    }
    if (linked == nullptr || original.GetItemAt(index) != linked) return nullptr;
    CIdBased* clone = copy.GetItemAt(index);
    return clone != linked ? static_cast<Node*>(clone) : nullptr;
  }

  // Appends every node of `from` below and with its match in `into`, which
  // has the same shape.
  static void Pair(const TBSTree<Node>* from, const TBSTree<Node>* into,
                   std::vector<std::pair<const Node*, Node*>>& pairs) {
    const std::vector<const Node*> originals = ListItems(from);
    const std::vector<const Node*> clones = ListItems(into);
    assert(originals.size() == clones.size());
    for (std::size_t i = 0; i < originals.size(); ++i) {
      // The copier made the clones: they are its own to change.
      Node* clone = const_cast<Node*>(clones[i]);  // NOLINT(cppcoreguidelines-pro-type-const-cast)
      pairs.emplace_back(originals[i], clone);
      Pair(originals[i]->ExistingChildren(), clone->ExistingChildren(), pairs);
      Pair(originals[i]->ExistingStreams(), clone->ExistingStreams(), pairs);
    }
  }

  CIdPointers* copies_[Kinds::kIdTableCount] = {};
  const CIdPointers* originals_[Kinds::kIdTableCount] = {};
  bool siblingsSeen_ = false;
};

// NOLINTNEXTLINE(cppcoreguidelines-pro-type-member-init): Init() sets every field
CQORObjTree::CQORObjTree(const CQORObjTree& other) : cmpMap(other.cmpMap) {
  // The same empty frame as a new tree's (no callback, no watches), so that
  // the two constructors cannot drift apart; CopyFrom then fills it.
  Init();
  // CopyFrom stores nothing until the copy is complete: when it throws, only
  // the component map (a finished member) remains, and it frees itself.
  qortree_internal::TreeContent::CopyFrom(*this, other);
}

CQORObjTree& CQORObjTree::operator=(const CQORObjTree& other) {
  if (qortree_internal::TreeContent::AssignmentEnds(*this, other)) return *this;
  // Copy first: a failure here leaves this tree as it was, and the callbacks
  // of the deletions cannot change what is copied.
  CQORObjTree copy(other);
  qortree_internal::TreeContent::ReplaceContent(*this, copy);
  // `copy` now holds this tree's old structures (emptied by the deletions
  // when a callback heard them) and frees them; it has no callback, so
  // nobody hears of it.
  Done(*this, 1);
  return *this;
}

void qortree_internal::TreeContent::ReplaceContent(CQORObjTree& tree, CQORObjTree& built) {
  assert(!StructureLocked(tree) && !Notices::HasCallBack(built));
  const UndoAccess::Replacing replacing(tree);
  // The callback hears the old content go. Without one nobody could see
  // those deletions: the old content goes to `built` whole and is freed
  // with it.
  if (Notices::HasCallBack(tree)) tree.DeleteAllSources(nullptr);
  // Nothing below can fail, and `built` frees what this tree held.
  Exchange(tree, built);
  // Only now does the tree hold the new content: a host that mirrors the
  // tree through the context callback rebuilds its view from here.
  Notices::NotifyReplaced(tree);
}

void qortree_internal::TreeContent::CopyFrom(CQORObjTree& tree, const CQORObjTree& other) {
  assert(tree.sources->IsEmpty() != 0 && tree.filedTexts == nullptr);

  const CIdPointers* originals[Kinds::kIdTableCount] = {};
  std::unique_ptr<CIdPointers> tables[Kinds::kIdTableCount];
  CIdPointers* tablePointers[Kinds::kIdTableCount] = {};
  for (std::size_t i = 0; i < Kinds::kIdTableCount; ++i) {
    originals[i] = other.*Kinds::kIdTables[i].table;
    tables[i].reset(new CIdPointers(*originals[i]));
    tablePointers[i] = tables[i].get();
  }
  std::unique_ptr<TBSTree<Node>> root(new TBSTree<Node>);
  std::unique_ptr<qortree_internal::FiledTexts> filed(Filings::CopyFiledTexts(other));

  CQORObjTree::TreeCopier copier(tablePointers, originals);
  copier.CloneSources(*other.sources, root.get());
  copier.LinkClones();
  copier.LinkSiblings(*other.sources, *root);

  // Nothing below can fail: the tree's own storage takes the copy over, and
  // the empty frame it had goes with `root` and `tables`.
  tree.sources->Swap(*root);
  for (std::size_t i = 0; i < Kinds::kIdTableCount; ++i)
    (tree.*Kinds::kIdTables[i].table)->Swap(*tables[i]);
  tree.filedTexts = filed.release();
}

QORTREE_NAMESPACE_END
