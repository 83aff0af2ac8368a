// Running sequences on both sides, comparing, and shrinking a failing one.
#include "differential/driver.h"

#include <algorithm>
#include <cstdio>

#include "differential/driver_internal.h"
#include "differential/exec_common.h"
#include "differential/tree_dump.h"
#include "qortree/obj_tree.h"

namespace differential {

namespace {

// The tree's callback is a plain function without a context value, so the
// one way back to the driver that set it is a pointer to the driver now
// running on this thread. Drivers nest (shrinking runs new ones), so each
// restores the one before it.
thread_local Driver* activeDriver = nullptr;

void LibCallback0(unsigned long id, enumQORObjTreeReason reason) {
  if (activeDriver != nullptr) activeDriver->OnLibCallback(0, id, static_cast<int>(reason));
}

void LibCallback1(unsigned long id, enumQORObjTreeReason reason) {
  if (activeDriver != nullptr) activeDriver->OnLibCallback(1, id, static_cast<int>(reason));
}

// The callback with context needs no such pointer: it is handed its driver
// and slot, and the tree that calls, which must hold the object it names.
template <class Context>
void LibCallbackEx(CQORObjTree* tree, unsigned long id, enumQORObjTreeReason reason,
                   void* context) {
  const auto* slot = static_cast<const Context*>(context);
  slot->driver->OnLibCallback(slot->slot, id, static_cast<int>(reason),
                              tree->GetNode(id) != nullptr ? 1 : 0);
}

std::string Lines(const std::vector<std::string>& lines, const std::vector<std::string>& other) {
  std::string out;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const bool differs = i >= other.size() || other[i] != lines[i];
    out += (differs ? "   >> " : "      ") + lines[i] + '\n';
  }
  return out;
}

// The first line where two dumps differ, with the lines on either side.
std::string FirstDifference(const std::string& library, const std::string& model) {
  std::size_t begin = 0;
  while (true) {
    const std::size_t libEnd = library.find('\n', begin);
    const std::size_t modelEnd = model.find('\n', begin);
    const std::string libLine = library.substr(begin, libEnd - begin);
    const std::string modelLine = model.substr(begin, modelEnd - begin);
    if (libLine != modelLine || libEnd == std::string::npos || modelEnd == std::string::npos) {
      return "   library: " + libLine + "\n   model:   " + modelLine + '\n';
    }
    begin = libEnd + 1;
  }
}

}  // namespace

Driver::Driver(const Options& options, bool noteIds)
    : options_(options), noteIds_(noteIds), previousActive_(activeDriver) {
  activeDriver = this;
  for (int slot = 0; slot < 2; ++slot) {
    trees_[slot] = std::make_unique<CQORObjTree>();
    if (options_.undoSteps != 0) trees_[slot]->EnableUndo(options_.undoSteps);
    models_[slot] = std::make_unique<model::TreeModel>();
    listeners_[slot] = std::make_unique<ModelListener>(*this, slot);
    models_[slot]->SetCallBack(listeners_[slot].get(), false);
  }
  // The first tree starts with a callback, the second without, as a copy has.
  // The first tree's callback is the form with context; SetCallBack steps
  // switch between the forms.
  SetLibCallback(0, 2);
  models_[0]->SetCallBack(listeners_[0].get(), true, true);
}

Driver::~Driver() {
  for (auto& tree : trees_) {
    if (tree) tree->SetCallBack(nullptr);
    tree.reset();
  }
  activeDriver = previousActive_;
}

void Driver::SetLibCallback(int slot, int form) {
  if (form == 2) {
    trees_[slot]->SetCallBackEx(LibCallbackEx<CallbackContext>, &contexts_[slot]);
    return;
  }
  QORObjTreeCallBack callback = slot == 0 ? LibCallback0 : LibCallback1;
  trees_[slot]->SetCallBack(form == 1 ? callback : nullptr);
}

namespace {

// A tree-level step, with a callback that throws caught around it.
template <class Exec>
std::string Catching(Exec exec) {
  try {
    return exec();
  } catch (const CallbackThrow&) {
    return "threw";
  }
}

std::string CallbackLine(int slot, unsigned long id, int reason, int seen) {
  std::string line = "callback slot" + std::to_string(slot) + ' ' + std::to_string(id) +
                     " reason " + std::to_string(reason);
  if (seen >= 0) line += " with context, object in the tree: " + std::to_string(seen);
  return line;
}

}  // namespace

