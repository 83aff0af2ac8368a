// CDLList: the doubly linked list under the container layer's text lists.
//
// The list links nodes that a derived class allocates (a node type derived
// from CDLLNode) and destroys through DestroyNode. The list itself allocates
// nothing. Derived classes empty the list in their own destructor, where their
// DestroyNode is still the one reached; ~CDLList asserts that they did.
#ifndef TALISTA_DL_LIST_H_
#define TALISTA_DL_LIST_H_

#include <cstdint>

#include "talista/dll_memory.h"
#include "talista/export.h"

TALISTA_NAMESPACE_BEGIN

// The links every node of a CDLList carries. A position in the list.
struct TALISTA_EXPORT CDLLNode {
  CDLLNode* prev = nullptr;  // null for the first node or one not linked
  CDLLNode* next = nullptr;  // null for the last node or one not linked
};

class TALISTA_EXPORT CDLList : public CDLLMemory {
 public:
  // An empty list.
  CDLList() = default;
  CDLList(const CDLList&) = delete;
  CDLList& operator=(const CDLList&) = delete;
  // Destroys no node: asserts that the derived class has emptied the list.
  virtual ~CDLList();

  // Unlinks every node and hands each to DestroyNode, first to last. O(n).
  virtual void RemoveAll();
  // Number of nodes linked.
  std::uint64_t GetLength() const { return count_; }
  // Non-zero when no node is linked.
  int IsEmpty() const { return count_ == 0 ? 1 : 0; }

  // The first node, or null. The node after `position`, or null after the
  // last one or for a null position.
  const CDLLNode* GetFirst() const { return head_; }
  const CDLLNode* GetNext(const CDLLNode* position) const {
    return position != nullptr ? position->next : nullptr;
  }

 protected:
  // Links `node` (not linked anywhere) after the last node.
  // REQUIRES: node != nullptr.
  void LinkLast(CDLLNode* node);
  // Links `node` (not linked anywhere) before `position`, a node of this
  // list; a null position links it last. REQUIRES: node != nullptr.
  void LinkBefore(CDLLNode* node, CDLLNode* position);
  // Takes `node`, which is linked in this list, out of it; does not destroy it
  // and clears its links. Null changes nothing.
  void Unlink(CDLLNode* node);
  // Destroys a node that has been unlinked (called by RemoveAll).
  virtual void DestroyNode(CDLLNode* node) = 0;
  // Forgets every node at once, visiting none: for a derived class that
  // frees its nodes' storage as a whole. The nodes keep their links.
  void ForgetAll() noexcept {
    head_ = nullptr;
    tail_ = nullptr;
    count_ = 0;
  }
  // Exchanges the nodes of this list and `other` (no node points at its
  // list, so nothing else changes).
  void SwapLinks(CDLList& other) noexcept;

 private:
  CDLLNode* head_ = nullptr;
  CDLLNode* tail_ = nullptr;
  std::uint64_t count_ = 0;
};

TALISTA_NAMESPACE_END

#endif  // TALISTA_DL_LIST_H_
