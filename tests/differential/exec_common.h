// What the two executors (library and model) share: the one way each kind of
// result is written down.
#ifndef QORTREE_TESTS_DIFFERENTIAL_EXEC_COMMON_H_
#define QORTREE_TESTS_DIFFERENTIAL_EXEC_COMMON_H_

#include <cstdint>
#include <string>

#include "differential/driver.h"

namespace differential {

// Written into out-arguments before a call, to see whether it wrote them.
constexpr unsigned long kClassSentinel = 77777;

// What a host can read of a node it was handed.
struct NodeFacts {
  unsigned long id = 0;
  int kind = 0;
  Text name;
  Text display;
  Text modelText;
  Text sourceText;
  Text config;
  int origin = 0;
  std::uint64_t data = 0;
  unsigned long classId = 0;
  unsigned long parentId = 0;
  int parentKind = -1;        // -1: no parent
  unsigned long aboveId = 0;  // QORParent
  unsigned long creatorId = 0;
  int has[3] = {0, 0, 0};  // HasChildren, HasLinks, HasStreams
};
std::string Format(const NodeFacts& facts);

// How many text buffers the information query of `variant` takes.
int InfoBufferCount(int variant);
// The operation with the callback's id put in for its own, when it asks so.
// `storage` holds the changed copy.
const Op& WithCallbackId(const Op& op, unsigned long callbackId, Op& storage);
bool IsTreeLevel(Code code);

}  // namespace differential

#endif  // QORTREE_TESTS_DIFFERENTIAL_EXEC_COMMON_H_
