/*
 * Builds the trees and component maps that the benchmarks compare, and keeps the costly ones for
 * reuse. One template adds a shape's parts to whichever tree type it is given, so the
 * implementations receive the same calls in the same order; a second wraps that in a cache keyed
 * by layout and size. Filled trees and shapes stay owned by function-local caches, so a caller
 * that changes a filled tree changes it for later callers too.
 */
#include "implementations.h"

#include <map>
#include <utility>

#include "bench_support.h"

namespace bench {

namespace {

void IgnoreLibraryEvent(unsigned long, enumQORObjTreeReason) {}
void IgnoreHostEvent(unsigned long, int) {}

// Fills any tree the same way: the sources, the areas, the streams, the
// models, then the components, area by area in the shape's order. Ids are
// checked against the order they must come in, so a benchmark can name them
// without a table.
template <class Tree>
bool FillTree(Tree& tree, const ProjectShape& shape) {
  const auto& sources = shape.Sources();
  for (std::size_t s = 0; s < sources.size(); ++s) {
    // The tree must be fresh: ids are compared with the range's first id plus the index, so a
    // source added earlier would shift them and fail the fill here.
    if (tree.AddSource(sources[s].name, sources[s].displayName, QOR_ORIGIN_SIMULATOR) !=
        SourceIdOf(s)) {
      return false;
    }
  }
  const auto& areas = shape.Areas();
  for (std::size_t a = 0; a < areas.size(); ++a) {
    const ProjectShape::Area& area = areas[a];
    if (tree.AddArea(sources[area.source].name, area.name, area.displayName,
                     QOR_ORIGIN_SIMULATOR) != AreaIdOf(a)) {
      return false;
    }
  }
  for (const ProjectShape::Stream& stream : shape.Streams()) {
    // Streams have no expected-id function, so a nonzero id is enough.
    if (tree.AddStream(sources[stream.source].name, stream.name, stream.streamClass,
                       stream.displayName) == 0) {
      return false;
    }
  }
  const auto& models = shape.SimModels();
  for (std::size_t m = 0; m < models.size(); ++m) {
    const ProjectShape::SimModel& model = models[m];
    const ProjectShape::Area& area = areas[model.area];
    unsigned long id = tree.AddSimModel(sources[area.source].name, area.name, model.name,
                                        model.displayName, model.model);
    if (id != SimModelIdOf(m)) return false;
  }
  const auto& components = shape.Components();
  for (std::size_t c = 0; c < components.size(); ++c) {
    const ProjectShape::Component& component = components[c];
    const ProjectShape::Area& area = areas[component.area];
    const char* source = sources[area.source].name;
    // mappedTo is an index into SimModels(), or negative for a component without a mapping.
    // Turning the index into an id without a lookup works because the loop above checked that
    // model m got exactly that id.
    unsigned long id =
        component.mappedTo < 0
            ? tree.AddTaComp(source, area.name, component.name, component.displayName,
                             component.model)
            : tree.AddMappedTaComp(source, area.name, component.name,
                                   SimModelIdOf(static_cast<std::size_t>(component.mappedTo)),
                                   component.displayName, component.model);
    // c is the position in the shape's list, which can be shuffled within an area, so it need not
    // match the number in the component's name.
    if (id != TaCompIdOf(c)) return false;
  }
  return true;
}

// A component map holding what filling a tree from `shape` files in it.
template <class Impl>
std::unique_ptr<typename Impl::CompMap> MakeMap(const ProjectShape& shape) {
  auto map = std::make_unique<typename Impl::CompMap>();
  for (const ProjectShape::Component& component : shape.Components()) {
    const char* area = shape.Areas()[component.area].name;
    Impl::AddItems(*map, area, ProjectShape::ItemText(component.name).c_str(),
                   component.displayName);
  }
  return map;
}

// Keeps every object below a million components, and the last one built of
// a million or more: benchmarks shuffled together ask for all sizes in turn,
// and the small ones are cheap to keep.
template <class T>
class Kept {
 public:
  template <class Make>
  T* Get(Layout layout, std::size_t size, Make make) {
    // Packs size and layout into one key: size 1000000 with layout value 1 gives 4000001. Keys
    // stay distinct as long as the layout values are below 4.
    if (size >= 1000000) return large.Get(size * 4 + static_cast<std::size_t>(layout), make);
    // A reference into the map, so the object made below lands in the slot itself. If make returns
    // null the slot stays empty and the next request tries again.
    std::unique_ptr<T>& held = small[std::make_pair(layout, size)];
    if (held == nullptr) held = make();
    return held.get();
  }

