// CDLList: linking and unlinking the nodes of the doubly linked list.
#include "talista/dl_list.h"

#include <cassert>
#include <utility>

// Threads nodes into a chain through their own prev and next, changing head_, tail_ and count_
// together. A null prev or next marks an end, where head_ or tail_ is updated instead of a
// neighbour. Linking and unlinking free nothing; RemoveAll passes each node to DestroyNode.
TALISTA_NAMESPACE_BEGIN

CDLList::~CDLList() {
  // The derived class must have emptied the list: only it can destroy nodes.
  assert(count_ == 0 && head_ == nullptr && tail_ == nullptr);
}

void CDLList::RemoveAll() {
  while (head_ != nullptr) {
    CDLLNode* node = head_;
    // Unlinking first moves head_ to the next node, so the loop never reads a destroyed one.
    Unlink(node);
    DestroyNode(node);
  }
}

void CDLList::LinkLast(CDLLNode* node) {
  assert(node != nullptr);
  if (node == nullptr) return;
  assert(node->prev == nullptr && node->next == nullptr);
  node->prev = tail_;
  node->next = nullptr;
  if (tail_ != nullptr) {
    tail_->next = node;
  } else {
    head_ = node;
  }
  tail_ = node;
  ++count_;
}

void CDLList::LinkBefore(CDLLNode* node, CDLLNode* position) {
  if (position == nullptr) {
    // No position means the end, which also covers an empty list.
    LinkLast(node);
    return;
  }
  assert(node != nullptr && node->prev == nullptr && node->next == nullptr);
  node->prev = position->prev;
  node->next = position;
  if (position->prev != nullptr) {
    position->prev->next = node;
  } else {
    head_ = node;
  }
  position->prev = node;
  ++count_;
}

void CDLList::Unlink(CDLLNode* node) {
  if (node == nullptr) return;
  assert(count_ != 0);
  assert(node->prev != nullptr ? node->prev->next == node : head_ == node);
  assert(node->next != nullptr ? node->next->prev == node : tail_ == node);
  if (node->prev != nullptr) {
    node->prev->next = node->next;
  } else {
    head_ = node->next;
  }
  if (node->next != nullptr) {
    node->next->prev = node->prev;
  } else {
    tail_ = node->prev;
  }
  // LinkLast and LinkBefore assert null links, so this lets the node be linked again.
  node->prev = nullptr;
  node->next = nullptr;
  --count_;
}

void CDLList::SwapLinks(CDLList& other) noexcept {
  // No node is touched, so the cost does not depend on length.
  std::swap(head_, other.head_);
  std::swap(tail_, other.tail_);
  std::swap(count_, other.count_);
}

TALISTA_NAMESPACE_END
