// The undo journal: recording the steps, and taking them back and forth.
//
// Recording happens where the tree changes, each hook after the room it needs
// was made (by the scope that opened the step, by the add before its node is
// made, by a deletion before its first callback), so that recording never
// makes an operation fail halfway. A record that cannot be kept all the same
// marks the history lost: it goes when the step ends, rather than stay
// inexact.
//
// Undo and Redo run in three stages: everything that can fail comes first
// (the tree's check, the room of every collection, free list, component map
// list and of the journal itself, the callback lists); then the host hears
// what goes; then the change, which allocates nothing; then the host hears
// what comes back.
#include "tree/undo_access.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <unordered_map>
#include <utility>
#include <vector>

#include "compmap/comp_map_undo.h"
#include "node/node_access.h"
#include "tree/filed_texts.h"
#include "tree/id_registry.h"
#include "tree/kinds.h"
#include "tree/tree_internal.h"
#include "tree/undo/undo_journal.h"

QORTREE_NAMESPACE_BEGIN

using qortree_internal::Filings;
using qortree_internal::Kinds;

// A record keeps its one pointer-sized field as a union (the model, a
// display text or a filing slot, by the record's kind): a record stays 24
// bytes, which is what a step costs per object added.
// NOLINTBEGIN(cppcoreguidelines-pro-type-union-access)

