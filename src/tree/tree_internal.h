// Helpers shared by the tree's source files. Not part of the public API.
#ifndef QORTREE_SRC_TREE_TREE_INTERNAL_H_
#define QORTREE_SRC_TREE_TREE_INTERNAL_H_

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

#include "qortree/obj_tree.h"

QORTREE_NAMESPACE_BEGIN

namespace qortree_internal {

// Hears the walk of the tree's check: each node once it has been checked
// where it stands (its kind, its place in its collection's order, its
// parent, its registration), before the nodes it holds, and again once they
// are done. The walk is the snapshot's preorder: each collection in name
// order, a node's children before its streams. Save encodes the snapshot
// from it, so that the tree is walked once to check and to write it.
class WalkObserver {
 public:
  virtual void Enter(const CQORObjTreeNode& node) = 0;
  virtual void Leave(const CQORObjTreeNode& node) = 0;

 protected:
  WalkObserver() = default;
  WalkObserver(const WalkObserver&) = default;
  WalkObserver& operator=(const WalkObserver&) = default;
  ~WalkObserver() = default;
};

// How an operation ended, for LastFailure, and the structure lock. A
// friend of CQORObjTree.
struct Outcome {
  // Records `why` as the last failure of `tree`.
  static void Record(const CQORObjTree& tree, enumQORFailure why) { tree.lastFailure = why; }
  // True while a deletion callback runs: structural changes are refused.
  static bool StructureLocked(const CQORObjTree& tree) { return tree.deletionCallbacks != 0; }
};

// Records `why` as `tree`'s last failure and gives 0 as the operation's
// result: an int (0 for failed) or, for the operations that give an id, an
// unsigned long (0 is no object's id).
template <class Result = int>
Result Fail(CQORObjTree& tree, enumQORFailure why) {
  Outcome::Record(tree, why);
  return Result{0};
}
// Records that the operation succeeded and gives its result.
template <class Result>
Result Done(CQORObjTree& tree, Result result) {
  Outcome::Record(tree, QOR_FAILURE_NONE);
  return result;
}
// True while a deletion callback of `tree` runs.
inline bool StructureLocked(const CQORObjTree& tree) {
  return Outcome::StructureLocked(tree);
}

// The tree's check (validate.cpp). A friend of CQORObjTree.
struct Checks {
  // Validate, with `observer` (when given) hearing every node its walk has
  // checked (see WalkObserver).
  static int CheckTree(const CQORObjTree& tree, CtaString* why, WalkObserver* observer);
};

// The two container names, as texts.
constexpr const char* kSimulatorContainer = QOR_CONTAINER_SIMULATOR_OBJECTS;
constexpr const char* kTaCompContainer = QOR_CONTAINER_TAVRIN_OBJECTS;

// A component's item text in the component map starts at its 15th byte and
// holds at most 511 bytes (it used to be copied into a zeroed 512-byte
// buffer).
constexpr std::size_t kItemTextSkip = 14;
constexpr std::size_t kItemTextMax = 511;

// The number of bytes of the UTF-8 sequence that `lead` begins (2 to 4), or
// 0 for a byte that begins none.
inline std::size_t Utf8SequenceLength(unsigned char lead) {
  if (lead >= 0xC0 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF7) return 4;
  return 0;
}

// The length of `text`'s first `length` bytes cut so that no UTF-8 character
// is split: when the byte at `length` continues a sequence that began at
// most three bytes before it and would reach past the cut, the cut moves
// back to the first byte of that character. Other bytes (a text that is not
// UTF-8, say) are cut where they stand.
// REQUIRES: length >= 4 (a sequence's lead lies within the text), and
// text[length] is readable.
inline std::size_t CutBeforeSplitCharacter(const char* text, std::size_t length) {
  assert(length >= 4);
  const auto byte = [text](std::size_t at) { return static_cast<unsigned char>(text[at]); };
  if ((byte(length) & 0xC0) != 0x80) return length;
  std::size_t lead = length - 1;
  while (length - lead < 4 && (byte(lead) & 0xC0) == 0x80) --lead;
  return lead + Utf8SequenceLength(byte(lead)) > length ? lead : length;
}

// A component's item text in the component map, as a part of its name `name`:
// the name from its 15th byte on, cut to 511 bytes, or fewer where the cut
// would split a UTF-8 character (see CutBeforeSplitCharacter); empty for a
// name of 14 bytes or fewer, or null. Reads no byte past the name's NUL.
// Makes no copy, so it never allocates: the text need not end in a NUL.
struct ItemText {
  const char* text;  // never null
  std::size_t length;
};
inline ItemText ItemTextIn(const char* name) {
  if (name == nullptr) return ItemText{"", 0};
  // Both scans stop at the NUL, so a short name is never read past its end.
  std::size_t skipped = 0;
  while (skipped < kItemTextSkip && name[skipped] != '\0') ++skipped;
  if (skipped < kItemTextSkip) return ItemText{"", 0};
  const char* rest = name + kItemTextSkip;
  std::size_t length = 0;
  while (length < kItemTextMax && rest[length] != '\0') ++length;
  // A text shorter than the longest ends at its NUL: nothing was cut.
  if (length < kItemTextMax) return ItemText{rest, length};
  // rest[length] is the NUL or the first byte cut off: readable either way.
  return ItemText{rest, CutBeforeSplitCharacter(rest, length)};
}

// The item text (see ItemTextIn) as a terminated text. No copy is made where
// none is needed: the result is the name's own tail when that fits (the usual
// case), else `storage`'s text, set to the cut copy. Never null; valid while
// `name` and `storage` are.
inline const char* ItemTextOf(const char* name, CtaString& storage) {
  const ItemText item = ItemTextIn(name);
  // The tail ends where the name does: it is the item text as it stands.
  if (item.text[item.length] == '\0') return item.text;
  storage = CtaString(item.text, item.length);
  return storage.Text();
}

// True when `id` lies in [first, last].
inline bool InRange(unsigned long id, unsigned long first, unsigned long last) {
  return id >= first && id <= last;
}

// The id at `index` of `ids`, or 0 past its end. A value that does not fit an
// id (wider than unsigned long, which is 32 bits on some hosts) is no id: it
// gives 0 rather than its low bits, which could name an unrelated object.
inline unsigned long IdAt(const CIdList& ids, std::uint64_t index) {
  std::uint64_t value = 0;
  if (index > std::numeric_limits<std::uint32_t>::max()) return 0;
  if (ids.GetAt(static_cast<std::uint32_t>(index), &value) == nullptr) return 0;
  if (value > std::numeric_limits<unsigned long>::max()) return 0;
  return static_cast<unsigned long>(value);
}

// The items of `collection` (none for null), in the collection's key order.
// Room is reserved before the visit, so nothing throws while it runs. For
// the walks that must hold the items while they build or cross-check other
// structures (copying and checking the tree).
template <class T>
std::vector<const T*> ListItems(const TBSTree<T>* collection) {
  std::vector<const T*> items;
  if (collection == nullptr) return items;
  items.reserve(collection->GetCount());
  collection->forEach(
      [](const void* item, void* context) {
        static_cast<std::vector<const T*>*>(context)->push_back(static_cast<const T*>(item));
      },
      &items);
  return items;
}

// Hands a tree's content from one tree object to another (moves, swaps and
// the replacement of assignment and Load), copies and frees it. Only the
// copy and the replacement's deletions allocate.
struct TreeContent {
  // Exchanges what the two trees hold: the root collection, the id tables,
  // the component map and the filed-text records (a member that belongs to
  // the content is one more line here). Whatever an operation of either
  // tree still watches or remembers (its watches, the last container) goes:
  // the watches are marked gone, the last container forgotten.
  static void Exchange(CQORObjTree& a, CQORObjTree& b) noexcept;
  // Exchanges the callback settings of either form, context included.
  static void ExchangeCallBack(CQORObjTree& a, CQORObjTree& b) noexcept;
  // The two ends of either assignment before anything changes: inside a
  // deletion callback it is refused (LOCKED), and a self-assignment is done
  // at once (NONE). True when the assignment ends there.
  static bool AssignmentEnds(CQORObjTree& target, const CQORObjTree& other);
  // The tree's deep copy of `other`, into `tree`, empty (copy.cpp).
  static void CopyFrom(CQORObjTree& tree, const CQORObjTree& other);
  // Replaces `tree`'s content by `built`'s: deletes all sources as
  // DeleteAllSources does (the tree's callback hears it), then exchanges
  // the structures, the component map and the filed-text records with
  // `built`'s. Assignment and Load share it. `built` is left with the tree's
  // old, emptied structures (copy.cpp).
  // REQUIRES: the structure is not locked; `built` has no callback.
  static void ReplaceContent(CQORObjTree& tree, CQORObjTree& built);
  // Destroys what `tree` holds without any callback (destruction's tail),
  // leaving the empty frame of a new tree. Allocates nothing.
  static void FreeAll(CQORObjTree& tree);
  // True when no callback of `tree` is running: no deletion callback and no
  // operation holding a watch across an adding one.
  // For assertions only: both facts are read alike, without a branch.
  static bool Idle(const CQORObjTree& tree) {
    return static_cast<int>(tree.deletionCallbacks == 0) +
               static_cast<int>(tree.watches == nullptr) ==
           2;
  }
};

}  // namespace qortree_internal

