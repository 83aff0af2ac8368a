// A canonical text dump of a tree, made through the public API only.
//
// One line per object, sources in name order and below each its areas (each
// followed by its simulator models, then its components) and then its
// streams; every line gives the id and every text, origin and host value of
// the object, a simulator model its linked components and a component its
// model. Then the component map: for each key asked for, both lists as
// GetOneList gives them, and both total lists. The model of the tree writes
// the same format (TreeModel::Dump), so equal dumps mean equal observable
// states; the out-of-memory test compares dumps taken before and after a
// failed call.
#ifndef QORTREE_TESTS_DIFFERENTIAL_TREE_DUMP_H_
#define QORTREE_TESTS_DIFFERENTIAL_TREE_DUMP_H_

#include <string>
#include <vector>

#include "qortree/obj_tree.h"

namespace differential {

std::string DumpTree(CQORObjTree& tree, const std::vector<std::string>& mapKeys);
// The component-map part of the dump alone.
std::string DumpCompMap(const CtaCompMap& map, const std::vector<std::string>& mapKeys);
// The texts of a list, in order.
std::vector<std::string> TextsOf(const CStrList& list);
// Every key of either of the map's two maps, in order, each once: the keys
// a dump of the whole map asks for.
std::vector<std::string> KeysOf(const CtaCompMap& map);
// The values of an id list, in order.
std::vector<unsigned long> IdsOf(const CIdList& list);

}  // namespace differential

#endif  // QORTREE_TESTS_DIFFERENTIAL_TREE_DUMP_H_