namespace qortree_internal {

namespace {

bool IsAreaName(const char* key) {
  return key != nullptr && key[0] != '\0';
}

// The kept list, freed unless released.
struct KeptDeleter {
  void operator()(CompMapUndo::Kept* kept) const noexcept { CompMapUndo::Free(kept); }
};
typedef std::unique_ptr<CompMapUndo::Kept, KeptDeleter> KeptList;

// Makes room for `extra` more elements of `items`, growing geometrically: a
// step reserves before each of its records, and exact reservations would
// copy the records again on every one.
template <class Vector>
void Room(Vector& items, std::size_t extra) {
  const std::size_t needed = items.size() + extra;
  if (needed <= items.capacity()) return;
  items.reserve(std::max(needed, 2 * items.capacity()));
}

// The list record of `key`, or null. The record of the last key comes last,
// as a step files area by area.
UndoList* FindList(UndoStep& step, const char* key) {
  for (std::size_t i = step.lists.size(); i-- > 0;) {
    UndoList& list = step.lists[i];
    if (list.key == key) return &list;
  }
  return nullptr;
}

// Makes `list` hold its key's two lists as they were when the step began:
// only texts were appended since, so those are the fronts of the lists now;
// or only texts were taken, which go back into the copies. On
// std::bad_alloc nothing changed.
void HoldFronts(UndoList& list, const CtaCompMap& map) {
  if (list.full) return;
  const std::size_t all = std::numeric_limits<std::size_t>::max();
  const char* key = list.key.c_str();
  KeptList kept[2] = {
      KeptList(CompMapUndo::Copy(map, key, 0, list.present[0], list.taking ? all : list.length[0])),
      KeptList(
          CompMapUndo::Copy(map, key, 1, list.present[1], list.taking ? all : list.length[1]))};
  for (std::size_t i = list.taken.size(); i-- > 0;) {
    const UndoTaken& taken = list.taken[i];
    CompMapUndo::PutBack(*kept[taken.selector != 0 ? 1 : 0], taken.position,
                         list.texts.data() + taken.offset, taken.length);
  }
  list.kept[0] = kept[0].release();
  list.kept[1] = kept[1].release();
  list.full = true;
  list.taking = false;
  list.taken.clear();
  list.texts.clear();
  list.promised = 0;
  list.promisedBytes = 0;
}

// A deletion keeps the texts it takes from a key's lists, and where they
// stood, while they are few: putting one back walks the list to its place.
// Past this many, or half the texts, it copies the lists instead.
constexpr std::size_t kMostTaken = 64;

// The filed-text slot of a kIn or kOut record, or 0.
std::size_t FiledSlot(const UndoRecord& record) {
  return record.linked ? 0 : record.filed;
}

// The index in its table's range of `node`'s id.
std::uint32_t IndexOf(const CIdPointers* table, const CQORObjTreeNode* node) {
  return node->Id() - table->FirstId();
}

// The last index on `table`'s free list, or the highest value when empty.
std::uint64_t LastFree(const CIdPointers* table) {
  const CIdList* free = table->FreeIndexes();
  const std::uint64_t length = free->GetLength();
  std::uint64_t last = std::numeric_limits<std::uint64_t>::max();
  if (length != 0) free->GetAt(static_cast<std::uint32_t>(length - 1), &last);
  return last;
}

enumQORObjTreeReason AddedReason(QOR_OBJ_NODE_TYPE kind) {
  const Kinds::Reasons* reasons = Kinds::CallingKind(kind);
  assert(reasons != nullptr);
  return reasons->added;
}

enumQORObjTreeReason DeletedReason(QOR_OBJ_NODE_TYPE kind) {
  const Kinds::Reasons* reasons = Kinds::CallingKind(kind);
  assert(reasons != nullptr);
  return reasons->deleted;
}

bool CallsBack(QOR_OBJ_NODE_TYPE kind) {
  return Kinds::CallsBack(kind);
}

// The members of the container `name` of `area`, or null.
const TBSTree<CQORObjTreeNode>* MembersOf(const CQORObjTreeNode* area, const char* name) {
  const CQORObjTreeNode* container = area->FindChildNode(name);
  return container != nullptr ? container->ExistingChildren() : nullptr;
}

template <class Item, class Visit>
void EachItem(const TBSTree<Item>* collection, Visit visit) {
  if (collection == nullptr) return;
  collection->forEach(
      [](const void* item, void* context) {
        (*static_cast<Visit*>(context))(static_cast<const Item*>(item));
      },
      &visit);
}

}  // namespace

UndoStep::~UndoStep() {
  Reset();
}

void UndoStep::Reset() noexcept {
  for (UndoRecord& record : records) {
    switch (record.kind) {
      case UndoRecordKind::kIn:
      case UndoRecordKind::kOut:
        if (record.kept) delete record.node;
        break;
      case UndoRecordKind::kDisplay:
        if (!NodeAccess::DisplayInRoom(record.word)) delete[] record.text;
        break;
      default:
        break;
    }
  }
  for (UndoList& list : lists) {
    CompMapUndo::Free(list.kept[0]);
    CompMapUndo::Free(list.kept[1]);
  }
  records.clear();
  lists.clear();
  filed.clear();
}

// ---- Steps -------------------------------------------------------------------

namespace {

void DropSteps(UndoJournal& journal) noexcept;

// The history can no longer be exact: it goes when the step ends, or at
// once for a change made outside any step (by a derived class's use of the
// protected members), which no step will end.
void Lose(UndoJournal& journal) noexcept {
  if (journal.depth != 0) {
    journal.lost = true;
    return;
  }
  journal.current.reset();
  DropSteps(journal);
}

// Appends `record` to the step being recorded; false, with the history
// lost, when there is none or no room can be made.
bool Push(UndoJournal& journal, const UndoRecord& record) noexcept {
  if (journal.current == nullptr || journal.depth == 0) {
    Lose(journal);
    return false;
  }
  std::vector<UndoRecord>& records = journal.current->records;
  if (records.size() < records.capacity()) {
    // The room made beforehand, as for almost every record.
    records.push_back(record);
    return true;
  }
  try {
    records.push_back(record);
  } catch (...) {
    Lose(journal);
    return false;
  }
  return true;
}

UndoRecord MakeRecord(UndoRecordKind kind, CQORObjTreeNode* node, std::uint32_t word) {
  UndoRecord record{};
  record.kind = kind;
  record.fromTop = false;
  record.released = false;
  record.kept = false;
  record.linked = false;
  record.word = word;
  record.node = node;
  record.filed = 0;
  return record;
}

void DropSteps(UndoJournal& journal) noexcept {
  journal.undo.clear();
  journal.undoFirst = 0;
  journal.redo.clear();
}

void Trim(UndoJournal& journal) noexcept {
  while (journal.undo.size() - journal.undoFirst > journal.maxSteps) {
    // The oldest step goes; its storage serves the next step recorded.
    std::unique_ptr<UndoStep>& oldest = journal.undo[journal.undoFirst++];
    oldest->Reset();
    if (journal.spare == nullptr) journal.spare = std::move(oldest);
    oldest.reset();
  }
  // The slots of the steps gone are given up now and then, not each time.
  if (journal.undoFirst > journal.maxSteps / 2 + 16 || journal.undoFirst == journal.undo.size()) {
    journal.undo.erase(journal.undo.begin(),
                       journal.undo.begin() + static_cast<std::ptrdiff_t>(journal.undoFirst));
    journal.undoFirst = 0;
  }
}

// An add that made its node and never placed it (memory ran out) gave the
// id back on its own, unrecorded: unless its table is as it was, the history
// no longer matches it.
void CheckMade(UndoJournal& journal) noexcept {
  const CIdPointers* table = journal.madeTable;
  if (table == nullptr) return;
  journal.madeTable = nullptr;
  if (table->TopIndex() != journal.madeTop || table->NextIdInRoom() != journal.madeNext) {
    Lose(journal);
  }
}

}  // namespace

void UndoAccess::Open(CQORObjTree& tree) {
  UndoJournal& journal = *tree.undo;
  if (journal.depth == 0) {
    if (journal.current == nullptr) {
      if (journal.spare != nullptr) {
        journal.current = std::move(journal.spare);
      } else {
        journal.current.reset(new UndoStep);
      }
    }
    // A link or a display change needs up to three records; an add reserves
    // its own, a deletion all of its.
    Room(journal.current->records, 4);
    Room(journal.undo, 1);
  }
  ++journal.depth;
}

void UndoAccess::Close(CQORObjTree& tree) noexcept {
  UndoJournal& journal = *tree.undo;
  assert(journal.depth > 0);
  if (journal.depth == 1) CheckMade(journal);
  if (--journal.depth != 0) return;
  if (journal.lost) {
    journal.lost = false;
    journal.current.reset();
    DropSteps(journal);
    return;
  }
  if (journal.current == nullptr || journal.current->records.empty()) {
    // Nothing changed: the step is kept, emptied, for the next operation.
    if (journal.current != nullptr) journal.current->Reset();
    return;
  }
  journal.redo.clear();
  // A large step gives back the room its records grew by.
  std::vector<UndoRecord>& records = journal.current->records;
  if (records.size() > 1024 && records.capacity() > records.size() + records.size() / 8) {
    try {
      records.shrink_to_fit();
    } catch (...) {
      // It keeps the room then.
    }
  }
  // The room was made when the step opened.
  journal.undo.push_back(std::move(journal.current));
  Trim(journal);
}

UndoAccess::Replacing::Replacing(CQORObjTree& tree) : tree_(tree), paused_(tree.undo) {
  if (paused_ == nullptr) return;
  tree.undo = nullptr;
  DropSteps(*paused_);
  // A step being recorded names objects of the content that goes: it goes
  // too, and with it the whole history once it ends.
  if (paused_->depth != 0) {
    paused_->current.reset();
    paused_->lost = true;
  }
}

UndoAccess::Replacing::~Replacing() {
  tree_.undo = paused_;
}

// ---- Hooks -------------------------------------------------------------------

void UndoAccess::BeforeMake(CQORObjTree& tree, const CIdPointers* table) {
  UndoJournal& journal = *tree.undo;
  if (journal.current == nullptr) return;
  // The add's record, and one for an area undone after a failure.
  Room(journal.current->records, 2);
  CheckMade(journal);
  journal.madeTable = table;
  journal.madeTop = table->TopIndex();
  journal.madeNext = table->NextIdInRoom();
}

void UndoAccess::Placed(CQORObjTree& tree, CQORObjTreeNode* node) noexcept {
  UndoJournal& journal = *tree.undo;
  if (journal.current == nullptr) {
    // The group's step went with a replaced content (BeforeMake noted
    // nothing): so does the history, when the group ends.
    Lose(journal);
    return;
  }
  // The table BeforeMake noted for this node.
  const CIdPointers* table = journal.madeTable;
  assert(table != nullptr && table == qortree_internal::Registry::TableOf(tree, node->NodeType()));
  journal.madeTable = nullptr;
  UndoRecord record = MakeRecord(UndoRecordKind::kIn, node, node->Id());
  record.fromTop = IndexOf(table, node) >= journal.madeTop;
  Push(journal, record);
}

namespace {

// The collection that holds (or is to hold) `node`: its parent's streams or
// children, or the tree's sources. Null when it has none.
TBSTree<CQORObjTreeNode>* ExistingCollectionOf(CQORObjTreeNode* node,
                                               TBSTree<CQORObjTreeNode>* sources) {
  CQORObjTreeNode* parent = node->Parent();
  if (parent == nullptr) return node->IsSource() != 0 ? sources : nullptr;
  return node->IsStream() != 0 ? parent->ExistingStreams() : parent->ExistingChildren();
}

}  // namespace

bool UndoAccess::TakeOut(CQORObjTree& tree, CQORObjTreeNode* node) noexcept {
  UndoJournal& journal = *tree.undo;
  TBSTree<CQORObjTreeNode>* collection = ExistingCollectionOf(node, tree.sources);
  CTreeNode* entry = NodeAccess::HeldBy(node);
  if (collection == nullptr || entry == nullptr || entry->Item() != node) return false;
  const CIdPointers* table = qortree_internal::Registry::TableOf(tree, node->NodeType());
  UndoRecord record = MakeRecord(UndoRecordKind::kOut, node, node->Id());
  // The caller has just released the id when it was this node's.
  record.released = table != nullptr && node->Id() != 0 && table->IsReleased(node->Id()) != 0 &&
                    LastFree(table) == IndexOf(table, node);
  if (journal.pendingFiled != 0 && journal.pendingFiledId == node->Id()) {
    record.filed = journal.pendingFiled;
  }
  journal.pendingFiled = 0;
  record.kept = true;
  if (!Push(journal, record)) return false;
  static_cast<void>(collection->TakeOut(entry));
  NodeAccess::MarkHeld(node, nullptr);
  return true;
}

void UndoAccess::BeforeFiling(CQORObjTree& tree, const char* key) {
  UndoJournal& journal = *tree.undo;
  if (journal.current == nullptr || !IsAreaName(key)) return;
  UndoStep& step = *journal.current;
  UndoList* found = FindList(step, key);
  if (found != nullptr) {
    // Appending after texts were taken: the lists as the step found them.
    if (found->taking) HoldFronts(*found, tree.cmpMap);
    return;
  }
  UndoList list;
  list.key = key;
  for (int selector = 0; selector < 2; ++selector) {
    list.present[selector] = CompMapUndo::Length(tree.cmpMap, key, selector, list.length[selector]);
  }
  step.lists.push_back(std::move(list));
}

namespace {

// Makes `step` ready for a deletion to take up to `pieces` texts of `bytes`
// in all from the lists of `key`: room to keep them, or the whole lists as
// they were when the step began.
void ReadyToTake(UndoStep& step, CtaCompMap& map, const std::string& key, std::size_t pieces,
                 std::size_t bytes) {
  UndoList* list = FindList(step, key.c_str());
  if (list == nullptr) {
    // Untouched so far: the lists as they are now.
    UndoList made;
    made.key = key;
    for (int selector = 0; selector < 2; ++selector) {
      made.present[selector] =
          CompMapUndo::Length(map, key.c_str(), selector, made.length[selector]);
    }
    made.taking = pieces <= kMostTaken && 2 * pieces <= made.length[0] + made.length[1];
    step.lists.push_back(std::move(made));
    list = &step.lists.back();
  }
  // The deletions of one operation make their room one after the other
  // before any of them takes a text: the room adds up.
  if (!list->taking || list->promised + pieces > kMostTaken) {
    HoldFronts(*list, map);
    return;
  }
  list->taken.reserve(list->promised + pieces);
  list->texts.reserve(list->promisedBytes + bytes);
  list->promised += pieces;
  list->promisedBytes += bytes;
}

// The pieces and bytes of `text` as the lists hold it: one per line.
void CountPieces(const char* text, std::size_t length, std::size_t& pieces, std::size_t& bytes) {
  ++pieces;
  bytes += length;
  for (std::size_t i = 0; i < length; ++i) {
    if (text[i] == '\n') ++pieces;
  }
}

// What a deletion of one named object will record, counted on the tree as
// it stands, and the component map lists it will take texts from.
class DeletionCount {
 public:
  DeletionCount(UndoStep& step, CtaCompMap& map, const FiledTexts* filed)
      : step_(step), map_(map), filed_(filed) {}

