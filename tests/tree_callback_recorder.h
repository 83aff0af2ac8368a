// Test support: records the tree's callbacks.
//
// The tree's callback is a plain function without a context value, so the
// recorder in use is reached through a static pointer: a fixture makes its
// recorder current in SetUp and clears it in TearDown.
#ifndef QORTREE_TESTS_TREE_CALLBACK_RECORDER_H_
#define QORTREE_TESTS_TREE_CALLBACK_RECORDER_H_

#include <functional>
#include <ostream>
#include <vector>

#include "qortree/obj_tree.h"

struct CallbackCall {
  unsigned long id;
  enumQORObjTreeReason reason;
  bool operator==(const CallbackCall& other) const {
    return id == other.id && reason == other.reason;
  }
};

// Lets a failed expectation show the calls as "id:reason".
inline void PrintTo(const CallbackCall& call, std::ostream* out) {
  *out << call.id << ":" << static_cast<int>(call.reason);
}

class CallbackRecorder {
 public:
  // The callback to hand to SetCallBack.
  static void Hook(unsigned long id, enumQORObjTreeReason reason) {
    if (current == nullptr) return;
    current->calls.push_back({id, reason});
    if (current->onCall) current->onCall(id, reason);
  }

  std::vector<CallbackCall> calls;
  // Runs inside each callback, after it is recorded (checks made mid-call).
  std::function<void(unsigned long, enumQORObjTreeReason)> onCall;

  static inline CallbackRecorder* current = nullptr;
};

#endif  // QORTREE_TESTS_TREE_CALLBACK_RECORDER_H_
