// The synthetic projects every benchmark fills its trees with.
//
// A project is made from a layout and a number n of components:
//
// - kSorted: one source, areas of 1 000 components, each area's components
//   added in name order (as simulator exports deliver them); half of the
//   components mapped, component j of an area to model j/4 of its own area
//   when j % 4 == 0 and to model j/4 of the next area when j % 4 == 2.
// - kShuffled: ten sources (areas dealt out to them in turn), areas of 1 000
//   components (n/10 when n < 10 000, so that every source has an area), the
//   components of each area added in random name order, and every component
//   mapped, component j to model j/4 of the next area.
// - kOneArea: one source, one area of all n components in random name order,
//   half of them mapped to models of that area (there is no other).
// - kSmallAreas: ten sources, areas of 10 components in random name order,
//   every component mapped to a model of the next area.
//
// Every area holds one simulator model per four of its components and its
// source one process and one utility stream per area. Names are tags with a
// long common prefix per area, in mixed letter case: a component is named
// like "aR0012_eqUIp_0000457_PmP" (24 characters below 10^7 components),
// which puts a distinct item text ("000457_PmP") from its 15th character on
// into the component map.
//
// Everything is made once, deterministically, before any measurement, so
// filling a tree copies texts and allocates nothing of the shape's own. The
// lookup probes hold random components and their names spelled in another
// letter case.
#ifndef QORTREE_BENCH_PROJECT_SHAPE_H_
#define QORTREE_BENCH_PROJECT_SHAPE_H_

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

namespace bench {

enum class Layout : int { kSorted = 0, kShuffled = 1, kOneArea = 2, kSmallAreas = 3 };

class ProjectShape {
 public:
  struct Source {
    const char* name;
    const char* displayName;
  };
  struct Area {
    std::uint32_t source;  // index into Sources()
    const char* name;
    const char* displayName;
  };
  struct SimModel {
    std::uint32_t area;  // index into Areas()
    const char* name;
    const char* displayName;
    const char* model;
  };
  struct Component {
    std::uint32_t area;     // index into Areas()
    std::int64_t mappedTo;  // index into SimModels(), or -1 when not mapped
    const char* name;
    const char* displayName;
    const char* model;
  };
  struct Stream {
    std::uint32_t source;  // index into Sources()
    const char* name;
    unsigned long streamClass;  // 3005 process or 3105 utility
    const char* displayName;
  };
  // A name path to a component, each name spelled in another letter case
  // than it was added in.
  struct NameProbe {
    std::uint32_t component;  // index into Components()
    const char* source;
    const char* area;
    const char* name;
  };

  // Lookup probes made; a power of two, so a benchmark cycles with a mask.
  static constexpr std::size_t kProbeCount = 4096;

  ProjectShape(Layout layout, std::size_t componentCount);
  ProjectShape(const ProjectShape&) = delete;
  ProjectShape& operator=(const ProjectShape&) = delete;

  Layout GetLayout() const { return layout; }
  std::size_t ComponentCount() const { return components.size(); }
  const std::vector<Source>& Sources() const { return sources; }
  const std::vector<Area>& Areas() const { return areas; }
  const std::vector<SimModel>& SimModels() const { return simModels; }
  // In the order they are added: area by area, each area's in its layout's
  // name order.
  const std::vector<Component>& Components() const { return components; }
  const std::vector<Stream>& Streams() const { return streams; }
  const std::vector<NameProbe>& NameProbes() const { return nameProbes; }
  // Random component indexes, kProbeCount of them.
  const std::vector<std::uint32_t>& ComponentProbes() const { return componentProbes; }
  // Random indexes of distinct components, models and areas, at most
  // kProbeCount of each: the objects a deletion benchmark takes out one by one.
  const std::vector<std::uint32_t>& ComponentVictims() const { return componentVictims; }
  const std::vector<std::uint32_t>& SimModelVictims() const { return simModelVictims; }
  const std::vector<std::uint32_t>& AreaVictims() const { return areaVictims; }

  // The component map's item text of a component name: from the 15th
  // character on, at most 511 characters; empty for shorter names.
  static std::string ItemText(const char* name);

 private:
  // Keeps `text` for the shape's life; the pointer stays valid because a
  // deque never moves its elements when it grows at the end.
  const char* Keep(std::string text);
  // `text` with each letter's case chosen at random.
  std::string MixCase(std::string text);
  std::uint64_t NextRandom();
  std::size_t AreaSize(std::size_t componentCount) const;
  std::size_t SourceCount() const;
  void MakeSources();
  void MakeAreas(std::size_t componentCount);
  void MakeSimModels();
  void MakeComponents();
  void MakeStreams();
  void MakeProbes();
  // Up to kProbeCount distinct random numbers below `count`.
  std::vector<std::uint32_t> DistinctRandom(std::size_t count);

  Layout layout;
  std::deque<std::string> texts;
  std::vector<std::size_t> areaStarts;  // first component of each area, and the end
  std::vector<Source> sources;
  std::vector<Area> areas;
  std::vector<SimModel> simModels;
  std::vector<Component> components;
  std::vector<Stream> streams;
  std::vector<NameProbe> nameProbes;
  std::vector<std::uint32_t> componentProbes;
  std::vector<std::uint32_t> componentVictims;
  std::vector<std::uint32_t> simModelVictims;
  std::vector<std::uint32_t> areaVictims;
  std::uint64_t randomState = 0x9E3779B97F4A7C15ull;
};

}  // namespace bench

#endif  // QORTREE_BENCH_PROJECT_SHAPE_H_