  void Object(const CQORObjTreeNode* node) {
    switch (node->NodeType()) {
      case QOR_NODE_SOURCE:
        Source(node);
        break;
      case QOR_NODE_AREA:
        Area(node);
        break;
      case QOR_NODE_SIM_MODEL:
        Model(node);
        break;
      case QOR_NODE_TAVRIN_COMP:
        TaComp(node);
        break;
      default:
        ++records_;
        break;
    }
  }

  std::size_t Records() const { return records_; }
  std::size_t Filed() const { return filed_records_; }
  // Makes the step ready for the texts counted.
  void ReadyTexts() {
    for (const KeyTexts& key : keys_) ReadyToTake(step_, map_, key.key, key.pieces, key.bytes);
  }

 private:
  void Source(const CQORObjTreeNode* source) {
    ++records_;
    EachItem(source->ExistingChildren(), [this](const CQORObjTreeNode* area) {
      if (area->IsArea() != 0) Area(area);
    });
    if (source->ExistingStreams() != nullptr) records_ += source->ExistingStreams()->GetCount();
  }
  void Area(const CQORObjTreeNode* area) {
    ++records_;
    EachItem(MembersOf(area, kTaCompContainer), [this](const CQORObjTreeNode* member) {
      if (member->IsTavrinComp() != 0) TaComp(member);
    });
    EachItem(MembersOf(area, kSimulatorContainer), [this](const CQORObjTreeNode* member) {
      if (member->IsSimModel() != 0) Model(member);
    });
  }
  void Model(const CQORObjTreeNode* model) {
    ++records_;
    EachItem(model->ExistingLinks(), [this](const CQORObjTreeNodeHolder* link) {
      if (link->Node() != nullptr) TaComp(link->Node());
    });
  }
  void TaComp(const CQORObjTreeNode* taComp) {
    // Its removal and its unlinking.
    records_ += 2;
    const FiledTexts::Record* record = nullptr;
    if (filed_ != nullptr) {
      record =
          const_cast<FiledTexts*>(filed_)->Find(  // NOLINT(cppcoreguidelines-pro-type-const-cast)
              taComp->Id());
    }
    if (record != nullptr) ++filed_records_;
    const CQORObjTreeNode* area = taComp->QORParent();
    if (area == nullptr) return;
    const char* key = record != nullptr && record->hasKey ? record->key.c_str() : area->Name();
    if (!IsAreaName(key)) return;
    // Most components of a deletion share their key.
    if (last_ == keys_.size() || keys_[last_].key != key) {
      last_ = keyIndex_.emplace(key, keys_.size()).first->second;
      if (last_ == keys_.size()) keys_.push_back({key, 0, 0});
    }
    KeyTexts& texts = keys_[last_];
    // What TakeBack takes at most: the item text, and the display text.
    const char* display = NodeAccess::MadeDisplay(taComp);
    if (display == nullptr) display = "";
    if (record != nullptr && record->hasDisplay) display = record->display.c_str();
    const ItemText item = ItemTextIn(taComp->Name());
    CountPieces(item.text, item.length, texts.pieces, texts.bytes);
    CountPieces(display, std::strlen(display), texts.pieces, texts.bytes);
  }

