// The component map texts that components' adds filed, where they differ from
// what the component's nodes hold. Not part of the public API.
#ifndef QORTREE_SRC_TREE_FILED_TEXTS_H_
#define QORTREE_SRC_TREE_FILED_TEXTS_H_

#include <map>
#include <string>
#include <utility>

namespace qortree_internal {

// A component's deletion takes its map texts back under the key and with the
// display text its add filed. Mostly those are its area's own name and its
// node's display text as it was made, and nothing is kept; a record is kept
// only for a component filed under another spelling of its area's name, left
// with nothing filed, or loaded from a snapshot that recorded a display text
// other than its present one. Records are found by component id.
class FiledTexts {
 public:
  struct Record {
    bool unfiled = false;  // the add filed nothing (memory ran out)
    bool hasKey = false;   // `key` is the key filed under
    std::string key;
    bool hasDisplay = false;  // `display` is the display text filed
    std::string display;
  };

  // The record of `id`, or null.
  Record* Find(unsigned long id) {
    const auto found = records_.find(id);
    return found != records_.end() ? &found->second : nullptr;
  }
  // The record of `id`, made empty when there was none. May throw
  // std::bad_alloc; then nothing changed.
  Record& Make(unsigned long id) { return records_[id]; }
  // Forgets the record of `id`, if any. Never throws.
  void Drop(unsigned long id) noexcept { records_.erase(id); }
  // A record taken out with its storage, and put back without allocating
  // (for the undo journal, which keeps a deleted component's record aside).
  typedef std::map<unsigned long, Record>::node_type Kept;
  Kept Extract(unsigned long id) noexcept { return records_.extract(id); }
  void Insert(Kept&& kept) noexcept {
    if (!kept.empty()) records_.insert(std::move(kept));
  }
  // True when no component has a record.
  bool Empty() const { return records_.empty(); }
  // Calls visit(id, record) for every record, in ascending id order.
  template <class Visit>
  void ForEach(Visit visit) const {
    for (const auto& entry : records_) visit(entry.first, entry.second);
  }

 private:
  std::map<unsigned long, Record> records_;
};

}  // namespace qortree_internal

#endif  // QORTREE_SRC_TREE_FILED_TEXTS_H_
