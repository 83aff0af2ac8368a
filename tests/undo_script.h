// A script of random changing operations for the undo journal's tests and
// its fuzzer, and the check of Undo and Redo against whole snapshots: the
// tree's Save bytes after every step, kept as a host that undoes by copies
// would keep them.
#ifndef QORTREE_TESTS_UNDO_SCRIPT_H_
#define QORTREE_TESTS_UNDO_SCRIPT_H_

#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "qortree/obj_tree.h"
#include "talista/id_list.h"

namespace undo_script {

inline int AppendTo(const void* bytes, std::size_t size, void* context) {
  auto* out = static_cast<std::string*>(context);
  out->append(static_cast<const char*>(bytes), size);
  return 1;
}

inline std::string Bytes(const CQORObjTree& tree) {
  std::string bytes;
  // A tree that Save refuses gives no bytes, which no state the scripts
  // reach has.
  if (tree.Save(AppendTo, &bytes) != 1) bytes = "refused";
  return bytes;
}

// The ids of every object of `kind` now in the tree.
inline std::vector<unsigned long> IdsOf(const CQORObjTree& tree, unsigned long first,
                                        unsigned long last) {
  std::vector<unsigned long> ids;
  for (unsigned long id = first; id <= last && id < first + 400; ++id) {
    if (tree.GetNode(id) != nullptr) ids.push_back(id);
  }
  return ids;
}

// Random operations on a small name space, so that names collide, ids are
// released and reused, areas are deleted with components mapped across
// areas, and texts repeat in the component map.
// `Next` gives the next unsigned number of the script's source: a seeded
// generator in the tests, the input's bytes in the fuzzer.
template <class Next>
class Script {
 public:
  Script(CQORObjTree& tree, Next next) : tree_(tree), next_(next) {}

  // One public changing operation, or a group of a few.
  void Operation() {
    const int what = Pick(100);
    if (what < 6) {
      tree_.BeginUndoStep();
      const int count = 1 + Pick(4);
      for (int i = 0; i < count; ++i) Single();
      tree_.EndUndoStep();
      return;
    }
    Single();
  }

 private:
  int Pick(int n) { return static_cast<int>(next_() % static_cast<unsigned>(n)); }
  std::string Source() { return "S" + std::to_string(Pick(3)); }
  std::string Area() {
    // Now and then another spelling of the area's name, filed as given.
    static const char* const kAreas[] = {"A0", "A1", "A2", "a1"};
    return kAreas[Pick(4)];
  }
  std::string CompName() { return "TAVRIN_COMP_00" + std::to_string(Pick(12)); }
  const char* Display() {
    static const char* const kTexts[] = {nullptr, "Pump", "Valve\nline two", "", "Pump"};
    return kTexts[Pick(5)];
  }
  unsigned long AnyOf(unsigned long first, unsigned long last) {
    const std::vector<unsigned long> ids = IdsOf(tree_, first, last);
    return ids.empty() ? first : ids[static_cast<std::size_t>(Pick(static_cast<int>(ids.size())))];
  }

  void Single() {
    const int what = Pick(100);
    if (what < 8) {
      tree_.AddSource(Source().c_str(), Display(), QOR_ORIGIN_USER);
    } else if (what < 18) {
      tree_.AddArea(Source().c_str(), Area().c_str(), Display(), QOR_ORIGIN_IMPORT);
    } else if (what < 28) {
      tree_.AddSimModel(Source().c_str(), Area().c_str(), ("M" + std::to_string(Pick(6))).c_str(),
                        Display(), Pick(2) != 0 ? "model text" : nullptr);
    } else if (what < 48) {
      tree_.AddTaComp(Source().c_str(), Area().c_str(), CompName().c_str(), Display(), nullptr);
    } else if (what < 56) {
      tree_.AddMappedTaComp(Source().c_str(), Area().c_str(), CompName().c_str(),
                            AnyOf(QOR_FIRST_SIM_MODEL_ID, QOR_LAST_SIM_MODEL_ID), Display(),
                            Pick(2) != 0 ? "generated" : nullptr);
    } else if (what < 62) {
      static const unsigned long kClasses[] = {3005, 3205, 3105, 3305};
      tree_.AddStream(Source().c_str(), ("ST" + std::to_string(Pick(5))).c_str(), kClasses[Pick(4)],
                      Display());
    } else if (what < 70) {
      tree_.SetMappingLink(AnyOf(QOR_FIRST_SIM_MODEL_ID, QOR_LAST_SIM_MODEL_ID),
                           AnyOf(QOR_FIRST_TACOMP_ID, QOR_LAST_TACOMP_ID));
    } else if (what < 73) {
      tree_.RemoveMappingLink(AnyOf(QOR_FIRST_TACOMP_ID, QOR_LAST_TACOMP_ID));
    } else if (what < 80) {
      static const unsigned long kFirsts[] = {QOR_FIRST_SOURCE_ID, QOR_FIRST_AREA_ID,
                                              QOR_FIRST_SIM_MODEL_ID, QOR_FIRST_TACOMP_ID};
      const unsigned long first = kFirsts[Pick(4)];
      const char* text = Pick(3) == 0 ? "" : (Pick(2) == 0 ? "renamed" : "a longer renamed text");
      tree_.SetDisplayName(AnyOf(first, first + 399), text);
    } else if (what < 86) {
      tree_.Delete(AnyOf(QOR_FIRST_TACOMP_ID, QOR_LAST_TACOMP_ID));
    } else if (what < 90) {
      tree_.Delete(AnyOf(QOR_FIRST_SIM_MODEL_ID, QOR_LAST_SIM_MODEL_ID));
    } else if (what < 94) {
      CIdList report;
      tree_.Delete(AnyOf(QOR_FIRST_AREA_ID, QOR_LAST_AREA_ID), &report);
    } else if (what < 96) {
      tree_.Delete(AnyOf(QOR_FIRST_SOURCE_ID, QOR_LAST_SOURCE_ID));
    } else if (what < 98) {
      CIdList ids;
      ids.AddId(AnyOf(QOR_FIRST_PROCESS_STREAM_ID, QOR_LAST_USER_STREAM_ID));
      ids.AddId(AnyOf(QOR_FIRST_TACOMP_ID, QOR_LAST_TACOMP_ID));
      if (Pick(2) == 0) {
        tree_.DeleteStreamsSet(&ids, nullptr, QOR_NODE_UNKNOWN);
      } else {
        tree_.Delete(&ids);
      }
    } else if (Pick(4) == 0) {
      tree_.DeleteAllSources();
    }
  }