  struct KeyTexts {
    std::string key;
    std::size_t pieces;
    std::size_t bytes;
  };

  UndoStep& step_;
  CtaCompMap& map_;
  const FiledTexts* filed_;
  std::size_t records_ = 0;
  std::size_t filed_records_ = 0;
  std::vector<KeyTexts> keys_;
  std::unordered_map<std::string, std::size_t> keyIndex_;
  std::size_t last_ = 0;  // the index in keys_ of the last key, or its size
};

}  // namespace

void UndoAccess::BeforeDeleting(CQORObjTree& tree, const CQORObjTreeNode* named) {
  UndoJournal& journal = *tree.undo;
  if (journal.current == nullptr) return;
  UndoStep& step = *journal.current;
  DeletionCount count(step, tree.cmpMap, tree.filedTexts);
  count.Object(named);
  count.ReadyTexts();
  Room(step.records, count.Records());
  Room(step.filed, count.Filed());
}

namespace {

// TakeTexts of one text, line by line as the lists hold it.
void TakeLines(UndoJournal& journal, CtaCompMap& map, UndoList& list, std::uint8_t selector,
               const char* text, std::size_t length) noexcept {
  const char* const end = text + length;
  for (const char* piece = text; piece < end;) {
    const char* lineEnd =
        static_cast<const char*>(std::memchr(piece, '\n', static_cast<std::size_t>(end - piece)));
    if (lineEnd == nullptr) lineEnd = end;
    const std::size_t bytes = static_cast<std::size_t>(lineEnd - piece);
    std::size_t position = 0;
    if (bytes != 0 && CompMapUndo::Take(map, list.key.c_str(), selector, piece, bytes, position)) {
      if (list.taken.size() < list.taken.capacity() &&
          list.texts.capacity() - list.texts.size() >= bytes) {
        // The room BeforeDeleting made.
        list.taken.push_back(
            {position, list.texts.size(), static_cast<std::uint32_t>(bytes), selector});
        list.texts.append(piece, bytes);
      } else {
        Lose(journal);
      }
    }
    piece = lineEnd + 1;
  }
}

}  // namespace

bool UndoAccess::TakeTexts(CQORObjTree& tree, const char* key, const char* item,
                           std::size_t itemLength, const char* display,
                           std::size_t displayLength) noexcept {
  UndoJournal& journal = *tree.undo;
  if (journal.current == nullptr || journal.depth == 0 || !IsAreaName(key)) return false;
  UndoList* list = FindList(*journal.current, key);
  if (list == nullptr || !list->taking) return false;
  TakeLines(journal, tree.cmpMap, *list, 0, item, itemLength);
  TakeLines(journal, tree.cmpMap, *list, 1, display, displayLength);
  return true;
}

void UndoAccess::DropFiled(CQORObjTree& tree, unsigned long id) noexcept {
  UndoJournal& journal = *tree.undo;
  FiledTexts::Kept kept = tree.filedTexts->Extract(id);
  if (journal.current == nullptr || journal.depth == 0) {
    Lose(journal);
    return;
  }
  try {
    journal.current->filed.push_back(std::move(kept));
  } catch (...) {
    // The record goes as it would have without the journal.
    Lose(journal);
    return;
  }
  journal.pendingFiledId = id;
  journal.pendingFiled = journal.current->filed.size();
}

void UndoAccess::Linked(CQORObjTree& tree, CQORObjTreeNode* model, CQORObjTreeNode* taComp,
                        CQORObjTreeNode* oldModel, CQORObjTreeNode* displaced) noexcept {
  if (oldModel == model) return;  // it was linked there already: nothing changes
  UndoJournal& journal = *tree.undo;
  const bool displaces =
      displaced != nullptr && displaced != taComp && displaced->Creator() == model;
  // A component linked as it came in (a mapped add) takes no record of its
  // own: its add's record carries the link, unless that record's slot for
  // filed texts may be needed: the component has a filed-text record, or
  // may get one yet (its filing waits for an adding callback now running).
  if (!displaces && oldModel == nullptr && tree.watches == nullptr && journal.current != nullptr &&
      journal.depth != 0 && !journal.current->records.empty()) {
    UndoRecord& last = journal.current->records.back();
    if (last.kind == UndoRecordKind::kIn && last.node == taComp && !last.linked &&
        (tree.filedTexts == nullptr || tree.filedTexts->Find(taComp->Id()) == nullptr)) {
      last.linked = true;
      last.model = model;
      return;
    }
  }
  UndoRecord record = MakeRecord(UndoRecordKind::kLinkOff, nullptr, 0);
  if (displaces) {
    record.node = displaced;
    record.model = model;
    Push(journal, record);
  }
  if (oldModel != nullptr) {
    record.node = taComp;
    record.model = oldModel;
    Push(journal, record);
  }
  record.kind = UndoRecordKind::kLinkOn;
  record.node = taComp;
  record.model = model;
  Push(journal, record);
}

void UndoAccess::Unlinking(CQORObjTree& tree, CQORObjTreeNode* model,
                           CQORObjTreeNode* taComp) noexcept {
  UndoRecord record = MakeRecord(UndoRecordKind::kLinkOff, taComp, 0);
  record.model = model;
  Push(*tree.undo, record);
}

void UndoAccess::SetDisplay(CQORObjTree& tree, CQORObjTreeNode* node, const char* text) {
  const Scope scope(tree);
  UndoJournal& journal = *tree.undo;
  if (journal.current == nullptr) {
    // The step went with a replaced content: so does the history.
    node->SetDisplayName(text);
    journal.lost = true;
    return;
  }
  // The same text changes nothing, and records nothing.
  if (node->DisplayName() != nullptr && std::strcmp(node->DisplayName(), text) == 0) return;
  const std::size_t bytes = std::strlen(text) + 1;
  std::unique_ptr<char[]> copy(new char[bytes]);
  std::memcpy(copy.get(), text, bytes);
  Room(journal.current->records, 1);
  unsigned bits = NodeAccess::DisplayBitsForHeapText(node);
  char* held = copy.release();
  NodeAccess::ExchangeDisplay(node, held, bits);
  UndoRecord record = MakeRecord(UndoRecordKind::kDisplay, node, bits);
  record.text = held;
  Push(journal, record);
}

void UndoAccess::Drop(CQORObjTree& tree) noexcept {
  delete tree.undo;
  tree.undo = nullptr;
}

// ---- The public operations -----------------------------------------------------

int UndoAccess::Enable(CQORObjTree& tree, std::size_t maxSteps) {
  if (StructureLocked(tree) || (tree.undo != nullptr && tree.undo->depth != 0)) {
    return Fail(tree, QOR_FAILURE_LOCKED);
  }
  if (maxSteps == 0) {
    Drop(tree);
    return Done(tree, 1);
  }
  if (tree.undo == nullptr) tree.undo = new UndoJournal;
  tree.undo->maxSteps = maxSteps;
  Trim(*tree.undo);
  return Done(tree, 1);
}

int UndoAccess::Begin(CQORObjTree& tree) {
  if (tree.undo == nullptr) return Fail(tree, QOR_FAILURE_NO_STEP);
  Open(tree);
  ++tree.undo->groups;
  return Done(tree, 1);
}

int UndoAccess::End(CQORObjTree& tree) {
  if (tree.undo == nullptr || tree.undo->groups == 0) return Fail(tree, QOR_FAILURE_NO_STEP);
  --tree.undo->groups;
  Close(tree);
  return Done(tree, 1);
}

std::size_t UndoAccess::Steps(const CQORObjTree& tree, bool forth) {
  if (tree.undo == nullptr) return 0;
  return forth ? tree.undo->redo.size() : tree.undo->undo.size() - tree.undo->undoFirst;
}

void UndoAccess::Clear(CQORObjTree& tree) noexcept {
  if (tree.undo != nullptr) DropSteps(*tree.undo);
}

// ---- Taking a step back or forth ---------------------------------------------------

// One Undo or Redo of `step`: the records in the order they are taken (last
// first going back), each either bringing an object in or taking it out,
// making or undoing a link, or exchanging a display text.
class UndoAccess::Run {
 public:
  Run(CQORObjTree& tree, UndoStep& step, bool forth) : tree_(tree), step_(step), forth_(forth) {}
  Run(const Run&) = delete;
  Run& operator=(const Run&) = delete;
  ~Run() {
    for (CBSTree* collection : reserved_) collection->Unreserve();
  }

