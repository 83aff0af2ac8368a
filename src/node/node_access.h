// The library's own path to a node's collections, for the tree's code outside
// its member functions. Not part of the public API.
#ifndef QORTREE_SRC_NODE_NODE_ACCESS_H_
#define QORTREE_SRC_NODE_NODE_ACCESS_H_

#include <cassert>
#include <memory>

#include "qortree/node_holder.h"
#include "qortree/tree_node.h"
#include "qortree/typed_tree.h"

QORTREE_NAMESPACE_BEGIN

namespace qortree_internal {

// Places and files without the checks that keep a host from breaking a held
// node (see "Held nodes" in tree_node.h): the tree has made sure the name is
// free. Each gives what the node's AddChild, AddStream and AddLink give.
struct NodeAccess {
  // The node an entry of a children or streams collection holds; null for none.
  static CQORObjTreeNode* ItemOf(const CTreeNode* entry) {
    return entry != nullptr ? static_cast<CQORObjTreeNode*>(entry->Item()) : nullptr;
  }
  static int PlaceChild(CQORObjTreeNode* parent, CQORObjTreeNode* node) {
    return parent->PlaceChild(node);
  }
  static int PlaceStream(CQORObjTreeNode* parent, CQORObjTreeNode* node) {
    return parent->PlaceStream(node);
  }
  // The child of `parent` named `name` (without regard to case), as
  // FindChildNode gives it; when there is none, `spot` tells where
  // PlaceChildAt places a node of that name without looking it up again.
  static CQORObjTreeNode* ProbeChild(CQORObjTreeNode* parent, const char* name,
                                     CBSTree::Spot& spot) {
    return ItemOf(parent->Children()->Probe(name, spot));
  }
  // PlaceChild of `node` at `spot`.
  // REQUIRES: `spot` is what ProbeChild gave for the node's name, and the
  // children have not changed since.
  static void PlaceChildAt(CQORObjTreeNode* parent, CQORObjTreeNode* node,
                           const CBSTree::Spot& spot) {
    node->MarkHeld(parent->Children()->PlaceAt(spot, node, node->Id()));
  }
  // The same for the streams of `parent`.
  static CQORObjTreeNode* ProbeStream(CQORObjTreeNode* parent, const char* name,
                                      CBSTree::Spot& spot) {
    return ItemOf(parent->Streams()->Probe(name, spot));
  }
  static void PlaceStreamAt(CQORObjTreeNode* parent, CQORObjTreeNode* node,
                            const CBSTree::Spot& spot) {
    node->MarkHeld(parent->Streams()->PlaceAt(spot, node, node->Id()));
  }
  static int FileLink(CQORObjTreeNode* model, CQORObjTreeNode* node) {
    return model->FileLink(node);
  }
  // Files `holder`, made by the caller, in the model's links as FileLink
  // files a holder of its own: the collection takes it only when placing
  // succeeds (room reserved in the links beforehand makes that allocate
  // nothing). REQUIRES: `holder` holds a node.
  static void FileHolder(CQORObjTreeNode* model, std::unique_ptr<CQORObjTreeNodeHolder>& holder) {
    const CQORObjTreeNode* node = holder->Node();
    model->Links()->Place(holder.get(), node->IsHeld() ? node->Id() : 0);
    static_cast<void>(holder.release());  // now the collection's
  }
  // The same at `spot`, where Probe on the model's links found room for the
  // name of the holder's node, a component held in the tree.
  // REQUIRES: the links have not changed since that Probe.
  static void FileHolderAt(CQORObjTreeNode* model, std::unique_ptr<CQORObjTreeNodeHolder>& holder,
                           const CBSTree::Spot& spot) {
    const CQORObjTreeNode* node = holder->Node();
    assert(node->IsHeld());
    model->Links()->PlaceAt(spot, holder.get(), node->Id());
    static_cast<void>(holder.release());  // now the collection's
  }
  // Sets the model text that MakeWithTexts laid in the node's block with
  // `modelLater`, in place of any it holds; nothing when none waits.
  // Allocates nothing.
  static void RevealModel(CQORObjTreeNode* node) noexcept { node->RevealModel(); }
  // Unlinks `taComp` from the model that created it, at both ends: the
  // model's links let go of the holder of that very component (a holder
  // filed under the same name may belong to a namesake of another area),
  // which destroys the holder only. Nothing for an unmapped component.
  static void Unlink(CQORObjTreeNode* taComp) {
    CQORObjTreeNode* model = taComp->Creator();
    if (model == nullptr) return;
    taComp->AttachCreator(nullptr);
    DropLinkHolder(model, taComp);
  }
  // The model's half of Unlink.
  static void DropLinkHolder(CQORObjTreeNode* model, const CQORObjTreeNode* taComp) {
    TBSTree<CQORObjTreeNodeHolder>* links = model->ExistingLinks();
    if (links == nullptr) return;
    // One lookup: the entry found is the one deleted.
    CTreeNode* entry = links->Search(taComp->Name());
    if (entry == nullptr) return;
    const auto* holder = static_cast<const CQORObjTreeNodeHolder*>(entry->Item());
    if (holder->Node() == taComp) links->DeleteNode(entry);
  }
  // The display text a component was made with, which its add filed (see
  // kMadeDisplayKept in tree_node.h); null for none.
  static const char* MadeDisplay(const CQORObjTreeNode* node) { return node->MadeDisplay(); }
  static bool DisplayChangedSinceMade(const CQORObjTreeNode* node) {
    return node->DisplayChangedSinceMade();
  }
  static void RestoreMadeDisplay(CQORObjTreeNode* node) { node->RestoreMadeDisplay(); }

