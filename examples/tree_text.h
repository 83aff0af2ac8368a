// Texts the example host prints for what the tree gives it: reasons, kinds,
// origins, stream classes, and one-line descriptions of ids.
#ifndef QORTREE_EXAMPLES_TREE_TEXT_H_
#define QORTREE_EXAMPLES_TREE_TEXT_H_

#include <string>

#include "qortree.h"

const char* ReasonText(enumQORObjTreeReason reason);
const char* KindText(QOR_OBJ_NODE_TYPE kind);
const char* OriginText(QOR_OBJ_ORIGIN_TYPE origin);
const char* StreamClassText(unsigned long streamClass);

// "simulator model 1000002 E-102" for an object the tree holds, or
// "component 10000014 (no longer in the tree)" for one it does not: the kind
// comes from the id's range (QORNodeTypeOfId), which also tells the kinds of
// the ids in a deletion report.
std::string Describe(const CQORObjTree& tree, unsigned long id);

// Calls `visit` with every id of the list, in order.
template <class Visit>
void ForEachId(const CIdList& ids, Visit visit) {
  for (CListNode* at = ids.GetFirst(); at != nullptr; at = ids.GetNext(at)) {
    visit(static_cast<unsigned long>(ids.Inspect(at)));
  }
}

// Prints one described id a line, or "(none)" for an empty list.
void PrintIds(const CQORObjTree& tree, const CIdList& ids);

// The host's callback: prints the id and the reason as they arrive.
void PrintCallback(unsigned long id, enumQORObjTreeReason reason);

#endif  // QORTREE_EXAMPLES_TREE_TEXT_H_
