/*
 * Builds, looks up, copies and cascades deletion of a tree of named nodes, and keeps per-area text
 * lists beside it. The Add functions resolve the path through the name table, then MakeNode takes
 * an id, fills its slot and enters the name in both the parent's index and the name table.
 * Deletion runs the other way: the callback hears of it, children go, then Drop removes both
 * entries before freeing the node. Indexes, name table and links hold views of the nodes' own
 * names, so an entry must go before its node does, and children before their parent.
 */
#include "expert_tree.h"

#include <cassert>
#include <iterator>
#include <utility>

#include "absl/strings/string_view.h"

namespace bench {

namespace {

// The library's reasons, by value.
enum Reason {
  kTaCompAdded = 1,
  kSimModelAdded = 2,
  kTaCompDeleted = 3,
  kSimModelDeleted = 4,
  kAreaAdded = 5,
  kAreaDeleted = 6,
  kSourceAdded = 7,
  kSourceDeleted = 8
};

// The position in this array picks the id range: entry i uses ranges[4 + i], so the order must
// match the last four rows of the bounds in the constructor.
const unsigned long kStreamClasses[4] = {3005, 3205, 3105, 3305};

// Gives the index into ranges for a stream class: 3105 is entry 2, so it gives 6, the range that
// starts at 63000001. An unknown class gives -1, which AddStream uses to refuse it.
int StreamRangeIndex(unsigned long streamClass) {
  for (int i = 0; i < 4; ++i) {
    if (kStreamClasses[i] == streamClass) return 4 + i;
  }
  return -1;
}

// abseil's hash maps look std::string keys up by their own string_view
// type, which need not be the standard one.
absl::string_view View(std::string_view text) {
  return absl::string_view(text.data(), text.size());
}

// The byte is made unsigned first, so bytes above 127 compare and hash as positive values and pass
// through unchanged.
inline unsigned char Fold(char ch) {
  auto byte = static_cast<unsigned char>(ch);
  return byte >= 'A' && byte <= 'Z' ? static_cast<unsigned char>(byte + ('a' - 'A')) : byte;
}

}  // namespace

// Compares the folded bytes, and lets the shorter name go first when one is a prefix of the other:
// "beta" and "BETA" are equal, and both come before "Beta2". It folds as NameHash and NameEqual
// do, so an index and the name table agree on which names are the same.
bool CaseLessView::operator()(std::string_view a, std::string_view b) const {
  std::size_t common = a.size() < b.size() ? a.size() : b.size();
  for (std::size_t i = 0; i < common; ++i) {
    unsigned char x = Fold(a[i]);
    unsigned char y = Fold(b[i]);
    if (x != y) return x < y;
  }
  return a.size() < b.size();
}

// ---- Component map -----------------------------------------------------------

ExpertTextList::ExpertTextList(const ExpertTextList& other) {
  *this = other;
}

// A plain member copy would leave order pointing into the other list's map, so the texts are added
// afresh. The holes are left behind: the copy's places count from 0 without gaps.
ExpertTextList& ExpertTextList::operator=(const ExpertTextList& other) {
  if (this == &other) return *this;
  places.clear();
  order.clear();
  head = 0;
  live = 0;
  places.reserve(other.places.size());
  order.reserve(other.live);
  for (std::size_t i = other.head; i < other.order.size(); ++i) {
    if (other.order[i] != nullptr) Add(other.order[i]->first);
  }
  return *this;
}

// The new place is the size of order before the push, so the places of a text are in ascending
// order. DeleteFirst relies on that.
void ExpertTextList::Add(std::string_view text) {
  auto found = places.find(View(text));
  if (found == places.end()) found = places.emplace(std::string(text), Places::mapped_type()).first;
  found->second.push_back(static_cast<std::uint32_t>(order.size()));
  // Holds the address of the map entry itself. A node_hash_map keeps its entries where they are
  // when it grows or is moved, so the pointer lasts until the entry is erased.
  order.push_back(&*found);
  ++live;
}

// Takes the lowest place of the text. After adding "a", "b", "a" the places are a = {0, 2} and b =
// {1}; deleting "a" empties slot 0, leaves a = {2} and moves head to 1.
bool ExpertTextList::DeleteFirst(std::string_view text) {
  auto found = places.find(View(text));
  if (found == places.end()) return false;
  auto& at = found->second;
  order[at.front()] = nullptr;
  at.erase(at.begin());
  // With its last place gone, no slot in order points at the entry any more, so it can be erased.
  if (at.empty()) places.erase(found);
  --live;
  while (head < order.size() && order[head] == nullptr) ++head;
  // Squeezing waits until over half of the slots are holes, which spreads its cost over many
  // deletions: 65 slots with 32 texts are squeezed, 65 with 33 are not.
  if (order.size() > 64 && order.size() > 2 * live) Squeeze();
  return true;
}

// Works in two passes because equal texts share one entry: clearing and refilling in a single pass
// would wipe the places just written for an earlier twin. Slots {null, a, null, b, a} become {a,
// b, a}, with a = {0, 2} and b = {1}.
void ExpertTextList::Squeeze() {
  std::vector<Places::value_type*> kept;
  kept.reserve(live);
  for (std::size_t i = head; i < order.size(); ++i) {
    if (order[i] != nullptr) {
      order[i]->second.clear();
      kept.push_back(order[i]);
    }
  }
  for (std::size_t i = 0; i < kept.size(); ++i) {
    kept[i]->second.push_back(static_cast<std::uint32_t>(i));
  }
  order = std::move(kept);
  head = 0;
}

std::vector<std::string> ExpertTextList::Texts() const {
  std::vector<std::string> texts;
  for (std::size_t i = head; i < order.size(); ++i) {
    if (order[i] != nullptr) texts.push_back(order[i]->first);
  }
  return texts;
}

void ExpertCompMap::Add(AreaLists& lists, std::string_view area, std::string_view text) {
  // An empty text is not recorded and does not create a list for its area, so callers may pass one
  // to mean "none".
  if (text.empty()) return;
  auto found = lists.find(View(area));
  if (found == lists.end()) found = lists.emplace(std::string(area), ExpertTextList()).first;
  found->second.Add(text);
}

void ExpertCompMap::AddItem(std::string_view area, std::string_view text) {
  Add(items, area, text);
}

void ExpertCompMap::AddDispItem(std::string_view area, std::string_view text) {
  Add(dispItems, area, text);
}

// The result tells whether the area has a list of either sort, not whether a text was removed. A
// list that runs empty stays in the map, so its area still gives true.
bool ExpertCompMap::DeleteItem(std::string_view area, std::string_view item,
                               std::string_view display) {
  auto itemList = items.find(View(area));
  auto displayList = dispItems.find(View(area));
  if (itemList == items.end() && displayList == dispItems.end()) return false;
  if (itemList != items.end() && !item.empty()) itemList->second.DeleteFirst(item);
  if (displayList != dispItems.end() && !display.empty()) displayList->second.DeleteFirst(display);
  return true;
}

std::vector<std::string> ExpertCompMap::List(const std::string& area, int selector) const {
  // Selector 0 picks the item texts; any other value picks the display texts.
  const AreaLists& lists = selector == 0 ? items : dispItems;
  auto found = lists.find(area);
  return found != lists.end() ? found->second.Texts() : std::vector<std::string>();
}

// ---- Names -------------------------------------------------------------------

std::size_t ExpertTree::NameHash::operator()(const NameKey& key) const {
  // FNV-1a over the case-folded bytes, seeded with the scope.
  std::uint64_t hash = 14695981039346656037ull ^ (key.scope * 0x9E3779B97F4A7C15ull);
  // Folding each byte keeps the hash in step with NameEqual: names that differ only in case must
  // hash alike, or the table would miss them.
  for (char ch : key.name) hash = (hash ^ Fold(ch)) * 1099511628211ull;
  // Mixes the upper bits into the lower ones, so that both take part when the table picks a place.
  return static_cast<std::size_t>(hash ^ (hash >> 29));
}

bool ExpertTree::NameEqual::operator()(const NameKey& a, const NameKey& b) const {
  if (a.scope != b.scope || a.name.size() != b.name.size()) return false;
  for (std::size_t i = 0; i < a.name.size(); ++i) {
    if (Fold(a.name[i]) != Fold(b.name[i])) return false;
  }
  return true;
}

// Gives 0 for a null or unknown name. No range contains 0, so it serves as "no node", and passing
// it on to GetNode gives null.
std::uint32_t ExpertTree::Find(std::uint64_t scope, const char* name) const {
  if (name == nullptr) return 0;
  auto found = names.find(NameKey{scope, name});
  return found != names.end() ? found->second : 0;
}

// ---- Frame -------------------------------------------------------------------

ExpertTree::ExpertTree() {
  // First and last id of each range, both inclusive, in the order RangeOf and StreamRangeIndex
  // expect. The ranges must not overlap, since GetNode stops at the first one that fits.
  const std::uint32_t bounds[8][2] = {
      {10001, 50000},       {100001, 500000},     {1000001, 5000000},   {10000001, 50000000},
      {60000001, 61000000}, {61000001, 62000000}, {63000001, 64000000}, {64000001, 65000000}};
  for (int i = 0; i < 8; ++i) {
    ranges[i].first = bounds[i][0];
    ranges[i].last = bounds[i][1];
    ranges[i].next = bounds[i][0];
  }
}

// Deletes through the normal cascade, so a callback that is set hears of the deletions here too.
ExpertTree::~ExpertTree() {
  DeleteAllSources();
}

// Copies in three steps: the nodes into the same slots under the same ids, then the indexes, then
// the name table. The later steps find the copied nodes through GetNode, so the ranges and slots
// must be complete first. The callback is not copied; the new tree starts without one.
ExpertTree::ExpertTree(const ExpertTree& other) : cmpMap(other.cmpMap) {
  for (int i = 0; i < 8; ++i) {
    const IdRange& from = other.ranges[i];
    IdRange& to = ranges[i];
    to.first = from.first;
    to.last = from.last;
    to.next = from.next;
    to.released = from.released;
    to.slots.resize(from.slots.size());
    for (std::size_t s = 0; s < from.slots.size(); ++s) {
      const Node* node = from.slots[s].get();
      // The slot of a released id stays null in the copy, and its id is in the copied released
      // queue.
      if (node == nullptr) continue;
      auto copy = std::make_unique<Node>();
      copy->id = node->id;
      copy->kind = node->kind;
      copy->origin = node->origin;
      copy->streamClass = node->streamClass;
      copy->parent = node->parent;
      copy->creator = node->creator;
      copy->name = node->name;
      copy->displayName = node->displayName;
      copy->model = node->model;
      copy->source = node->source;
      to.slots[s] = std::move(copy);
    }
  }
  // The indexes hold views of the names, so they are built again over the
  // copies, in the order they come (which is each index's own).
  auto copyIndex = [this](const Index& from, Index& to) {
    // The entries arrive in sorted order, so the end is the right hint for each, and the key is a
    // view of this tree's node, not of the other's.
    for (const auto& entry : from)
      to.emplace_hint(to.end(), GetNode(entry.second)->name, entry.second);
  };
  copyIndex(other.sources, sources);
  for (int i = 0; i < 8; ++i) {
    for (const auto& slot : other.ranges[i].slots) {
      // Components and streams have no branch; sources, areas and models get one when they are
      // added.
      if (slot == nullptr || slot->branch == nullptr) continue;
      auto branch = std::make_unique<Branch>();
      copyIndex(slot->branch->children, branch->children);
      copyIndex(slot->branch->simModels, branch->simModels);
      copyIndex(slot->branch->streams, branch->streams);
      copyIndex(slot->branch->links, branch->links);
      GetNode(slot->id)->branch = std::move(branch);
    }
  }
  names.reserve(other.names.size());
  for (const auto& entry : other.names) {
    // The scope can be taken over as it is, because it is computed from the owner's id and ids are
    // the same in the copy.
    names.emplace(NameKey{entry.first.scope, GetNode(entry.second)->name}, entry.second);
  }
}

ExpertTree& ExpertTree::operator=(const ExpertTree& other) {
  if (this == &other) return *this;
  // The copy is made before anything here is deleted, so an exception while copying leaves this
  // tree as it was.
  ExpertTree copy(other);
  // This tree keeps its own callback, which hears the old nodes go. The nodes that replace them
  // are not announced.
  DeleteAllSources();
  sources = std::move(copy.sources);
  names = std::move(copy.names);
  // Moving the slots moves only the owning pointers. The nodes stay at their addresses, so the
  // name views in the moved indexes and name table still hold.
  for (int i = 0; i < 8; ++i) ranges[i] = std::move(copy.ranges[i]);
  cmpMap = std::move(copy.cmpMap);
  // The destructor of the copy loops until its sources are empty, and its slots are gone by now,
  // so the index must be surely empty.
  copy.sources.clear();
  return *this;
}

ExpertTree::IdRange& ExpertTree::RangeOf(Kind kind, unsigned long streamClass) {
  switch (kind) {
    case Kind::kSource:
      return ranges[0];
    case Kind::kArea:
      return ranges[1];
    case Kind::kSimModel:
      return ranges[2];
    case Kind::kComponent:
      return ranges[3];
    case Kind::kStream:
      break;
  }
  int index = StreamRangeIndex(streamClass);
  // AddStream turns unknown classes away before a node is made, so a stream that gets here has a
  // range.
  assert(index >= 0);
  return ranges[index];
}

// Gives null, with nothing changed, when the name is null, is taken in this collection in whatever
// case, or when the range has run out of ids.
ExpertTree::Node* ExpertTree::MakeNode(Index& index, std::uint64_t scope, Node* parent, Kind kind,
                                       const char* name, unsigned long streamClass) {
  if (name == nullptr || Find(scope, name) != 0) return nullptr;
  IdRange& range = RangeOf(kind, streamClass);
  std::uint32_t id;
  // Released ids are used before fresh ones, oldest first: if 10000002 and then 10000001 were
  // deleted, the next component gets 10000002.
  if (!range.released.empty()) {
    id = range.released.front();
    range.released.pop_front();
  } else {
    if (range.next > range.last) return nullptr;
    id = range.next++;
  }
  // Id 10000003 goes to slot 2 of the component range. A fresh id lies one past the last slot, so
  // the vector grows by one; a reused id finds its old slot empty.
  std::size_t slot = id - range.first;
  if (slot >= range.slots.size()) range.slots.resize(slot + 1);
  range.slots[slot] = std::make_unique<Node>();
  Node& node = *range.slots[slot];
  node.id = id;
  node.kind = kind;
  node.streamClass = streamClass;
  // The name must not change from here on: the index and name table entries made below are views
  // of it.
  node.name = name;
  node.source = parent != nullptr ? parent->source : node.name;
  node.parent = parent != nullptr ? parent->id : 0;
  // Names that arrive in order go to the end without a descent.
  if (!index.empty() && CaseLessView()(std::prev(index.end())->first, node.name)) {
    index.emplace_hint(index.end(), node.name, id);
  } else {
    index.emplace(node.name, id);
  }
  // Each node is in its index and in this table under the same name; Drop takes it out of both.
  // Sources use scope 0, which no owner can produce because ids start at 10001.
  names.emplace(NameKey{scope, node.name}, id);
  return &node;
}

// Both erasures read the name through the node, so they come before the reset that frees it. The
// index belongs to the parent, which must still be alive, and the caller's node pointer is dead
// afterwards.
void ExpertTree::Drop(Node* node, Index& index, std::uint64_t scope) {
  index.erase(node->name);
  names.erase(NameKey{scope, node->name});
  IdRange& range = RangeOf(node->kind, node->streamClass);
  range.released.push_back(node->id);
  range.slots[node->id - range.first].reset();
}

void ExpertTree::Notify(std::uint32_t id, int reason) const {
  if (callBack != nullptr) callBack(id, reason);
}

// ---- Building ----------------------------------------------------------------

ExpertTree::Node* ExpertTree::Area(const char* source, const char* area) const {
  // A scope is the owner's id times four plus the collection: the areas of source 10001 are under
  // 40004 and its streams under 40006, so an area and a stream may share a name.
  std::uint32_t sourceId = Find(0, source);
  if (sourceId == 0) return nullptr;
  return GetNode(Find(Scope(sourceId, kChildren), area));
}

std::uint32_t ExpertTree::AddSource(const char* source, const char* displayName, int origin) {
  Node* node = MakeNode(sources, 0, nullptr, Kind::kSource, source);
  if (node == nullptr) return 0;
  // Later calls use the branch of a source, area or model without testing it, so it is created as
  // soon as the node exists.
  node->branch = std::make_unique<Branch>();
  if (displayName != nullptr) node->displayName = displayName;
  node->origin = origin;
  Notify(node->id, kSourceAdded);
  return node->id;
}

std::uint32_t ExpertTree::AddArea(const char* source, const char* area, const char* displayName,
                                  int origin) {
  Node* sourceNode = GetNode(Find(0, source));
  if (sourceNode == nullptr) return 0;
  Node* node = MakeNode(sourceNode->branch->children, Scope(sourceNode->id, kChildren), sourceNode,
                        Kind::kArea, area);
  if (node == nullptr) return 0;
  node->branch = std::make_unique<Branch>();
  if (displayName != nullptr) node->displayName = displayName;
  node->origin = origin;
  Notify(node->id, kAreaAdded);
  return node->id;
}

std::uint32_t ExpertTree::AddSimModel(const char* source, const char* area, const char* name,
                                      const char* displayName, const char* model) {
  Node* areaNode = Area(source, area);
  if (areaNode == nullptr) return 0;
  // Models and components of an area have separate scopes, so a model may bear the name of a
  // component.
  Node* node = MakeNode(areaNode->branch->simModels, Scope(areaNode->id, kSimModels), areaNode,
                        Kind::kSimModel, name);
  if (node == nullptr) return 0;
  node->branch = std::make_unique<Branch>();
  if (displayName != nullptr) node->displayName = displayName;
  if (model != nullptr) node->model = model;
  Notify(node->id, kSimModelAdded);
  return node->id;
}

std::uint32_t ExpertTree::AddTaComp(const char* source, const char* area, const char* name,
                                    const char* displayName, const char* model) {
  Node* areaNode = Area(source, area);
  if (areaNode == nullptr) return 0;
  Node* node = MakeNode(areaNode->branch->children, Scope(areaNode->id, kChildren), areaNode,
                        Kind::kComponent, name);
  if (node == nullptr) return 0;
  if (displayName != nullptr) node->displayName = displayName;
  if (model != nullptr) node->model = model;
  // The callback runs before the texts are added, so it does not yet find them in the component
  // map.
  Notify(node->id, kTaCompAdded);
  std::string_view nameView = node->name;
  // The item text is the name without its first 14 characters: a name of 20 gives its last 6, and
  // one of 14 or fewer gives an empty text, which the map skips. DeleteTaComp must cut the name in
  // the same way to find the text again.
  cmpMap.AddItem(area, nameView.size() > 14 ? nameView.substr(14, 511) : std::string_view());
  cmpMap.AddDispItem(area, node->displayName);
  return node->id;
}

std::uint32_t ExpertTree::AddMappedTaComp(const char* source, const char* area, const char* name,
                                          std::uint32_t simModelId, const char* displayName,
                                          const char* model) {
  Node* simModel = GetNode(simModelId);
  // The model is checked before the component is added, so a bad model id leaves no unmapped
  // component behind.
  if (simModel == nullptr || simModel->kind != Kind::kSimModel) return 0;
  std::uint32_t id = AddTaComp(source, area, name, displayName, model);
  if (id == 0) return 0;
  Node* component = GetNode(id);
  // A model holds one component under a name: a namesake mapped before goes.
  Index& links = simModel->branch->links;
  auto held = links.find(component->name);
  if (held != links.end()) {
    // The earlier namesake, from another area, stays in the tree but is no longer mapped. Were its
    // creator kept, deleting it would erase the link of the newcomer, since links are erased by
    // name.
    GetNode(held->second)->creator = 0;
    // The entry is replaced rather than given a new id because its key is a view of the old
    // component's name.
    links.erase(held);
  }
  links.emplace(component->name, id);
  component->creator = simModelId;
  return id;
}

std::uint32_t ExpertTree::AddStream(const char* source, const char* name, unsigned long streamClass,
                                    const char* displayName) {
  Node* sourceNode = GetNode(Find(0, source));
  // The class decides the id range (3205 gives ids from 61000001), but all streams of a source
  // share one collection, so a name can be used once per source whatever the class. Adding a
  // stream makes no callback.
  if (sourceNode == nullptr || StreamRangeIndex(streamClass) < 0) return 0;
  Node* node = MakeNode(sourceNode->branch->streams, Scope(sourceNode->id, kStreams), sourceNode,
                        Kind::kStream, name, streamClass);
  if (node == nullptr) return 0;
  if (displayName != nullptr) node->displayName = displayName;
  node->origin = sourceNode->origin;
  return node->id;
}

// ---- Lookups, listings, impact -----------------------------------------------

ExpertTree::Node* ExpertTree::GetNode(std::uint32_t id) const {
  // Components first: they are most of the lookups.
  static const int kOrder[8] = {3, 2, 1, 0, 4, 5, 6, 7};
  for (int r : kOrder) {
    const IdRange& range = ranges[r];
    std::uint32_t offset = id - range.first;
    // One unsigned comparison tests both ends: an id below the range wraps to a huge offset. Area
    // 100001 tried against the components gives 4285067296, far above 39999999.
    if (offset <= range.last - range.first) {
      // An offset past the slots is an id not handed out yet, and an empty slot is a released one;
      // both give null.
      return offset < range.slots.size() ? range.slots[offset].get() : nullptr;
    }
  }
  return nullptr;
}

ExpertTree::Node* ExpertTree::GetTaCompNode(const char* source, const char* area,
                                            const char* name) const {
  Node* areaNode = Area(source, area);
  if (areaNode == nullptr) return nullptr;
  return GetNode(Find(Scope(areaNode->id, kChildren), name));
}

// Appends to the list without clearing it, in name order of source, then area, then component.
void ExpertTree::GetTreeTaCompIds(std::vector<std::uint32_t>& list) const {
  for (const auto& source : sources) {
    for (const auto& area : GetNode(source.second)->branch->children) {
      const Index& components = GetNode(area.second)->branch->children;
      list.reserve(list.size() + components.size());
      for (const auto& component : components) list.push_back(component.second);
    }
  }
}

bool ExpertTree::GetAreaTaCompIds(std::uint32_t areaId, std::vector<std::uint32_t>& list) const {
  Node* area = GetNode(areaId);
  // An id of another kind gives false and leaves the list as it was.
  if (area == nullptr || area->kind != Kind::kArea) return false;
  const Index& components = area->branch->children;
  list.reserve(list.size() + components.size());
  for (const auto& component : components) list.push_back(component.second);
  return true;
}

bool ExpertTree::GetSourceImpactIds(std::uint32_t sourceId,
                                    std::vector<std::uint32_t>& list) const {
  Node* source = GetNode(sourceId);
  if (source == nullptr || source->kind != Kind::kSource) return false;
  const Branch& branch = *source->branch;
  // All areas come first, then each area's models and components in turn, then the streams. For
  // areas A and B: A, B, models of A, components of A, models of B, components of B, streams.
  for (const auto& area : branch.children) list.push_back(area.second);
  for (const auto& area : branch.children) {
    const Branch& areaBranch = *GetNode(area.second)->branch;
    for (const auto& model : areaBranch.simModels) list.push_back(model.second);
    for (const auto& component : areaBranch.children) list.push_back(component.second);
  }
  for (const auto& stream : branch.streams) list.push_back(stream.second);
  return true;
}

// ---- Deletion ----------------------------------------------------------------

bool ExpertTree::Delete(std::uint32_t id, std::vector<std::uint32_t>* report) {
  // The report receives what goes along with the node, not the id passed in; deleting a component
  // or a stream adds nothing to it. An unknown id gives false.
  Node* node = GetNode(id);
  if (node == nullptr) return false;
  switch (node->kind) {
    case Kind::kSource:
      DeleteSource(node, report);
      break;
    case Kind::kArea:
      DeleteArea(node, report);
      break;
    case Kind::kSimModel:
      DeleteSimModel(node, report);
      break;
    case Kind::kComponent:
      DeleteTaComp(node);
      break;
    case Kind::kStream:
      DeleteStream(node);
      break;
  }
  return true;
}

void ExpertTree::DeleteAllSources(std::vector<std::uint32_t>* report) {
  while (!sources.empty()) DeleteSource(GetNode(sources.begin()->second), report);
}

// A model in one area may take mapped components out of an area still waiting its turn. Each area
// is listed only when its own deletion starts, so those components are not reported twice.
void ExpertTree::DeleteSource(Node* source, std::vector<std::uint32_t>* report) {
  Notify(source->id, kSourceDeleted);
  // The report lists the areas first, then what their deletions report,
  // then the streams.
  Index& areas = source->branch->children;
  if (report != nullptr) {
    for (const auto& area : areas) report->push_back(area.second);
  }
  while (!areas.empty()) DeleteArea(GetNode(areas.begin()->second), report);
  Index& streams = source->branch->streams;
  if (report != nullptr) {
    for (const auto& stream : streams) report->push_back(stream.second);
  }
  while (!streams.empty()) DeleteStream(GetNode(streams.begin()->second));
  // Comes last because the areas and streams take themselves out of this node's branch.
  Drop(source, sources, 0);
}

void ExpertTree::DeleteArea(Node* area, std::vector<std::uint32_t>* report) {
  Notify(area->id, kAreaDeleted);
  // The report lists the models, then the components, then (as the models'
  // deletions report them) the components of other areas mapped to them; the
  // callbacks hear the components first.
  Index& components = area->branch->children;
  Index& models = area->branch->simModels;
  // Components go before models, and each unlinks itself from its model. A model M with c1 in this
  // area and c2 in another thus reports M, c1, c2: by the time M is deleted only c2 is still
  // linked.
  if (report != nullptr) {
    for (const auto& model : models) report->push_back(model.second);
    for (const auto& component : components) report->push_back(component.second);
  }
  while (!components.empty()) DeleteTaComp(GetNode(components.begin()->second));
  while (!models.empty()) DeleteSimModel(GetNode(models.begin()->second), report);
  Node* source = GetNode(area->parent);
  Drop(area, source->branch->children, Scope(source->id, kChildren));
}

void ExpertTree::DeleteSimModel(Node* model, std::vector<std::uint32_t>* report) {
  Notify(model->id, kSimModelDeleted);
  Index& links = model->branch->links;
  // DeleteTaComp erases the component's entry from these links through its creator, which is what
  // ends the loop.
  while (!links.empty()) {
    Node* component = GetNode(links.begin()->second);
    // The id is read before the deletion frees the component.
    if (report != nullptr) report->push_back(component->id);
    DeleteTaComp(component);
  }
  Node* area = GetNode(model->parent);
  Drop(model, area->branch->simModels, Scope(area->id, kSimModels));
}

void ExpertTree::DeleteTaComp(Node* component) {
  // The callback comes first, while the node can still be looked up by its id.
  Notify(component->id, kTaCompDeleted);
  Node* area = GetNode(component->parent);
  std::string_view name = component->name;
  cmpMap.DeleteItem(area->name, name.size() > 14 ? name.substr(14, 511) : std::string_view(),
                    component->displayName);
  // The link's key is a view of this component's name, so it has to go before Drop frees the node.
  if (component->creator != 0) GetNode(component->creator)->branch->links.erase(component->name);
  Drop(component, area->branch->children, Scope(area->id, kChildren));
}

// Streams go without a callback, as they came.
void ExpertTree::DeleteStream(Node* stream) {
  Node* source = GetNode(stream->parent);
  Drop(stream, source->branch->streams, Scope(source->id, kStreams));
}

}  // namespace bench
