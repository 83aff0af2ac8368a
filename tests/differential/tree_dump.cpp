/*
 * Reads a library tree and its component map into plain strings and vectors that can be compared
 * directly. DumpTree collects ids level by level and passes each to DumpNode with its depth, then
 * appends what DumpCompMap writes. IdsOf and TextsOf copy the library's lists into vectors first,
 * so the loops walk copies. The text grows in a string handed from call to call, and no state is
 * kept between dumps.
 */
#include "differential/tree_dump.h"

#include <cstddef>
#include <cstdint>
#include <set>

#include "model/format.h"

namespace differential {

namespace {

// All stream kinds share one word; DumpNode adds the kind's number to a stream's line so that they
// still differ.
const char* KindWord(QOR_OBJ_NODE_TYPE kind) {
  switch (kind) {
    case QOR_NODE_SOURCE:
      return "source";
    case QOR_NODE_AREA:
      return "area";
    case QOR_NODE_SIM_MODEL:
      return "model";
    case QOR_NODE_TAVRIN_COMP:
      return "comp";
    default:
      return "stream";
  }
}

void DumpNode(CQORObjTree& tree, unsigned long id, int depth, std::string& out) {
  const CQORObjTreeNode* node = tree.GetNode(id);
  out += std::string(static_cast<std::size_t>(depth), ' ');
  if (node == nullptr) {
    // An id that a list names but GetNode cannot find gets a line of its own, so the inconsistency
    // shows up in the comparison.
    out += "missing " + std::to_string(id) + '\n';
    return;
  }
  const QOR_OBJ_NODE_TYPE kind = node->NodeType();
  out += KindWord(kind);
  out += ' ' + std::to_string(node->Id());
  if (node->IsStream()) out += " kind=" + std::to_string(static_cast<int>(kind));
  out += " name=" + model::Quote(node->Name()) + " disp=" + model::Quote(node->DisplayName()) +
         " model=" + model::Quote(node->Model()) + " src=" + model::Quote(node->Source()) +
         " cfg=" + model::Quote(node->Config()) +
         " origin=" + std::to_string(static_cast<int>(node->OriginType())) +
         " data=" + std::to_string(node->GetData());
  if (kind == QOR_NODE_SIM_MODEL) {
    CIdList links;
    tree.GetSimModelImpactIds(id, &links);
    out += " links=" + model::FormatIds(IdsOf(links));
  }
  if (kind == QOR_NODE_TAVRIN_COMP) {
    const CQORObjTreeNode* creator = node->Creator();
    // A component without a creator prints 0.
    out += " creator=" + std::to_string(creator != nullptr ? creator->Id() : 0);
  }
  out += '\n';
}

}  // namespace

// The set sorts the keys and drops repeats, so a key present under both selectors comes out once.
// It reaches the visitor through the context pointer, as the lambda captures nothing.
std::vector<std::string> KeysOf(const CtaCompMap& map) {
  std::set<std::string> keys;
  for (int selector = 0; selector < 2; ++selector) {
    map.VisitLists(
        selector,
        [](const char* key, std::size_t keyLength, const CStrList&, void* context) {
          static_cast<std::set<std::string>*>(context)->emplace(key, keyLength);
        },
        &keys);
  }
  return {keys.begin(), keys.end()};
}

std::vector<std::string> TextsOf(const CStrList& list) {
  std::vector<std::string> texts;
  for (const CDLLNode* position = list.GetFirst(); position != nullptr;
       position = list.GetNext(position)) {
    texts.emplace_back(CStrList::Text(position));
  }
  return texts;
}

std::vector<unsigned long> IdsOf(const CIdList& list) {
  std::vector<unsigned long> ids;
  for (CListNode* position = list.GetFirst(); position != nullptr;
       position = list.GetNext(position)) {
    ids.push_back(static_cast<unsigned long>(list.Inspect(position)));
  }
  return ids;
}

std::string DumpCompMap(const CtaCompMap& map, const std::vector<std::string>& mapKeys) {
  std::string out;
  for (const std::string& key : mapKeys) {
    for (int selector = 0; selector < 2; ++selector) {
      // A new list for each read keeps the texts of one key out of the next line. The result is
      // printed too, so a key without a list still leaves a line. Two keys give four such lines
      // and two totals.
      CStrList texts;
      const int found = map.GetOneList(key.c_str(), texts, selector);
      out += "map" + std::to_string(selector) + ' ' + model::Quote(key) + ' ' +
             std::to_string(found) + ' ' + model::FormatTexts(TextsOf(texts)) + '\n';
    }
  }
  for (int selector = 0; selector < 2; ++selector) {
    CStrList texts;
    map.GetTotalList(texts, selector);
    out += "total" + std::to_string(selector) + ' ' + model::FormatTexts(TextsOf(texts)) + '\n';
  }
  return out;
}

std::string DumpTree(CQORObjTree& tree, const std::vector<std::string>& mapKeys) {
  std::string out;
  CIdList sources;
  tree.GetSources(&sources, QOR_ORIGIN_UNKNOWN);
  for (unsigned long source : IdsOf(sources)) {
    DumpNode(tree, source, 0, out);
    CIdList areas;
    tree.GetSourceAreas(source, &areas);
    for (unsigned long area : IdsOf(areas)) {
      DumpNode(tree, area, 1, out);
      CIdList members;
      // Both calls fill the same list, so the order of these two lines is what puts the models
      // before the components in the dump.
      tree.GetAreaSimIds(area, &members);
      tree.GetAreaTaCompIds(area, &members);
      for (unsigned long member : IdsOf(members)) DumpNode(tree, member, 2, out);
    }
    CIdList streams;
    tree.GetSourceStreamIds(source, &streams, 0);
    for (unsigned long stream : IdsOf(streams)) DumpNode(tree, stream, 1, out);
  }
  return out + DumpCompMap(tree.GetCmpMap(), mapKeys);
}

}  // namespace differential
