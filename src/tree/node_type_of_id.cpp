// The kind of an id from its range alone, without a tree: the ranges are the
// tree's own description of its id tables.
#include "qortree/obj_tree.h"

QORTREE_NAMESPACE_BEGIN

namespace qortree_internal {

struct IdKinds {
  static QOR_OBJ_NODE_TYPE Of(unsigned long id) {
    // 0, the unused block and everything above the last range fall outside
    // every entry.
    const CQORObjTree::IdTable* entry = CQORObjTree::IdTableHolding(id);
    return entry != nullptr ? entry->kind : QOR_NODE_UNKNOWN;
  }
};

}  // namespace qortree_internal

QOR_OBJ_NODE_TYPE QORNodeTypeOfId(unsigned long id) {
  return qortree_internal::IdKinds::Of(id);
}

QORTREE_NAMESPACE_END
