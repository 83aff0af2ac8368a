// Copies of the tree: a deep, independent copy of every node, every mapping
// link, the component map and the id tables (free lists included), made
// without any callback.
//
// The copy is built aside and taken over only once complete, so that a
// failed allocation halfway leaves nothing made and nothing leaked. Nodes are
// matched to their clones through a map from original to clone, never by
// following a pointer of the original that is not known to lead to one of its
// own nodes: a host's sibling link, say, may point to a node destroyed long
// ago.
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

#include "qortree/node_holder.h"
#include "qortree/obj_tree.h"
#include "qortree/typed_tree.h"
#include "tree/filed_texts.h"
#include "tree/tree_internal.h"

using qortree_internal::ListItems;

using Node = CQORObjTreeNode;

// Clones the nodes of one tree into copied id tables, given in the order of
// kIdTables.
class CQORObjTree::TreeCopier {
 public:
  explicit TreeCopier(CIdPointers* const (&tables)[kIdTableCount]) {
    for (std::size_t i = 0; i < kIdTableCount; ++i) tables_[i] = tables[i];
  }

  // Clones every source of `from`, with everything below it, into `into`.
  void CloneSources(const TBSTree<Node>* from, TBSTree<Node>* into) {
    for (const Node* source : ListItems(from)) {
      std::unique_ptr<Node> clone = MakeClone(*source);
      CTreeNode* entry = into->Place(clone.get(), 0);
      Node* placed = clone.release();
      placed->MarkHeld(entry);
      Remember(source, placed);
      CloneContents(*source, placed);
    }
  }

  // Gives every clone the relations of its original: creator, mapping links
  // and the host's sibling links, each pointing at the matching clone. A
  // pointer to anything but a node of the original tree becomes null.
  void LinkClones() {
    for (const auto& [original, clone] : clones_) {
      clone->AttachCreator(CloneOf(original->Creator()));
      clone->SetPrev(CloneOf(original->PrevSibling()));
      clone->SetNext(CloneOf(original->NextSibling()));
      for (const CQORObjTreeNodeHolder* holder : ListItems(original->ExistingLinks())) {
        Node* linked = CloneOf(holder->Node());
        if (linked != nullptr) clone->FileLink(linked);
      }
    }
  }

  // Empties every slot of the copied tables that still points at a node of
  // the original (one that the walk did not reach), so that the copy shares
  // nothing with it.
  void ForgetOriginals(const CIdPointers* const (&originals)[kIdTableCount]) {
    for (std::size_t i = 0; i < kIdTableCount; ++i) {
      CIdPointers* table = tables_[i];
      const std::uint32_t end = table->FirstId() + table->TopIndex();
      for (std::uint32_t id = table->FirstId(); id < end; ++id) {
        CIdBased* item = table->GetItem(id);
        if (item != nullptr && item == originals[i]->GetItem(id)) table->ReplaceItem(id, nullptr);
      }
    }
  }

 private:
  // The clones of `original`'s children and streams, placed in `clone`.
  void CloneContents(const Node& original, Node* clone) {
    for (const Node* child : ListItems(original.ExistingChildren())) {
      std::unique_ptr<Node> copy = MakeClone(*child);
      clone->PlaceChild(copy.get());
      Adopt(child, copy.release(), clone);
    }
    for (const Node* stream : ListItems(original.ExistingStreams())) {
      std::unique_ptr<Node> copy = MakeClone(*stream);
      clone->PlaceStream(copy.get());
      Adopt(stream, copy.release(), clone);
    }
  }

  // Finishes a clone that its parent's collection now holds.
  void Adopt(const Node* original, Node* placed, Node* parent) {
    placed->AttachParent(parent);
    Remember(original, placed);
    CloneContents(*original, placed);
  }

  // A node with the original's texts, kind, origin, host value and id, not
  // yet placed anywhere.
  std::unique_ptr<Node> MakeClone(const Node& original) {
    std::unique_ptr<Node> clone(new Node(original.Name(), original.NodeType(),
                                         original.DisplayName(), original.Model(),
                                         original.Source()));
    clone->SetConfig(original.Config());
    clone->SetOriginType(original.OriginType());
    clone->SetData(original.GetData());
    Register(original, clone.get());
    return clone;
  }

