// A component's deletion takes back its component map texts exactly as its add
// filed them (see filed_texts.cpp): the key its add was given, the display text
// it was made with, and nothing when nothing was filed.
#include <cstring>

#include "node/node_access.h"
#include "qortree/obj_tree.h"
#include "tree/filed_texts.h"
#include "tree/tree_internal.h"
#include "tree/undo_access.h"

QORTREE_NAMESPACE_BEGIN

using qortree_internal::FiledTexts;
using qortree_internal::Filings;

void Filings::TakeBack(CQORObjTree& tree, const CQORObjTreeNode* taComp) {
  const unsigned long id = taComp->Id();
  FiledTexts* const filedTexts = tree.filedTexts;
  const FiledTexts::Record* record = filedTexts != nullptr ? filedTexts->Find(id) : nullptr;
  const CQORObjTreeNode* area = taComp->QORParent();
  // Only an operation that fires a callback holds a watch: outside of any
  // adding callback no filing is pending, and the watches are not walked.
  const bool pending = tree.watches != nullptr && Pending(tree, taComp);
  const bool filed = area != nullptr && !pending && !(record != nullptr && record->unfiled);
  // The spelling the add was given, recorded where it is not the area's own.
  const char* key = record != nullptr && record->hasKey ? record->key.c_str()
                    : area != nullptr                   ? area->Name()
                                                        : nullptr;
  // A component whose adding callback deletes it filed nothing: the room
  // made for its texts goes back where its lists hold none.
  if (pending) qortree_internal::CompMapFiling::Drop(tree.cmpMap, nullptr, key);
  if (filed) {
    // What the add filed: the display text the component was made with
    // (none files the empty text), unless a snapshot recorded another.
    const char* display = qortree_internal::NodeAccess::MadeDisplay(taComp);
    if (display == nullptr) display = "";
    if (record != nullptr && record->hasDisplay) display = record->display.c_str();
    // The item is the tail of the name, passed by its length: no copy, so
    // nothing here allocates (a deletion allocates before its first step).
    const qortree_internal::ItemText item = qortree_internal::ItemTextIn(taComp->Name());
    const std::size_t displayLength = std::strlen(display);
    if (tree.undo == nullptr || !qortree_internal::UndoAccess::TakeTexts(
                                    tree, key, item.text, item.length, display, displayLength)) {
      tree.cmpMap.DeleteItem(key, item.text, item.length, display, displayLength);
    }
  }
  if (record == nullptr) return;
  if (tree.undo != nullptr) {
    qortree_internal::UndoAccess::DropFiled(tree, id);
  } else {
    filedTexts->Drop(id);
  }
}

QORTREE_NAMESPACE_END
