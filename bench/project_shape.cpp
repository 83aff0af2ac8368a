/*
 * Generates a synthetic plant project from a layout and a component count. The constructor's steps
 * build on one another: areas need the sources, models need the area bounds, components need the
 * model counts, and the probes pick from the finished lists. Records hold raw pointers to texts
 * stored in the shape, so they are valid only while it lives. Random choices draw from one shared
 * state, so adding or removing a draw changes those that follow.
 */
#include "project_shape.h"

#include <algorithm>
#include <cassert>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <utility>

namespace bench {

namespace {

const char* const kComponentKinds[] = {"Pmp", "Tnk", "Vlv", "Hex", "Cmp", "Col", "Drm", "Fan"};
const char* const kComponentModels[] = {"CENTRIFUGAL", "VERTICAL_TANK", "GATE_VALVE",
                                        "SHELL_TUBE",  "RECIPROCATING", "TRAY_COLUMN"};
const char* const kSimModels[] = {"RADFRAC", "HEATX", "PUMP", "FLASH2", "MIXER", "COMPR"};

std::string Format(const char* format, unsigned long a, unsigned long b = 0, const char* c = "") {
  char buffer[128];
  int length = std::snprintf(buffer, sizeof buffer, format, a, b, c);
  assert(length > 0 && static_cast<std::size_t>(length) < sizeof buffer);
  return std::string(buffer, static_cast<std::size_t>(length));
}

// Every letter in the other case: a spelling that must still find the name.
std::string InvertCase(const char* text) {
  std::string inverted(text);
  for (char& ch : inverted) {
    unsigned char byte = static_cast<unsigned char>(ch);
    if (std::isupper(byte) != 0) {
      ch = static_cast<char>(std::tolower(byte));
    } else if (std::islower(byte) != 0) {
      ch = static_cast<char>(std::toupper(byte));
    }
  }
  return inverted;
}

}  // namespace

ProjectShape::ProjectShape(Layout layoutOf, std::size_t componentCount) : layout(layoutOf) {
  // With zero components the later divisions by the area size or the component count would divide
  // by zero.
  assert(componentCount > 0);
  MakeSources();
  MakeAreas(componentCount);
  MakeSimModels();
  MakeComponents();
  MakeStreams();
  MakeProbes();
}

std::string ProjectShape::ItemText(const char* name) {
  std::size_t length = std::strlen(name);
  // Drops the first 14 characters and keeps at most 511 of the rest: "Ar0000_Equip_0000005_Col"
  // gives "000005_Col". A name of 14 characters or fewer gives an empty text.
  if (length <= 14) return std::string();
  return std::string(name + 14, std::min<std::size_t>(length - 14, 511));
}

const char* ProjectShape::Keep(std::string text) {
  texts.push_back(std::move(text));
  // Records keep this pointer, so the container must not move its strings as it grows: a short
  // string may hold its characters inside the object itself.
  return texts.back().c_str();
}

std::string ProjectShape::MixCase(std::string text) {
  for (char& ch : text) {
    unsigned char byte = static_cast<unsigned char>(ch);
    if (std::isalpha(byte) == 0) continue;
    ch = static_cast<char>((NextRandom() & 1) != 0 ? std::toupper(byte) : std::tolower(byte));
  }
  return text;
}

std::uint64_t ProjectShape::NextRandom() {
  // splitmix64: fast, and the same sequence on every machine.
  std::uint64_t z = (randomState += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

std::size_t ProjectShape::AreaSize(std::size_t componentCount) const {
  switch (layout) {
    case Layout::kSorted:
      return 1000;
    case Layout::kShuffled:
      // Below 10000 components the shuffled layout aims at ten areas: 2500 gives ten of 250, while
      // 1005 gives ten of 100 and an eleventh of 5. The minimum of 1 keeps the area size from
      // being zero below ten components.
      return componentCount < 10000 ? std::max<std::size_t>(componentCount / 10, 1) : 1000;
    case Layout::kOneArea:
      return componentCount;
    case Layout::kSmallAreas:
      return 10;
  }
  return 1000;
}

std::size_t ProjectShape::SourceCount() const {
  return layout == Layout::kShuffled || layout == Layout::kSmallAreas ? 10 : 1;
}

void ProjectShape::MakeSources() {
  for (std::size_t s = 0; s < SourceCount(); ++s) {
    sources.push_back(Source{Keep(MixCase(Format("Simulation_%02lu", s))),
                             Keep(Format("Simulation case %lu", s))});
  }
}

void ProjectShape::MakeAreas(std::size_t componentCount) {
  std::size_t areaSize = AreaSize(componentCount);
  // Rounds up, so the last area may be short: 2500 sorted components give three areas with bounds
  // 0, 1000, 2000 and, from the closing entry below, 2500.
  std::size_t areaCount = (componentCount + areaSize - 1) / areaSize;
  for (std::size_t a = 0; a < areaCount; ++a) {
    areaStarts.push_back(a * areaSize);
    areas.push_back(Area{static_cast<std::uint32_t>(a % sources.size()),
                         Keep(MixCase(Format("Area_%04lu", a))),
                         Keep(Format("Plant area %lu", a))});
  }
  areaStarts.push_back(componentCount);
}

void ProjectShape::MakeSimModels() {
  for (std::size_t a = 0; a < areas.size(); ++a) {
    std::size_t size = areaStarts[a + 1] - areaStarts[a];
    // One model per four components, rounded up: 10 components get 3. MakeComponents repeats this
    // formula to find an area's models, so the two must change together.
    std::size_t modelCount = (size + 3) / 4;
    for (std::size_t m = 0; m < modelCount; ++m) {
      std::size_t index = simModels.size();
      simModels.push_back(SimModel{
          static_cast<std::uint32_t>(a), Keep(MixCase(Format("Ar%04lu_Block_%06lu", a, index))),
          Keep(Format("Block %lu of area %lu", index, a)), kSimModels[index % 6]});
    }
  }
}

void ProjectShape::MakeComponents() {
  // The models of area a are simModels[firstModel[a], firstModel[a + 1]).
  // Model j/4 of a component's own area always exists; the next area may be
  // shorter (the last one of an uneven count): the sorted layout leaves a
  // component whose model there would be missing unmapped, the layouts that
  // map every component take the model j/4 modulo the next area's count.
  std::vector<std::size_t> firstModel(areas.size() + 1, 0);
  for (std::size_t a = 0; a < areas.size(); ++a) {
    firstModel[a + 1] = firstModel[a] + (areaStarts[a + 1] - areaStarts[a] + 3) / 4;
  }
  const bool mapAll = layout == Layout::kShuffled || layout == Layout::kSmallAreas;
  for (std::size_t a = 0; a < areas.size(); ++a) {
    // The last area wraps round to area 0, and a lone area is its own neighbour.
    std::size_t next = (a + 1) % areas.size();
    std::size_t nextCount = firstModel[next + 1] - firstModel[next];
    std::vector<std::size_t> order;
    for (std::size_t i = areaStarts[a]; i < areaStarts[a + 1]; ++i) order.push_back(i);
    if (layout != Layout::kSorted) {
      for (std::size_t k = order.size(); k > 1; --k) {
        std::swap(order[k - 1], order[NextRandom() % k]);
      }
    }
    for (std::size_t i : order) {
      std::size_t j = i - areaStarts[a];
      std::int64_t mappedTo = -1;
      if (mapAll) {
        // With 21 components in small areas the third area has one model, so a component at j = 9
        // in the second takes 2 % 1 = 0, that one model.
        mappedTo = static_cast<std::int64_t>(firstModel[next] + (j / 4) % nextCount);
      } else if (layout == Layout::kOneArea) {
        if (j % 2 == 0) mappedTo = static_cast<std::int64_t>(firstModel[a] + j / 4);
      } else {
        if (j % 4 == 0) mappedTo = static_cast<std::int64_t>(firstModel[a] + j / 4);
        // With 2500 sorted components area 2 has 125 models. From area 1, position 498 maps to its
        // model 124, the last; position 502 would need model 125 and stays unmapped.
        if (j % 4 == 2 && firstModel[next] + j / 4 < firstModel[next + 1]) {
          mappedTo = static_cast<std::int64_t>(firstModel[next] + j / 4);
        }
      }
      components.push_back(
          Component{static_cast<std::uint32_t>(a), mappedTo,
                    Keep(MixCase(Format("Ar%04lu_Equip_%07lu_%s", a, i, kComponentKinds[i % 8]))),
                    Keep(Format("Equipment %07lu", i)), kComponentModels[i % 6]});
      // The parts add up to 24: "Ar" and four area digits make 6, "_Equip_" 7, the number 7, and
      // an underscore with a three-letter kind 4. A kind of another length would break this.
      assert(std::strlen(components.back().name) == 24 || i >= 10000000);
    }
  }
}

void ProjectShape::MakeStreams() {
  for (std::size_t a = 0; a < areas.size(); ++a) {
    std::uint32_t source = areas[a].source;
    streams.push_back(Stream{source, Keep(MixCase(Format("Proc_%06lu", a))), 3005,
                             Keep(Format("Process stream %lu", a))});
    streams.push_back(Stream{source, Keep(MixCase(Format("Util_%06lu", a))), 3105,
                             Keep(Format("Utility stream %lu", a))});
  }
}

std::vector<std::uint32_t> ProjectShape::DistinctRandom(std::size_t count) {
  std::vector<std::uint32_t> all(count);
  for (std::size_t i = 0; i < count; ++i) all[i] = static_cast<std::uint32_t>(i);
  std::size_t taken = std::min(count, kProbeCount);
  // A shuffle stopped after `taken` steps: slot k is drawn from the slots not yet fixed, so no
  // index repeats. With fewer items than kProbeCount the result is the whole range in random
  // order.
  for (std::size_t k = 0; k < taken; ++k) {
    std::swap(all[k], all[k + NextRandom() % (count - k)]);
  }
  all.resize(taken);
  return all;
}

void ProjectShape::MakeProbes() {
  std::vector<const char*> sourceProbes;
  for (const Source& source : sources) sourceProbes.push_back(Keep(InvertCase(source.name)));
  for (std::size_t p = 0; p < kProbeCount; ++p) {
    // Lookups may hit a component twice, so these draws are independent; the victim lists below
    // hold distinct indices.
    auto index = static_cast<std::uint32_t>(NextRandom() % components.size());
    componentProbes.push_back(index);
    const Component& component = components[index];
    const Area& area = areas[component.area];
    nameProbes.push_back(NameProbe{index, sourceProbes[area.source], Keep(InvertCase(area.name)),
                                   Keep(InvertCase(component.name))});
  }
  componentVictims = DistinctRandom(components.size());
  simModelVictims = DistinctRandom(simModels.size());
  areaVictims = DistinctRandom(areas.size());
}

}  // namespace bench
