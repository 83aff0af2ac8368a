// qortree: the object tree of one process-engineering project.
//
// The one header a host includes. It brings in the tree, its nodes and their
// holders, the id tables, the component map, the enumerations, the callback
// type and the container classes of the talista layer.
#ifndef QORTREE_H_
#define QORTREE_H_

#include "qortree/comp_map.h"
#include "qortree/export.h"
#include "qortree/id_based.h"
#include "qortree/id_pointers.h"
#include "qortree/node_holder.h"
#include "qortree/node_types.h"
#include "qortree/obj_tree.h"
#include "qortree/tree_node.h"
#include "qortree/typed_tree.h"
#include "qortree/version.h"
#include "talista/bs_tree.h"
#include "talista/dl_list.h"
#include "talista/dll_memory.h"
#include "talista/id_list.h"
#include "talista/str_list.h"
#include "talista/ta_string.h"

#endif  // QORTREE_H_
