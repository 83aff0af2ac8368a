#include "implementations.h"

#include "bench_support.h"

namespace bench {

namespace {

void IgnoreLibraryEvent(unsigned long, enumQORObjTreeReason) {}
void IgnoreBaselineEvent(unsigned long, int) {}

// Fills either tree the same way: source, areas, streams, models, then the
// components, each area's in name order. Ids are checked against the order
// they must come in, so a lookup benchmark can name them without a table.
template <class Tree>
bool FillTree(Tree& tree, const ProjectShape& shape) {
  const char* source = shape.SourceName();
  if (tree.AddSource(source, shape.SourceDisplayName(), QOR_ORIGIN_SIMULATOR) == 0) return false;
  for (const ProjectShape::Area& area : shape.Areas()) {
    if (tree.AddArea(source, area.name, area.displayName, QOR_ORIGIN_SIMULATOR) == 0) return false;
  }
  for (const ProjectShape::Stream& stream : shape.Streams()) {
    if (tree.AddStream(source, stream.name, stream.streamClass, stream.displayName) == 0) {
      return false;
    }
  }
  const auto& areas = shape.Areas();
  const auto& models = shape.SimModels();
  for (std::size_t m = 0; m < models.size(); ++m) {
    const ProjectShape::SimModel& model = models[m];
    unsigned long id = tree.AddSimModel(source, areas[model.area].name, model.name,
                                        model.displayName, model.model);
    if (id != SimModelIdOf(m)) return false;
  }
  const auto& components = shape.Components();
  for (std::size_t c = 0; c < components.size(); ++c) {
    const ProjectShape::Component& component = components[c];
    const char* area = areas[component.area].name;
    unsigned long id =
        component.mappedTo < 0
            ? tree.AddTaComp(source, area, component.name, component.displayName, component.model)
            : tree.AddMappedTaComp(source, area, component.name,
                                   SimModelIdOf(static_cast<std::size_t>(component.mappedTo)),
                                   component.displayName, component.model);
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

template <class Impl>
typename Impl::Tree* FilledTree(LastBuilt<typename Impl::Tree>& cache, std::size_t componentCount) {
  return cache.Get(componentCount, [componentCount] {
    std::unique_ptr<typename Impl::Tree> tree = Impl::MakeTree();
    if (!Impl::Fill(*tree, ShapeOf(componentCount))) tree.reset();
    return tree;
  });
}

}  // namespace

const ProjectShape& ShapeOf(std::size_t componentCount) {
  static LastBuilt<ProjectShape> cache;
  return *cache.Get(componentCount,
                    [componentCount] { return std::make_unique<ProjectShape>(componentCount); });
}

std::unique_ptr<CQORObjTree> Library::MakeTree() {
  auto tree = std::make_unique<CQORObjTree>();
  tree->SetCallBack(IgnoreLibraryEvent);
  return tree;
}

bool Library::Fill(Tree& tree, const ProjectShape& shape) {
  return FillTree(tree, shape);
}

CQORObjTree* Library::Filled(std::size_t componentCount) {
  static LastBuilt<Tree> cache;
  return FilledTree<Library>(cache, componentCount);
}

std::unique_ptr<CtaCompMap> Library::MakeCompMap(const ProjectShape& shape) {
  return MakeMap<Library>(shape);
}

std::unique_ptr<BaselineTree> Baseline::MakeTree() {
  auto tree = std::make_unique<BaselineTree>();
  tree->SetCallBack(IgnoreBaselineEvent);
  return tree;
}

bool Baseline::Fill(Tree& tree, const ProjectShape& shape) {
  return FillTree(tree, shape);
}

BaselineTree* Baseline::Filled(std::size_t componentCount) {
  static LastBuilt<Tree> cache;
  return FilledTree<Baseline>(cache, componentCount);
}

std::unique_ptr<BaselineCompMap> Baseline::MakeCompMap(const ProjectShape& shape) {
  return MakeMap<Baseline>(shape);
}

}  // namespace bench