  CQORObjTree& tree_;
  Next next_;
};

// A host's index of the objects it heard of, kept from the callbacks only;
// it refuses to hear an object come twice or go without having come.
struct HeardIndex {
  std::set<unsigned long> ids;
  bool confused = false;
  std::vector<std::pair<unsigned long, enumQORObjTreeReason>> heard;

  static void Hook(CQORObjTree* tree, unsigned long id, enumQORObjTreeReason reason,
                   void* context) {
    auto* index = static_cast<HeardIndex*>(context);
    index->heard.emplace_back(id, reason);
    const bool added = reason == QOR_REASON_SOURCE_ADDED || reason == QOR_REASON_AREA_ADDED ||
                       reason == QOR_REASON_SIMMODEL_ADDED || reason == QOR_REASON_TACOMP_ADDED;
    if (added) {
      // An added object stands complete.
      if (!index->ids.insert(id).second || tree->GetNode(id) == nullptr) index->confused = true;
    } else if (index->ids.erase(id) == 0 || tree->GetNode(id) == nullptr) {
      // A deleted one can still be looked up.
      index->confused = true;
    }
  }
};

// The ids of every source, area, model and component in the tree.
inline std::set<unsigned long> ObjectIds(const CQORObjTree& tree) {
  std::set<unsigned long> ids;
  for (const unsigned long first :
       {QOR_FIRST_SOURCE_ID, QOR_FIRST_AREA_ID, QOR_FIRST_SIM_MODEL_ID, QOR_FIRST_TACOMP_ID}) {
    for (const unsigned long id : IdsOf(tree, first, first + 399)) ids.insert(id);
  }
  return ids;
}

// Runs `ops` steps drawn from `next` on a new tree with a callback that keeps
// a HeardIndex: mostly operations, now and then an Undo or a Redo. Keeps the
// snapshot of every state the journal can reach (the last `limit` steps) and
// checks each Undo and Redo against it, the step counts, and the index
// against the tree. "" when everything held, else what did not.
template <class Next>
std::string RunAgainstSnapshots(Next next, int ops, std::size_t limit) {
  HeardIndex index;  // outlives the tree, whose destructor calls back
  CQORObjTree tree;
  tree.SetCallBackEx(HeardIndex::Hook, &index);
  if (tree.EnableUndo(limit) != 1) return "EnableUndo refused";
  Script<Next> script(tree, next);
  std::vector<std::string> states{Bytes(tree)};
  std::size_t at = 0;  // the state the tree is in
  for (int i = 0; i < ops; ++i) {
    const std::string step = "step " + std::to_string(i) + ": ";
    const unsigned what = next() % 10;
    if (what < 2) {
      const int undone = tree.Undo();
      if (undone != (at != 0 ? 1 : 0)) return step + "Undo gave " + std::to_string(undone);
      if (undone == 1 && Bytes(tree) != states[--at]) return step + "Undo left other bytes";
    } else if (what < 3) {
      const int redone = tree.Redo();
      if (redone != (at + 1 < states.size() ? 1 : 0)) {
        return step + "Redo gave " + std::to_string(redone);
      }
      if (redone == 1 && Bytes(tree) != states[++at]) return step + "Redo left other bytes";
    } else {
      // One step more room for the operation, so that the count tells
      // whether it recorded one: a group whose operations cancel out (a
      // stream added and deleted, its id back where it was) is a step with
      // the same bytes. Then back to the limit, which trims the oldest.
      tree.EnableUndo(limit + 1);
      const std::size_t undos = tree.UndoSteps();
      const std::size_t redos = tree.RedoSteps();
      script.Operation();
      std::string now = Bytes(tree);
      const bool recorded = tree.UndoSteps() != undos || (redos != 0 && tree.RedoSteps() == 0);
      tree.EnableUndo(limit);
      // A change is always recorded.
      if (!recorded && now != states[at]) return step + "a change recorded no step";
      if (recorded) {
        states.resize(at + 1);
        states.push_back(std::move(now));
        ++at;
        if (states.size() > limit + 1) {
          states.erase(states.begin());
          --at;
        }
      }
    }
    if (tree.UndoSteps() != at || tree.RedoSteps() != states.size() - 1 - at) {
      return step + "the step counts differ";
    }
    if (index.confused || index.ids != ObjectIds(tree)) return step + "the host's index is lost";
  }
  CtaString why;
  if (tree.Validate(&why) != 1) return std::string("Validate: ") + why.Text();
  return "";
}

}  // namespace undo_script

#endif  // QORTREE_TESTS_UNDO_SCRIPT_H_
