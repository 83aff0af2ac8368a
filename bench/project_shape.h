// The synthetic project every benchmark fills its trees with.
//
// n components are spread over areas of 1000 components each (one area for
// fewer), all under one source, so that deleting the source is the cascade
// over all n components. Each area also holds one simulator model per four
// components and the source one process and one utility stream per area.
// Half of the components are mapped: component j of an area is mapped to
// model j/4 of its own area when j % 4 == 0, and to model j/4 of the next
// area (the last area's go to the first) when j % 4 == 2, so every cascade
// crosses areas.
//
// Names are tags with a long common prefix per area, as simulator exports
// deliver them, and in mixed letter case: a component is named like
// "aR0012_eqUIp_0000457_PmP" (24 characters), which puts a distinct item text
// ("000457_PmP") from its 15th character on into the component map. Each
// area's components come in name order, as they are added.
//
// Everything is made once, deterministically, before any measurement, so
// filling a tree copies texts and allocates nothing of the shape's own. The lookup probes hold
// random components and their names spelled in another letter case.
#ifndef QORTREE_BENCH_PROJECT_SHAPE_H_
#define QORTREE_BENCH_PROJECT_SHAPE_H_

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

namespace bench {

class ProjectShape {
 public:
  struct Area {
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

  // Components per area (the last area takes what is left).
  static constexpr std::size_t kAreaSize = 1000;
  // Lookup probes made; a power of two, so a benchmark cycles with a mask.
  static constexpr std::size_t kProbeCount = 4096;

  explicit ProjectShape(std::size_t componentCount);
  ProjectShape(const ProjectShape&) = delete;
  ProjectShape& operator=(const ProjectShape&) = delete;

  std::size_t ComponentCount() const { return components.size(); }
  const char* SourceName() const { return sourceName; }
  const char* SourceDisplayName() const { return sourceDisplayName; }
  const std::vector<Area>& Areas() const { return areas; }
  const std::vector<SimModel>& SimModels() const { return simModels; }
  const std::vector<Component>& Components() const { return components; }
  const std::vector<Stream>& Streams() const { return streams; }
  const std::vector<NameProbe>& NameProbes() const { return nameProbes; }
  // Random component indexes, kProbeCount of them.
  const std::vector<std::uint32_t>& ComponentProbes() const { return componentProbes; }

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
  void MakeAreas(std::size_t componentCount);
  void MakeSimModels();
  void MakeComponents();
  void MakeStreams();
  void MakeProbes();

  std::deque<std::string> texts;
  std::vector<std::size_t> areaStarts;  // first component of each area, and the end
  const char* sourceName = nullptr;
  const char* sourceDisplayName = nullptr;
  std::vector<Area> areas;
  std::vector<SimModel> simModels;
  std::vector<Component> components;
  std::vector<Stream> streams;
  std::vector<NameProbe> nameProbes;
  std::vector<std::uint32_t> componentProbes;
  std::uint64_t randomState = 0x9E3779B97F4A7C15ull;
};

}  // namespace bench

#endif  // QORTREE_BENCH_PROJECT_SHAPE_H_
