// The parts of the differential driver that its files share.
#ifndef QORTREE_TESTS_DIFFERENTIAL_DRIVER_INTERNAL_H_
#define QORTREE_TESTS_DIFFERENTIAL_DRIVER_INTERNAL_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "differential/driver.h"
#include "model/tree_model.h"

QORTREE_NAMESPACE_BEGIN
class CQORObjTree;
QORTREE_NAMESPACE_END

namespace differential {

// Output buffers of the information queries: this many bytes, prefilled with
// a per-buffer sentinel so that any byte written is seen.
constexpr std::size_t kBufferBytes = 1024;
inline char Sentinel(int buffer) {
  return static_cast<char>(0xA0 + buffer);
}
// "untouched", or the text up to the first NUL and whether every byte after it
// is still the sentinel.
std::string DescribeBuffer(const char* bytes, std::size_t size, char sentinel);

// Bytes to decide with; an exhausted source gives zeros.
class ByteSource {
 public:
  ByteSource(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  bool Exhausted() const { return position_ >= size_; }
  std::uint8_t Byte() { return position_ < size_ ? data_[position_++] : 0; }
  // A number below `bound` (1..256).
  unsigned Below(unsigned bound) { return bound <= 1 ? 0 : Byte() % bound; }
  bool Chance(unsigned percent) { return Byte() * 100u < percent * 256u; }
  // An index below `count` (> 0), from two bytes.
  std::size_t Index(std::size_t count) {
    const std::size_t wide = Byte() * 256u + Byte();
    return count == 0 ? 0 : wide % count;
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t position_ = 0;
};

class Driver {
 public:
  // The step index CheckTrees is given for the check before destruction.
  static constexpr std::size_t kFinalCheck = static_cast<std::size_t>(-1);

  // `noteIds`: remember every id the trees held, for the decoder to pick
  // from (concrete operations need none of it).
  Driver(const Options& options, bool noteIds);
  ~Driver();
  Driver(const Driver&) = delete;
  Driver& operator=(const Driver&) = delete;

  // Runs one top-level operation on both sides and compares. False on a
  // mismatch, with `message` set.
  bool Step(const Op& op, std::size_t index);
  // Destroys both trees on both sides and compares the callbacks.
  bool Finish();

  const model::TreeModel& Model(int slot) const { return *models_[slot]; }
  bool UndoOn() const { return options_.undoSteps != 0; }
  // A move or a swap has run: a callback travels with its tree's content,
  // so from then on the slot a callback names may be the one its tree left.
  bool ContentMoved() const { return contentMoved_; }
  const std::set<unsigned long>& SeenIds() const { return seenIds_; }

  // `seen`, for a callback with context: whether the tree it was handed
  // holds the object `id` (-1 for a plain callback, which is handed none).
  void OnLibCallback(int slot, unsigned long id, int reason, int seen = -1);
  void OnModelCallback(int slot, unsigned long id, int reason, int seen = -1);

  std::string message;
  std::size_t operations = 0;
  std::vector<std::string> traces;  // see Options::keepTraces

 private:
  struct Side {
    std::vector<std::string> trace;
    int callbacks = 0;  // callbacks of the running top-level operation
    int depth = 0;      // nested operations now running
  };
  class ModelListener;

  // An operation on one side, with a callback that throws caught around it
  // ("threw", and the lists as they were left).
  std::string ExecLib(const Op& op, int slot, unsigned long callbackId);
  std::string ExecModel(const Op& op, int slot, unsigned long callbackId);
  std::string ExecLibTreeLevel(const Op& op);
  std::string ExecModelTreeLevel(const Op& op);
  // Copies and assignments between the trees from inside a callback of
  // `calling`: copy construction replaces the other tree by a copy of it;
  // assignment (variant 0) makes the other tree a copy of it, (variant 1)
  // makes it a copy of the other tree.
  std::string ExecLibSnapshot(const Op& op, int calling);
  // Destroys the tree of `slot` while the slot still holds it (its
  // callbacks' operations on "the calling tree" reach the tree being
  // destroyed, as on the model's side), then puts `next` there.
  void ReplaceLibTree(int slot, std::unique_ptr<CQORObjTree> next);
  std::string ExecModelSnapshot(const Op& op, int calling);
  void RunNested(Side& side, bool onLibrary, int slot, unsigned long id);
  bool Compare(const Op& op, std::size_t index);
  bool CheckTrees(const Op& op, std::size_t index);
  std::vector<std::string> MapKeys() const;
  void NoteIds();
  // Operations that only read the tree they run on.
  static bool IsRead(Code code);
  void NoteAreaKey(const Op& op);
  // Form 0: none; 1: the plain callback; 2: the callback with context.
  void SetLibCallback(int slot, int form);
  // LastFailure of both trees on one side, as the trace shows it.
  std::string LibFailures() const;
  std::string ModelFailures() const;

  // The undo journal on the model's side: whole copies of each slot's model
  // per step. Whether the library recorded a step is read from its step
  // count around each top-level step, with the journal one step roomier
  // while the count is watched (so that a step recorded at the limit shows);
  // the model trims its copies as the library's journal is set.
  struct History {
    std::vector<model::TreeModel::Kept> undo;
    std::vector<model::TreeModel::Kept> redo;
    std::size_t room = 0;          // the library's maxSteps now
    int groups = 0;                // open BeginUndoStep groups
    std::size_t before = 0;        // the library's UndoSteps when watching began
    model::TreeModel::Kept start;  // the model's state then
    bool tainted = false;          // an open group saw a change the journal does not record
  };
  static bool IsUndoCode(Code code);
  void WatchSteps();
  void NoteSteps(const Op& op, const CQORObjTree* const (&before)[2]);
  void DropHistory(int slot);
  std::string ExecLibUndo(const Op& op);
  std::string ExecModelUndo(const Op& op);
  History histories_[2];

  Options options_;
  bool noteIds_;
  std::unique_ptr<CQORObjTree> trees_[2];
  std::unique_ptr<model::TreeModel> models_[2];
  std::unique_ptr<ModelListener> listeners_[2];
  // The context each slot's callback with context is given.
  struct CallbackContext {
    Driver* driver;
    int slot;
  };
  CallbackContext contexts_[2] = {{this, 0}, {this, 1}};
  Side lib_;
  Side model_;
  const Op* current_ = nullptr;  // the running top-level operation
  bool nestedAllowed_ = false;
  std::set<unsigned long> seenIds_;
  std::set<std::string> areaKeys_;
  Driver* previousActive_ = nullptr;
  bool contentMoved_ = false;
};

// Hands the model's callbacks of one slot to the driver.
class Driver::ModelListener final : public model::TreeModel::Listener {
 public:
  ModelListener(Driver& driver, int slot) : driver_(driver), slot_(slot) {}
  void OnCallback(model::TreeModel& tree, model::Id id, int reason) override {
    const int seen = tree.WithContext() ? (tree.NodeById(id) != nullptr ? 1 : 0) : -1;
    driver_.OnModelCallback(slot_, id, reason, seen);
  }

 private:
  Driver& driver_;
  int slot_;
};

// Decodes operations from bytes, choosing arguments from the models' state.
class Decoder {
 public:
  Decoder(ByteSource& bytes, const Driver& driver) : bytes_(bytes), driver_(driver) {}
  Op Next();

 private:
  Op Decode(bool nested);
  void DecodeArguments(Op& op, const model::TreeModel& tree, const model::TreeModel& other);
  void DecodeInfo(Op& op, const model::TreeModel& tree);
  void AddNested(Op& op);
  Text PickName(int role, const model::TreeModel& tree, bool fresh = false);
  // Source (and area) names of an object the tree holds, mostly: a path that
  // leads somewhere, in the letter case it was added in or another.
  void PickPath(Op& op, const model::TreeModel& tree, bool withArea);
  std::string MaybeFlip(const std::string& name);
  // A name that the collection of a node (which it sets in `op.id`) holds.
  Text PickHeldName(Op& op, const model::TreeModel& tree);
  Text PickComponentName(const model::TreeModel& tree, bool fresh = false);
  Text PickDisplay();
  Text PickModelText();
  Text PickContainerName();
  unsigned long PickId(int kind, const model::TreeModel& tree);
  unsigned long PickClass();
  int PickDeletionKind();
  int PickOrigin();
  ListArg PickOut();
  ListArg PickIdList(const model::TreeModel& tree);
  NodeRef PickNode(const model::TreeModel& tree, const model::TreeModel& other);
  std::string FlipCase(std::string text);

  ByteSource& bytes_;
  const Driver& driver_;
};

}  // namespace differential

#endif  // QORTREE_TESTS_DIFFERENTIAL_DRIVER_INTERNAL_H_
