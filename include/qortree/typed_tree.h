// TBSTree<T>: a CBSTree of T items, ordered by T's key.
//
// Two instantiations exist, both compiled into the library:
//   - TBSTree<CQORObjTreeNode> owns its nodes: deleting an entry, emptying the
//     collection or destroying it destroys the nodes with their subtrees.
//     Children, streams and the tree's root collection are of this type.
//   - TBSTree<CQORObjTreeNodeHolder> owns its holders but not the nodes they
//     point to. A simulator model's links are of this type.
//
// T supplies a static CompareKeys(a, b) on two keys, a static HashKey(key)
// that hashes keys CompareKeys finds equal to equal values, Key(), copy
// construction and destruction.
//
// AppendIds turns a collection into ids, reading them from the entries: the
// library places every node it files with its id as the entry's data (a
// holder: with its linked node's id), and the id of a held node never
// changes, so a listing need not read the nodes. The visiting callbacks
// CollectIds and CollectLinkedIds do the same from the items:
// forEach(CollectIds, list) adds the id of every item to `list` (a CIdList*)
// in ascending key order; the list is not emptied first.
//
// A host that places items itself (Place on a collection) uses raw access:
// it should give the item's id as the data. Data 0 is taken as "not
// recorded", and AppendIds reads such an item's id from the item; any other
// value is listed as given, and CQORObjTree::Validate reports an entry whose
// data is neither 0 nor its item's id.
#ifndef QORTREE_TYPED_TREE_H_
#define QORTREE_TYPED_TREE_H_

#include <cstdint>
#include <type_traits>

#include "qortree/export.h"
#include "qortree/node_holder.h"
#include "qortree/tree_node.h"
#include "talista/bs_tree.h"
#include "talista/id_list.h"

QORTREE_NAMESPACE_BEGIN

template <class T>
class TBSTree final : public CBSTree {
 public:
  // An empty collection.
  TBSTree();
  // Empties the collection here, where the typed DeleteItem is still reached.
  ~TBSTree();
  // Not copyable, as CBSTree is not.
  TBSTree(const TBSTree&) = delete;
  TBSTree& operator=(const TBSTree&) = delete;
  // Exchanges the whole content of the two collections: each item, with its
  // entry, now lives in the other one. Allocates nothing; O(1).
  void Swap(TBSTree& other) noexcept { CBSTree::Swap(other); }

  // The item filed under `key` (compared as T compares keys), or null. The
  // collection keeps it. Cost as CBSTree::Search.
  T* FindItem(const void* key) const;
  // Deletes the entry filed under `key`, which passes its item to DeleteItem.
  // 1 when there was one, 0 (nothing changed) when not. One descent.
  int RemoveItem(const void* key);
  // Adds to `list` the id of every item (a holder: its linked node's id, 0
  // when it holds none), each with data 0, in ascending key order; the list
  // is not emptied first. Each id is the entry's data, or for an entry with
  // data 0 the item's own id (see above). A CIdList gets them as one block,
  // its room made once, as AddId one by one would have placed them; a list
  // of a class derived from it gets each through its own AddId. On
  // std::bad_alloc a CIdList gets nothing. O(n), reading the entries only
  // where they carry the id. The two are told apart by the list's dynamic
  // type. REQUIRES: `list` is not null; a class derived from CIdList is
  // compiled with run-time type information (its type must be known to
  // typeid; a host built without it passes plain CIdLists).
  void AppendIds(CIdList* list) const;

 private:
  // The id an entry lists: its data, or its item's id where it recorded none.
  static unsigned long IdOf(const CTreeNode* entry);

 protected:
  // The item operations of the ordered tree, in its slot order. It calls back
  // all but CopyItem, which it never calls (its copying is refused).

  // A new T copied from `item` (a node copies name, kind, display name and
  // model only; a holder holds the same node); null for null. std::bad_alloc
  // propagates, and then nothing is made.
  void* CopyItem(void* item) override;
  // Destroys `item`: a node with its subtree, a holder without its node.
  void DeleteItem(void* item) override;
  // T's key order: names compared without regard to case.
  int CompareKeys(const void* a, const void* b) const override;
  // The item's name (a holder: its node's name), null for null.
  const void* ItemKey(const void* item) const override;
  // T's hash of a key: of the name's case-folded bytes.
  std::uint32_t HashKey(const void* key) const override;
};

// The members are defined out of the class, not inline: the library
// instantiates both collections once and exports every member, and a DLL
// does not export inline members of an instantiated template, which hosts
// would then fail to find.

template <class T>
TBSTree<T>::TBSTree() = default;

template <class T>
TBSTree<T>::~TBSTree() {
  DeleteAll();
}

template <class T>
T* TBSTree<T>::FindItem(const void* key) const {
  CTreeNode* entry = Search(key);
  return entry != nullptr ? static_cast<T*>(entry->Item()) : nullptr;
}

template <class T>
int TBSTree<T>::RemoveItem(const void* key) {
  return DeleteKey(key);
}

template <class T>
unsigned long TBSTree<T>::IdOf(const CTreeNode* entry) {
  // 0 was recorded for a container (whose id is 0) or by a host's raw
  // placement: the item tells.
  const unsigned long data = entry->Data();
  return data != 0 ? data : static_cast<const T*>(entry->Item())->Id();
}

template <class T>
void* TBSTree<T>::CopyItem(void* item) {
  return item != nullptr ? new T(*static_cast<T*>(item)) : nullptr;
}

template <class T>
void TBSTree<T>::DeleteItem(void* item) {
  T* doomed = static_cast<T*>(item);
  // A node goes with the collection that holds it: no longer held once its
  // destructor runs, which asserts that much.
  if constexpr (std::is_same_v<T, CQORObjTreeNode>) {
    if (doomed != nullptr) doomed->MarkHeld(nullptr);
  }
  delete doomed;
}

template <class T>
int TBSTree<T>::CompareKeys(const void* a, const void* b) const {
  return T::CompareKeys(a, b);
}

template <class T>
const void* TBSTree<T>::ItemKey(const void* item) const {
  return item != nullptr ? static_cast<const T*>(item)->Key() : nullptr;
}

template <class T>
std::uint32_t TBSTree<T>::HashKey(const void* key) const {
  return T::HashKey(key);
}

// The library instantiates both collections once; hosts use those.
extern template class QORTREE_EXPORT TBSTree<CQORObjTreeNode>;
extern template class QORTREE_EXPORT TBSTree<CQORObjTreeNodeHolder>;

// forEach callbacks. `item` is a node (any CIdBased) or a holder, `context` a
// CIdList*. Each adds the item's id (a holder: its linked node's id, 0 when it
// holds none) with data 0; a null item or context adds nothing.
QORTREE_EXPORT void CollectIds(const void* item, void* context);
QORTREE_EXPORT void CollectLinkedIds(const void* item, void* context);

QORTREE_NAMESPACE_END

#endif  // QORTREE_TYPED_TREE_H_
