// Writing a tree as a Graphviz DOT graph, through the public API only.
//
// Sources, areas, simulator models, components and streams are nodes, shaped
// and coloured by kind and labelled with name, kind and id. The two
// containers of an area are folded into it: the area owns its models and
// components directly in the picture. Ownership edges are solid; mapping
// links are dashed, from the simulator model to the component generated from
// it. Render with e.g. `dot -Tpng tree.dot -o tree.png`.
#ifndef QORTREE_EXAMPLES_TREE_DOT_H_
#define QORTREE_EXAMPLES_TREE_DOT_H_

#include <ostream>
#include <string>

#include "qortree.h"

// `text` as the inside of a DOT double-quoted string: backslashes and quotes
// escaped, so that a name such as `24" line\A` stays one label and shows as
// written; line breaks become DOT's "\n". Null gives an empty text.
std::string DotEscape(const char* text);

// Writes the whole tree as one digraph. The stream's state tells the caller
// whether everything was written.
void WriteDot(const CQORObjTree& tree, std::ostream& out);

#endif  // QORTREE_EXAMPLES_TREE_DOT_H_
