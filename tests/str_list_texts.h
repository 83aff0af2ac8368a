// Texts of a text list for the tests, and numbered texts to fill one with.
#ifndef QORTREE_TESTS_STR_LIST_TEXTS_H_
#define QORTREE_TESTS_STR_LIST_TEXTS_H_

#include <cstddef>
#include <string>
#include <vector>

#include "talista/str_list.h"
#include "using_library_namespace.h"

namespace str_list_texts {

using Texts = std::vector<std::string>;

// The texts of `list` in list order.
inline Texts Walk(const CStrList& list) {
  Texts texts;
  for (const CDLLNode* at = list.GetFirst(); at != nullptr; at = list.GetNext(at)) {
    texts.emplace_back(CStrList::Text(at));
  }
  return texts;
}

// `count` texts numbered from `first`, every third one equal to the one two
// before it, so that equal texts stand apart in a list; `pad` bytes added to
// each.
inline Texts Numbered(int first, int count, std::size_t pad = 0) {
  Texts texts;
  for (int i = first; i < first + count; ++i) {
    texts.push_back("t" + std::to_string(i % 3 == 2 ? i - 2 : i) + std::string(pad, 'p'));
  }
  return texts;
}

}  // namespace str_list_texts

#endif  // QORTREE_TESTS_STR_LIST_TEXTS_H_
