// The two trees under comparison, behind one set of static operations, so
// that every benchmark is written once as a template and measures the library
// and baseline (a) doing the same thing on the same project.
//
// Each implementation offers: a fresh tree with a callback that does nothing
// (a host always has one, and the library calls it on every add and delete);
// filling it with a ProjectShape; a filled tree of a size, kept between
// benchmarks (Filled); the lookups, the listing, the impact list and the
// cascade deletion; and a component map built from a shape.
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

namespace bench {

// The ids of a fresh tree filled from a shape: every table hands out its ids
// in order, so the i-th model and component have these.
inline std::uint32_t SimModelIdOf(std::size_t index) {
  return static_cast<std::uint32_t>(QOR_FIRST_SIM_MODEL_ID + index);
}
inline std::uint32_t TaCompIdOf(std::size_t index) {
  return static_cast<std::uint32_t>(QOR_FIRST_TACOMP_ID + index);
}
inline std::uint32_t SourceIdOfFilledTree() {
  return static_cast<std::uint32_t>(QOR_FIRST_SOURCE_ID);
}
// How many ids a source's impact list (and its deletion's report) holds.
inline std::size_t SourceImpactSize(const ProjectShape& shape) {
  return shape.Areas().size() + shape.SimModels().size() + shape.ComponentCount() +
         shape.Streams().size();
}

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
  static Tree* Filled(std::size_t componentCount);

  static const Node* GetNode(const Tree& tree, std::uint32_t id) { return tree.GetNode(id); }
  static const Node* GetTaCompNode(const Tree& tree, const ProjectShape::NameProbe& probe) {
    return tree.GetTaCompNode(probe.source, probe.area, probe.name);
  }
  static const char* NameOf(const Node* node) { return node->Name(); }
  static void ListTaComps(const Tree& tree, IdList& list) { tree.GetTreeTaCompIds(&list); }
  static bool SourceImpact(const Tree& tree, std::uint32_t id, IdList& list) {
    return tree.GetSourceImpactIds(id, &list) != 0;
  }
  static bool Delete(Tree& tree, std::uint32_t id, IdList& report) {
    return tree.Delete(id, &report) != 0;
  }
  static std::size_t Length(const IdList& list) { return list.GetLength(); }

  static std::unique_ptr<CompMap> MakeCompMap(const ProjectShape& shape);
  static void AddItems(CompMap& map, const char* area, const Text& item, const Text& display) {
    map.AddItem(area, item);
    map.AddDispItem(area, display);
  }
  static void DeleteItem(CompMap& map, const char* area, const Text& item, const Text& display) {
    map.DeleteItem(area, item, display);
  }
};

struct Baseline {
  typedef BaselineTree Tree;
  typedef BaselineTree::Node Node;
  typedef std::vector<std::uint32_t> IdList;
  typedef BaselineCompMap CompMap;
  typedef std::string Text;

  static std::unique_ptr<Tree> MakeTree();
  static bool Fill(Tree& tree, const ProjectShape& shape);
  static Tree* Filled(std::size_t componentCount);

  static const Node* GetNode(const Tree& tree, std::uint32_t id) { return tree.GetNode(id); }
  static const Node* GetTaCompNode(const Tree& tree, const ProjectShape::NameProbe& probe) {
    return tree.GetTaCompNode(probe.source, probe.area, probe.name);
  }
  static const char* NameOf(const Node* node) { return node->name.c_str(); }
  static void ListTaComps(const Tree& tree, IdList& list) { tree.GetTreeTaCompIds(list); }
  static bool SourceImpact(const Tree& tree, std::uint32_t id, IdList& list) {
    return tree.GetSourceImpactIds(id, list);
  }
  static bool Delete(Tree& tree, std::uint32_t id, IdList& report) {
    return tree.Delete(id, &report);
  }
  static std::size_t Length(const IdList& list) { return list.size(); }

  static std::unique_ptr<CompMap> MakeCompMap(const ProjectShape& shape);
  static void AddItems(CompMap& map, const char* area, const Text& item, const Text& display) {
    map.AddItem(area, item);
    map.AddDispItem(area, display);
  }
  static void DeleteItem(CompMap& map, const char* area, const Text& item, const Text& display) {
    map.DeleteItem(area, item, display);
  }
};

// The shape of `componentCount` components, kept between benchmarks.
const ProjectShape& ShapeOf(std::size_t componentCount);

}  // namespace bench

#endif  // QORTREE_BENCH_IMPLEMENTATIONS_H_
