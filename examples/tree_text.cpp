/*
 * Turns the tree's enumeration values and ids into words for printing. The lookups return string
 * literals, which callers must not free, and a value without a case gets a fallback text instead
 * of null. Describe joins the kind, the id and the node's name into one line, which PrintIds
 * prints for each id of a list.
 */
#include "tree_text.h"

#include <cstdio>

const char* ReasonText(enumQORObjTreeReason reason) {
  switch (reason) {
    case QOR_REASON_TACOMP_ADDED:
      return "component added";
    case QOR_REASON_SIMMODEL_ADDED:
      return "simulator model added";
    case QOR_REASON_TACOMP_DELETED:
      return "component deleted";
    case QOR_REASON_SIMMODEL_DELETED:
      return "simulator model deleted";
    case QOR_REASON_AREA_ADDED:
      return "area added";
    case QOR_REASON_AREA_DELETED:
      return "area deleted";
    case QOR_REASON_SOURCE_ADDED:
      return "source added";
    case QOR_REASON_SOURCE_DELETED:
      return "source deleted";
    case QOR_REASON_TREE_REPLACED:
      return "tree replaced by a copy";
  }
  // Reached only by a value outside the cases above. With no default label, compilers can warn
  // when a new reason lacks a case.
  return "?";
}

const char* KindText(QOR_OBJ_NODE_TYPE kind) {
  switch (kind) {
    case QOR_NODE_SOURCE:
      return "source";
    case QOR_NODE_AREA:
      return "area";
    case QOR_NODE_SIM_MODEL:
      return "simulator model";
    case QOR_NODE_TAVRIN_COMP:
      return "component";
    case QOR_NODE_PROCESS_STREAM:
      return "process stream";
    case QOR_NODE_PREMAP_STREAM:
      return "pre-mapped stream";
    case QOR_NODE_UTILITY_STREAM:
      return "utility stream";
    case QOR_NODE_USER_STREAM:
      return "user stream";
    case QOR_NODE_COLLECTION:
      return "container";
    case QOR_NODE_UNKNOWN:
      break;
  }
  return "unknown";
}

const char* OriginText(QOR_OBJ_ORIGIN_TYPE origin) {
  switch (origin) {
    case QOR_ORIGIN_SIMULATOR:
      return "simulator";
    case QOR_ORIGIN_USER:
      return "user";
    case QOR_ORIGIN_IMPORT:
      return "import";
    case QOR_ORIGIN_UNKNOWN:
      break;
  }
  return "unknown";
}

const char* StreamClassText(unsigned long streamClass) {
  switch (streamClass) {
    case QOR_CLASS_PROCESS_STREAM:
      return "process";
    case QOR_CLASS_PREMAP_STREAM:
      return "pre-mapped";
    case QOR_CLASS_UTILITY_STREAM:
      return "utility";
    case QOR_CLASS_USER_STREAM:
      return "user";
    // The class arrives as a plain number, so values that match no class must be answered too.
    default:
      return "?";
  }
}

std::string Describe(const CQORObjTree& tree, unsigned long id) {
  std::string text = std::string(KindText(QORNodeTypeOfId(id))) + " " + std::to_string(id);
  const CQORObjTreeNode* node = tree.GetNode(id);
  if (node == nullptr) return text + " (no longer in the tree)";
  // Appending a null pointer to a std::string is undefined, so a null name is replaced by an empty
  // text.
  return text + " " + (node->Name() != nullptr ? node->Name() : "");
}

void PrintIds(const CQORObjTree& tree, const CIdList& ids) {
  // No return is needed, since the walk below visits nothing in an empty list.
  if (ids.IsEmpty() != 0) std::printf("    (none)\n");
  ForEachId(ids, [&](unsigned long id) { std::printf("    %s\n", Describe(tree, id).c_str()); });
}

void PrintCallback(unsigned long id, enumQORObjTreeReason reason) {
  // The longest reasons have 23 characters, so a width of 24 keeps the ids in one column. The tree
  // is not consulted, so this also works for an object already deleted.
  std::printf("  callback: %-24s id %lu\n", ReasonText(reason), id);
}
