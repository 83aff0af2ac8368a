// The model's operations, each following the documented steps of the tree's
// operation of the same name.
#include "model/tree_model.h"

#include <cassert>
#include <memory>
#include <utility>

#include "model/format.h"
#include "tree/kinds.h"

namespace model {

// Keeps a whole object tree by value in one State: a map from id to Node, in which parents,
// children and mapping links name each other by id, so that the State can be copied, moved or kept
// whole. An add checks its arguments, gets an id and a serial from MakeNode, files the id under
// the folded name in its parent and then, except for streams, tells the listener. A deletion runs
// through DeleteOne to the steps of the node's kind, which tell the listener first, then clear
// what hangs below, then call RemoveNode. Listeners run under a raised lockDepth_ during deletions
// but not during adds, so code after an add's callback must look its node up again.
const char kSimContainerName[] = "__$$__CONTAINER_SIMULATOR__OBJECTS__";
const char kTaCompContainerName[] = "__$$__CONTAINER_TAVRIN__OBJECTS__";

namespace {

using qortree_internal::KindInfo;
using qortree_internal::Kinds;

// The model names the kinds by the host's values; their ranges, class codes
// and stream classes are the library's description of the kinds.
constexpr bool SameKind(Kind model, QOR_OBJ_NODE_TYPE host) {
  // The two enumerations are different types, so their values are compared as integers.
  return static_cast<int>(model) == static_cast<int>(host);
}
// KindOfId casts the host's value straight to the model's, and the deletion loops run from
// kProcessStream to kUserStream, so a shift in either enumeration has to stop the build here.
static_assert(SameKind(kSource, QOR_NODE_SOURCE) && SameKind(kTaComp, QOR_NODE_TAVRIN_COMP) &&
                  SameKind(kProcessStream, QOR_NODE_PROCESS_STREAM) &&
                  SameKind(kUserStream, QOR_NODE_USER_STREAM) &&
                  SameKind(kContainer, QOR_NODE_COLLECTION),
              "the model's kinds are the host's");

bool IsStreamKind(int kind) {
  return Kinds::IsStreamKind(kind);
}

// The position of the range of `kind` in State::ranges.
std::size_t RangeIndex(int kind) {
  // A kind that carries no ids has no range, and its index would reach past the end of
  // State::ranges.
  assert(Kinds::IdTableIndex(kind) < Kinds::kIdTableCount);
  return Kinds::IdTableIndex(kind);
}

// The ids come in the byte order of the folded names, not in the order of adding. The result is a
// copy, so the deletion steps can walk it while the collection itself shrinks.
IdList Values(const std::map<std::string, Id>& collection) {
  IdList ids;
  ids.reserve(collection.size());
  for (const auto& entry : collection) ids.push_back(entry.second);
  return ids;
}

void Append(IdList& to, const IdList& from) {
  to.insert(to.end(), from.begin(), from.end());
}

void AppendValues(IdList& to, const std::map<std::string, Id>& collection) {
  for (const auto& entry : collection) to.push_back(entry.second);
}

// Index 0 for the simulator container, 1 for the component container, -1 for
// any other name.
int ContainerIndex(const Text& name) {
  // Both sides are folded, so the container names match in either case. A null name is treated as
  // an unknown one.
  if (!name) return -1;
  const std::string folded = Fold(*name);
  if (folded == Fold(kSimContainerName)) return 0;
  if (folded == Fold(kTaCompContainerName)) return 1;
  return -1;
}

const char* KindWord(int kind) {
  switch (kind) {
    case kSource:
      return "source";
    case kArea:
      return "area";
    case kSimModel:
      return "model";
    case kTaComp:
      return "comp";
    default:
      return "stream";
  }
}

}  // namespace

std::string Fold(const std::string& name) {
  // Only the 26 ASCII capitals change, whatever the locale: "Area_1" becomes "area_1", while bytes
  // from 0x80 up stay as they are. The result serves as the key in the name maps, whereas the node
  // keeps the spelling it was given.
  std::string folded = name;
  for (char& byte : folded) {
    if (byte >= 'A' && byte <= 'Z') byte = static_cast<char>(byte - 'A' + 'a');
  }
  return folded;
}

int StreamClassToKind(unsigned long streamClass) {
  return Kinds::StreamKindOf(streamClass);
}

unsigned long KindToStreamClass(int kind) {
  // The 0 for a kind that is not a stream is also the value GetSourceStreamIds takes to mean any
  // class.
  return Kinds::IsStreamKind(kind) ? Kinds::Of(kind).classCode : 0;
}

unsigned long ClassIdOf(int kind) {
  return Kinds::Of(kind).classCode;
}

int KindOfId(Id id) {
  // The range alone decides, so an id gets a kind here even when no node holds it. NodeById adds
  // the lookup.
  const KindInfo* entry = Kinds::IdTableHolding(id);
  return entry != nullptr ? static_cast<int>(entry->kind) : kUnknown;
}

std::string ItemTextOf(const std::string& name) {
  // A name of 14 bytes or fewer has no item text; one of 17 bytes gives its last three. At most
  // 511 bytes are taken, so a name of 600 bytes gives bytes 14 to 524.
  if (name.size() <= 14) return std::string();
  std::string item = name.substr(14, 511);
  // A cut inside a UTF-8 character goes back to its first byte: the byte cut
  // off continues a sequence whose lead stands among the last three kept and
  // whose length reaches past the cut.
  if (name.size() <= 14 + 511 || (static_cast<unsigned char>(name[14 + 511]) & 0xC0) != 0x80) {
    // Either the name ended before the limit, or the first byte left out starts a character of its
    // own, so the cut splits nothing.
    return item;
  }
  // `back` counts the bytes kept from the one looked at to the end. For a three-byte character at
  // name bytes 523 to 525, byte 524 is a continuation (back 1) and byte 523 is the lead (back 2);
  // it needs 3, so the item shrinks from 511 to 509 bytes.
  for (std::size_t back = 1; back <= 4 && back <= item.size(); ++back) {
    const auto byte = static_cast<unsigned char>(item[item.size() - back]);
    if ((byte & 0xC0) == 0x80) continue;
    const std::size_t needs = byte >= 0xF0 && byte <= 0xF7   ? 4
                              : byte >= 0xE0 && byte <= 0xEF ? 3
                              : byte >= 0xC0 && byte <= 0xDF ? 2
                                                             : 0;
    // A sequence that ends before the cut has needs <= back and stays, as does an ASCII byte, for
    // which needs is 0.
    if (needs > back) item.resize(item.size() - back);
    break;
  }
  return item;
}

Id IdRange::Allocate() {
  // Released ids go out again before new ones. The list is not shortened: reuseFrom_ moves past
  // each id given out again.
  if (reuseFrom_ < released_.size()) return released_[reuseFrom_++];
  // With a range of 10 to 12 and three ids handed out, 10 + 3 is past 12 and the answer is 0,
  // which MakeNode passes on as an exhausted range.
  if (first_ + handedOut_ > last_) return 0;
  return first_ + handedOut_++;
}

void Buffer::Write(const std::string& text) {
  // The caller must have checked the room with Fits. Only the text and its closing zero byte are
  // replaced; what the buffer held beyond them stays.
  assert(given && bytes.size() >= text.size() + 1);
  bytes.replace(0, text.size() + 1, text + '\0');
}

// ---- Component map ----------------------------------------------------------

namespace {

// The non-empty lines of a text: what adding it filed.
TextList LinesOf(const std::string& text) {
  TextList lines;
  std::size_t begin = 0;
  // For "a\n\nb" the turns begin at 0, 2 and 3 and give "a", nothing and "b"; the next begin, 5,
  // is past the size of 4 and ends the loop. A text that ends in a line feed takes one last turn
  // with begin equal to the size, which files nothing.
  while (begin <= text.size()) {
    std::size_t end = text.find('\n', begin);
    if (end == std::string::npos) end = text.size();
    if (end > begin) lines.push_back(text.substr(begin, end - begin));
    begin = end + 1;
  }
  return lines;
}

// Deleting a text takes back each line that adding it filed (the first equal
// item for each), so that a text of several lines leaves none behind.
void DeleteLines(TextList& list, const std::string& text) {
  for (const std::string& line : LinesOf(text)) {
    for (auto it = list.begin(); it != list.end(); ++it) {
      if (*it == line) {
        // One item goes for each line, because another component may have filed the same text:
        // from "x", "x" a deletion of "x" leaves one. The erase invalidates the iterator, so the
        // loop must end here.
        list.erase(it);
        break;
      }
    }
  }
}

}  // namespace

int CompMapModel::Add(int selector, const Text& area, const std::string& text) {
  // The area is used as given, without folding, so "pump" and "PUMP" have separate lists here
  // although they name the same area in the tree.
  if (!area || area->empty()) return 0;
  // An existing list is kept and extended. A new area gets its entry even when the text has no
  // lines, so GetOneList finds it afterwards with an empty list.
  auto placed = lists[selector != 0 ? 1 : 0].try_emplace(*area);
  for (std::string& line : LinesOf(text)) placed.first->second.push_back(std::move(line));
  // The result tells whether the area already had an entry: the first text filed for an area gives
  // 0, later ones give 1.
  return placed.second ? 0 : 1;
}

int CompMapModel::Delete(const Text& area, const std::string& item, const std::string& display) {
  if (!area || area->empty()) return 0;
  auto items = lists[0].find(*area);
  auto displays = lists[1].find(*area);
  // An area known to just one of the two maps is enough to go on. Lists that become empty keep
  // their entry, so the area is still found after its last text has gone.
  if (items == lists[0].end() && displays == lists[1].end()) return 0;
  if (items != lists[0].end()) DeleteLines(items->second, item);
  if (displays != lists[1].end()) DeleteLines(displays->second, display);
  return 1;
}

int CompMapModel::GetOneList(const Text& area, TextList& out, int selector) const {
  if (!area || area->empty()) return 0;
  const auto& map = lists[selector != 0 ? 1 : 0];
  auto entry = map.find(*area);
  if (entry == map.end()) return 0;
  // The list is replaced here, while GetTotalList appends to what the caller passes. When the area
  // is not found, `out` keeps its content.
  out = entry->second;
  return 1;
}

int CompMapModel::GetTotalList(TextList& out, int selector) const {
  for (const auto& entry : lists[selector != 0 ? 1 : 0]) {
    out.insert(out.end(), entry.second.begin(), entry.second.end());
  }
  return 1;
}

// ---- Frame ------------------------------------------------------------------

TreeModel::State::State() {
  // The ranges are filled in the order of Kinds::kIdTables, the order on which RangeIndex relies.
  for (const KindInfo& range : Kinds::kIdTables) ranges.emplace_back(range.first, range.last);
}

TreeModel::TreeModel() = default;

TreeModel::TreeModel(const TreeModel& other) : state_(other.state_) {
  // The copied nextSerial already lies past the serials of the copied nodes, so no lower bound is
  // needed. The listener and its settings are not taken from `other`.
  Renumber(0);
}

TreeModel& TreeModel::operator=(const TreeModel& other) {
  if (Locked()) {
    Fail(kLocked);
    return *this;
  }
  // Without this test, assigning a tree to itself would report the deletion of its own objects and
  // give them new serials.
  if (this == &other) {
    Done(1);
    return *this;
  }
  // The copy is made first: what the callback does to `other` during the
  // deletions does not reach this tree.
  State copy = other.state_;
  DeleteAllSources(nullptr);
  // Read before the move overwrites it. If this tree stood at 9 and the copy stands at 5, Renumber
  // starts at 9, so no copied node takes the serial of a node this tree had.
  const std::uint64_t before = state_.nextSerial;
  state_ = std::move(copy);
  Renumber(before);
  // The form with context hears, once, that the tree now holds a copy.
  if (callbackOn_ && withContext_ && listener_ != nullptr) {
    listener_->OnCallback(*this, 0, kTreeReplaced);
  }
  Done(1);
  return *this;
}

void TreeModel::MoveFrom(TreeModel& other) {
  if (Locked()) {
    Fail(kLocked);
    return;
  }
  if (this == &other) {
    Done(1);
    return;
  }
  // The deletions are heard by this tree's own listener, so they must come before the listener of
  // `other` is taken over below.
  DeleteAllSources(nullptr);
  // The same objects change tree: no renumbering, as no copy is made.
  state_ = std::move(other.state_);
  // A moved-from State has no content to rely on; a fresh one leaves `other` an empty tree with
  // its full id ranges.
  other.state_ = State();
  listener_ = other.listener_;
  callbackOn_ = other.callbackOn_;
  withContext_ = other.withContext_;
  other.SetCallBack(nullptr, false);
  other.failure_ = kNone;
  Done(1);
}

void TreeModel::SwapWith(TreeModel& other) {
  // No node is added or deleted, so no callback runs. The lock depth and the recorded failure stay
  // with each tree.
  std::swap(state_, other.state_);
  std::swap(listener_, other.listener_);
  std::swap(callbackOn_, other.callbackOn_);
  std::swap(withContext_, other.withContext_);
}

void TreeModel::Renumber(std::uint64_t atLeast) {
  // A copied object is another node than the one it was copied from, as in
  // the tree, whose copies are new nodes: numbering them after every node
  // this tree had keeps them apart.
  if (state_.nextSerial < atLeast) state_.nextSerial = atLeast;
  for (auto& entry : state_.nodes) entry.second.serial = state_.nextSerial++;
}

void TreeModel::Destroy() {
  const IdList sources = Values(state_.sources);
  try {
    // Goes straight to the steps instead of through DeleteAllSources, whose lock test could refuse
    // the deletion.
    DeleteSetSteps(sources, kSource, nullptr);
  } catch (...) {
    // The tree's destruction throws nothing: what a throwing callback left
    // goes without callbacks, and nothing reads the model afterwards.
    callbackOn_ = false;
  }
}

Node* TreeModel::Get(Id id) {
  // The map keeps its nodes in place, so the pointer stays valid while other nodes come and go,
  // until this node is erased or the whole state is replaced.
  auto found = state_.nodes.find(id);
  return found != state_.nodes.end() ? &found->second : nullptr;
}

const Node* TreeModel::Get(Id id) const {
  auto found = state_.nodes.find(id);
  return found != state_.nodes.end() ? &found->second : nullptr;
}

const Node* TreeModel::NodeById(Id id) const {
  // An id outside the ranges of the kinds is refused before the lookup. Get alone is for ids that
  // are already known to be held.
  if (KindOfId(id) == kUnknown) return nullptr;
  return Get(id);
}

const Node* TreeModel::GetOfKind(Id id, int kind) const {
  const Node* node = NodeById(id);
  return node != nullptr && node->kind == kind ? node : nullptr;
}

namespace {

// The structure locked while callbacks run, as during deletion callbacks.
struct DepthLock {
  // A depth rather than a flag, so that a lock ending inside another one leaves the outer one in
  // force.
  explicit DepthLock(int& depth) : depth_(depth) { ++depth_; }
  ~DepthLock() { --depth_; }
  DepthLock(const DepthLock&) = delete;
  DepthLock& operator=(const DepthLock&) = delete;
  int& depth_;
};

}  // namespace

void TreeModel::NotifyAdded(Id id, int reason) {
  // The lock is not raised here: the callback may add and delete, including the node just added.
  if (callbackOn_ && listener_ != nullptr) listener_->OnCallback(*this, id, reason);
}

void TreeModel::NotifyDeleting(Id id, int reason) {
  // The lock ends with the callback, also when the callback throws.
  const DepthLock lock(lockDepth_);
  // Called before anything is removed, so the listener still finds the node and what hangs below
  // it, while operations that test Locked() are refused until it returns.
  if (callbackOn_ && listener_ != nullptr) listener_->OnCallback(*this, id, reason);
}

Id TreeModel::MakeNode(int kind, const std::string& name, const Text& sourceText) {
  // An exhausted range ends the call before a node exists, so the caller has nothing to undo.
  // Filing the node under its parent is left to the caller.
  const Id id = state_.ranges[RangeIndex(kind)].Allocate();
  if (id == 0) return 0;
  Node& node = state_.nodes[id];
  node.id = id;
  // Ids are reused and serials tell their holders apart: a node deleted with id 7 and a new one
  // that gets id 7 have different serials, which is how a caller notices the change after a
  // callback.
  node.serial = state_.nextSerial++;
  node.kind = kind;
  node.name = name;
  node.sourceText = sourceText;
  return id;
}

void TreeModel::RemoveNode(Id id) {
  Node* node = Get(id);
  assert(node != nullptr);
  // The caller must have emptied and unlinked the node first; otherwise children would keep a
  // parent id, or components a creator, that no longer exists.
  assert(node->children.empty() && node->streams.empty() && node->models.empty() &&
         node->comps.empty() && node->links.empty() && node->creator == 0);
  state_.ranges[RangeIndex(node->kind)].Release(id);
  // The kind, the key and the parent are read from the node, so its own entry in the map has to be
  // erased last.
  const std::string key = Fold(node->name);
  // A source has no parent, so this pointer is used only in the other cases.
  Node* parent = Get(node->parent);
  switch (node->kind) {
    case kSource:
      state_.sources.erase(key);
      break;
    case kArea:
      parent->children.erase(key);
      break;
    case kSimModel:
      parent->models.erase(key);
      break;
    case kTaComp:
      parent->comps.erase(key);
      break;
    default:
      parent->streams.erase(key);
      break;
  }
  state_.nodes.erase(id);
}

// ---- Lookups and information ------------------------------------------------

const Node* TreeModel::FindSource(const Text& source) const {
  if (!source) return nullptr;
  // The lookup is by the folded name, so "pump" finds a source added as "PUMP". An empty name is
  // looked up like any other; only null is refused.
  auto found = state_.sources.find(Fold(*source));
  return found != state_.sources.end() ? Get(found->second) : nullptr;
}

const Node* TreeModel::FindArea(const Text& source, const Text& area) const {
  const Node* parent = FindSource(source);
  if (parent == nullptr || !area) return nullptr;
  auto found = parent->children.find(Fold(*area));
  return found != parent->children.end() ? Get(found->second) : nullptr;
}

const Node* TreeModel::FindContainer(const Text& source, const Text& area, const Text& container,
                                     int& which) const {
  const Node* parent = FindArea(source, area);
  // Set even when the area is not found, so the caller can tell an unknown container from a
  // missing area. The containers are not nodes of the model: what is returned is the area that
  // holds them.
  which = ContainerIndex(container);
  return parent != nullptr && which >= 0 ? parent : nullptr;
}

const Node* TreeModel::FindSimModel(const Text& source, const Text& area, const Text& name) const {
  const Node* parent = FindArea(source, area);
  if (parent == nullptr || !name) return nullptr;
  auto found = parent->models.find(Fold(*name));
  return found != parent->models.end() ? Get(found->second) : nullptr;
}

const Node* TreeModel::FindTaComp(const Text& source, const Text& area, const Text& name) const {
  const Node* parent = FindArea(source, area);
  if (parent == nullptr || !name) return nullptr;
  auto found = parent->comps.find(Fold(*name));
  return found != parent->comps.end() ? Get(found->second) : nullptr;
}

const Node* TreeModel::FindStream(const Text& source, const Text& name) const {
  const Node* parent = FindSource(source);
  if (parent == nullptr || !name) return nullptr;
  auto found = parent->streams.find(Fold(*name));
  return found != parent->streams.end() ? Get(found->second) : nullptr;
}

namespace {

// What an optional buffer receives: the node's text when it has one; when it
// has none, the empty text in a bounded buffer (so that a reused one shows
// nothing of an earlier object) and nothing in an unbounded one.
Text Shown(const Buffer& buffer, const Text& text) {
  if (!buffer.given) return std::nullopt;
  if (text) return text;
  if (buffer.size != Buffer::kUnbounded) return std::string();
  return std::nullopt;
}

}  // namespace

int TreeModel::GetInfoSource(Id id, Buffer& name, Buffer& display) const {
  const Node* node = GetOfKind(id, kSource);
  if (node == nullptr || !name.given) return 0;
  const Text shownDisplay = Shown(display, node->display);
  const bool copyDisplay = shownDisplay.has_value();
  // The room in both buffers is checked before the first write, so a call that fails leaves them
  // as they were. The other GetInfo methods keep the same order.
  if (!name.Fits(node->name) || (copyDisplay && !display.Fits(*shownDisplay))) return 0;
  name.Write(node->name);
  if (copyDisplay) display.Write(*shownDisplay);
  return 1;
}

int TreeModel::GetInfoArea(Id id, Buffer& source, Buffer& area, Buffer& display) const {
  const Node* node = GetOfKind(id, kArea);
  if (node == nullptr || !source.given || !area.given) return 0;
  const Node* parent = Get(node->parent);
  const Text shownDisplay = Shown(display, node->display);
  const bool copyDisplay = shownDisplay.has_value();
  if (!source.Fits(parent->name) || !area.Fits(node->name) ||
      (copyDisplay && !display.Fits(*shownDisplay))) {
    return 0;
  }
  source.Write(parent->name);
  area.Write(node->name);
  if (copyDisplay) display.Write(*shownDisplay);
  return 1;
}

int TreeModel::GetInfoObject(int kind, Id id, Buffer& source, Buffer& area, Buffer& name,
                             Buffer& display, Buffer& modelText) const {
  const Node* node = GetOfKind(id, kind);
  if (node == nullptr || !source.given || !area.given || !name.given) return 0;
  // The way up is not tested for null: models and components are made only under an area, and
  // areas only under a source.
  const Node* parentArea = Get(node->parent);
  const Node* parentSource = Get(parentArea->parent);
  const Text shownDisplay = Shown(display, node->display);
  const bool copyDisplay = shownDisplay.has_value();
  const Text shownModel = Shown(modelText, node->modelText);
  const bool copyModel = shownModel.has_value();
  if (!source.Fits(parentSource->name) || !area.Fits(parentArea->name) || !name.Fits(node->name) ||
      (copyDisplay && !display.Fits(*shownDisplay)) ||
      (copyModel && !modelText.Fits(*shownModel))) {
    return 0;
  }
  source.Write(parentSource->name);
  area.Write(parentArea->name);
  name.Write(node->name);
  if (copyDisplay) display.Write(*shownDisplay);
  if (copyModel) modelText.Write(*shownModel);
  return 1;
}

int TreeModel::GetInfoStream(Id id, Buffer& source, Buffer& name, unsigned long& streamClass,
                             Buffer& display) const {
  const Node* node = NodeById(id);
  // One method serves the four stream kinds; the class handed back tells the caller which of them
  // it is.
  if (node == nullptr || !IsStreamKind(node->kind) || !source.given || !name.given) return 0;
  const Node* parent = Get(node->parent);
  const Text shownDisplay = Shown(display, node->display);
  const bool copyDisplay = shownDisplay.has_value();
  if (!source.Fits(parent->name) || !name.Fits(node->name) ||
      (copyDisplay && !display.Fits(*shownDisplay))) {
    return 0;
  }
  source.Write(parent->name);
  name.Write(node->name);
  streamClass = KindToStreamClass(node->kind);
  if (copyDisplay) display.Write(*shownDisplay);
  return 1;
}

int TreeModel::SetDisplayName(Id id, const Text& display) {
  // The lock is not tested, so a display name can be changed during a deletion callback. Null is
  // refused here, while SetNodeDisplayName takes it to clear the name.
  if (!display) return Fail(kNoName);
  if (NodeById(id) == nullptr) return Fail(kNoObject);
  Get(id)->display = display;
  return Done(1);
}

void TreeModel::SetData(Id id, std::uint64_t value) {
  if (NodeById(id) != nullptr) Get(id)->data = value;
}

void TreeModel::SetConfig(Id id, const Text& config) {
  if (NodeById(id) != nullptr) Get(id)->config = config;
}

void TreeModel::SetNodeDisplayName(Id id, const Text& display) {
  if (NodeById(id) != nullptr) Get(id)->display = display;
}

// ---- Building -----------------------------------------------------------------

Id TreeModel::AddSource(const Text& source, const Text& display, int origin) {
  if (Locked()) return Fail(kLocked);
  if (!source) return Fail(kNoName);
  // Names are compared folded, so "s" is refused where "S" stands.
  if (FindSource(source) != nullptr) return Fail(kNameTaken);
  const Id id = MakeNode(kSource, *source, source);
  if (id == 0) return Fail(kRangeExhausted);
  Node* node = Get(id);
  node->origin = origin;
  node->display = display;
  state_.sources[Fold(*source)] = id;
  // The callback comes when the source is filed and complete, so the listener can look it up and
  // add below it. The id is returned even if the callback deleted the source.
  NotifyAdded(id, kSourceAdded);
  return Done(id);
}

Id TreeModel::AddArea(const Text& source, const Text& area, const Text& display, int origin) {
  if (Locked()) return Fail(kLocked);
  if (!area) return Fail(kNoName);
  const Node* parent = FindSource(source);
  if (parent == nullptr) return Fail(kNoSource);
  if (parent->children.count(Fold(*area)) != 0) return Fail(kNameTaken);
  const Id parentId = parent->id;
  // The node keeps the source's name as this caller spelled it, which may differ in case from the
  // name of the source itself.
  const Id id = MakeNode(kArea, *area, source);
  if (id == 0) return Fail(kRangeExhausted);
  Node* node = Get(id);
  node->parent = parentId;
  node->origin = origin;
  node->display = display;
  // The lookup above gives a read-only node; the writable one is fetched again by id.
  Get(parentId)->children[Fold(*area)] = id;
  NotifyAdded(id, kAreaAdded);
  return Done(id);
}

Id TreeModel::AddSimModel(const Text& source, const Text& area, const Text& name,
                          const Text& display, const Text& modelText) {
  if (Locked()) return Fail(kLocked);
  if (!name) return Fail(kNoName);
  // FindArea would fail on a missing source too. The separate test lets the caller tell kNoSource
  // from kNoArea.
  if (FindSource(source) == nullptr) return Fail(kNoSource);
  const Node* parent = FindArea(source, area);
  if (parent == nullptr) return Fail(kNoArea);
  // Models and components have separate maps, so one of each may bear the same name in one area.
  if (parent->models.count(Fold(*name)) != 0) return Fail(kNameTaken);
  const Id parentId = parent->id;
  const Id id = MakeNode(kSimModel, *name, source);
  if (id == 0) return Fail(kRangeExhausted);
  Node* node = Get(id);
  node->parent = parentId;
  node->display = display;
  node->modelText = modelText;
  Get(parentId)->models[Fold(*name)] = id;
  NotifyAdded(id, kSimModelAdded);
  return Done(id);
}

Id TreeModel::AddTaComp(const Text& source, const Text& area, const Text& name, const Text& display,
                        const Text& modelText) {
  // The caller of this form gets the id alone and is not told whether the component outlived its
  // callback.
  bool stands = false;
  return AddTaCompSeeing(source, area, name, display, modelText, stands);
}

Id TreeModel::AddTaCompSeeing(const Text& source, const Text& area, const Text& name,
                              const Text& display, const Text& modelText, bool& stands) {
  // Set true only once the component has outlived its callback. The id does not say this: it is
  // returned also when the component is gone.
  stands = false;
  if (Locked()) return Fail(kLocked);
  if (!name) return Fail(kNoName);
  if (FindSource(source) == nullptr) return Fail(kNoSource);
  const Node* parent = FindArea(source, area);
  if (parent == nullptr) return Fail(kNoArea);
  if (parent->comps.count(Fold(*name)) != 0) return Fail(kNameTaken);
  const Id parentId = parent->id;
  const Id id = MakeNode(kTaComp, *name, source);
  if (id == 0) return Fail(kRangeExhausted);
  Node* node = Get(id);
  node->parent = parentId;
  node->display = display;
  node->modelText = modelText;
  Get(parentId)->comps[Fold(*name)] = id;
  // Read before the callback, since afterwards `node` may point to an erased entry and the id may
  // belong to another component.
  const std::uint64_t serial = node->serial;
  // The callback comes before the component map entries; it may change the
  // tree, so nothing of the node is read after it. A component that the
  // callback deleted gets no entries: they would outlive it. One whose
  // callback threw stands, and is filed.
  try {
    NotifyAdded(id, kTaCompAdded);
  } catch (...) {
    const Node* left = Get(id);
    if (left != nullptr && left->serial == serial) FileMapTexts(id, area, *name, display);
    throw;
  }
  const Node* added = Get(id);
  if (added == nullptr || added->serial != serial) return Done(id);
  stands = true;
  FileMapTexts(id, area, *name, display);
  return Done(id);
}

void TreeModel::FileMapTexts(Id id, const Text& area, const std::string& name,
                             const Text& display) {
  Node* node = Get(id);
  node->filed = true;
  // The texts are kept on the node as they were filed. The key is the area as the caller spelled
  // it, so "pump" stays the key even if the area is named "PUMP", and a display name changed later
  // does not keep the deletion from finding the old lines.
  node->filedKey = area.value_or(std::string());
  node->filedDisplay = display.value_or(std::string());
  // Selector 0 files the item text cut from the name and selector 1 the display name, the order in
  // which CompMapModel::Delete expects them.
  state_.cmpMap.Add(0, area, ItemTextOf(name));
  state_.cmpMap.Add(1, area, node->filedDisplay);
}

Id TreeModel::AddStream(const Text& source, const Text& name, unsigned long streamClass,
                        const Text& display) {
  if (Locked()) return Fail(kLocked);
  if (!name || name->empty()) return Fail(kNoName);
  const int kind = StreamClassToKind(streamClass);
  if (kind == kUnknown) return Fail(kBadClass);
  // An empty source name takes no streams, even where a source has it.
  if (!source || source->empty()) return Fail(kNoSource);
  const Node* parent = FindSource(source);
  if (parent == nullptr) return Fail(kNoSource);
  // The stream kinds share one map, so two streams of different classes cannot have the same name
  // under one source.
  if (parent->streams.count(Fold(*name)) != 0) return Fail(kNameTaken);
  const Id parentId = parent->id;
  // A stream takes the origin its source has at this moment and, unlike the other objects, is
  // added without a callback.
  const int origin = parent->origin;
  const Id id = MakeNode(kind, *name, source);
  if (id == 0) return Fail(kRangeExhausted);
  Node* node = Get(id);
  node->parent = parentId;
  node->origin = origin;
  node->display = display;
  Get(parentId)->streams[Fold(*name)] = id;
  return Done(id);
}

Id TreeModel::AddMappedTaComp(const Text& source, const Text& area, const Text& name, Id simModel,
                              const Text& display, const Text& modelText) {
  if (Locked()) return Fail(kLocked);
  if (GetOfKind(simModel, kSimModel) == nullptr) return Fail(kNoObject);
  // The model is watched across the component's callback as the component
  // is: a model deleted there is gone, even when another took its id.
  const std::uint64_t modelSerial = Get(simModel)->serial;
  bool stands = false;
  // The model text is held back until after the callback, so the listener sees the component
  // without it and without its mapping link.
  const Id id = AddTaCompSeeing(source, area, name, display, std::nullopt, stands);
  // The component's callback may have deleted it (another may have taken its
  // id), or the model.
  // A failed add has recorded its own reason.
  if (id == 0) return 0;
  if (!stands) return Fail(kNoObject);
  const Node* model = Get(simModel);
  // If the callback deleted the model, the component stays, unmapped, and the call still succeeds.
  if (model != nullptr && model->serial == modelSerial) SetMappingLink(simModel, id);
  Node* node = Get(id);
  // Set again because the callback may have changed it: the display name given by the caller wins.
  if (display) node->display = display;
  if (modelText) node->modelText = modelText;
  return Done(id);
}

// ---- Listings -----------------------------------------------------------------

int TreeModel::GetSources(IdList* list, int origin) const {
  if (list == nullptr) return 0;
  for (const auto& entry : state_.sources) {
    // Origin 0 lists the sources of any origin. Like the other listings, this one appends to the
    // list and does not clear it.
    if (origin == 0 || Get(entry.second)->origin == origin) list->push_back(entry.second);
  }
  return 1;
}

int TreeModel::GetSourceAreas(Id source, IdList* list) const {
  const Node* node = GetOfKind(source, kSource);
  if (list == nullptr || node == nullptr) return 0;
  AppendValues(*list, node->children);
  return 1;
}

int TreeModel::GetAreaContainerIds(Id area, const Text& container, IdList* list) const {
  const Node* node = GetOfKind(area, kArea);
  const int which = ContainerIndex(container);
  if (list == nullptr || node == nullptr || which < 0) return 0;
  AppendValues(*list, which == 0 ? node->models : node->comps);
  return 1;
}

int TreeModel::GetAreaSimIds(Id area, IdList* list) const {
  return GetAreaContainerIds(area, std::string(kSimContainerName), list);
}

int TreeModel::GetAreaTaCompIds(Id area, IdList* list) const {
  return GetAreaContainerIds(area, std::string(kTaCompContainerName), list);
}

int TreeModel::GetSourceSimIds(Id source, IdList* list) const {
  const Node* node = GetOfKind(source, kSource);
  // Unlike GetSourceAreas, this reports 1 for an unknown source or a null list and adds nothing.
  // GetTreeTaCompIds relies on the same in GetSourceTaCompIds and passes its list on untested.
  if (node == nullptr || list == nullptr) return 1;
  for (const auto& area : node->children) AppendValues(*list, Get(area.second)->models);
  return 1;
}

int TreeModel::GetSourceTaCompIds(Id source, IdList* list) const {
  const Node* node = GetOfKind(source, kSource);
  if (node == nullptr || list == nullptr) return 1;
  for (const auto& area : node->children) AppendValues(*list, Get(area.second)->comps);
  return 1;
}

int TreeModel::GetTreeTaCompIds(IdList* list) const {
  for (const auto& source : state_.sources) GetSourceTaCompIds(source.second, list);
  return 1;
}

int TreeModel::GetSourceStreamIds(Id source, IdList* list, unsigned long streamClass) const {
  const Node* node = GetOfKind(source, kSource);
  if (list == nullptr || node == nullptr) return 0;
  for (const auto& stream : node->streams) {
    if (streamClass == 0 || KindToStreamClass(Get(stream.second)->kind) == streamClass) {
      list->push_back(stream.second);
    }
  }
  return 1;
}

// ---- Mapping links --------------------------------------------------------------

void TreeModel::Unlink(Id taComp) {
  Node* comp = Get(taComp);
  if (comp->creator == 0) return;
  Node* simModel = Get(comp->creator);
  // The creator and the model's entry are set and cleared as a pair: one without the other would
  // leave a link to an object that may be gone. The key is the component's own folded name.
  comp->creator = 0;
  simModel->links.erase(Fold(comp->name));
}

int TreeModel::SetMappingLink(Id simModel, Id taComp) {
  if (Locked()) return Fail(kLocked);
  if (GetOfKind(simModel, kSimModel) == nullptr || GetOfKind(taComp, kTaComp) == nullptr) {
    return Fail(kNoObject);
  }
  Node* comp = Get(taComp);
  // A component mapped to another model leaves that model's links first.
  if (comp->creator != 0 && comp->creator != simModel) Unlink(taComp);
  Node* target = Get(simModel);
  const std::string key = Fold(comp->name);
  auto held = target->links.find(key);
  // Links are keyed by name, and components of different areas may share one. If the model maps
  // "p1" to 40 and is now given 41, also named "P1", 40 loses its creator before 41 takes the
  // entry. When the entry is this same component, its creator is cleared here and set again below.
  if (held != target->links.end()) Get(held->second)->creator = 0;
  target->links[key] = taComp;
  comp->creator = simModel;
  return Done(1);
}

int TreeModel::RemoveMappingLink(Id taComp) {
  if (Locked()) return Fail(kLocked);
  if (GetOfKind(taComp, kTaComp) == nullptr) return Fail(kNoObject);
  // A component that is not mapped is left as it is, and the call still succeeds.
  Unlink(taComp);
  return Done(1);
}

int TreeModel::IsMappedTaComp(Id taComp) const {
  const Node* comp = GetOfKind(taComp, kTaComp);
  return comp != nullptr && comp->creator != 0 ? 1 : 0;
}

int TreeModel::GetTaCompSimParent(Id taComp, unsigned long& simModel) const {
  const Node* comp = GetOfKind(taComp, kTaComp);
  if (comp == nullptr || comp->creator == 0) return 0;
  // Written only when there is a link; otherwise the caller's variable keeps its value.
  simModel = comp->creator;
  return 1;
}

int TreeModel::GetSimModelImpactIds(Id simModel, IdList* list) const {
  const Node* node = GetOfKind(simModel, kSimModel);
  if (list == nullptr || node == nullptr) return 0;
  AppendValues(*list, node->links);
  return 1;
}

int TreeModel::GetSimModelMapIds(const IdList& simModels, IdList* list) const {
  if (list == nullptr) return 0;
  const IdList models = simModels;  // `list` may be the very same list
  // Ids that are not simulator models add nothing and do not change the result.
  for (Id id : models) GetSimModelImpactIds(id, list);
  return 1;
}

// ---- Impact analysis ------------------------------------------------------------

int TreeModel::GetImpactIds(Id id, IdList* list) const {
  if (list == nullptr) return 0;
  // The id's range picks the method, which then checks that the node exists. Streams have nothing
  // below them and give 0.
  switch (KindOfId(id)) {
    case kSource:
      return GetSourceImpactIds(id, list);
    case kArea:
      return GetAreaImpactIds(id, list);
    case kSimModel:
      return GetSimModelImpactIds(id, list);
    case kTaComp:
      return GetTaCompImpactIds(id, list);
    default:
      return 0;
  }
}

int TreeModel::GetSourceImpactIds(Id source, IdList* list) const {
  const Node* node = GetOfKind(source, kSource);
  if (list == nullptr || node == nullptr) return 0;
  const IdList areas = Values(node->children);
  // The areas come first as a block, then the objects of each, then the streams. For areas A1 and
  // A2 with one model each, that is A1, A2, m1, m2.
  Append(*list, areas);
  for (Id area : areas) GetAreaImpactIds(area, list);
  AppendValues(*list, node->streams);
  return 1;
}

int TreeModel::GetSourceImpactIds(Id source, int origin, IdList* list) const {
  const Node* node = GetOfKind(source, kSource);
  if (list == nullptr || node == nullptr) return 0;
  for (const auto& entry : node->children) {
    if (Get(entry.second)->origin != origin) continue;
    // Here each area is followed directly by its own objects (A1, m1, A2, m2), and streams are
    // left out.
    list->push_back(entry.second);
    GetAreaImpactIds(entry.second, list);
  }
  return 1;
}

int TreeModel::GetAreaImpactIds(Id area, IdList* list) const {
  const Node* node = GetOfKind(area, kArea);
  if (list == nullptr || node == nullptr) return 0;
  AppendValues(*list, node->models);
  AppendValues(*list, node->comps);
  return 1;
}

int TreeModel::GetTaCompImpactIds(Id, IdList* list) const {
  return list != nullptr ? 1 : 0;
}

// ---- Deletion -----------------------------------------------------------------

void TreeModel::DeleteOne(Id id, IdList* report) {
  // The node must exist, as the lookup is not tested.
  switch (Get(id)->kind) {
    case kSource:
      DeleteSourceSteps(id, report);
      break;
    case kArea:
      DeleteAreaSteps(id, report);
      break;
    case kSimModel:
      DeleteSimModelSteps(id, report);
      break;
    case kTaComp:
      DeleteTaCompSteps(id, report);
      break;
    default:
      // Streams go without a callback and report nothing.
      RemoveNode(id);
      break;
  }
}

void TreeModel::DeleteSetSteps(const IdList& ids, int kind, IdList* report) {
  for (Id id : ids) {
    // Each id is looked up when its turn comes, because an earlier deletion may have taken it
    // along, as a model takes its mapped components. Repeated ids and ids of another kind are
    // passed over.
    const Node* node = NodeById(id);
    if (node != nullptr && node->kind == kind) DeleteOne(id, report);
  }
}

void TreeModel::DeleteSourceSteps(Id id, IdList* report) {
  NotifyDeleting(id, kSourceDeleted);
  const IdList areas = Values(Get(id)->children);
  // Collected apart, so that the report can list the areas first and their contents after them,
  // although the contents are known first.
  IdList areaReport;
  DeleteSetSteps(areas, kArea, report != nullptr ? &areaReport : nullptr);
  const IdList streams = Values(Get(id)->streams);
  // Streams go kind by kind, in name order within a kind, while the report below lists them by
  // name alone.
  for (int kind = kProcessStream; kind <= kUserStream; ++kind)
    DeleteSetSteps(streams, kind, nullptr);
  RemoveNode(id);
  if (report == nullptr) return;
  Append(*report, areas);
  Append(*report, areaReport);
  Append(*report, streams);
}

void TreeModel::DeleteAreaSteps(Id id, IdList* report) {
  NotifyDeleting(id, kAreaDeleted);
  const IdList simModels = Values(Get(id)->models);
  const IdList taComps = Values(Get(id)->comps);
  IdList side;
  // The components go before the models. Each one unlinks itself, so a model deleted afterwards
  // finds only mapped components of other areas, and `side` does not repeat those already in
  // taComps.
  DeleteSetSteps(taComps, kTaComp, report != nullptr ? &side : nullptr);
  DeleteSetSteps(simModels, kSimModel, report != nullptr ? &side : nullptr);
  RemoveNode(id);
  if (report == nullptr) return;
  Append(*report, simModels);
  Append(*report, taComps);
  Append(*report, side);
}

void TreeModel::DeleteSimModelSteps(Id id, IdList* report) {
  NotifyDeleting(id, kSimModelDeleted);
  // Mapped components go with their model, whichever area they stand in. Each unlinks itself on
  // the way, which leaves `links` empty as RemoveNode requires.
  const IdList mapped = Values(Get(id)->links);
  DeleteSetSteps(mapped, kTaComp, nullptr);
  RemoveNode(id);
  if (report != nullptr) Append(*report, mapped);
}

void TreeModel::DeleteTaCompSteps(Id id, IdList* /*report: a component reports nothing*/) {
  NotifyDeleting(id, kTaCompDeleted);
  // What the add filed goes, under the key it was filed under; a component
  // whose adding callback is still running has nothing filed.
  const Node* comp = Get(id);
  if (comp->filed) {
    state_.cmpMap.Delete(comp->filedKey, ItemTextOf(comp->name), comp->filedDisplay);
  }
  // Has to come before RemoveNode, since the model's entry is found by the component's name and
  // creator.
  Unlink(id);
  RemoveNode(id);
}

int TreeModel::Delete(Id id, IdList* report) {
  if (Locked()) return Fail(kLocked);
  if (NodeById(id) == nullptr) return Fail(kNoObject);
  // The report receives what went along with the object, not the object's own id.
  DeleteOne(id, report);
  return Done(1);
}

int TreeModel::Delete(const NodeArg& node, IdList* report) {
  if (Locked()) return Fail(kLocked);
  if (node.state == NodeArg::kNull) return Fail(kNoObject);
  // A node argument that is neither null nor held deletes nothing, yet the call succeeds; only the
  // null one fails.
  if (node.state == NodeArg::kHeld && node.kind >= kSource && node.kind <= kUserStream) {
    DeleteOne(node.id, report);
  }
  return Done(1);
}

int TreeModel::Delete(const IdList* ids, IdList* report) {
  if (Locked()) return Fail(kLocked);
  if (ids == nullptr) return Fail(kNoList);
  const IdList order = *ids;  // `report` may be the very same list
  for (Id id : order) {
    // An id may have gone with an earlier one of the same list, or be given twice; it is passed
    // over without a failure.
    if (NodeById(id) != nullptr) DeleteOne(id, report);
  }
  return Done(1);
}

int TreeModel::DeleteSet(const IdList* ids, int kind, IdList* report) {
  if (Locked()) return Fail(kLocked);
  if (ids == nullptr) return Fail(kNoList);
  // Copied because `report` may be the same list, and appending to it during the walk would
  // invalidate the iteration.
  const IdList order = *ids;
  DeleteSetSteps(order, kind, report);
  return Done(1);
}

int TreeModel::DeleteStreamsSet(const IdList* ids, IdList* report, int kind) {
  if (Locked()) return Fail(kLocked);
  if (ids == nullptr) return Fail(kNoList);
  // A given kind makes this an ordinary DeleteSet. kUnknown stands for the stream kinds together,
  // taken one after another.
  if (kind != kUnknown) return DeleteSet(ids, kind, report);
  for (int streamKind = kProcessStream; streamKind <= kUserStream; ++streamKind) {
    const IdList order = *ids;
    DeleteSetSteps(order, streamKind, report);
  }
  return Done(1);
}

int TreeModel::DeleteAllSources(IdList* report) {
  if (Locked()) return Fail(kLocked);
  const IdList sources = Values(state_.sources);
  DeleteSetSteps(sources, kSource, report);
  return Done(1);
}

int TreeModel::DeleteOfKind(int kind, const NodeArg& node, IdList* report) {
  if (Locked()) return Fail(kLocked);
  if (node.state != NodeArg::kHeld) return Fail(kNoObject);
  // kProcessStream stands for any stream kind here; the other kinds must match exactly.
  const bool matches = kind == kProcessStream ? IsStreamKind(node.kind) : node.kind == kind;
  if (!matches) return Fail(kNoObject);
  DeleteOne(node.id, report);
  return Done(1);
}

// ---- Picking arguments and the dump -------------------------------------------

IdList TreeModel::LiveIds() const {
  IdList ids;
  for (const auto& entry : state_.nodes) ids.push_back(entry.first);
  return ids;
}

std::vector<std::string> TreeModel::NamesOf(int kind) const {
  std::vector<std::string> names;
  for (const auto& entry : state_.nodes) {
    if (entry.second.kind == kind) names.push_back(entry.second.name);
  }
  return names;
}

IdList TreeModel::Below(Id id) const {
  IdList ids;
  const Node* node = NodeById(id);
  if (node == nullptr) return ids;
  for (const auto* collection :
       {&node->children, &node->models, &node->comps, &node->links, &node->streams}) {
    for (const auto& entry : *collection) {
      ids.push_back(entry.second);
      // Only areas are entered in turn, so a mapped component below a source is listed once, by
      // its area. A model's links are followed when the model itself is asked for.
      if (collection == &node->children) Append(ids, Below(entry.second));
    }
  }
  return ids;
}

void TreeModel::DumpNode(const Node& node, int depth, std::string& out) const {
  out += std::string(static_cast<std::size_t>(depth), ' ');
  out += KindWord(node.kind);
  out += ' ' + std::to_string(node.id);
  if (IsStreamKind(node.kind)) out += " kind=" + std::to_string(node.kind);
  // Quote escapes line feeds, so each node stays on one line and two dumps can be compared line by
  // line.
  out += " name=" + Quote(node.name) + " disp=" + Quote(node.display) +
         " model=" + Quote(node.modelText) + " src=" + Quote(node.sourceText) +
         " cfg=" + Quote(node.config) + " origin=" + std::to_string(node.origin) +
         " data=" + std::to_string(node.data);
  if (node.kind == kSimModel) out += " links=" + FormatIds(Values(node.links));
  if (node.kind == kTaComp) out += " creator=" + std::to_string(node.creator);
  out += '\n';
}

std::string TreeModel::Dump(const std::vector<std::string>& mapKeys) const {
  std::string out;
  // The order follows the folded names, not the order of adding, so equal trees built in a
  // different order list their nodes alike.
  for (const auto& source : state_.sources) {
    const Node& sourceNode = *Get(source.second);
    DumpNode(sourceNode, 0, out);
    for (const auto& area : sourceNode.children) {
      const Node& areaNode = *Get(area.second);
      DumpNode(areaNode, 1, out);
      for (const auto& entry : areaNode.models) DumpNode(*Get(entry.second), 2, out);
      for (const auto& entry : areaNode.comps) DumpNode(*Get(entry.second), 2, out);
    }
    for (const auto& stream : sourceNode.streams) DumpNode(*Get(stream.second), 1, out);
  }
  for (const std::string& key : mapKeys) {
    for (int selector = 0; selector < 2; ++selector) {
      TextList texts;
      // The result is printed too, as it tells an area that has no entry (0) from one whose list
      // has become empty (1).
      const int found = state_.cmpMap.GetOneList(key, texts, selector);
      out += "map" + std::to_string(selector) + ' ' + Quote(key) + ' ' + std::to_string(found) +
             ' ' + FormatTexts(texts) + '\n';
    }
  }
  for (int selector = 0; selector < 2; ++selector) {
    TextList texts;
    state_.cmpMap.GetTotalList(texts, selector);
    out += "total" + std::to_string(selector) + ' ' + FormatTexts(texts) + '\n';
  }
  return out;
}

// ---- Undo by whole copies -------------------------------------------------

TreeModel::Kept TreeModel::Keep() const {
  Kept kept;
  // The serials are copied unchanged, unlike in a copied tree: by them PutBack recognises the
  // nodes that are still the same.
  kept.state = std::make_shared<const State>(state_);
  return kept;
}

namespace {

// Whether `node` is an object the host hears of, and its depth (sources 0).
int HeardDepth(const Node& node) {
  switch (node.kind) {
    case kSource:
      return 0;
    case kArea:
      return 1;
    case kSimModel:
    case kTaComp:
      return 2;
    default:
      // Streams get a depth that the loop in Lacking does not reach, so they go and come back
      // without a callback.
      return -1;
  }
}

int AddedReasonOf(int kind) {
  switch (kind) {
    case kSource:
      return kSourceAdded;
    case kArea:
      return kAreaAdded;
    case kSimModel:
      return kSimModelAdded;
    default:
      return kTaCompAdded;
  }
}

int DeletedReasonOf(int kind) {
  switch (kind) {
    case kSource:
      return kSourceDeleted;
    case kArea:
      return kAreaDeleted;
    case kSimModel:
      return kSimModelDeleted;
    default:
      return kTaCompDeleted;
  }
}

// The heard objects of `from` that `to` lacks (the same id held by another
// node counts as lacking), deepest first.
std::vector<const Node*> Lacking(const std::map<Id, Node>& from, const std::map<Id, Node>& to,
                                 bool deepestFirst) {
  std::vector<const Node*> out;
  // Runs 2, 1, 0 and ends at -1, or 0, 1, 2 and ends at 3: deletions are told from the bottom up
  // and additions from the top down.
  for (int depth = deepestFirst ? 2 : 0; depth >= 0 && depth <= 2; depth += deepestFirst ? -1 : 1) {
    for (const auto& entry : from) {
      const Node& node = entry.second;
      if (HeardDepth(node) != depth) continue;
      const auto there = to.find(entry.first);
      // The pointers lead into `from` and hold only while that map is unchanged.
      if (there == to.end() || there->second.serial != node.serial) out.push_back(&node);
    }
  }
  return out;
}

}  // namespace

int TreeModel::PutBack(const Kept& kept) {
  const State& target = *kept.state;
  std::vector<std::pair<Id, int>> going;
  for (const Node* node : Lacking(state_.nodes, target.nodes, true)) {
    // The ids and reasons are copied, because the nodes they come from are gone once the state is
    // replaced. If id 5 was deleted and reused since Keep, it is in both lists: its present holder
    // goes and the kept one comes.
    going.emplace_back(node->id, DeletedReasonOf(node->kind));
  }
  std::vector<std::pair<Id, int>> coming;
  for (const Node* node : Lacking(target.nodes, state_.nodes, false)) {
    coming.emplace_back(node->id, AddedReasonOf(node->kind));
  }
  const bool heard = callbackOn_ && listener_ != nullptr;
  {
    const DepthLock lock(lockDepth_);
    for (const auto& notice : going) {
      // These callbacks run on the tree as it still stands. If one throws, the state has not been
      // replaced yet.
      if (heard) listener_->OnCallback(*this, notice.first, notice.second);
    }
  }
  // Nodes, ranges, component map and serial counter go back together, so the ids handed out next
  // follow from the kept state.
  state_ = target;
  {
    // Locked here also for additions, unlike in NotifyAdded: the listener sees the restored tree
    // complete from the first notice on, and its adds and deletions are refused.
    const DepthLock lock(lockDepth_);
    for (const auto& notice : coming) {
      if (heard) listener_->OnCallback(*this, notice.first, notice.second);
    }
  }
  return Done(1);
}

}  // namespace model
