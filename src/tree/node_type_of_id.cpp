// The kind of an id from its range alone, without a tree: the ranges are the
// description of the kinds.
#include "qortree/obj_tree.h"
#include "tree/kinds.h"

QOR_OBJ_NODE_TYPE QORNodeTypeOfId(unsigned long id) {
  // 0, the unused block and everything above the last range fall outside
  // every entry.
  const qortree_internal::KindInfo* entry = qortree_internal::Kinds::IdTableHolding(id);
  return entry != nullptr ? entry->kind : QOR_NODE_UNKNOWN;
}
