// A component's component map texts: filed by its add, taken back by its
// deletion exactly as they were filed (deletion/map_texts.cpp).
//
// The add files the item text and the display text given under the area name
// as passed; the display name may change afterwards and the area name passed
// may be spelt otherwise than the area's own. Deletion must still take back
// those very texts under that very key, or it would leave them behind and
// take another component's equal texts instead. A component keeps the
// display text it was made with when its display name changes (see
// kMadeDisplayKept in tree_node.h); the tree keeps beside itself only what the
// node cannot tell: another spelling of the key, nothing filed, and the
// display text a snapshot recorded for a component it makes with its present
// one. A component added under its area's own spelling costs nothing here.
#include <cassert>
#include <cstring>
#include <memory>
#include <string>

#include "node/node_access.h"
#include "qortree/obj_tree.h"
#include "tree/filed_texts.h"
#include "tree/tree_internal.h"
#include "tree/undo_access.h"

QORTREE_NAMESPACE_BEGIN

using qortree_internal::FiledTexts;
using qortree_internal::Filings;

FiledTexts& Filings::Store(CQORObjTree& tree) {
  if (tree.filedTexts == nullptr) tree.filedTexts = new FiledTexts;
  return *tree.filedTexts;
}

FiledTexts* Filings::CopyFiledTexts(const CQORObjTree& tree) {
  std::unique_ptr<FiledTexts> copy(tree.filedTexts != nullptr ? new FiledTexts(*tree.filedTexts)
                                                              : nullptr);
  // A component whose adding callback is running has filed nothing yet. The
  // copy (or snapshot) holds it as it stands now, and no callback return will
  // file its texts there: its deletion must take nothing back.
  for (const CQORObjTree::Watch* watch = tree.watches; watch != nullptr; watch = watch->outer) {
    if (watch->gone || watch->node->IsTavrinComp() == 0) continue;
    if (copy == nullptr) copy.reset(new FiledTexts);
    copy->Make(watch->node->Id()).unfiled = true;
  }
  return copy.release();
}

bool Filings::Pending(const CQORObjTree& tree, const CQORObjTreeNode* taComp) {
  // A component is watched across its adding callback only, and its texts
  // are filed once that callback returns.
  for (const CQORObjTree::Watch* watch = tree.watches; watch != nullptr; watch = watch->outer) {
    if (!watch->gone && watch->node == taComp) return true;
  }
  return false;
}

const char* Filings::RememberKey(CQORObjTree& tree, const CQORObjTreeNode* taComp,
                                 const char* area) {
  // A component being added stands in its area's container.
  const CQORObjTreeNode* areaNode = taComp->QORParent();
  assert(areaNode != nullptr);
  // Byte by byte, as the map compares its keys.
  if (area == nullptr || std::strcmp(area, areaNode->Name()) == 0) return areaNode->Name();
  FiledTexts& store = Store(tree);
  FiledTexts::Record& record = store.Make(taComp->Id());
  try {
    record.key = area;
  } catch (...) {
    store.Drop(taComp->Id());
    throw;
  }
  record.hasKey = true;
  // cppcheck-suppress stlcstr ; the record lives in the tree's store, not in this frame
  return record.key.c_str();
}

void Filings::File(CQORObjTree& tree, const CQORObjTreeNode* taComp, const char* area,
                   const char* item) {
  // The display text the component was made with, not the add's argument:
  // the adding callback may have freed what that pointed to.
  const char* displayName = qortree_internal::NodeAccess::MadeDisplay(taComp);
  try {
    if (tree.undo != nullptr) qortree_internal::UndoAccess::BeforeFiling(tree, area);
    tree.cmpMap.AddItem(area, item);
    try {
      tree.cmpMap.AddDispItem(area, displayName);
    } catch (...) {
      // All or nothing: the item alone would leave half a component filed.
      tree.cmpMap.DeleteItem(area, item, nullptr);
      throw;
    }
  } catch (...) {
    // Nothing of the component is filed: its deletion must take nothing
    // back. Remembering that may run out of memory as well.
    Store(tree).Make(taComp->Id()).unfiled = true;
    throw;
  }
}

QORTREE_NAMESPACE_END