  // What the step's records need made before anything changes.
  struct Needs {
    std::size_t slots = 0;
    std::uint32_t releases[Kinds::kIdTableCount] = {};
    std::size_t holders = 0;
    bool insertsFiled = false;
  };

  // Everything that can fail. On std::bad_alloc nothing visible changed.
  void Prepare() {
    // Only a step that both added and deleted can add and delete one object.
    bool ins = false;
    bool outs = false;
    for (const UndoRecord& record : step_.records) {
      ins = ins || record.kind == UndoRecordKind::kIn;
      outs = outs || record.kind == UndoRecordKind::kOut;
    }
    both_ = ins && outs;
    if (both_) effects_.reserve(step_.records.size());
    candidates_.reserve(step_.records.size());
    Needs needs;
    ForEach([&](UndoRecord& record) { CountRecord(record, needs); });
    SortHeard();
    Reserve(needs);
  }

  void CountRecord(UndoRecord& record, Needs& needs) {
    switch (Effect(record)) {
      case kBringIn:
        CountBringIn(record, needs);
        break;
      case kTakeOut:
        CountTakeOut(record, needs);
        break;
      case kLink:
        Count(record.model->Links());
        ++needs.holders;
        break;
      default:
        break;
    }
  }

  void CountBringIn(UndoRecord& record, Needs& needs) {
    CQORObjTreeNode* node = record.node;
    CQORObjTreeNode* parent = node->Parent();
    TBSTree<CQORObjTreeNode>* collection =
        parent == nullptr ? tree_.sources
                          : (node->IsStream() != 0 ? parent->Streams() : parent->Children());
    Count(collection);
    if (FiledSlot(record) != 0) needs.insertsFiled = true;
    if (record.linked) {
      Count(record.model->Links());
      ++needs.holders;
    }
    Heard(node, record.word, true);
  }

