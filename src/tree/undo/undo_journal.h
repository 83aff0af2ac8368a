// The undo journal's steps and records (see undo.h). Not part of the public
// API.
#ifndef QORTREE_SRC_TREE_UNDO_UNDO_JOURNAL_H_
#define QORTREE_SRC_TREE_UNDO_UNDO_JOURNAL_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "compmap/comp_map_undo.h"
#include "qortree/obj_tree.h"
#include "tree/filed_texts.h"

QORTREE_NAMESPACE_BEGIN

namespace qortree_internal {

enum class UndoRecordKind : std::uint8_t { kIn, kOut, kLinkOn, kLinkOff, kDisplay };

// One thing a step did. 24 bytes.
struct UndoRecord {
  UndoRecordKind kind;
  bool fromTop : 1;   // kIn: the id came from above the high-water mark
  bool released : 1;  // kOut: the id was released with it
  bool kept : 1;      // kIn, kOut: the node is out of the tree, the journal's
  // kIn of a component: it was linked to `model` as it came in (a mapped
  // add), one record for both; such a component has no filed-text record.
  bool linked : 1;
  // kIn, kOut: the id; kDisplay: the display bits of `text`.
  std::uint32_t word;
  // The object; for a link, the component.
  CQORObjTreeNode* node;
  union {
    CQORObjTreeNode* model;  // links, and a linked kIn
    char* text;              // kDisplay: the display text the node does not hold
    std::size_t filed;       // kIn, kOut: 1 + the index of its slot in UndoStep::filed, or 0
  };
};
static_assert(sizeof(void*) != 8 || sizeof(UndoRecord) == 24, "a record stays 24 bytes");

// A text a step took from one of a key's lists: where it stood, and its bytes
// in UndoList::texts.
struct UndoTaken {
  std::size_t position;
  std::size_t offset;
  std::uint32_t length;
  std::uint8_t selector;  // 0: the item list, else the display list
};

// The component map lists of one key a step touched (the item list, then the
// display list): the lengths they had when the step began (texts were only
// appended since), the few texts its deletions took (`taking`: no text was
// appended), or the whole lists of the other side of the step (`full`).
struct UndoList {
  std::string key;
  bool full = false;
  bool taking = false;
  std::vector<UndoTaken> taken;  // taking: in the order taken
  std::string texts;             // taking: the bytes of the texts taken
  // taking: the texts and bytes room was made for (at least those taken).
  std::size_t promised = 0;
  std::size_t promisedBytes = 0;
  bool present[2] = {false, false};  // not full: the entry existed when the step began
  std::size_t length[2] = {0, 0};
  CompMapUndo::Kept* kept[2] = {nullptr, nullptr};  // full: owned
};

struct UndoStep {
  UndoStep() = default;
  UndoStep(const UndoStep&) = delete;
  UndoStep& operator=(const UndoStep&) = delete;
  ~UndoStep();
  // Frees what the step keeps (the nodes out of the tree, the display texts
  // no node holds, the lists) and empties it, keeping its storage.
  void Reset() noexcept;

  std::vector<UndoRecord> records;
  std::vector<UndoList> lists;
  // Deleted components' filed-text records, kept aside while out of the tree.
  std::vector<FiledTexts::Kept> filed;
};

class UndoJournal {
 public:
  std::size_t maxSteps = 0;
  // The steps to undo from undo[undoFirst] on, oldest first; the slots before
  // it are of steps trimmed away, given up together now and then.
  std::vector<std::unique_ptr<UndoStep>> undo;
  std::size_t undoFirst = 0;
  std::vector<std::unique_ptr<UndoStep>> redo;  // the next to redo last
  std::unique_ptr<UndoStep> current;            // the step being recorded
  std::unique_ptr<UndoStep> spare;              // an emptied step, for the next
  int depth = 0;                                // open scopes and groups
  int groups = 0;                               // open BeginUndoStep groups
  // A record could not be kept (memory ran out, or a change came outside
  // any step): the history is no longer exact and goes when the step ends.
  bool lost = false;
  // The table, high-water mark and next id noted before an add's node was
  // made; the table stays set until the node stands in its collection.
  const CIdPointers* madeTable = nullptr;
  std::uint32_t madeTop = 0;
  std::uint32_t madeNext = 0;
  // The filed record DropFiled kept, for the TakeOut of its component.
  unsigned long pendingFiledId = 0;
  std::size_t pendingFiled = 0;
};

}  // namespace qortree_internal

QORTREE_NAMESPACE_END

#endif  // QORTREE_SRC_TREE_UNDO_UNDO_JOURNAL_H_
