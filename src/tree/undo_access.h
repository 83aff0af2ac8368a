// The undo journal: its hooks in the tree's changing operations, and the
// work of taking a step back and forth. Not part of the public API.
//
// A step is the list of what one operation (or one Begin/EndUndoStep group)
// did, in order, as records that each know their own inverse:
//   - an object came in (an add): its node and id, and whether the id came
//     from above its table's high-water mark or from the free list's front;
//   - an object went out (taken out of its collection, its id released):
//     the node itself, which the journal keeps instead of destroying it;
//   - a mapping link was made or undone: the model and the component;
//   - a display name was replaced: the text it replaced (exchanged back and
//     forth, never copied again).
// Beside them each step keeps, per component map list it touched, either the
// length the list had when the step began (only texts were appended since)
// or, once a deletion touched it, the whole list as it was then. Undo runs
// the records' inverses last first, Redo the records first to last; both
// exchange the lists, which costs no copy after the first Undo.
//
// With the journal off, every hook is one test of the tree's `undo` pointer.
#ifndef QORTREE_SRC_TREE_UNDO_ACCESS_H_
#define QORTREE_SRC_TREE_UNDO_ACCESS_H_

#include <cstddef>
#include <cstdint>

#include "qortree/obj_tree.h"

QORTREE_NAMESPACE_BEGIN

namespace qortree_internal {

struct UndoAccess {
  // Every public changing operation opens one while it runs: the records
  // made meanwhile (also from inside its callbacks) are one step, closed when
  // the outermost scope ends. Opening makes the room a small step needs, so
  // that an operation changes nothing when that fails.
  class Scope {
   public:
    explicit Scope(CQORObjTree& tree) : tree_(tree.undo != nullptr ? &tree : nullptr) {
      if (tree_ != nullptr) Open(*tree_);
    }
    ~Scope() {
      if (tree_ != nullptr) Close(*tree_);
    }
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

   private:
    CQORObjTree* tree_;
  };
  // Assignment and Load: the journal is cleared and hears nothing of the
  // replacement.
  class Replacing {
   public:
    explicit Replacing(CQORObjTree& tree);
    ~Replacing();
    Replacing(const Replacing&) = delete;
    Replacing& operator=(const Replacing&) = delete;

   private:
    CQORObjTree& tree_;
    UndoJournal* paused_;
  };

  // ---- Hooks, each called only while tree.undo is set ----
  // Before a node of `table` is made for an add: room for its records, and
  // the table's high-water mark, which tells where its id comes from.
  static void BeforeMake(CQORObjTree& tree, const CIdPointers* table);
  // A new node stands in its collection with its id.
  static void Placed(CQORObjTree& tree, CQORObjTreeNode* node) noexcept;
  // The same, for code outside the tree's members, with the test of `undo`.
  static void PlacedIfOn(CQORObjTree& tree, CQORObjTreeNode* node) noexcept {
    if (tree.undo != nullptr) Placed(tree, node);
  }
  // Takes `node` out of its collection for the journal to keep, after its id
  // was released; true when kept, false when the caller destroys it as
  // usual (it is in no collection, or memory ran out for its record, which
  // then clears the journal when the step ends).
  static bool TakeOut(CQORObjTree& tree, CQORObjTreeNode* node) noexcept;
  // Before a component's texts are appended to the lists of `key`.
  static void BeforeFiling(CQORObjTree& tree, const char* key);
  // Before a deletion begins (after its room is reserved), for each named
  // object: makes room for the texts it will take from each key's component
  // map lists and where they stood (or, where it takes many of a list's
  // texts, copies the lists) and for its records. On std::bad_alloc nothing
  // changed.
  static void BeforeDeleting(CQORObjTree& tree, const CQORObjTreeNode* named);
  // A deleted component's texts taken from the lists of `key`, kept with
  // where they stood, when the step keeps that key's texts rather than its
  // lists: false when it does not, the caller then deleting them itself.
  static bool TakeTexts(CQORObjTree& tree, const char* key, const char* item,
                        std::size_t itemLength, const char* display,
                        std::size_t displayLength) noexcept;
  // A deleted component's filed-text record: kept instead of dropped.
  static void DropFiled(CQORObjTree& tree, unsigned long id) noexcept;
  // A component linked to `model` after FileLink, with the links it undid:
  // `oldModel` (the component's model before, or null) and `displaced` (a
  // namesake whose link to `model` went, or null).
  static void Linked(CQORObjTree& tree, CQORObjTreeNode* model, CQORObjTreeNode* taComp,
                     CQORObjTreeNode* oldModel, CQORObjTreeNode* displaced) noexcept;
  // A component about to be unlinked from `model`.
  static void Unlinking(CQORObjTree& tree, CQORObjTreeNode* model,
                        CQORObjTreeNode* taComp) noexcept;
  // SetDisplayName's change, recorded: the node gets a copy of `text` and the
  // step the text it had. On std::bad_alloc nothing changes.
  static void SetDisplay(CQORObjTree& tree, CQORObjTreeNode* node, const char* text);
  // The destructor's: the journal goes, with every object it kept.
  static void Drop(CQORObjTree& tree) noexcept;

  // ---- The public operations ----
  static int Enable(CQORObjTree& tree, std::size_t maxSteps);
  static int Begin(CQORObjTree& tree);
  static int End(CQORObjTree& tree);
  static int Step(CQORObjTree& tree, bool forth);
  static std::size_t Steps(const CQORObjTree& tree, bool forth);
  static void Clear(CQORObjTree& tree) noexcept;

 private:
  static void Open(CQORObjTree& tree);
  static void Close(CQORObjTree& tree) noexcept;
  class Run;
};

}  // namespace qortree_internal

QORTREE_NAMESPACE_END

#endif  // QORTREE_SRC_TREE_UNDO_ACCESS_H_