  // ---- The text fields ----
  // The node's texts, in one order: the order of their bits in the node's
  // record of which texts lie in its own block, of the bytes after the node,
  // and of a snapshot's node record. Making, cloning and releasing a node
  // walk this list, so a new text field is a member, its TextField value
  // and its entry here (the static_asserts below name a missing entry).
  using TextField = CQORObjTreeNode::TextField;
  using TextSpan = CQORObjTreeNode::TextSpan;
  static constexpr int kTextFieldCount = CQORObjTreeNode::kTextFieldCount;
  static constexpr char* CQORObjTreeNode::*kTextFields[kTextFieldCount] = {
      &CQORObjTreeNode::name,   &CQORObjTreeNode::displayName, &CQORObjTreeNode::model,
      &CQORObjTreeNode::config, &CQORObjTreeNode::source,
  };
  static constexpr bool EveryTextFieldListed() {
    for (char* CQORObjTreeNode::*field : kTextFields) {
      if (field == nullptr) return false;
    }
    return true;
  }
  static constexpr bool InTheOrderOfTextField() {
    return kTextFields[CQORObjTreeNode::kName] == &CQORObjTreeNode::name &&
           kTextFields[CQORObjTreeNode::kDisplayName] == &CQORObjTreeNode::displayName &&
           kTextFields[CQORObjTreeNode::kModel] == &CQORObjTreeNode::model &&
           kTextFields[CQORObjTreeNode::kConfig] == &CQORObjTreeNode::config &&
           kTextFields[CQORObjTreeNode::kSource] == &CQORObjTreeNode::source;
  }
  // The text of `field`, null for none.
  static const char* Text(const CQORObjTreeNode& node, int field) {
    return node.*kTextFields[field];
  }
  // A node of `kind` with copies of `texts`, indexed by TextField (see
  // CQORObjTreeNode::MakeFromSpans).
  static CQORObjTreeNode* MakeFromSpans(QOR_OBJ_NODE_TYPE kind,
                                        const TextSpan (&texts)[kTextFieldCount]) {
    return CQORObjTreeNode::MakeFromSpans(kind, texts);
  }
  // A node of `kind` with copies of the texts (see
  // CQORObjTreeNode::MakeWithTexts), for the adding operations.
  static CQORObjTreeNode* MakeWithTexts(const char* name, QOR_OBJ_NODE_TYPE kind,
                                        const char* displayName, const char* model,
                                        const char* source, bool modelLater = false) {
    return CQORObjTreeNode::MakeWithTexts(name, kind, displayName, model, source, modelLater);
  }
  // For the undo journal, which takes nodes out of the tree and back
  // without destroying them, and keeps a replaced display text aside.
  static CTreeNode* HeldBy(const CQORObjTreeNode* node) { return node->HeldBy(); }
  static void MarkHeld(CQORObjTreeNode* node, CTreeNode* entry) { node->MarkHeld(entry); }
  static void AttachCreator(CQORObjTreeNode* node, CQORObjTreeNode* model) {
    node->AttachCreator(model);
  }
  // The bits of roomTexts that say where the display text lies.
  static constexpr unsigned kDisplayBits = (1u << CQORObjTreeNode::kDisplayName) |
                                           CQORObjTreeNode::kMadeDisplayKept |
                                           CQORObjTreeNode::kMadeWithoutDisplay;
  // True when `bits` (display bits) say the text lies in its node's block.
  static bool DisplayInRoom(unsigned bits) {
    return (bits & (1u << CQORObjTreeNode::kDisplayName)) != 0;
  }
  // The display bits `node` has after SetDisplayName gives it a heap text:
  // a held component made by a tree keeps its made display the first time.
  static unsigned DisplayBitsForHeapText(const CQORObjTreeNode* node) {
    const unsigned bits = node->roomTexts & kDisplayBits;
    const bool firstChangeOfFiled =
        node->IsHeld() && node->IsTavrinComp() != 0 && node->InRoom(CQORObjTreeNode::kName) &&
        !node->DisplayChangedSinceMade() &&
        (node->InRoom(CQORObjTreeNode::kDisplayName) || node->displayName == nullptr);
    if (!firstChangeOfFiled) return bits & ~(1u << CQORObjTreeNode::kDisplayName);
    return node->InRoom(CQORObjTreeNode::kDisplayName) ? CQORObjTreeNode::kMadeDisplayKept
                                                       : CQORObjTreeNode::kMadeWithoutDisplay;
  }
  // Exchanges the node's display text pointer and display bits with `text`
  // and `bits`. Allocates and frees nothing.
  static void ExchangeDisplay(CQORObjTreeNode* node, char*& text, unsigned& bits) noexcept {
    char* const held = node->displayName;
    const unsigned heldBits = node->roomTexts & kDisplayBits;
    node->displayName = text;
    node->roomTexts = (node->roomTexts & ~kDisplayBits) | (bits & kDisplayBits);
    text = held;
    bits = heldBits;
  }
};

static_assert(NodeAccess::EveryTextFieldListed(), "an entry for every text field");
static_assert(NodeAccess::InTheOrderOfTextField(), "each field at its TextField");

}  // namespace qortree_internal

QORTREE_NAMESPACE_END

#endif  // QORTREE_SRC_NODE_NODE_ACCESS_H_
