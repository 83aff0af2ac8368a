// The kind of an id from its range alone, without a tree.
#include <cstddef>

#include "qortree/obj_tree.h"

namespace {

// The id range of each kind that carries an id, inclusive.
struct KindRange {
  unsigned long first;
  unsigned long last;
  QOR_OBJ_NODE_TYPE kind;
};

constexpr KindRange kKindRanges[] = {
    {QOR_FIRST_SOURCE_ID, QOR_LAST_SOURCE_ID, QOR_NODE_SOURCE},
    {QOR_FIRST_AREA_ID, QOR_LAST_AREA_ID, QOR_NODE_AREA},
    {QOR_FIRST_SIM_MODEL_ID, QOR_LAST_SIM_MODEL_ID, QOR_NODE_SIM_MODEL},
    {QOR_FIRST_TACOMP_ID, QOR_LAST_TACOMP_ID, QOR_NODE_TAVRIN_COMP},
    {QOR_FIRST_PROCESS_STREAM_ID, QOR_LAST_PROCESS_STREAM_ID, QOR_NODE_PROCESS_STREAM},
    {QOR_FIRST_PREMAP_STREAM_ID, QOR_LAST_PREMAP_STREAM_ID, QOR_NODE_PREMAP_STREAM},
    {QOR_FIRST_UTILITY_STREAM_ID, QOR_LAST_UTILITY_STREAM_ID, QOR_NODE_UTILITY_STREAM},
    {QOR_FIRST_USER_STREAM_ID, QOR_LAST_USER_STREAM_ID, QOR_NODE_USER_STREAM},
};

}  // namespace

QOR_OBJ_NODE_TYPE QORNodeTypeOfId(unsigned long id) {
  // 0, the unused block and everything above the last range fall outside
  // every entry.
  for (const KindRange& range : kKindRanges) {
    if (id >= range.first && id <= range.last) return range.kind;
  }
  return QOR_NODE_UNKNOWN;
}