void Driver::OnLibCallback(int slot, unsigned long id, int reason, int seen) {
  lib_.trace.push_back(CallbackLine(slot, id, reason, seen));
  RunNested(lib_, true, slot, id);
}

void Driver::OnModelCallback(int slot, unsigned long id, int reason, int seen) {
  model_.trace.push_back(CallbackLine(slot, id, reason, seen));
  RunNested(model_, false, slot, id);
}

std::string Driver::LibFailures() const {
  return "failures " + std::to_string(static_cast<int>(trees_[0]->LastFailure())) + ' ' +
         std::to_string(static_cast<int>(trees_[1]->LastFailure()));
}

std::string Driver::ModelFailures() const {
  return "failures " + std::to_string(models_[0]->LastFailure()) + ' ' +
         std::to_string(models_[1]->LastFailure());
}

void Driver::RunNested(Side& side, bool onLibrary, int slot, unsigned long id) {
  if (side.depth > 0 || !nestedAllowed_ || current_ == nullptr) return;
  const int index = side.callbacks++;
  for (const Nested& nested : current_->nested) {
    if (nested.at != index) continue;
    if (nested.op.code == Code::kThrow) {
      side.trace.push_back("  inside: throws");
      throw CallbackThrow{index};
    }
    const int target = nested.op.slot == 0 ? slot : 1 - slot;
    ++side.depth;
    std::string result;
    if (IsTreeLevel(nested.op.code)) {
      result = onLibrary ? ExecLibSnapshot(nested.op, slot) : ExecModelSnapshot(nested.op, slot);
    } else {
      result = onLibrary ? ExecLib(nested.op, target, id) : ExecModel(nested.op, target, id);
    }
    --side.depth;
    // The failure a nested operation records shows here; the outer one's
    // own replaces it when that returns.
    result += ' ' + (onLibrary ? LibFailures() : ModelFailures());
    side.trace.push_back("  inside: slot" + std::to_string(target) + " => " + result);
    if (onLibrary) ++operations;
  }
}

bool Driver::Step(const Op& op, std::size_t index) {
  current_ = &op;
  contentMoved_ = contentMoved_ || op.code == Code::kMoveConstruct ||
                  op.code == Code::kMoveAssign || op.code == Code::kSwap;
  // Loading compares the loaded tree with the saved one, which operations
  // from inside its callbacks would change in between.
  nestedAllowed_ = op.code != Code::kSaveLoad && !IsUndoCode(op.code);
  lib_ = Side();
  model_ = Side();
  const bool treeLevel = IsTreeLevel(op.code);
  const bool undoCode = IsUndoCode(op.code);
  const CQORObjTree* const treesBefore[2] = {trees_[0].get(), trees_[1].get()};
  if (UndoOn()) WatchSteps();
  const std::string libResult = undoCode     ? ExecLibUndo(op)
                                : !treeLevel ? ExecLib(op, op.slot, 0)
                                             : Catching([&] { return ExecLibTreeLevel(op); });
  lib_.trace.push_back("=> " + libResult + ' ' + LibFailures());
  const std::string modelResult = undoCode     ? ExecModelUndo(op)
                                  : !treeLevel ? ExecModel(op, op.slot, 0)
                                               : Catching([&] { return ExecModelTreeLevel(op); });
  model_.trace.push_back("=> " + modelResult + ' ' + ModelFailures());
  if (undoCode) {
    // The objects that go and come are heard in the journal's order, which
    // whole copies do not know: compared as sets (the unit tests check the
    // order).
    std::sort(lib_.trace.begin(), lib_.trace.end() - 1);
    std::sort(model_.trace.begin(), model_.trace.end() - 1);
  }
  if (UndoOn()) NoteSteps(op, treesBefore);
  current_ = nullptr;
  ++operations;
  NoteAreaKey(op);
  for (const Nested& nested : op.nested) NoteAreaKey(nested.op);
  if (options_.keepTraces) traces.push_back(lib_.trace.back());
  if (noteIds_) NoteIds();
  if (options_.verbose) {
    std::fprintf(stderr, "[%zu] %s\n", index, Describe(op).c_str());
    for (const std::string& line : lib_.trace) std::fprintf(stderr, "      %s\n", line.c_str());
  }
  return Compare(op, index) && CheckTrees(op, index);
}

bool Driver::IsUndoCode(Code code) {
  return code == Code::kUndo || code == Code::kRedo || code == Code::kBeginUndoStep ||
         code == Code::kEndUndoStep;
}

void Driver::DropHistory(int slot) {
  trees_[slot]->ClearUndo();
  histories_[slot].undo.clear();
  histories_[slot].redo.clear();
}

