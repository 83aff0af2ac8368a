// The two node collections, instantiated once here for the library and its
// hosts. The export attribute sits on the extern declarations in the header;
// g++ rejects repeating it on the definition.
#include "qortree/typed_tree.h"

template class TBSTree<CQORObjTreeNode>;
template class TBSTree<CQORObjTreeNodeHolder>;
