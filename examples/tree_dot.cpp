/*
 * Walks the tree from the top down and writes it to the caller's stream as a single DOT digraph.
 * Each source is written first, then its areas, the models and components of each area, and last
 * the source's streams. An object below a source gets its node statement followed by the solid
 * edge from its owner, while the dashed mapping links come from a separate pass over the whole
 * tree. Node names derive from ids alone, so both passes refer to the same object without sharing
 * a table.
 */
#include "tree_dot.h"

#include "tree_text.h"

namespace {

// Initialised from braces: two values leave the margin at its default, a third replaces it.
struct NodeStyle {
  const char* shape;
  const char* fillColor;
  // Streams are drawn as arrows: extra width keeps the label off the tip.
  const char* margin = "0.08,0.03";
};

NodeStyle StyleOf(QOR_OBJ_NODE_TYPE kind) {
  switch (kind) {
    case QOR_NODE_SOURCE:
      return {"folder", "#f7dc6f"};
    case QOR_NODE_AREA:
      return {"tab", "#85c1e9"};
    case QOR_NODE_SIM_MODEL:
      return {"ellipse", "#a9dfbf"};
    case QOR_NODE_TAVRIN_COMP:
      return {"box", "#f5cba7"};
    case QOR_NODE_PROCESS_STREAM:
      return {"cds", "#d2b4de", "0.25,0.03"};
    case QOR_NODE_PREMAP_STREAM:
      return {"cds", "#ebdef0", "0.25,0.03"};
    case QOR_NODE_UTILITY_STREAM:
      return {"cds", "#d5dbdb", "0.25,0.03"};
    case QOR_NODE_USER_STREAM:
      return {"cds", "#f5b7b1", "0.25,0.03"};
    // Kinds without a case of their own, such as a container, still get a complete style.
    default:
      return {"plaintext", "white"};
  }
}

// DOT node names: the tree's ids are unique across all kinds.
std::string DotName(unsigned long id) {
  return "n" + std::to_string(id);
}

// One node statement: name and "kind id" as the label, the display name as
// the tooltip (shown by SVG viewers).
void WriteNode(const CQORObjTree& tree, unsigned long id, std::ostream& out) {
  const CQORObjTreeNode* node = tree.GetNode(id);
  if (node == nullptr) return;
  const NodeStyle style = StyleOf(node->NodeType());
  // The "\\n" reaches the output as a backslash and an n, DOT's line break inside a label. It has
  // to stay outside DotEscape, which would double the backslash and show it as text.
  out << "  " << DotName(id) << " [label=\"" << DotEscape(node->Name()) << "\\n"
      << KindText(node->NodeType()) << ' ' << id << "\", shape=" << style.shape << ", margin=\""
      << style.margin << "\", fillcolor=\"" << style.fillColor << "\", tooltip=\""
      << DotEscape(node->DisplayName()) << "\"];\n";
}

void WriteOwnership(unsigned long owner, unsigned long owned, std::ostream& out) {
  out << "  " << DotName(owner) << " -> " << DotName(owned) << ";\n";
}

// A node for each id of the list, owned by `owner`.
void WriteOwned(const CQORObjTree& tree, unsigned long owner, const CIdList& ids,
                std::ostream& out) {
  ForEachId(ids, [&](unsigned long id) {
    WriteNode(tree, id, out);
    WriteOwnership(owner, id, out);
  });
}

// Writes only what lies below the area. The area's own node and its edge must already have been
// written, as WriteSource does through WriteOwned.
void WriteArea(const CQORObjTree& tree, unsigned long areaId, std::ostream& out) {
  CIdList models;
  tree.GetAreaSimIds(areaId, &models);
  WriteOwned(tree, areaId, models, out);
  CIdList components;
  tree.GetAreaTaCompIds(areaId, &components);
  WriteOwned(tree, areaId, components, out);
}

void WriteSource(const CQORObjTree& tree, unsigned long sourceId, std::ostream& out) {
  WriteNode(tree, sourceId, out);
  CIdList areas;
  tree.GetSourceAreas(sourceId, &areas);
  WriteOwned(tree, sourceId, areas, out);
  ForEachId(areas, [&](unsigned long areaId) { WriteArea(tree, areaId, out); });
  CIdList streams;
  tree.GetSourceStreamIds(sourceId, &streams, 0);
  WriteOwned(tree, sourceId, streams, out);
}

// After all nodes, so that every link joins two nodes already styled. A link
// may cross areas and sources.
void WriteMappingLinks(const CQORObjTree& tree, std::ostream& out) {
  CIdList components;
  tree.GetTreeTaCompIds(&components);
  ForEachId(components, [&](unsigned long componentId) {
    unsigned long simModel = 0;
    // A result of 0 means the component has no model to link to. The return leaves only the
    // lambda, so the walk goes on with the next component.
    if (tree.GetTaCompSimParent(componentId, simModel) == 0) return;
    out << "  " << DotName(simModel) << " -> " << DotName(componentId)
        << " [style=dashed, color=\"#1e8449\"];\n";
  });
}

}  // namespace

std::string DotEscape(const char* text) {
  std::string escaped;
  if (text == nullptr) return escaped;
  // A single pass over the input, so the backslashes added here are not escaped again: 24" line\A
  // becomes 24\" line\\A.
  for (const char* at = text; *at != '\0'; ++at) {
    switch (*at) {
      case '"':
        escaped += "\\\"";
        break;
      case '\\':
        escaped += "\\\\";
        break;
      case '\n':
        escaped += "\\n";
        break;
      // Dropped, so that a carriage return and line feed pair gives one line break.
      case '\r':
        break;
      default:
        escaped += *at;
    }
  }
  return escaped;
}

void WriteDot(const CQORObjTree& tree, std::ostream& out) {
  // DOT defaults apply to what follows them, so they precede the nodes and edges. Without
  // style=filled the fill colours of the node statements would not show.
  out << "digraph qortree {\n"
         "  graph [rankdir=LR, nodesep=0.12, ranksep=0.5, fontname=\"Helvetica\", fontsize=11,\n"
         "         labelloc=b, label=\"solid: owns (the area's two containers folded in)    "
         "dashed: component mapped from simulator model\"];\n"
         "  node [style=filled, fontname=\"Helvetica\", fontsize=10];\n"
         "  edge [color=\"#566573\", arrowsize=0.6];\n";
  CIdList sources;
  tree.GetSources(&sources, QOR_ORIGIN_UNKNOWN);
  ForEachId(sources, [&](unsigned long sourceId) { WriteSource(tree, sourceId, out); });
  WriteMappingLinks(tree, out);
  out << "}\n";
}
