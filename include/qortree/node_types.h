// The value sets the whole tree shares with its host: node kinds, origins and
// the class codes by which host and tree name kinds of objects.
#ifndef QORTREE_NODE_TYPES_H_
#define QORTREE_NODE_TYPES_H_

#include <cstdint>

#include "qortree/export.h"

QORTREE_NAMESPACE_BEGIN

// The kind of a node.
enum QOR_OBJ_NODE_TYPE : std::int32_t {
  QOR_NODE_UNKNOWN = 0,         // not set
  QOR_NODE_SOURCE = 1,          // data source
  QOR_NODE_AREA = 2,            // plant area
  QOR_NODE_SIM_MODEL = 3,       // simulator model
  QOR_NODE_TAVRIN_COMP = 4,     // equipment component
  QOR_NODE_PROCESS_STREAM = 5,  // process stream
  QOR_NODE_PREMAP_STREAM = 6,   // pre-mapped stream
  QOR_NODE_UTILITY_STREAM = 7,  // utility stream
  QOR_NODE_USER_STREAM = 8,     // user stream
  QOR_NODE_COLLECTION = 9       // container inside an area; never has an id
};

// Where a node's data came from.
enum QOR_OBJ_ORIGIN_TYPE : std::int32_t {
  QOR_ORIGIN_UNKNOWN = 0,    // not set
  QOR_ORIGIN_SIMULATOR = 1,  // from a process simulator
  QOR_ORIGIN_USER = 2,       // entered by the user
  QOR_ORIGIN_IMPORT = 3      // imported
};

// Class codes. Sources, containers and nodes of unknown kind have none (0).
// Note that 3105 is the utility class and 3205 the pre-mapped class, while the
// kinds run process, pre-mapped, utility, user.
constexpr std::uint32_t QOR_CLASS_AREA = 155;
constexpr std::uint32_t QOR_CLASS_SIM_MODEL = 405;
constexpr std::uint32_t QOR_CLASS_TAVRIN_COMP = 1705;
constexpr std::uint32_t QOR_CLASS_PROCESS_STREAM = 3005;
constexpr std::uint32_t QOR_CLASS_UTILITY_STREAM = 3105;
constexpr std::uint32_t QOR_CLASS_PREMAP_STREAM = 3205;
constexpr std::uint32_t QOR_CLASS_USER_STREAM = 3305;

QORTREE_NAMESPACE_END

#endif  // QORTREE_NODE_TYPES_H_
