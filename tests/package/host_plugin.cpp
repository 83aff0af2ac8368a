// A shared library of the host's own (a plug-in of the host application,
// say) that uses the tree: a static qortree links into it only when its code
// is position-independent.
#include "qortree.h"

int HostPluginSourceCount() {
  CQORObjTree tree;
  tree.AddSource("S", nullptr, QOR_ORIGIN_USER);
  CIdList sources;
  tree.GetSources(&sources, QOR_ORIGIN_UNKNOWN);
  return static_cast<int>(sources.GetLength());
}