  void CountTakeOut(const UndoRecord& record, Needs& needs) {
    const CQORObjTreeNode* node = record.node;
    const std::size_t table = TableIndex(node->NodeType());
    const bool releases = record.kind == UndoRecordKind::kOut ? record.released : !record.fromTop;
    if (table < Kinds::kIdTableCount && releases) ++needs.releases[table];
    if (node->IsTavrinComp() != 0 && !record.linked && record.filed == 0) ++needs.slots;
    Heard(node, record.word, false);
  }

  void Reserve(const Needs& needs) {
    for (const Place& place : places_) {
      reserved_.push_back(place.collection);
      place.collection->Reserve(place.count);
    }
    for (std::size_t i = 0; i < Kinds::kIdTableCount; ++i) {
      if (needs.releases[i] != 0) {
        (tree_.*Kinds::kIdTables[i].table)->ReserveReleases(needs.releases[i]);
      }
    }
    Room(step_.filed, needs.slots);
    if (needs.insertsFiled || needs.slots != 0) Filings::Store(tree_);
    holders_.reserve(needs.holders);
    for (std::size_t i = 0; i < needs.holders; ++i) {
      holders_.emplace_back(new CQORObjTreeNodeHolder);
    }
    std::size_t lists = 0;
    for (UndoList& list : step_.lists) {
      if (list.taking) {
        if (!forth_) ReadyPutBack(list);
        continue;
      }
      // The first time back the lists as the step found them are copied.
      HoldFronts(list, tree_.cmpMap);
      lists += 2;
    }
    if (lists != 0) CompMapUndo::Ready(tree_.cmpMap, lists);
  }

  // Room in the lists for the texts `list` took.
  void ReadyPutBack(const UndoList& list) {
    for (std::uint8_t selector = 0; selector < 2; ++selector) {
      std::string joined;
      for (const UndoTaken& taken : list.taken) {
        if (taken.selector != selector) continue;
        joined.append(list.texts, taken.offset, taken.length);
        joined.push_back('\n');
      }
      if (!joined.empty())
        CompMapUndo::Room(tree_.cmpMap, list.key.c_str(), selector, joined.c_str());
    }
  }

  // Takes the texts `list` took again, or puts them back, last first.
  void Retake(UndoList& list) noexcept {
    const char* key = list.key.c_str();
    if (forth_) {
      for (const UndoTaken& taken : list.taken) {
        std::size_t position = 0;
        const bool took =
            CompMapUndo::Take(tree_.cmpMap, key, taken.selector, list.texts.data() + taken.offset,
                              taken.length, position);
        assert(took && position == taken.position);
        (void)took;
      }
      return;
    }
    for (std::size_t i = list.taken.size(); i-- > 0;) {
      const UndoTaken& taken = list.taken[i];
      CompMapUndo::PutBack(tree_.cmpMap, key, taken.selector, taken.position,
                           list.texts.data() + taken.offset, taken.length);
    }
  }

  // Tells the host of what goes, before anything changes.
  void CallGoing() {
    const Locked locked(tree_);
    for (const Notice& notice : going_)
      qortree_internal::Notices::CallBack(tree_, notice.id, notice.reason);
  }

