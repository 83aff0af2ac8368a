// The trees under comparison, behind one set of static operations, so that
// every benchmark (and the check run) is written once as a template and
// measures the library, baseline (a) and baseline (c) doing the same thing on
// the same project.
//
// Each implementation offers: a fresh tree with a callback that does nothing
// (a host always has one, and the library calls it on every add and delete);
// filling it with a ProjectShape; a filled tree of a layout and size, kept
// between benchmarks (Filled); the lookups, the listings, the impact list,
// the cascade deletion, DeleteAllSources, a copy and an assignment; the
// component map's lists; and a component map built from a shape.
#ifndef QORTREE_BENCH_IMPLEMENTATIONS_H_
#define QORTREE_BENCH_IMPLEMENTATIONS_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "baseline_tree.h"
#include "project_shape.h"
#include "qortree.h"
#ifdef QORTREE_BENCH_EXPERT
#include "expert_tree.h"
#endif

namespace bench {

// The ids of a fresh tree filled from a shape: every table hands out its ids
// in order, so the i-th source, area, model and component have these.
inline std::uint32_t SourceIdOf(std::size_t index) {
  return static_cast<std::uint32_t>(QOR_FIRST_SOURCE_ID + index);
}
inline std::uint32_t AreaIdOf(std::size_t index) {
  return static_cast<std::uint32_t>(QOR_FIRST_AREA_ID + index);
}
inline std::uint32_t SimModelIdOf(std::size_t index) {
  return static_cast<std::uint32_t>(QOR_FIRST_SIM_MODEL_ID + index);
}
inline std::uint32_t TaCompIdOf(std::size_t index) {
  return static_cast<std::uint32_t>(QOR_FIRST_TACOMP_ID + index);
}
// How many ids the first source's impact list (and its deletion's report)
// holds.
std::size_t SourceImpactSize(const ProjectShape& shape);

// The shape of a layout and size, kept between benchmarks.
const ProjectShape& ShapeOf(Layout layout, std::size_t componentCount);

struct Library {
  typedef CQORObjTree Tree;
  typedef CQORObjTreeNode Node;
  typedef CIdList IdList;
  typedef CtaCompMap CompMap;
  // The text type a host hands the component map.
  typedef CtaString Text;

  static std::unique_ptr<Tree> MakeTree();
  // False when any addition failed or gave an unexpected id.
  static bool Fill(Tree& tree, const ProjectShape& shape);
  static Tree* Filled(Layout layout, std::size_t componentCount);

  static const Node* GetNode(const Tree& tree, std::uint32_t id) { return tree.GetNode(id); }
  static const Node* GetTaCompNode(const Tree& tree, const ProjectShape::NameProbe& probe) {
    return tree.GetTaCompNode(probe.source, probe.area, probe.name);
  }
  static const char* NameOf(const Node* node) { return node->Name(); }
  static void ListTaComps(const Tree& tree, IdList& list) { tree.GetTreeTaCompIds(&list); }
  static bool ListAreaTaComps(const Tree& tree, std::uint32_t id, IdList& list) {
    return tree.GetAreaTaCompIds(id, &list) != 0;
  }
  static bool SourceImpact(const Tree& tree, std::uint32_t id, IdList& list) {
    return tree.GetSourceImpactIds(id, &list) != 0;
  }
  static bool Delete(Tree& tree, std::uint32_t id, IdList* report) {
    return tree.Delete(id, report) != 0;
  }
  static void DeleteAll(Tree& tree, IdList* report) { tree.DeleteAllSources(report); }
  static std::unique_ptr<Tree> Copy(const Tree& tree) { return std::make_unique<Tree>(tree); }
  static void Assign(Tree& to, const Tree& from) { to = from; }
  static std::size_t Length(const IdList& list) { return list.GetLength(); }
  static std::vector<std::uint64_t> Ids(const IdList& list);
  static std::vector<std::string> MapList(Tree& tree, const char* area, int selector);

  static std::unique_ptr<CompMap> MakeCompMap(const ProjectShape& shape);
  static void AddItems(CompMap& map, const char* area, const Text& item, const Text& display) {
    map.AddItem(area, item);
    map.AddDispItem(area, display);
  }
  static void DeleteItem(CompMap& map, const char* area, const Text& item, const Text& display) {
    map.DeleteItem(area, item, display);
  }
};

// What baselines (a) and (c) have in common: the same operation names on
// their own tree type.
template <class TreeType>
struct HostTree {
  typedef TreeType Tree;
  typedef typename TreeType::Node Node;
  typedef std::vector<std::uint32_t> IdList;

  static const Node* GetNode(const Tree& tree, std::uint32_t id) { return tree.GetNode(id); }
  static const Node* GetTaCompNode(const Tree& tree, const ProjectShape::NameProbe& probe) {
    return tree.GetTaCompNode(probe.source, probe.area, probe.name);
  }
  static const char* NameOf(const Node* node) { return node->name.c_str(); }
  static void ListTaComps(const Tree& tree, IdList& list) { tree.GetTreeTaCompIds(list); }
  static bool ListAreaTaComps(const Tree& tree, std::uint32_t id, IdList& list) {
    return tree.GetAreaTaCompIds(id, list);
  }
  static bool SourceImpact(const Tree& tree, std::uint32_t id, IdList& list) {
    return tree.GetSourceImpactIds(id, list);
  }
  static bool Delete(Tree& tree, std::uint32_t id, IdList* report) {
    return tree.Delete(id, report);
  }
  static void DeleteAll(Tree& tree, IdList* report) { tree.DeleteAllSources(report); }
  static std::unique_ptr<Tree> Copy(const Tree& tree) { return std::make_unique<Tree>(tree); }
  static void Assign(Tree& to, const Tree& from) { to = from; }
  static std::size_t Length(const IdList& list) { return list.size(); }
  static std::vector<std::uint64_t> Ids(const IdList& list) {
    return std::vector<std::uint64_t>(list.begin(), list.end());
  }
  static std::vector<std::string> MapList(Tree& tree, const char* area, int selector) {
    return tree.GetCmpMap().List(area, selector);
  }
};

// Baseline (a): std::map and std::unordered_map.
struct Baseline : HostTree<BaselineTree> {
  typedef BaselineCompMap CompMap;
  typedef std::string Text;

  static std::unique_ptr<Tree> MakeTree();
  static bool Fill(Tree& tree, const ProjectShape& shape);
  static Tree* Filled(Layout layout, std::size_t componentCount);

  static std::unique_ptr<CompMap> MakeCompMap(const ProjectShape& shape);
  static void AddItems(CompMap& map, const char* area, const Text& item, const Text& display) {
    map.AddItem(area, item);
    map.AddDispItem(area, display);
  }
  static void DeleteItem(CompMap& map, const char* area, const Text& item, const Text& display) {
    map.DeleteItem(area, item, display);
  }
};

#ifdef QORTREE_BENCH_EXPERT
// Baseline (c): abseil's B-trees and hash maps, a vector per id range.
struct Expert : HostTree<ExpertTree> {
  static std::unique_ptr<Tree> MakeTree();
  static bool Fill(Tree& tree, const ProjectShape& shape);
  static Tree* Filled(Layout layout, std::size_t componentCount);
};
#endif

}  // namespace bench

#endif  // QORTREE_BENCH_IMPLEMENTATIONS_H_