// A node an operation still holds across a callback it fires. The host may
// delete that node from inside the callback, and a node added in its place
// may even land at the same address, so the operation cannot tell by
// looking. RemoveNode marks every watch of the node it removes (or of a
// node below it) as gone while the node is still whole.
struct CQORObjTree::Watch {
  const CQORObjTreeNode* node;
  bool gone;
  Watch* outer;  // the watch of an enclosing operation, or null
};

namespace qortree_internal {

// The watches of the operations now running (callbacks.cpp). A friend of
// CQORObjTree.
struct Watches {
  class WatchScope;
  // Marks the watches of `removed` and of the nodes below it as gone.
  static void MarkWatchesGone(CQORObjTree& tree, const CQORObjTreeNode* removed);
  // Marks every watch as gone (the whole tree is replaced).
  static void MarkAllWatchesGone(CQORObjTree& tree);
};

// Calling the host back (callbacks.cpp, callbacks_ex.cpp). A friend of
// CQORObjTree.
struct Notices {
  // Calls back an adding reason, if a callback is set.
  static void NotifyAdded(const CQORObjTree& tree, unsigned long id, enumQORObjTreeReason reason);
  // Calls back a deletion reason, if a callback is set, with the structure
  // locked for the call.
  static void NotifyDeleting(CQORObjTree& tree, unsigned long id, enumQORObjTreeReason reason);
  // True when a callback of either form is set.
  static bool HasCallBack(const CQORObjTree& tree) {
    return tree.callBack != nullptr || tree.callBackEx != nullptr;
  }
  // Calls the callback of the form that is set, if any, with `id` and
  // `reason`.
  static void CallBack(const CQORObjTree& tree, unsigned long id, enumQORObjTreeReason reason);
  // Tells a callback set with SetCallBackEx that the tree was replaced by a
  // copy (assignment's last step); a plain callback is not told.
  static void NotifyReplaced(CQORObjTree& tree);
};

// Watches a node across a callback: linked into the tree's watches for as
// long as it lives, also when the callback throws (see CQORObjTree::Watch).
class Watches::WatchScope {
 public:
  WatchScope(CQORObjTree& tree, const CQORObjTreeNode* node);
  ~WatchScope();
  WatchScope(const WatchScope&) = delete;
  WatchScope& operator=(const WatchScope&) = delete;

  // True once the watched node, or a node above it, has been removed.
  bool Gone() const { return watch_.gone; }

 private:
  CQORObjTree& tree_;
  CQORObjTree::Watch watch_;
};

using WatchScope = Watches::WatchScope;

}  // namespace qortree_internal

QORTREE_NAMESPACE_END

#endif  // QORTREE_SRC_TREE_TREE_INTERNAL_H_