void Driver::WatchSteps() {
  for (int slot = 0; slot < 2; ++slot) {
    History& history = histories_[slot];
    CQORObjTree& tree = *trees_[slot];
    if (history.room == 0) history.room = options_.undoSteps;
    // An open group is watched since it began.
    if (history.groups != 0) continue;
    // EnableUndo records its outcome: only a tree whose last one succeeded
    // is made roomier, so that the failures the trace shows stay.
    if (history.room == options_.undoSteps && tree.LastFailure() == QOR_FAILURE_NONE) {
      tree.EnableUndo(options_.undoSteps + 1);
      history.room = options_.undoSteps + 1;
    }
    // At its limit a recorded step would not show in the count.
    if (tree.UndoSteps() >= history.room) DropHistory(slot);
    history.before = tree.UndoSteps();
    history.start = models_[slot]->Keep();
  }
}

void Driver::NoteSteps(const Op& op, const CQORObjTree* const (&before)[2]) {
  // Changes the journal does not record (a host's edits through nodes) and
  // replaced trees: the history the model keeps no longer matches, so both
  // sides drop theirs.
  bool untracked = op.code == Code::kNodeHost || IsTreeLevel(op.code);
  for (const Nested& nested : op.nested) {
    untracked = untracked || nested.op.code == Code::kNodeHost || IsTreeLevel(nested.op.code);
  }
  for (int slot = 0; slot < 2; ++slot) {
    History& history = histories_[slot];
    CQORObjTree& tree = *trees_[slot];
    if (trees_[slot].get() != before[slot]) {
      // A new tree, with a journal of its own.
      history = History();
      history.room = options_.undoSteps;
      continue;
    }
    if (untracked) {
      DropHistory(slot);
      if (history.groups != 0) history.tainted = true;
    }
    if (history.groups != 0) continue;
    const bool journalOp = op.slot == slot && (op.code == Code::kUndo || op.code == Code::kRedo);
    const std::size_t now = tree.UndoSteps();
    if (!journalOp && !untracked) {
      if (history.tainted) {
        // The group that just ended holds what the model cannot take back.
        DropHistory(slot);
      } else if (now == history.before + 1) {
        history.undo.push_back(history.start);
        history.redo.clear();
      } else if (now != history.before) {
        // Several steps in one (operations on this tree from inside the
        // other's callbacks): not followed.
        DropHistory(slot);
      }
    }
    history.tainted = false;
    if (history.room != options_.undoSteps && tree.LastFailure() == QOR_FAILURE_NONE) {
      tree.EnableUndo(options_.undoSteps);
      history.room = options_.undoSteps;
    }
    // The model's copies trimmed as the journal keeps its steps.
    while (history.undo.size() > history.room) history.undo.erase(history.undo.begin());
  }
}

std::string Driver::ExecLibUndo(const Op& op) {
  CQORObjTree& tree = *trees_[op.slot];
  int result = 0;
  try {
    switch (op.code) {
      case Code::kUndo:
        result = tree.Undo();
        break;
      case Code::kRedo:
        result = tree.Redo();
        break;
      case Code::kBeginUndoStep:
        result = tree.BeginUndoStep();
        break;
      default:
        result = tree.EndUndoStep();
        break;
    }
  } catch (const CallbackThrow&) {
    return "threw";
  }
  return "ret=" + std::to_string(result);
}

std::string Driver::ExecModelUndo(const Op& op) {
  model::TreeModel& tree = *models_[op.slot];
  History& history = histories_[op.slot];
  int result = 0;
  switch (op.code) {
    case Code::kUndo:
    case Code::kRedo: {
      const bool back = op.code == Code::kUndo;
      std::vector<model::TreeModel::Kept>& from = back ? history.undo : history.redo;
      std::vector<model::TreeModel::Kept>& to = back ? history.redo : history.undo;
      if (history.groups != 0) {
        result = tree.RefuseStep(model::kLocked);
      } else if (from.empty()) {
        result = tree.RefuseStep(model::kNoStep);
      } else {
        to.push_back(tree.Keep());
        const model::TreeModel::Kept kept = from.back();
        from.pop_back();
        result = tree.PutBack(kept);
      }
      break;
    }
    case Code::kBeginUndoStep:
      ++history.groups;
      result = tree.StepDone();
      break;
    default:
      if (history.groups == 0) {
        result = tree.RefuseStep(model::kNoStep);
      } else {
        --history.groups;
        result = tree.StepDone();
      }
      break;
  }
  return "ret=" + std::to_string(result);
}