 private:
  std::map<std::pair<Layout, std::size_t>, std::unique_ptr<T>> small;
  LastBuilt<T> large;
};

template <class Impl>
typename Impl::Tree* FilledTree(Kept<typename Impl::Tree>& cache, Layout layout,
                                std::size_t componentCount) {
  return cache.Get(layout, componentCount, [layout, componentCount] {
    std::unique_ptr<typename Impl::Tree> tree = Impl::MakeTree();
    // A tree that failed part-way is dropped, so the caller gets null rather than a smaller
    // project to measure.
    if (!Impl::Fill(*tree, ShapeOf(layout, componentCount))) tree.reset();
    return tree;
  });
}

}  // namespace

// Counts the areas, models, components and streams of source 0, without the source itself. Models
// and components know their area but not their source, so the flags per area are filled first.
std::size_t SourceImpactSize(const ProjectShape& shape) {
  std::vector<bool> ofFirst(shape.Areas().size());
  std::size_t size = 0;
  for (std::size_t a = 0; a < shape.Areas().size(); ++a) {
    ofFirst[a] = shape.Areas()[a].source == 0;
    if (ofFirst[a]) ++size;
  }
  for (const auto& model : shape.SimModels()) size += ofFirst[model.area] ? 1 : 0;
  for (const auto& component : shape.Components()) size += ofFirst[component.area] ? 1 : 0;
  for (const auto& stream : shape.Streams()) size += stream.source == 0 ? 1 : 0;
  return size;
}

// Finish with a shape of a million or more components before asking for another in that range,
// since just the last one is kept.
const ProjectShape& ShapeOf(Layout layout, std::size_t componentCount) {
  static Kept<ProjectShape> cache;
  return *cache.Get(layout, componentCount, [layout, componentCount] {
    return std::make_unique<ProjectShape>(layout, componentCount);
  });
}

std::unique_ptr<CQORObjTree> Library::MakeTree() {
  auto tree = std::make_unique<CQORObjTree>();
  tree->SetCallBack(IgnoreLibraryEvent);
  return tree;
}

bool Library::Fill(Tree& tree, const ProjectShape& shape) {
  return FillTree(tree, shape);
}

CQORObjTree* Library::Filled(Layout layout, std::size_t componentCount) {
  static Kept<Tree> cache;
  return FilledTree<Library>(cache, layout, componentCount);
}

std::vector<std::uint64_t> Library::Ids(const IdList& list) {
  std::vector<std::uint64_t> ids;
  for (CListNode* at = list.GetFirst(); at != nullptr; at = list.GetNext(at)) {
    ids.push_back(list.Inspect(at));
  }
  return ids;
}

std::vector<std::string> Library::MapList(Tree& tree, const char* area, int selector) {
  CStrList list;
  std::vector<std::string> texts;
  // A zero result and an empty list both come back as an empty vector, so callers cannot tell them
  // apart.
  if (tree.GetCmpMap().GetOneList(area, list, selector) == 0) return texts;
  for (const CDLLNode* at = list.GetFirst(); at != nullptr; at = list.GetNext(at)) {
    texts.emplace_back(CStrList::Text(at));
  }
  return texts;
}

std::unique_ptr<CtaCompMap> Library::MakeCompMap(const ProjectShape& shape) {
  return MakeMap<Library>(shape);
}

std::unique_ptr<BaselineTree> Baseline::MakeTree() {
  auto tree = std::make_unique<BaselineTree>();
  tree->SetCallBack(IgnoreHostEvent);
  return tree;
}

bool Baseline::Fill(Tree& tree, const ProjectShape& shape) {
  return FillTree(tree, shape);
}

BaselineTree* Baseline::Filled(Layout layout, std::size_t componentCount) {
  static Kept<Tree> cache;
  return FilledTree<Baseline>(cache, layout, componentCount);
}

std::unique_ptr<BaselineCompMap> Baseline::MakeCompMap(const ProjectShape& shape) {
  return MakeMap<Baseline>(shape);
}

#ifdef QORTREE_BENCH_EXPERT
std::unique_ptr<ExpertTree> Expert::MakeTree() {
  auto tree = std::make_unique<ExpertTree>();
  tree->SetCallBack(IgnoreHostEvent);
  return tree;
}

bool Expert::Fill(Tree& tree, const ProjectShape& shape) {
  return FillTree(tree, shape);
}

ExpertTree* Expert::Filled(Layout layout, std::size_t componentCount) {
  // Separate from the other implementations' caches: a large tree built here does not displace
  // theirs, so one per implementation can be in memory at once.
  static Kept<Tree> cache;
  return FilledTree<Expert>(cache, layout, componentCount);
}
#endif

}  // namespace bench
