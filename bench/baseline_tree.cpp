/*
 * Keeps a tree of sources, areas, simulator models, components and streams, in which parents own
 * their children by name and one index finds a node by id. The Add methods find the parent, let
 * MakeNode create the node and hand out its id, then announce it unless it is a stream; a
 * component also enters the per-area text lists and may be linked to a model. Deletion announces
 * the object, removes what it holds, and releases its id just before the parent's map destroys it.
 * A model's link and the component's creator pointer must agree, because the cascade follows both.
 */
#include "baseline_tree.h"

#include <cassert>

#include "project_shape.h"

namespace bench {

namespace {

// The library's reasons, by value.
enum Reason {
  // Streams have no reason here: adding or deleting one makes no callback.
  kTaCompAdded = 1,
  kSimModelAdded = 2,
  kTaCompDeleted = 3,
  kSimModelDeleted = 4,
  kAreaAdded = 5,
  kAreaDeleted = 6,
  kSourceAdded = 7,
  kSourceDeleted = 8
};

// The stream classes in the order of the stream id ranges.
const unsigned long kStreamClasses[4] = {3005, 3205, 3105, 3305};

// Gives the slot in `ranges` for a stream class. Slots 0 to 3 belong to sources, areas, models and
// components, so class 3205, at position 1, gives 4 + 1 = 5. An unknown class gives -1, which
// AddStream turns away before a node is made.
int StreamRangeIndex(unsigned long streamClass) {
  for (int i = 0; i < 4; ++i) {
    if (kStreamClasses[i] == streamClass) return 4 + i;
  }
  return -1;
}

}  // namespace

// ---- Component map -----------------------------------------------------------

BaselineTextList::BaselineTextList(const BaselineTextList& other) {
  *this = other;
}

BaselineTextList& BaselineTextList::operator=(const BaselineTextList& other) {
  // Assigning a list to itself would otherwise clear the texts it is about to read.
  if (this == &other) return *this;
  texts.clear();
  places.clear();
  // The index has one entry per distinct text, so A, B, A needs room for two.
  places.reserve(other.places.size());
  for (const std::string& text : other.texts) Add(text);
  return *this;
}

// Stores the text first and looks it up afterwards, because the key has to view the string inside
// the list and not the argument. List nodes stay where they are, so views and iterators hold while
// other texts come and go.
void BaselineTextList::Add(std::string text) {
  Place place = texts.insert(texts.end(), std::move(text));
  auto found = places.find(*place);
  // Only the first of several equal texts makes a key; later ones just add their place, which
  // keeps each vector in the order of adding.
  if (found == places.end()) found = places.emplace(*place, std::vector<Place>()).first;
  found->second.push_back(place);
}

// With A, B, A stored, deleting A removes the first text, moves the key over to the third and
// leaves B, A.
bool BaselineTextList::DeleteFirst(const std::string& text) {
  auto found = places.find(text);
  if (found == places.end()) return false;
  std::vector<Place>& at = found->second;
  Place first = at.front();
  at.erase(at.begin());
  if (at.empty()) {
    // The entry goes while its text still exists, since the key is only a view of it.
    places.erase(found);
  } else {
    // The key views the text about to go: view the next place's instead.
    auto node = places.extract(found);
    // The new view has the same characters, so the entry goes back under an equal key with its
    // remaining places.
    node.key() = *at.front();
    places.insert(std::move(node));
  }
  // Comes last: until the index was updated, its key could still view this text.
  texts.erase(first);
  return true;
}

// An empty text is not stored and makes no area entry. The display list can therefore be shorter
// than the item list, and equal positions in the two need not belong to one component.
void BaselineCompMap::AddItem(const std::string& area, std::string text) {
  if (!text.empty()) items[area].Add(std::move(text));
}

void BaselineCompMap::AddDispItem(const std::string& area, std::string text) {
  if (!text.empty()) dispItems[area].Add(std::move(text));
}

bool BaselineCompMap::DeleteItem(const std::string& area, const std::string& item,
                                 const std::string& display) {
  // An area's entry stays after its last text has gone, so true means that the area is known, not
  // that a text was found.
  if (items.count(area) == 0 && dispItems.count(area) == 0) return false;
  DeleteFirst(items, area, item);
  DeleteFirst(dispItems, area, display);
  return true;
}

// Gives 0 both for an unknown area and for one whose texts have all gone, and makes no entry by
// asking.
std::size_t BaselineCompMap::ItemCount(const std::string& area) const {
  auto entry = items.find(area);
  return entry != items.end() ? entry->second.Size() : 0;
}

std::vector<std::string> BaselineCompMap::List(const std::string& area, int selector) const {
  // Any selector other than 0 gives the display list.
  const AreaLists& lists = selector == 0 ? items : dispItems;
  auto entry = lists.find(area);
  if (entry == lists.end()) return {};
  return entry->second.Texts();
}

void BaselineCompMap::DeleteFirst(AreaLists& lists, const std::string& area,
                                  const std::string& text) {
  auto entry = lists.find(area);
  if (entry != lists.end()) entry->second.DeleteFirst(text);
}

// ---- Frame -------------------------------------------------------------------

BaselineTree::BaselineTree()
    : ranges{{10001, 50000, 10001, {}},          {100001, 500000, 100001, {}},
             {1000001, 5000000, 1000001, {}},    {10000001, 50000000, 10000001, {}},
             {60000001, 61000000, 60000001, {}}, {61000001, 62000000, 61000001, {}},
             {63000001, 64000000, 63000001, {}}, {64000001, 65000000, 64000001, {}}} {}

BaselineTree::~BaselineTree() {
  DeleteAllSources();
}

// Works in two passes, because a model may be linked to components of other areas: CloneMap first
// makes and registers all the nodes, and the loop then joins them. The ids are the same in both
// trees, so they lead from a node of `other` to its counterpart here.
BaselineTree::BaselineTree(const BaselineTree& other) : cmpMap(other.cmpMap) {
  for (int i = 0; i < 8; ++i) ranges[i] = other.ranges[i];
  byId.reserve(other.byId.size());
  CloneMap(other.sources, sources, nullptr);
  for (const auto& entry : other.byId) {
    const Node& model = *entry.second;
    if (model.kind != Kind::kSimModel) continue;
    Node* mine = byId.find(model.id)->second;
    for (const auto& link : model.branch->links) {
      Node* component = byId.find(link.second->id)->second;
      // The links are read in name order, so each one belongs at the end and the hint saves a
      // search.
      mine->branch->links.emplace_hint(mine->branch->links.end(), component->name, component);
      component->creator = mine;
    }
  }
}

BaselineTree& BaselineTree::operator=(const BaselineTree& other) {
  if (this == &other) return *this;
  // Built before anything here is deleted, so a failed allocation leaves this tree as it was.
  BaselineTree copy(other);
  DeleteAllSources();
  // Moving the maps hands over the nodes without moving them in memory, so the parent, creator and
  // id index pointers stay valid.
  sources = std::move(copy.sources);
  byId = std::move(copy.byId);
  for (int i = 0; i < 8; ++i) ranges[i] = std::move(copy.ranges[i]);
  cmpMap = std::move(copy.cmpMap);
  // A moved-from map is not guaranteed to be empty, and the destructor of `copy` loops until its
  // sources are.
  copy.sources.clear();
  return *this;
}

// Recurses through the three owning maps. Links and creator pointers are left out, as their
// targets may not have been cloned yet; the copy constructor fills them in.
void BaselineTree::CloneMap(const NodeMap& from, NodeMap& to, Node* parent) {
  for (const auto& entry : from) {
    const Node& node = *entry.second;
    auto owned = std::make_unique<Node>();
    Node& copy = *owned;
    copy.id = node.id;
    copy.kind = node.kind;
    copy.origin = node.origin;
    copy.streamClass = node.streamClass;
    copy.name = node.name;
    copy.displayName = node.displayName;
    copy.model = node.model;
    copy.source = node.source;
    copy.parent = parent;
    if (node.branch != nullptr) {
      copy.branch = std::make_unique<Branch>();
      CloneMap(node.branch->children, copy.branch->children, &copy);
      CloneMap(node.branch->simModels, copy.branch->simModels, &copy);
      CloneMap(node.branch->streams, copy.branch->streams, &copy);
    }
    // The node lives on the heap, so this pointer stays good when ownership moves into the map on
    // the next line.
    byId.emplace(copy.id, &copy);
    to.emplace_hint(to.end(), copy.name, std::move(owned));
  }
}

// Looks only at the kind and, for a stream, the stream class. MakeNode must set both before it
// asks for a range.
BaselineTree::IdRange& BaselineTree::RangeOf(const Node& node) {
  switch (node.kind) {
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
  int index = StreamRangeIndex(node.streamClass);
  assert(index >= 0);
  return ranges[index];
}

BaselineTree::Node* BaselineTree::MakeNode(NodeMap& map, Node* parent, Kind kind, const char* name,
                                           unsigned long streamClass) {
  // The map compares without case, so "PUMP" is refused where "Pump" exists. Checking before an id
  // is taken means a refused name uses none up.
  if (name == nullptr || map.find(name) != map.end()) return nullptr;
  auto owned = std::make_unique<Node>();
  Node& node = *owned;
  node.kind = kind;
  node.streamClass = streamClass;
  IdRange& range = RangeOf(node);
  // Released ids go out before new ones, even while the range still has unused numbers.
  if (!range.released.empty()) {
    node.id = range.released.front();
    range.released.pop_front();
  } else {
    // The source range runs from 10001 to 50000: the 40000th new id is 50000 and leaves `next` at
    // 50001, so a further request fails until an id is released.
    if (range.next > range.last) return nullptr;
    node.id = range.next++;
  }
  node.name = name;
  // A source has no parent and carries its own name here; everything below it inherits that copy.
  node.source = parent != nullptr ? parent->source : node.name;
  node.parent = parent;
  map.emplace(node.name, std::move(owned));
  byId.emplace(node.id, &node);
  return &node;
}

// Must run while the node is alive, as it reads the id and the kind. Appending here and taking
// from the front in MakeNode gives the oldest-first order.
void BaselineTree::ReleaseId(Node& node) {
  byId.erase(node.id);
  RangeOf(node).released.push_back(node.id);
}

void BaselineTree::Notify(std::uint32_t id, int reason) const {
  if (callBack != nullptr) callBack(id, reason);
}

// ---- Building ----------------------------------------------------------------

BaselineTree::Node* BaselineTree::FindSource(const char* source) const {
  // A null name has to stop here, because the map's comparator hands it to strcasecmp.
  if (source == nullptr) return nullptr;
  auto entry = sources.find(source);
  return entry != sources.end() ? entry->second.get() : nullptr;
}

BaselineTree::Node* BaselineTree::FindArea(const char* source, const char* area) const {
  Node* sourceNode = FindSource(source);
  if (sourceNode == nullptr || area == nullptr) return nullptr;
  auto entry = sourceNode->branch->children.find(area);
  return entry != sourceNode->branch->children.end() ? entry->second.get() : nullptr;
}

std::uint32_t BaselineTree::AddSource(const char* source, const char* displayName, int origin) {
  Node* node = MakeNode(sources, nullptr, Kind::kSource, source);
  if (node == nullptr) return 0;
  // Sources, areas and models need their branch from the start: lookups and deletions use it
  // without a check.
  node->branch = std::make_unique<Branch>();
  if (displayName != nullptr) node->displayName = displayName;
  node->origin = origin;
  Notify(node->id, kSourceAdded);
  return node->id;
}

std::uint32_t BaselineTree::AddArea(const char* source, const char* area, const char* displayName,
                                    int origin) {
  Node* sourceNode = FindSource(source);
  if (sourceNode == nullptr) return 0;
  Node* node = MakeNode(sourceNode->branch->children, sourceNode, Kind::kArea, area);
  if (node == nullptr) return 0;
  node->branch = std::make_unique<Branch>();
  if (displayName != nullptr) node->displayName = displayName;
  node->origin = origin;
  Notify(node->id, kAreaAdded);
  return node->id;
}

std::uint32_t BaselineTree::AddSimModel(const char* source, const char* area, const char* name,
                                        const char* displayName, const char* model) {
  Node* areaNode = FindArea(source, area);
  if (areaNode == nullptr) return 0;
  Node* node = MakeNode(areaNode->branch->simModels, areaNode, Kind::kSimModel, name);
  if (node == nullptr) return 0;
  node->branch = std::make_unique<Branch>();
  if (displayName != nullptr) node->displayName = displayName;
  if (model != nullptr) node->model = model;
  Notify(node->id, kSimModelAdded);
  return node->id;
}

std::uint32_t BaselineTree::AddTaComp(const char* source, const char* area, const char* name,
                                      const char* displayName, const char* model) {
  Node* areaNode = FindArea(source, area);
  if (areaNode == nullptr) return 0;
  Node* node = MakeNode(areaNode->branch->children, areaNode, Kind::kComponent, name);
  if (node == nullptr) return 0;
  if (displayName != nullptr) node->displayName = displayName;
  if (model != nullptr) node->model = model;
  // The callback runs before the texts enter the component map, and before AddMappedTaComp makes
  // the link, so a listener sees neither yet.
  Notify(node->id, kTaCompAdded);
  cmpMap.AddItem(area, ProjectShape::ItemText(name));
  cmpMap.AddDispItem(area, node->displayName);
  return node->id;
}

std::uint32_t BaselineTree::AddMappedTaComp(const char* source, const char* area, const char* name,
                                            std::uint32_t simModelId, const char* displayName,
                                            const char* model) {
  Node* simModel = GetNode(simModelId);
  // Checked before the component is made, so a wrong model id leaves the tree unchanged.
  if (simModel == nullptr || simModel->kind != Kind::kSimModel) return 0;
  std::uint32_t id = AddTaComp(source, area, name, displayName, model);
  if (id == 0) return 0;
  Node* component = byId.find(id)->second;
  // A model holds one component under a name: a namesake mapped before goes.
  auto held = simModel->branch->links.find(component->name);
  if (held != simModel->branch->links.end()) {
    // The earlier namesake stays in the tree, unmapped. Its creator must be cleared, or deleting
    // it later would erase the new component's link, which has the same name. This happens when
    // "Valve" in one area and "valve" in another are mapped to one model.
    held->second->creator = nullptr;
    simModel->branch->links.erase(held);
  }
  simModel->branch->links.emplace(component->name, component);
  component->creator = simModel;
  return id;
}

std::uint32_t BaselineTree::AddStream(const char* source, const char* name,
                                      unsigned long streamClass, const char* displayName) {
  Node* sourceNode = FindSource(source);
  // The class is checked first because RangeOf has no range for an unknown one.
  if (sourceNode == nullptr || StreamRangeIndex(streamClass) < 0) return 0;
  Node* node = MakeNode(sourceNode->branch->streams, sourceNode, Kind::kStream, name, streamClass);
  if (node == nullptr) return 0;
  if (displayName != nullptr) node->displayName = displayName;
  // A stream takes the origin of its source; there is no argument for it.
  node->origin = sourceNode->origin;
  return node->id;
}

// ---- Lookups, listings, impact -----------------------------------------------

BaselineTree::Node* BaselineTree::GetNode(std::uint32_t id) const {
  auto entry = byId.find(id);
  return entry != byId.end() ? entry->second : nullptr;
}

BaselineTree::Node* BaselineTree::GetTaCompNode(const char* source, const char* area,
                                                const char* name) const {
  Node* areaNode = FindArea(source, area);
  if (areaNode == nullptr || name == nullptr) return nullptr;
  auto entry = areaNode->branch->children.find(name);
  return entry != areaNode->branch->children.end() ? entry->second.get() : nullptr;
}

// The order is by source name, then area name, then component name, not by id.
void BaselineTree::GetTreeTaCompIds(std::vector<std::uint32_t>& list) const {
  for (const auto& source : sources) {
    for (const auto& area : source.second->branch->children) {
      for (const auto& component : area.second->branch->children) {
        list.push_back(component.second->id);
      }
    }
  }
}

bool BaselineTree::GetAreaTaCompIds(std::uint32_t areaId, std::vector<std::uint32_t>& list) const {
  Node* area = GetNode(areaId);
  // An unknown id or one of another kind leaves `list` untouched.
  if (area == nullptr || area->kind != Kind::kArea) return false;
  for (const auto& component : area->branch->children) list.push_back(component.second->id);
  return true;
}

bool BaselineTree::GetSourceImpactIds(std::uint32_t sourceId,
                                      std::vector<std::uint32_t>& list) const {
  Node* source = GetNode(sourceId);
  if (source == nullptr || source->kind != Kind::kSource) return false;
  const Branch& branch = *source->branch;
  // Two passes put all the areas ahead of their contents; after that each area gives its models,
  // then its components.
  for (const auto& area : branch.children) list.push_back(area.second->id);
  for (const auto& area : branch.children) {
    for (const auto& model : area.second->branch->simModels) list.push_back(model.second->id);
    for (const auto& component : area.second->branch->children) {
      list.push_back(component.second->id);
    }
  }
  for (const auto& stream : branch.streams) list.push_back(stream.second->id);
  return true;
}

// ---- Deletion ----------------------------------------------------------------

bool BaselineTree::Delete(std::uint32_t id, std::vector<std::uint32_t>* report) {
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
      DeleteTaComp(node, report);
      break;
    case Kind::kStream:
      DeleteStream(node);
      break;
  }
  return true;
}

void BaselineTree::DeleteAllSources(std::vector<std::uint32_t>* report) {
  while (!sources.empty()) DeleteSource(sources.begin()->second.get(), report);
}

void BaselineTree::DeleteSource(Node* source, std::vector<std::uint32_t>* report) {
  Notify(source->id, kSourceDeleted);
  // The report lists the areas first, then what their deletions report,
  // then the streams.
  NodeMap& areas = source->branch->children;
  // Ids are collected while the map is full, since the deletions below destroy the nodes. A
  // component of a later area that is mapped to an earlier area's model is reported with that
  // model and is gone when its own area's turn comes, so it appears once.
  if (report != nullptr) {
    for (const auto& area : areas) report->push_back(area.second->id);
  }
  while (!areas.empty()) DeleteArea(areas.begin()->second.get(), report);
  NodeMap& streams = source->branch->streams;
  if (report != nullptr) {
    for (const auto& stream : streams) report->push_back(stream.second->id);
  }
  while (!streams.empty()) DeleteStream(streams.begin()->second.get());
  // The id is released before the erase, which destroys the node.
  ReleaseId(*source);
  sources.erase(source->name);
}

void BaselineTree::DeleteArea(Node* area, std::vector<std::uint32_t>* report) {
  Notify(area->id, kAreaDeleted);
  // The report lists the models, then the components, then (as the models'
  // deletions report them) the components of other areas mapped to them; the
  // callbacks hear the components first.
  NodeMap& components = area->branch->children;
  NodeMap& models = area->branch->simModels;
  // Both lists are written before anything goes. Deleting the components first also takes them out
  // of their models' links, so what the models still hold belongs to other areas and no id is
  // reported twice.
  if (report != nullptr) {
    for (const auto& model : models) report->push_back(model.second->id);
    for (const auto& component : components) report->push_back(component.second->id);
  }
  while (!components.empty()) DeleteTaComp(components.begin()->second.get(), nullptr);
  while (!models.empty()) DeleteSimModel(models.begin()->second.get(), report);
  ReleaseId(*area);
  area->parent->branch->children.erase(area->name);
}

void BaselineTree::DeleteSimModel(Node* model, std::vector<std::uint32_t>* report) {
  Notify(model->id, kSimModelDeleted);
  auto& links = model->branch->links;
  // Each DeleteTaComp removes its own link through the creator pointer, which is what ends this
  // loop. Taking the first link afresh avoids an iterator that the deletion has made invalid.
  while (!links.empty()) {
    Node* component = links.begin()->second;
    // Read before the deletion, which destroys the component.
    if (report != nullptr) report->push_back(component->id);
    DeleteTaComp(component, report);
  }
  ReleaseId(*model);
  model->parent->branch->simModels.erase(model->name);
}

void BaselineTree::DeleteTaComp(Node* component, std::vector<std::uint32_t>* report) {
  (void)report;  // a component takes nothing along
  Notify(component->id, kTaCompDeleted);
  Node* area = component->parent;
  // Rebuilds the item text from the name, as AddTaComp did, because the node does not store it.
  cmpMap.DeleteItem(area->name, ProjectShape::ItemText(component->name.c_str()),
                    component->displayName);
  // Without this the model would keep a pointer to a destroyed component.
  if (component->creator != nullptr) component->creator->branch->links.erase(component->name);
  ReleaseId(*component);
  area->branch->children.erase(component->name);
}

// Makes no callback; DeleteSource writes the id into the report beforehand.
void BaselineTree::DeleteStream(Node* stream) {
  ReleaseId(*stream);
  stream->parent->branch->streams.erase(stream->name);
}

}  // namespace bench