  // The change itself: allocates nothing.
  void Apply() noexcept {
    std::size_t holder = 0;
    ForEach([&](UndoRecord& record) {
      switch (Effect(record)) {
        case kBringIn:
          BringIn(record);
          if (record.linked) Link(record.model, record.node, holders_[holder++]);
          break;
        case kTakeOut:
          if (record.linked) Unlink(record.model, record.node);
          TakeOutOf(record);
          break;
        case kLink:
          Link(record.model, record.node, holders_[holder++]);
          break;
        case kUnlink:
          Unlink(record.model, record.node);
          break;
        case kExchange: {
          unsigned bits = record.word;
          NodeAccess::ExchangeDisplay(record.node, record.text, bits);
          record.word = bits;
          break;
        }
      }
    });
    for (UndoList& list : step_.lists) {
      if (list.taking) {
        Retake(list);
        continue;
      }
      CompMapUndo::Exchange(tree_.cmpMap, *list.kept[0]);
      CompMapUndo::Exchange(tree_.cmpMap, *list.kept[1]);
    }
    tree_.lastContainer = nullptr;
    for (CBSTree* collection : reserved_) collection->Unreserve();
    reserved_.clear();
  }

  // Tells the host of what came back, once the change is done.
  void CallComing() {
    const Locked locked(tree_);
    for (const Notice& notice : coming_)
      qortree_internal::Notices::CallBack(tree_, notice.id, notice.reason);
  }

 private:
  enum EffectKind { kBringIn, kTakeOut, kLink, kUnlink, kExchange };
  struct Notice {
    unsigned long id;
    enumQORObjTreeReason reason;
  };
  struct Place {
    CBSTree* collection;
    std::size_t count;
  };
  struct Candidate {
    const CQORObjTreeNode* node;
    std::uint32_t id;
    bool comes;
  };
  // The structure locked, and the journal deaf, while the host is called.
  class Locked {
   public:
    explicit Locked(CQORObjTree& tree) : tree_(tree), journal_(tree.undo) {
      ++tree.deletionCallbacks;
      tree.undo = nullptr;
    }
    ~Locked() {
      --tree_.deletionCallbacks;
      tree_.undo = journal_;
    }
    Locked(const Locked&) = delete;
    Locked& operator=(const Locked&) = delete;

   private:
    CQORObjTree& tree_;
    UndoJournal* journal_;
  };

  template <class Visit>
  void ForEach(Visit visit) {
    std::vector<UndoRecord>& records = step_.records;
    if (forth_) {
      for (UndoRecord& record : records) visit(record);
    } else {
      for (std::size_t i = records.size(); i-- > 0;) visit(records[i]);
    }
  }

  EffectKind Effect(const UndoRecord& record) const {
    switch (record.kind) {
      case UndoRecordKind::kIn:
        return forth_ ? kBringIn : kTakeOut;
      case UndoRecordKind::kOut:
        return forth_ ? kTakeOut : kBringIn;
      case UndoRecordKind::kLinkOn:
        return forth_ ? kLink : kUnlink;
      case UndoRecordKind::kLinkOff:
        return forth_ ? kUnlink : kLink;
      default:
        return kExchange;
    }
  }

  static std::size_t TableIndex(QOR_OBJ_NODE_TYPE kind) { return Kinds::IdTableIndex(kind); }

  // An object that comes and goes in one run (added and deleted in one
  // step) was out of the tree before and is after: the host hears nothing
  // of it.
  void Heard(const CQORObjTreeNode* node, std::uint32_t id, bool comes) {
    if (!CallsBack(node->NodeType())) return;
    candidates_.push_back({node, id, comes});
    if (both_) ++effects_[node];
  }
  void SortHeard() {
    for (const Candidate& candidate : candidates_) {
      if (both_ && effects_[candidate.node] != 1) continue;
      const QOR_OBJ_NODE_TYPE kind = candidate.node->NodeType();
      if (candidate.comes) {
        coming_.push_back({candidate.id, AddedReason(kind)});
      } else {
        going_.push_back({candidate.id, DeletedReason(kind)});
      }
    }
  }

  void Count(CBSTree* collection) {
    if (!places_.empty() && places_.back().collection == collection) {
      ++places_.back().count;
      return;
    }
    const auto found = placeOf_.emplace(collection, places_.size());
    if (!found.second) {
      ++places_[found.first->second].count;
      return;
    }
    places_.push_back({collection, 1});
  }

  void BringIn(UndoRecord& record) noexcept {
    CQORObjTreeNode* node = record.node;
    assert(record.kept);
    CIdPointers* table = qortree_internal::Registry::TableOf(tree_, node->NodeType());
    const std::uint32_t id = record.word;
    if (record.kind == UndoRecordKind::kIn) {
      // The id it was given then is the one the table hands out next again.
      assert(table->NextIdInRoom() == id);
      const int allocated = table->AllocateId(node);
      assert(allocated != 0 && node->Id() == id);
      (void)allocated;
    } else if (record.released) {
      const int back = table->UndoRelease(id, node);
      assert(back != 0);
      (void)back;
    }
    CQORObjTreeNode* parent = node->Parent();
    TBSTree<CQORObjTreeNode>* collection =
        parent == nullptr
            ? tree_.sources
            : (node->IsStream() != 0 ? parent->ExistingStreams() : parent->ExistingChildren());
    assert(collection != nullptr && collection->Search(node->Name()) == nullptr);
    NodeAccess::MarkHeld(node, collection->Place(node, id));
    const std::size_t slot = FiledSlot(record);
    if (slot != 0) tree_.filedTexts->Insert(std::move(step_.filed[slot - 1]));
    record.kept = false;
  }

