// The two node collections, instantiated once here for the library and its
// hosts, and the forEach callbacks that turn a collection into a list of ids.
// The export attribute sits on the extern declarations in the header; g++
// rejects repeating it on the definition.
#include "qortree/typed_tree.h"

#include <cstdint>
#include <typeinfo>

#include "talista/id_list.h"

QORTREE_NAMESPACE_BEGIN

namespace {

// Whether `list` is a CIdList itself, not a host's class derived from it.
bool IsPlainIdList(const CIdList& list) {
#if defined(__GXX_RTTI) || defined(_CPPRTTI)
  return typeid(list) == typeid(CIdList);
#else
  static_cast<void>(list);
  return false;
#endif
}

}  // namespace

// Defined here rather than in the header: it asks the list for its dynamic
// type, and a host that builds without run-time type information must still
// be able to include the header. A library built without it cannot ask, and
// hands every list its ids one by one.
template <class T>
void TBSTree<T>::AppendIds(CIdList* list) const {
  if (!IsPlainIdList(*list)) {
    // A host's own list class hears every id through its AddId.
    forEachEntry([](const CTreeNode* entry,
                    void* context) { static_cast<CIdList*>(context)->AddId(IdOf(entry), 0); },
                 list);
    return;
  }
  const std::uint64_t before = list->GetLength();
  if (AppendData(list) == 0) return;
  // Rare: the entries that recorded no id take their items' ids. The list's
  // elements stand in one array, in list order.
  CListNode* element = list->GetFirst() + before;
  for (const CTreeNode* entry = FirstEntry(); entry != nullptr; entry = NextEntry(entry)) {
    if (element->value == 0) element->value = IdOf(entry);
    ++element;
  }
}

template class TBSTree<CQORObjTreeNode>;
template class TBSTree<CQORObjTreeNodeHolder>;

// The callbacks only read: nothing is removed from a collection while it is
// visited.
void CollectIds(const void* item, void* context) {
  if (item == nullptr || context == nullptr) return;
  const CQORObjTreeNode* node = static_cast<const CQORObjTreeNode*>(item);
  static_cast<CIdList*>(context)->AddId(node->Id(), 0);
}

void CollectLinkedIds(const void* item, void* context) {
  if (item == nullptr || context == nullptr) return;
  const CQORObjTreeNodeHolder* holder = static_cast<const CQORObjTreeNodeHolder*>(item);
  static_cast<CIdList*>(context)->AddId(holder->Id(), 0);
}

QORTREE_NAMESPACE_END
