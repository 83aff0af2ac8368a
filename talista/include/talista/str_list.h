// CStrList: an ordered list of owned, non-empty texts.
//
// Texts are appended at the end and keep their order. A list never holds an
// empty text, and no text holds the separator it was split at, so joining a
// list with "\n" and splitting the result at line feeds gives back the same
// list. Delete removes the first text equal byte by byte to its argument in
// O(1) on average: the list keeps a hash index from each distinct text to its
// occurrences in list order, so emptying a list of n texts one by one costs
// O(n), also when many texts are equal.
//
// Copies are deep. Heap objects of this class come from CDLLMemory; lists are
// deleted through the virtual destructor.
#ifndef TALISTA_STR_LIST_H_
#define TALISTA_STR_LIST_H_

#include <cstddef>

#include "qortree/export.h"
#include "talista/dl_list.h"
#include "talista/ta_string.h"

class QORTREE_EXPORT CStrList : public CDLList {
 public:
  CStrList() = default;
  // Deep copies: the same texts in the same order. On std::bad_alloc the
  // target is unchanged.
  CStrList(const CStrList& other);
  CStrList& operator=(const CStrList& other);
  // Removes every text, then frees the index.
  ~CStrList() override;

  // Splits `text` at every `separator` and appends each non-empty piece, in
  // order. Null or empty `text` adds nothing. Returns 1 when at least one
  // piece was added, else 0. On std::bad_alloc the list is unchanged.
  int AddTextList(const char* text, char separator);
  // Appends `text` as one item, unsplit. Null or empty `text` adds nothing.
  // Returns 1 when added, else 0.
  int AddText(const char* text);
  // Sets `out` to every text in list order with `separator` between
  // neighbours (null separator: nothing between). An empty list gives the
  // empty text. Returns 1.
  int GetTextList(CtaString& out, const char* separator) const;
  // Removes the first text that is byte-equal to `text`, and only that one.
  // Returns 1 when one was removed, 0 when none matched (null and the empty
  // text included). O(length of `text`) on average.
  int Delete(const char* text);
  // Removes every text.
  void RemoveAll() override;

  // The text at a position from GetFirst/GetNext; null for a null position.
  static const char* Text(const CDLLNode* position);

 protected:
  // Frees one text item that the list has unlinked.
  void DestroyNode(CDLLNode* node) override;

 private:
  struct Item;
  struct Index;

  // Appends one text of `length` bytes (no NUL among them, length > 0).
  void AppendPiece(const char* text, std::size_t length);
  void CopyFrom(const CStrList& other);

  Index* index_ = nullptr;  // owned; made on the first append
};

#endif  // TALISTA_STR_LIST_H_
