// The differential driver: runs one sequence of operations on the library's
// CQORObjTree and on the model (tests/model), and compares them.
//
// A byte sequence (from the fuzzer, or from a seeded generator) is decoded
// step by step into concrete operations: every public operation of the tree,
// the component map reads, host-side node setters, callback changes, copy
// construction and assignment of the tree, and operations issued from inside
// callbacks. Arguments are biased towards what breaks trees: names that
// differ only in letter case, released and reused ids, ids of the unused
// block and beyond 32 bits, empty and null names, 14- and 600-character
// component names, every class code, parents and their children in one id
// list, foreign and host-made nodes.
//
// Two trees are kept (slots 0 and 1) so that copies and assignments can be
// checked for independence. After every step the driver compares the result
// of the operation (every returned value, every list in order, every output
// buffer byte for byte), the callbacks it caused in order, the outcome of the
// operations run inside them, Validate() on both trees, and canonical dumps of
// both trees with the model's. On a mismatch it shrinks the sequence to a
// short one that still fails and reports it.
#ifndef QORTREE_TESTS_DIFFERENTIAL_DRIVER_H_
#define QORTREE_TESTS_DIFFERENTIAL_DRIVER_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "model/tree_model.h"
#include "qortree/export.h"

QORTREE_NAMESPACE_BEGIN
class CQORObjTree;
QORTREE_NAMESPACE_END

