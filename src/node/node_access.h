// The library's own path to a node's collections, for the tree's code outside
// its member functions. Not part of the public API.
#ifndef QORTREE_SRC_NODE_NODE_ACCESS_H_
#define QORTREE_SRC_NODE_NODE_ACCESS_H_

#include "qortree/tree_node.h"

namespace qortree_internal {

// Places and files without the checks that keep a host from breaking a held
// node (see "Held nodes" in tree_node.h): the tree has made sure the name is
// free. Each gives what the node's AddChild, AddStream and AddLink give.
struct NodeAccess {
  static int PlaceChild(CQORObjTreeNode* parent, CQORObjTreeNode* node) {
    return parent->PlaceChild(node);
  }
  static int PlaceStream(CQORObjTreeNode* parent, CQORObjTreeNode* node) {
    return parent->PlaceStream(node);
  }
  static int FileLink(CQORObjTreeNode* model, CQORObjTreeNode* node) {
    return model->FileLink(node);
  }
  // The display text a component was made with, which its add filed (see
  // kMadeDisplayKept in tree_node.h); null for none.
  static const char* MadeDisplay(const CQORObjTreeNode* node) { return node->MadeDisplay(); }
  static bool DisplayChangedSinceMade(const CQORObjTreeNode* node) {
    return node->DisplayChangedSinceMade();
  }
  static void RestoreMadeDisplay(CQORObjTreeNode* node) { node->RestoreMadeDisplay(); }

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

}  // namespace qortree_internal

#endif  // QORTREE_SRC_NODE_NODE_ACCESS_H_