  void TakeOutOf(UndoRecord& record) noexcept {
    CQORObjTreeNode* node = record.node;
    assert(!record.kept && qortree_internal::Registry::Holds(tree_, node));
    qortree_internal::Watches::MarkWatchesGone(tree_, node);
    CIdPointers* table = qortree_internal::Registry::TableOf(tree_, node->NodeType());
    const std::uint32_t id = record.word;
    if (node->IsTavrinComp() != 0 && tree_.filedTexts != nullptr) {
      FiledTexts::Kept kept = tree_.filedTexts->Extract(id);
      // A linked add's component had no record when it was linked, nor has
      // it now that the step is taken back to that point.
      assert(kept.empty() || !record.linked);
      if (!kept.empty()) {
        if (record.filed == 0) {
          step_.filed.push_back(FiledTexts::Kept());  // room made in Prepare
          record.filed = step_.filed.size();
        }
        step_.filed[record.filed - 1] = std::move(kept);
      }
    }
    if (record.kind == UndoRecordKind::kIn) {
      const int back = table->UndoAllocation(id, record.fromTop);
      assert(back != 0);
      (void)back;
    } else if (record.released) {
      table->ReleaseId(id);
    }
    TBSTree<CQORObjTreeNode>* collection = ExistingCollectionOf(node, tree_.sources);
    static_cast<void>(collection->TakeOut(NodeAccess::HeldBy(node)));
    NodeAccess::MarkHeld(node, nullptr);
    record.kept = true;
  }

  // Links `taComp` to `model` in a holder made in Prepare.
  static void Link(CQORObjTreeNode* model, CQORObjTreeNode* taComp,
                   std::unique_ptr<CQORObjTreeNodeHolder>& holder) noexcept {
    CQORObjTreeNodeHolder* made = holder.release();
    *made = CQORObjTreeNodeHolder(taComp);
    model->Links()->Place(made, taComp->Id());
    NodeAccess::AttachCreator(taComp, model);
  }

  // The tree passed the check before the change, and each record finds the
  // tree as it was when the record was made: the model links the component,
  // under its name (a model links one component of a name).
  static void Unlink(CQORObjTreeNode* model, CQORObjTreeNode* taComp) noexcept {
    NodeAccess::AttachCreator(taComp, nullptr);
    TBSTree<CQORObjTreeNodeHolder>* links = model->ExistingLinks();
    assert(links != nullptr);
    CTreeNode* entry = links->Search(taComp->Name());
    assert(entry != nullptr &&
           static_cast<const CQORObjTreeNodeHolder*>(entry->Item())->Node() == taComp);
    static_cast<void>(links->DeleteNode(entry));
  }

  CQORObjTree& tree_;
  UndoStep& step_;
  const bool forth_;
  std::vector<Candidate> candidates_;
  bool both_ = false;
  std::unordered_map<const CQORObjTreeNode*, int> effects_;
  std::vector<Notice> going_;
  std::vector<Notice> coming_;
  std::vector<Place> places_;
  std::unordered_map<const CBSTree*, std::size_t> placeOf_;  // index in places_
  std::vector<CBSTree*> reserved_;
  std::vector<std::unique_ptr<CQORObjTreeNodeHolder>> holders_;
};

int UndoAccess::Step(CQORObjTree& tree, bool forth) {
  UndoJournal* journal = tree.undo;
  if (StructureLocked(tree)) return Fail(tree, QOR_FAILURE_LOCKED);
  if (journal == nullptr) return Fail(tree, QOR_FAILURE_NO_STEP);
  if (journal->depth != 0) return Fail(tree, QOR_FAILURE_LOCKED);
  std::vector<std::unique_ptr<UndoStep>>& from = forth ? journal->redo : journal->undo;
  std::vector<std::unique_ptr<UndoStep>>& to = forth ? journal->undo : journal->redo;
  if (from.size() == (forth ? 0 : journal->undoFirst)) return Fail(tree, QOR_FAILURE_NO_STEP);
  // A tree changed behind its back may hold freed nodes that the records
  // name: the check reads no pointer it has not found in the tree.
  if (qortree_internal::Checks::CheckTree(tree, nullptr, nullptr) == 0)
    return Fail(tree, QOR_FAILURE_JOURNAL_MISMATCH);
  Run run(tree, *from.back(), forth);
  run.Prepare();
  Room(to, 1);

  run.CallGoing();
  run.Apply();
  to.push_back(std::move(from.back()));
  from.pop_back();
  Trim(*journal);
  run.CallComing();
  return Done(tree, 1);
}

}  // namespace qortree_internal

// ---- The tree's members ----------------------------------------------------------

int CQORObjTree::EnableUndo(std::size_t maxSteps) {
  return qortree_internal::UndoAccess::Enable(*this, maxSteps);
}

int CQORObjTree::BeginUndoStep() {
  return qortree_internal::UndoAccess::Begin(*this);
}

int CQORObjTree::EndUndoStep() {
  return qortree_internal::UndoAccess::End(*this);
}

int CQORObjTree::Undo() {
  return qortree_internal::UndoAccess::Step(*this, false);
}

int CQORObjTree::Redo() {
  return qortree_internal::UndoAccess::Step(*this, true);
}

std::size_t CQORObjTree::UndoSteps() const {
  return qortree_internal::UndoAccess::Steps(*this, false);
}

std::size_t CQORObjTree::RedoSteps() const {
  return qortree_internal::UndoAccess::Steps(*this, true);
}

void CQORObjTree::ClearUndo() {
  qortree_internal::UndoAccess::Clear(*this);
}

// NOLINTEND(cppcoreguidelines-pro-type-union-access)

QORTREE_NAMESPACE_END
