/*
 * Prints a tree to standard output from the top down: each level lists the ids below it and hands
 * them one by one to the printer of the next level. The texts come from information queries that
 * fill fixed buffers, a fresh set for each object. Counting visits the same sources, but gathers
 * the ids in lists and takes their lengths instead of querying the objects.
 */
#include "tree_outline.h"

#include <cstdio>

#include "tree_text.h"

namespace {

// The bounded information queries write nothing when a text does not fit its
// buffer; the outline then shows the empty text the buffer started with.
constexpr std::size_t kTextSize = 256;
// Starting every buffer empty keeps it printable when a query writes nothing, and a new Texts per
// object keeps the previous object's texts from showing up. One takes 5 * 256 = 1280 bytes of
// stack, and three are alive while a component is printed inside its area and source.
struct Texts {
  char source[kTextSize] = "";
  char area[kTextSize] = "";
  char name[kTextSize] = "";
  char displayName[kTextSize] = "";
  char model[kTextSize] = "";
};

void PrintSimModel(const CQORObjTree& tree, unsigned long id) {
  Texts t;
  tree.GetInfoSimModel(id, t.source, kTextSize, t.area, kTextSize, t.name, kTextSize, t.displayName,
                       kTextSize, t.model, kTextSize);
  std::printf("      simulator model %lu  %s  \"%s\"  model %s\n", id, t.name, t.displayName,
              t.model);
}

void PrintComponent(const CQORObjTree& tree, unsigned long id) {
  Texts t;
  tree.GetInfoTaComp(id, t.source, kTextSize, t.area, kTextSize, t.name, kTextSize, t.displayName,
                     kTextSize, t.model, kTextSize);
  std::printf("      component %lu  %s  \"%s\"", id, t.name, t.displayName);
  unsigned long simModel = 0;
  // simModel is used only after a nonzero result. The line is still open here; the newline below
  // ends it with or without a mapping.
  if (tree.GetTaCompSimParent(id, simModel) != 0) {
    // The string from Describe lives until the end of this statement, so its c_str() is valid
    // throughout the printf call.
    std::printf("  <- mapped from %s", Describe(tree, simModel).c_str());
  }
  std::printf("\n");
}

void PrintArea(const CQORObjTree& tree, unsigned long areaId) {
  Texts t;
  tree.GetInfoArea(areaId, t.source, kTextSize, t.area, kTextSize, t.displayName, kTextSize);
  // GetNode's result is used without a null test, so areaId must name an object the tree holds.
  // PrintSource passes ids it has just listed.
  std::printf("    area %lu  %s  \"%s\"  origin %s\n", areaId, t.area, t.displayName,
              OriginText(tree.GetNode(areaId)->OriginType()));
  CIdList models;
  tree.GetAreaSimIds(areaId, &models);
  ForEachId(models, [&](unsigned long id) { PrintSimModel(tree, id); });
  CIdList components;
  tree.GetAreaTaCompIds(areaId, &components);
  ForEachId(components, [&](unsigned long id) { PrintComponent(tree, id); });
}

void PrintStream(const CQORObjTree& tree, unsigned long streamId) {
  Texts t;
  // Starts at 0 so that the printf below has a defined value even if the query does not set it.
  unsigned long streamClass = 0;
  tree.GetInfoStream(streamId, t.source, kTextSize, t.name, kTextSize, streamClass, t.displayName,
                     kTextSize);
  std::printf("    stream %lu  %s  class %lu (%s)  \"%s\"\n", streamId, t.name, streamClass,
              StreamClassText(streamClass), t.displayName);
}

void PrintSource(const CQORObjTree& tree, unsigned long sourceId) {
  Texts t;
  tree.GetInfoSource(sourceId, t.name, kTextSize, t.displayName, kTextSize);
  std::printf("  source %lu  %s  \"%s\"  origin %s\n", sourceId, t.name, t.displayName,
              OriginText(tree.GetNode(sourceId)->OriginType()));
  CIdList areas;
  tree.GetSourceAreas(sourceId, &areas);
  ForEachId(areas, [&](unsigned long areaId) { PrintArea(tree, areaId); });
  CIdList streams;
  tree.GetSourceStreamIds(sourceId, &streams, 0);  // class 0: all four classes
  ForEachId(streams, [&](unsigned long streamId) { PrintStream(tree, streamId); });
}

}  // namespace

void PrintOutline(const CQORObjTree& tree) {
  CIdList sources;
  tree.GetSources(&sources, QOR_ORIGIN_UNKNOWN);  // origin 0: every source
  ForEachId(sources, [&](unsigned long sourceId) { PrintSource(tree, sourceId); });
}

void PrintComponentMap(CQORObjTree& tree, const char* area) {
  for (int selector : {0, 1}) {
    // Both objects are new for each selector, so display items never mix with items. GetOneList
    // returns 0 when the area has no entry, and then nothing is joined into the text. The area
    // name must match the key byte for byte, including case, unlike names in the tree itself.
    CStrList list;
    CtaString text;
    if (tree.GetCmpMap().GetOneList(area, list, selector) != 0) list.GetTextList(text, ", ");
    std::printf("  %s of %s: %s\n", selector == 0 ? "items" : "display items", area, text.Text());
  }
}

// Compares numbers only: deleting one component and adding another leaves the counts equal
// although the trees differ.
bool TreeCounts::operator==(const TreeCounts& other) const {
  return sources == other.sources && areas == other.areas && simModels == other.simModels &&
         components == other.components && streams == other.streams;
}

TreeCounts CountObjects(const CQORObjTree& tree) {
  CIdList sources;
  tree.GetSources(&sources, QOR_ORIGIN_UNKNOWN);
  // The listings only ever add to a list, so one list per kind gathers the
  // whole tree source by source.
  CIdList areas, simModels, components, streams;
  // The lists are captured by reference and must not be emptied between sources: sources with 3
  // and 2 areas leave 5 ids in the area list.
  ForEachId(sources, [&](unsigned long sourceId) {
    tree.GetSourceAreas(sourceId, &areas);
    tree.GetSourceSimIds(sourceId, &simModels);
    tree.GetSourceTaCompIds(sourceId, &components);
    tree.GetSourceStreamIds(sourceId, &streams, 0);
  });
  TreeCounts counts;
  counts.sources = static_cast<unsigned long>(sources.GetLength());
  counts.areas = static_cast<unsigned long>(areas.GetLength());
  counts.simModels = static_cast<unsigned long>(simModels.GetLength());
  counts.components = static_cast<unsigned long>(components.GetLength());
  counts.streams = static_cast<unsigned long>(streams.GetLength());
  return counts;
}

void PrintCounts(const char* label, const TreeCounts& counts) {
  // The label is padded to nine columns so that the counts line up: "before" gets three spaces. A
  // longer label is not cut and shifts its row.
  std::printf("  %-9s %lu sources, %lu areas, %lu simulator models, %lu components, %lu streams\n",
              label, counts.sources, counts.areas, counts.simModels, counts.components,
              counts.streams);
}