namespace differential {

using model::Text;

enum class Code : std::uint8_t {
  kAddSource,
  kAddArea,
  kAddSimModel,
  kAddTaComp,
  kAddStream,  // variant 0: AddStream with `cls`; 1..4: the four named forms
  kAddMappedTaComp,
  kGetNode,
  kValidate,
  kLookup,    // variant: source, area, container, model, component, stream node
  kLookupId,  // variant: source, area, model, component, stream id
  kInfo,      // variant: source, area, model, component, stream; `bounded`
  kSetDisplayName,
  kNodeHost,  // variant: SetData, SetConfig, SetName, SetNodeType, SetParent, SetCreator,
              // SetId, AddLink, AddChild and AddStream (of a name the node holds),
              // SetDisplayName
  kListing,   // variant: the nine listings
  kSetMappingLink,
  kRemoveMappingLink,
  kIsMapped,
  kSimParent,
  kMapIds,      // variant: GetSimModelImpactIds, GetSimModelMapIds(id)
  kMapIdsList,  // GetSimModelMapIds(list)
  kImpact,      // variant: GetImpactIds, both GetSourceImpactIds, area, component
  kDeleteId,
  kDeleteNode,
  kDeleteList,
  kDeleteSet,
  kDeleteStreamsSet,
  kDeleteAll,
  kDeleteKind,  // variant 1..5: DeleteSource, DeleteArea, DeleteSimModel, DeleteTaComp,
                // DeleteStream
  kCmpOneList,
  kCmpTotalList,
  kSetCallBack,    // variant 0 off, 1 the plain form, 2 the form with context
  kCopyConstruct,  // slot = CQORObjTree(tree of slot `variant`)
  kAssign,         // slot = tree of slot `variant`
  kResetSlot,      // slot = a new empty tree
  kSaveLoad,       // slot.Load(a snapshot of the tree of slot `variant`)
  kMoveConstruct,  // slot = CQORObjTree(std::move(tree of slot `variant`))
  kMoveAssign,     // slot = std::move(tree of slot `variant`)
  kSwap,           // swap(the two trees)
  kThrow,          // only inside a callback: the callback throws a CallbackThrow
  // The undo journal's operations, decoded only while the trees keep one
  // (Options::undoSteps), never inside a callback.
  kUndo,
  kRedo,
  kBeginUndoStep,
  kEndUndoStep,
  kCount
};

// What a callback of the host throws (kThrow): a type of the host's own, not
// a standard exception, which the operation that called back lets through to
// the driver.
struct CallbackThrow {
  int at = 0;  // the callback's index in its operation
};

// A node handed to a deletion by pointer.
struct NodeRef {
  enum Where : std::uint8_t {
    kNull,       // a null pointer
    kOwn,        // the target tree's node of `id` (null when it has none)
    kOther,      // the other slot's node of `id`: a foreign node
    kHostMade,   // a node the host made itself, of `kind`, with `id`
    kContainer,  // container `kind` (0 or 1) of the target tree's area `id`
  };
  Where where = kNull;
  unsigned long id = 0;
  int kind = 0;
};

// An id list the host passes: missing, or with ids it already holds.
struct ListArg {
  bool given = true;
  std::vector<unsigned long> prefill;
};

struct Nested;

struct Op {
  Code code = Code::kValidate;
  // Top level: the slot the operation targets. Inside a callback: 0 for the
  // tree that called back, 1 for the other one.
  int slot = 0;
  int variant = 0;
  // Texts by role: 0 source, 1 area, 2 name, 3 display (or config), 4 model.
  Text text[5];
  unsigned long id = 0;
  unsigned long id2 = 0;
  unsigned long cls = 0;
  int origin = 0;
  int kind = 0;
  std::uint64_t value = 0;
  ListArg ids;            // the id list argument
  ListArg out;            // the list results (or the report) are added to
  bool outIsIds = false;  // the same list is passed as `ids` and as `out`
  NodeRef node;
  // Info queries: which buffers are given (bit per buffer) and, for the
  // bounded forms, the size each is said to have.
  bool bounded = false;
  unsigned buffers = 0x1f;
  std::size_t sizes[5] = {0, 0, 0, 0, 0};
  // Inside a callback: use the id the callback was given instead of `id`.
  bool useCallbackId = false;
  std::vector<Nested> nested;
};

// An operation issued from inside the `at`-th callback of its parent.
struct Nested {
  int at = 0;
  Op op;
};

std::string Describe(const Op& op);
std::string Describe(const std::vector<Op>& ops);

struct Options {
  std::size_t maxOps = 200;  // top-level operations decoded from one input
  // Compare full dumps of both trees with the model's after every this many
  // steps and at the end; 0: only at the end. Validate runs after every step.
  std::size_t dumpEvery = 1;
  // Validate also after steps that only read (and run nothing from inside a
  // callback), which cannot change a tree; the fuzzer saves the time.
  bool validateAfterReads = true;
  // Validate after every this many steps (and at the end); 0: only at the
  // end. For long sequences on big trees, where each Validate walks it all.
  std::size_t validateEvery = 1;
  // Keep what the library gave at each top-level step (Result::traces).
  bool keepTraces = false;
  bool shrink = true;  // shrink a failing sequence before reporting it
  std::size_t maxShrinkRuns = 3000;
  bool verbose = false;  // print every step with what the library gave
  // The library's trees keep an undo journal of this many steps (0: none),
  // which must change nothing the driver compares.
  std::size_t undoSteps = 0;
};

struct Result {
  bool ok = true;
  std::size_t failedStep = 0;
  std::string message;      // what differed
  std::vector<Op> ops;      // the operations run (up to the failing one)
  std::vector<Op> minimal;  // the shrunk sequence, when shrinking ran
  std::string minimalMessage;
  std::size_t operations = 0;  // operations run, nested ones included
  // With Options::keepTraces: per top-level step, the library's result line
  // ("=> " the result, then LastFailure of both trees).
  std::vector<std::string> traces;
};

// Decodes `bytes` into operations and runs them; see the file comment.
Result RunBytes(const std::uint8_t* data, std::size_t size, const Options& options);
// The same with the bytes of a seeded generator.
Result RunSeed(std::uint64_t seed, std::size_t byteCount, const Options& options);
// Runs concrete operations (as recorded in a Result).
Result RunOps(const std::vector<Op>& ops, const Options& options);
// A report of a failed result: the message, and the minimal sequence.
std::string Report(const Result& result);

}  // namespace differential

#endif  // QORTREE_TESTS_DIFFERENTIAL_DRIVER_H_
