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

using qortree_internal::CompMapFiling;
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
  // A component being added stands in its area's container, found by the
  // name `area`.
  const CQORObjTreeNode* areaNode = taComp->QORParent();
  assert(areaNode != nullptr && area != nullptr);
  // Byte by byte, as the map compares its keys.
  if (std::strcmp(area, areaNode->Name()) == 0) return areaNode->Name();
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

CompMapFiling::Room* Filings::MakeRoom(CQORObjTree& tree, const CQORObjTreeNode* taComp,
                                       const char* area, const char* item) {
  const char* displayName = qortree_internal::NodeAccess::MadeDisplay(taComp);
  CompMapFiling::Room* room = CompMapFiling::MakeRoom(tree.cmpMap, area, item, displayName);
  try {
    // The lists as they are before the callback, which belongs to this step
    // and may file under the same key.
    if (tree.undo != nullptr) qortree_internal::UndoAccess::BeforeFiling(tree, area);
  } catch (...) {
    CompMapFiling::Drop(tree.cmpMap, room, area);
    throw;
  }
  return room;
}

void Filings::File(CQORObjTree& tree, const CQORObjTreeNode* taComp, const char* area,
                   const char* item, CompMapFiling::Room* room) {
  // The display text the component was made with, not the add's argument:
  // the adding callback may have freed what that pointed to.
  const char* displayName = qortree_internal::NodeAccess::MadeDisplay(taComp);
  CompMapFiling::Room* unused = room;
  try {
    // Recorded already unless the callback replaced the journal; then this
    // may allocate.
    if (tree.undo != nullptr) qortree_internal::UndoAccess::BeforeFiling(tree, area);
    unused = nullptr;
    CompMapFiling::File(tree.cmpMap, room, area, item, displayName);
  } catch (...) {
    CompMapFiling::Drop(tree.cmpMap, unused, nullptr);
    // Nothing of the component is filed: its deletion must take nothing
    // back. Remembering that may run out of memory as well.
    Store(tree).Make(taComp->Id()).unfiled = true;
    throw;
  }
}

QORTREE_NAMESPACE_END