  // The copied table still points at the original under its id; the clone
  // takes that slot. A node that its table does not hold under its id (a
  // container, id 0) just keeps the id it had.
  void Register(const Node& original, Node* clone) {
    CIdPointers* table = TableOf(original.NodeType());
    if (table != nullptr && table->GetItem(original.Id()) == &original) {
      table->ReplaceItem(original.Id(), clone);
      return;
    }
    clone->SetId(original.Id());
  }

  CIdPointers* TableOf(QOR_OBJ_NODE_TYPE kind) const {
    for (std::size_t i = 0; i < kIdTableCount; ++i) {
      if (kIdTables[i].kind == kind) return tables_[i];
    }
    return nullptr;
  }

  void Remember(const Node* original, Node* clone) { clones_.emplace(original, clone); }

  // The clone of `original`, or null when it is no node of the original tree.
  Node* CloneOf(const Node* original) const {
    if (original == nullptr) return nullptr;
    auto found = clones_.find(original);
    return found != clones_.end() ? found->second : nullptr;
  }

  CIdPointers* tables_[kIdTableCount];
  std::unordered_map<const Node*, Node*> clones_;
};

CQORObjTree::CQORObjTree(const CQORObjTree& other) : cmpMap(other.cmpMap) {
  // The same empty frame as a new tree's (no callback, no watches), so that
  // the two constructors cannot drift apart; CopyFrom then fills it.
  Init();
  // CopyFrom stores nothing until the copy is complete: when it throws, only
  // the component map (a finished member) remains, and it frees itself.
  CopyFrom(other);
}

CQORObjTree& CQORObjTree::operator=(const CQORObjTree& other) {
  if (this == &other) {
    Done(1);
    return *this;
  }
  // The running deletion cascade still walks the nodes this would free.
  if (StructureLocked()) {
    Fail(QOR_FAILURE_LOCKED);
    return *this;
  }
  // Copy first: a failure here leaves this tree as it was, and the callbacks
  // of the deletions cannot change what is copied.
  CQORObjTree copy(other);
  ReplaceContent(copy);
  // `copy` now holds this tree's old, emptied structures and frees them; it
  // has no callback, so nobody hears of it.
  Done(1);
  return *this;
}

void CQORObjTree::ReplaceContent(CQORObjTree& built) {
  assert(!StructureLocked() && built.callBack == nullptr);
  DeleteAllSources(nullptr);
  // The component map has no exchange that cannot fail, so it is copied
  // before the structures are exchanged: a failure leaves this tree empty
  // (its sources are gone already) but whole.
  cmpMap = built.cmpMap;
  // Whatever an operation of this tree still watches or remembers goes with
  // the exchange.
  MarkAllWatchesGone();
  lastContainer = nullptr;
  std::swap(sources, built.sources);
  for (const IdTable& entry : kIdTables) std::swap(this->*entry.table, built.*entry.table);
  std::swap(filedTexts, built.filedTexts);
  // Only now does the tree hold the new content: a host that mirrors the
  // tree through the context callback rebuilds its view from here.
  NotifyReplaced();
}

void CQORObjTree::CopyFrom(const CQORObjTree& other) {
  assert(sources == nullptr);
  assert(other.sources != nullptr);

  const CIdPointers* originals[kIdTableCount] = {};
  std::unique_ptr<CIdPointers> tables[kIdTableCount];
  CIdPointers* tablePointers[kIdTableCount] = {};
  for (std::size_t i = 0; i < kIdTableCount; ++i) {
    assert(this->*kIdTables[i].table == nullptr);
    originals[i] = other.*kIdTables[i].table;
    assert(originals[i] != nullptr);
    tables[i].reset(new CIdPointers(*originals[i]));
    tablePointers[i] = tables[i].get();
  }
  std::unique_ptr<TBSTree<Node>> root(new TBSTree<Node>);
  std::unique_ptr<qortree_internal::FiledTexts> filed(
      other.filedTexts != nullptr ? new qortree_internal::FiledTexts(*other.filedTexts) : nullptr);

  TreeCopier copier(tablePointers);
  copier.CloneSources(other.sources, root.get());
  copier.LinkClones();
  copier.ForgetOriginals(originals);

  // Nothing below can fail.
  sources = root.release();
  for (std::size_t i = 0; i < kIdTableCount; ++i) this->*kIdTables[i].table = tables[i].release();
  filedTexts = filed.release();
}