bool Driver::Compare(const Op& op, std::size_t index) {
  if (lib_.trace == model_.trace) return true;
  message = "step " + std::to_string(index) + ": " + Describe(op) + "\n  library:\n" +
            Lines(lib_.trace, model_.trace) + "  model:\n" + Lines(model_.trace, lib_.trace);
  return false;
}

bool Driver::CheckTrees(const Op& op, std::size_t index) {
  // Only the trees the step may have changed need checking: its own, the
  // other one too for tree-level steps, steps that reach the other tree from
  // inside a callback or hand its node over, and the final check.
  bool touched[2] = {false, false};
  touched[op.slot] = options_.validateAfterReads || !IsRead(op.code) || !op.nested.empty();
  const bool validateDue = options_.validateEvery != 0 && (index + 1) % options_.validateEvery == 0;
  if (!validateDue && index != kFinalCheck) touched[op.slot] = false;
  bool both = index == kFinalCheck || IsTreeLevel(op.code) || op.node.where == NodeRef::kOther;
  for (const Nested& nested : op.nested) {
    both = both || nested.op.slot != 0 || IsTreeLevel(nested.op.code);
  }
  if (both && (validateDue || index == kFinalCheck)) touched[0] = touched[1] = true;
  for (int slot = 0; slot < 2; ++slot) {
    if (!touched[slot]) continue;
    CtaString why;
    if (trees_[slot]->Validate(&why) == 0) {
      message = "step " + std::to_string(index) + ": " + Describe(op) + "\n  Validate of slot" +
                std::to_string(slot) + " failed: " + why.Text() + '\n';
      return false;
    }
  }
  // Finish compares once more before the trees go, whatever the interval.
  const bool due = options_.dumpEvery != 0 && (index + 1) % options_.dumpEvery == 0;
  if (!due && index != kFinalCheck) return true;
  const std::vector<std::string> keys = MapKeys();
  for (int slot = 0; slot < 2; ++slot) {
    const std::string libDump = DumpTree(*trees_[slot], keys);
    const std::string modelDump = models_[slot]->Dump(keys);
    if (libDump == modelDump) continue;
    message = "step " + std::to_string(index) + ": " + Describe(op) + "\n  state of slot" +
              std::to_string(slot) + " differs after it:\n" + FirstDifference(libDump, modelDump);
    return false;
  }
  return true;
}

std::vector<std::string> Driver::MapKeys() const {
  std::set<std::string> keys = areaKeys_;
  for (const auto& tree : models_) {
    for (const auto& list : tree->CmpMap().lists) {
      for (const auto& entry : list) keys.insert(entry.first);
    }
  }
  return std::vector<std::string>(keys.begin(), keys.end());
}

void Driver::NoteAreaKey(const Op& op) {
  // The keys under which the library could hold entries the model has not:
  // those that adding a component or reading the map was given.
  const bool mapKey = op.code == Code::kAddTaComp || op.code == Code::kAddMappedTaComp ||
                      op.code == Code::kCmpOneList;
  if (mapKey && op.text[1] && !op.text[1]->empty()) areaKeys_.insert(*op.text[1]);
}

void Driver::NoteIds() {
  for (const auto& tree : models_) {
    for (unsigned long id : tree->LiveIds()) seenIds_.insert(id);
  }
}

bool Driver::Finish() {
  // The states are compared once more before the trees go, whatever the
  // dump interval.
  if (!CheckTrees(Op(), kFinalCheck)) return false;
  lib_ = Side();
  model_ = Side();
  nestedAllowed_ = false;
  for (int slot = 0; slot < 2; ++slot) {
    trees_[slot].reset();
    lib_.trace.push_back("destroyed slot" + std::to_string(slot));
    models_[slot]->Destroy();
    model_.trace.push_back("destroyed slot" + std::to_string(slot));
  }
  if (lib_.trace == model_.trace) return true;
  message = "destroying the trees\n  library:\n" + Lines(lib_.trace, model_.trace) + "  model:\n" +
            Lines(model_.trace, lib_.trace);
  return false;
}

bool Driver::IsRead(Code code) {
  switch (code) {
    case Code::kGetNode:
    case Code::kValidate:
    case Code::kLookup:
    case Code::kLookupId:
    case Code::kInfo:
    case Code::kListing:
    case Code::kIsMapped:
    case Code::kSimParent:
    case Code::kMapIds:
    case Code::kMapIdsList:
    case Code::kImpact:
    case Code::kCmpOneList:
    case Code::kCmpTotalList:
      return true;
    default:
      return false;
  }
}

