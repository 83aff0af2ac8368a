// Baseline (c): the object tree an expert host developer would write with
// abseil's containers, doing the same observable work as baseline (a).
//
// Every node lives in a slot of a vector per id range (the slot index is the
// id's offset in its range), so an id leads to its node with one range test
// and one load. Each collection is an absl::btree_map from the node's name
// (a view of the node's own copy, compared without regard to case) to its id:
// a listing reads ids from the B-tree's leaves and never touches a node. One
// absl::flat_hash_map for the whole tree finds a node by (its collection, its
// name), hashing the name case-folded: a lookup by name path is three hash
// probes. The component map keeps, per area, the texts in a vector in the
// order they were added (deleted ones left as holes and squeezed out now and
// then) and a hash map from each text to its places, so deleting the first
// equal text costs O(1) in any order.
//
// Ids, the reuse of released ids (oldest first), callbacks, the cascade and
// its report order, listings and component map lists are those of baseline
// (a) and the library; each node keeps a copy of its source's name.
#ifndef QORTREE_BENCH_EXPERT_TREE_H_
#define QORTREE_BENCH_EXPERT_TREE_H_

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "absl/container/btree_map.h"
#include "absl/container/flat_hash_map.h"
#include "absl/container/inlined_vector.h"
#include "absl/container/node_hash_map.h"

namespace bench {

// Orders names as strcasecmp does (ASCII letters folded to lower case).
struct CaseLessView {
  bool operator()(std::string_view a, std::string_view b) const;
};

// One area's list of texts in the order they were added.
class ExpertTextList {
 public:
  ExpertTextList() = default;
  ExpertTextList(const ExpertTextList& other);
  ExpertTextList& operator=(const ExpertTextList& other);
  ExpertTextList(ExpertTextList&&) = default;
  ExpertTextList& operator=(ExpertTextList&&) = default;

  void Add(std::string_view text);
  // Deletes the first text equal to `text`; false when there is none.
  bool DeleteFirst(std::string_view text);
  std::vector<std::string> Texts() const;

 private:
  typedef absl::node_hash_map<std::string, absl::InlinedVector<std::uint32_t, 1>> Places;
  // Renumbers the places once holes outnumber the texts.
  void Squeeze();

  Places places;
  std::vector<Places::value_type*> order;  // null where a text was deleted
  std::size_t head = 0;                    // no text before this slot
  std::size_t live = 0;
};

// Per-area lists of component item texts and display texts.
class ExpertCompMap {
 public:
  void AddItem(std::string_view area, std::string_view text);
  void AddDispItem(std::string_view area, std::string_view text);
  bool DeleteItem(std::string_view area, std::string_view item, std::string_view display);
  std::vector<std::string> List(const std::string& area, int selector) const;

 private:
  typedef absl::flat_hash_map<std::string, ExpertTextList> AreaLists;
  static void Add(AreaLists& lists, std::string_view area, std::string_view text);

  AreaLists items;
  AreaLists dispItems;
};

class ExpertTree {
 public:
  enum class Kind : std::uint8_t { kSource, kArea, kSimModel, kComponent, kStream };
  // A collection: names (views of the nodes' own) to ids, in name order.
  typedef absl::btree_map<std::string_view, std::uint32_t, CaseLessView> Index;
  struct Branch {
    Index children;   // a source's areas, an area's components
    Index simModels;  // an area's simulator models
    Index streams;    // a source's streams
    Index links;      // a model's mapped components
  };
  struct Node {
    std::uint32_t id = 0;
    Kind kind = Kind::kSource;
    int origin = 0;
    unsigned long streamClass = 0;
    std::uint32_t parent = 0;
    std::uint32_t creator = 0;  // the model a component is mapped to
    std::string name;
    std::string displayName;
    std::string model;
    std::string source;
    std::unique_ptr<Branch> branch;
  };
  typedef void (*CallBack)(unsigned long id, int reason);

  ExpertTree();
  ~ExpertTree();
  ExpertTree(const ExpertTree& other);
  ExpertTree& operator=(const ExpertTree& other);

  void SetCallBack(CallBack callback) { callBack = callback; }
  ExpertCompMap& GetCmpMap() { return cmpMap; }

  std::uint32_t AddSource(const char* source, const char* displayName, int origin);
  std::uint32_t AddArea(const char* source, const char* area, const char* displayName, int origin);
  std::uint32_t AddSimModel(const char* source, const char* area, const char* name,
                            const char* displayName, const char* model);
  std::uint32_t AddTaComp(const char* source, const char* area, const char* name,
                          const char* displayName, const char* model);
  std::uint32_t AddMappedTaComp(const char* source, const char* area, const char* name,
                                std::uint32_t simModelId, const char* displayName,
                                const char* model);
  std::uint32_t AddStream(const char* source, const char* name, unsigned long streamClass,
                          const char* displayName);

  Node* GetNode(std::uint32_t id) const;
  Node* GetTaCompNode(const char* source, const char* area, const char* name) const;

  void GetTreeTaCompIds(std::vector<std::uint32_t>& list) const;
  bool GetAreaTaCompIds(std::uint32_t areaId, std::vector<std::uint32_t>& list) const;
  bool GetSourceImpactIds(std::uint32_t sourceId, std::vector<std::uint32_t>& list) const;

  bool Delete(std::uint32_t id, std::vector<std::uint32_t>* report);
  void DeleteAllSources(std::vector<std::uint32_t>* report = nullptr);

 private:
  struct IdRange {
    std::uint32_t first = 0;
    std::uint32_t last = 0;
    std::uint32_t next = 0;
    std::vector<std::unique_ptr<Node>> slots;
    std::deque<std::uint32_t> released;
  };
  // A name in one collection: the collection's owner id times four plus
  // which of its collections, and the name.
  struct NameKey {
    std::uint64_t scope;
    std::string_view name;
  };
  struct NameHash {
    std::size_t operator()(const NameKey& key) const;
  };
  struct NameEqual {
    bool operator()(const NameKey& a, const NameKey& b) const;
  };
  enum Which : std::uint64_t { kChildren = 0, kSimModels = 1, kStreams = 2 };

  static std::uint64_t Scope(std::uint32_t owner, Which which) { return owner * 4ull + which; }
  std::uint32_t Find(std::uint64_t scope, const char* name) const;
  IdRange& RangeOf(Kind kind, unsigned long streamClass);
  Node* MakeNode(Index& index, std::uint64_t scope, Node* parent, Kind kind, const char* name,
                 unsigned long streamClass = 0);
  // Takes the node out of its collection and the name table, releases its id
  // and frees it.
  void Drop(Node* node, Index& index, std::uint64_t scope);
  void Notify(std::uint32_t id, int reason) const;
  Node* Area(const char* source, const char* area) const;

  void DeleteSource(Node* source, std::vector<std::uint32_t>* report);
  void DeleteArea(Node* area, std::vector<std::uint32_t>* report);
  void DeleteSimModel(Node* model, std::vector<std::uint32_t>* report);
  void DeleteTaComp(Node* component);
  void DeleteStream(Node* stream);

  Index sources;
  absl::flat_hash_map<NameKey, std::uint32_t, NameHash, NameEqual> names;
  IdRange ranges[8];  // source, area, model, component, then the four stream classes
  ExpertCompMap cmpMap;
  CallBack callBack = nullptr;
};

}  // namespace bench

#endif  // QORTREE_BENCH_EXPERT_TREE_H_