// ---- Running and shrinking ------------------------------------------------------

namespace {

Result Shrunk(Result result, const Options& options) {
  std::vector<Op> sequence(
      result.ops.begin(),
      result.ops.begin() + static_cast<long>(std::min(result.failedStep + 1, result.ops.size())));
  Options quiet = options;
  quiet.shrink = false;
  std::size_t runs = 0;
  auto fails = [&](const std::vector<Op>& candidate) {
    ++runs;
    return !RunOps(candidate, quiet).ok;
  };
  for (std::size_t chunk = sequence.size() / 2; chunk >= 1; chunk /= 2) {
    bool removed = true;
    while (removed && runs < options.maxShrinkRuns) {
      removed = false;
      for (std::size_t start = 0;
           start + chunk <= sequence.size() && runs < options.maxShrinkRuns;) {
        std::vector<Op> candidate = sequence;
        candidate.erase(candidate.begin() + static_cast<long>(start),
                        candidate.begin() + static_cast<long>(start + chunk));
        if (fails(candidate)) {
          sequence = std::move(candidate);
          removed = true;
        } else {
          start += chunk;
        }
      }
    }
    if (chunk == 1) break;
  }
  for (std::size_t i = 0; i < sequence.size() && runs < options.maxShrinkRuns; ++i) {
    for (std::size_t n = sequence[i].nested.size(); n-- > 0;) {
      std::vector<Op> candidate = sequence;
      candidate[i].nested.erase(candidate[i].nested.begin() + static_cast<long>(n));
      if (fails(candidate)) sequence = std::move(candidate);
    }
  }
  result.minimal = sequence;
  result.minimalMessage = RunOps(sequence, quiet).message;
  return result;
}

// Runs operations as `next` hands them out until it has none.
// `decoding`: `next` decodes operations, which pick ids the trees had.
template <class NextOp>
Result Run(const Options& options, bool decoding, NextOp next) {
  Result result;
  {
    Driver driver(options, decoding);
    while (result.ops.size() < options.maxOps) {
      Op op;
      if (!next(driver, op)) break;
      result.ops.push_back(std::move(op));
      if (!driver.Step(result.ops.back(), result.ops.size() - 1)) {
        result.ok = false;
        result.failedStep = result.ops.size() - 1;
        result.message = driver.message;
        break;
      }
    }
    if (result.ok && !driver.Finish()) {
      result.ok = false;
      result.failedStep = result.ops.size();
      result.message = driver.message;
    }
    result.operations = driver.operations;
    result.traces = std::move(driver.traces);
  }
  if (!result.ok && options.shrink) return Shrunk(std::move(result), options);
  return result;
}

}  // namespace

Result RunBytes(const std::uint8_t* data, std::size_t size, const Options& options) {
  ByteSource bytes(data, size);
  return Run(options, true, [&](Driver& driver, Op& op) {
    if (bytes.Exhausted()) return false;
    Decoder decoder(bytes, driver);
    op = decoder.Next();
    return true;
  });
}

Result RunSeed(std::uint64_t seed, std::size_t byteCount, const Options& options) {
  // splitmix64: a seed alone reproduces the bytes.
  std::vector<std::uint8_t> bytes(byteCount);
  std::uint64_t state = seed;
  for (std::size_t i = 0; i < byteCount; i += 8) {
    state += 0x9E3779B97F4A7C15ULL;
    std::uint64_t z = state;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    z ^= z >> 31;
    for (std::size_t j = 0; j < 8 && i + j < byteCount; ++j) {
      bytes[i + j] = static_cast<std::uint8_t>(z >> (8 * j));
    }
  }
  return RunBytes(bytes.data(), bytes.size(), options);
}

Result RunOps(const std::vector<Op>& ops, const Options& options) {
  std::size_t next = 0;
  return Run(options, false, [&](Driver&, Op& op) {
    if (next >= ops.size()) return false;
    op = ops[next++];
    return true;
  });
}

std::string Report(const Result& result) {
  if (result.ok) return "no mismatch";
  std::string out = "mismatch at " + result.message;
  if (!result.minimal.empty()) {
    out += "\nminimal sequence (" + std::to_string(result.minimal.size()) + " of " +
           std::to_string(result.ops.size()) + " operations):\n" + Describe(result.minimal) +
           "which gives:\n" + result.minimalMessage;
  } else {
    out += "\nsequence:\n" + Describe(result.ops);
  }
  return out;
}

}  // namespace differential
