// Baseline (a): the object tree a host developer would write instead.
//
// A straightforward tree: every level keeps its nodes in a
// std::map<std::string, std::unique_ptr<Node>> ordered by a case-insensitive
// comparator on strcasecmp, and one std::unordered_map<uint32_t, Node*> finds
// any node by id. It offers the operations the benchmarks compare, with the
// library's observable behaviour: ids from the same ranges, released ids
// handed out again oldest first, a callback for every source, area, model
// and component added or deleted, the same cascade (an area's components,
// then its models with the components of any area mapped to them), report
// lists in the same order, and a component map with the same per-area item
// and display lists. It is written for speed where that costs no cleverness:
// heterogeneous lookups (no std::string made for a probe), nodes without
// collections for leaves, and component map lists with a hash index of each
// text's places, so that deleting the first equal text costs the same in any
// order (a cascade takes an area's components in name order, which need not
// be the order they were added in).
#ifndef QORTREE_BENCH_BASELINE_TREE_H_
#define QORTREE_BENCH_BASELINE_TREE_H_

#include <strings.h>

#include <cstdint>
#include <deque>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace bench {

// Orders names without regard to case, as the host's own code would.
struct CaseInsensitiveLess {
  using is_transparent = void;
  bool operator()(const std::string& a, const std::string& b) const {
    return strcasecmp(a.c_str(), b.c_str()) < 0;
  }
  bool operator()(const char* a, const std::string& b) const {
    return strcasecmp(a, b.c_str()) < 0;
  }
  bool operator()(const std::string& a, const char* b) const {
    return strcasecmp(a.c_str(), b) < 0;
  }
};

// One area's texts in the order they were added, with an index from each
// text to its places in that order.
class BaselineTextList {
 public:
  BaselineTextList() = default;
  // The index refers into the list, so a copy adds the texts again.
  BaselineTextList(const BaselineTextList& other);
  BaselineTextList& operator=(const BaselineTextList& other);
  BaselineTextList(BaselineTextList&&) = default;
  BaselineTextList& operator=(BaselineTextList&&) = default;

  void Add(std::string text);
  // Deletes the first text equal to `text`; false when there is none.
  bool DeleteFirst(const std::string& text);
  std::size_t Size() const { return texts.size(); }
  std::vector<std::string> Texts() const { return {texts.begin(), texts.end()}; }

 private:
  typedef std::list<std::string>::iterator Place;
  std::list<std::string> texts;
  // Keyed by a view of the text's first place in `texts`.
  std::unordered_map<std::string_view, std::vector<Place>> places;
};

// Per-area lists of component item texts and display texts.
class BaselineCompMap {
 public:
  void AddItem(const std::string& area, std::string text);
  void AddDispItem(const std::string& area, std::string text);
  // Deletes the first equal text from each list of `area`. False when
  // neither map has the area.
  bool DeleteItem(const std::string& area, const std::string& item, const std::string& display);
  std::size_t ItemCount(const std::string& area) const;
  // The texts of `area`'s item list (selector 0) or display list, in order.
  std::vector<std::string> List(const std::string& area, int selector) const;

 private:
  typedef std::map<std::string, BaselineTextList> AreaLists;
  static void DeleteFirst(AreaLists& lists, const std::string& area, const std::string& text);

  AreaLists items;
  AreaLists dispItems;
};

class BaselineTree {
 public:
  enum class Kind : std::uint8_t { kSource, kArea, kSimModel, kComponent, kStream };
  struct Node;
  typedef std::map<std::string, std::unique_ptr<Node>, CaseInsensitiveLess> NodeMap;
  // The collections of a node that has any: only sources, areas and
  // simulator models get one, so a component costs none.
  struct Branch {
    NodeMap children;   // a source's areas, an area's components
    NodeMap simModels;  // an area's simulator models
    NodeMap streams;    // a source's streams
    std::map<std::string, Node*, CaseInsensitiveLess> links;  // a model's mapped components
  };
  struct Node {
    std::uint32_t id = 0;
    Kind kind = Kind::kSource;
    int origin = 0;
    unsigned long streamClass = 0;
    std::string name;
    std::string displayName;
    std::string model;
    std::string source;  // a copy of the source's name, as the library keeps
    Node* parent = nullptr;
    Node* creator = nullptr;  // the model a component is mapped to
    std::unique_ptr<Branch> branch;
  };
  // The reasons are the library's values.
  typedef void (*CallBack)(unsigned long id, int reason);

  BaselineTree();
  // Deletes every source first, so the callback hears every object.
  ~BaselineTree();
  // A deep copy with the same ids, links, component map and id ranges
  // (released ids included); no callback.
  BaselineTree(const BaselineTree& other);
  // Copies `other` first, then deletes what this tree holds (calling back),
  // then takes the copy; the callback stays.
  BaselineTree& operator=(const BaselineTree& other);

  void SetCallBack(CallBack callback) { callBack = callback; }
  BaselineCompMap& GetCmpMap() { return cmpMap; }

  // Building; each returns the new id or 0.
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

  // Lookups.
  Node* GetNode(std::uint32_t id) const;
  Node* GetTaCompNode(const char* source, const char* area, const char* name) const;

  // Listings and impact, appended to `list`.
  void GetTreeTaCompIds(std::vector<std::uint32_t>& list) const;
  bool GetAreaTaCompIds(std::uint32_t areaId, std::vector<std::uint32_t>& list) const;
  bool GetSourceImpactIds(std::uint32_t sourceId, std::vector<std::uint32_t>& list) const;

  // The deletion cascade of any object; the report receives everything
  // taken along, not the object itself.
  bool Delete(std::uint32_t id, std::vector<std::uint32_t>* report);
  void DeleteAllSources(std::vector<std::uint32_t>* report = nullptr);

 private:
  // One id range, with released ids handed out again oldest first.
  struct IdRange {
    std::uint32_t first;
    std::uint32_t last;
    std::uint32_t next;
    std::deque<std::uint32_t> released;
  };

  // Copies the nodes of `from` into `to` under `parent`, with their
  // collections, registering each by id.
  void CloneMap(const NodeMap& from, NodeMap& to, Node* parent);
  Node* FindSource(const char* source) const;
  Node* FindArea(const char* source, const char* area) const;
  IdRange& RangeOf(const Node& node);
  // Makes a node in `map` with the next id of its range and registers it;
  // null, with nothing changed, when the name is null or taken or the range
  // is used up.
  Node* MakeNode(NodeMap& map, Node* parent, Kind kind, const char* name,
                 unsigned long streamClass = 0);
  void ReleaseId(Node& node);
  void Notify(std::uint32_t id, int reason) const;

  void DeleteSource(Node* source, std::vector<std::uint32_t>* report);
  void DeleteArea(Node* area, std::vector<std::uint32_t>* report);
  void DeleteSimModel(Node* model, std::vector<std::uint32_t>* report);
  void DeleteTaComp(Node* component, std::vector<std::uint32_t>* report);
  void DeleteStream(Node* stream);

  NodeMap sources;
  std::unordered_map<std::uint32_t, Node*> byId;
  IdRange ranges[8];  // source, area, model, component, then the four stream classes
  BaselineCompMap cmpMap;
  CallBack callBack = nullptr;
};

}  // namespace bench

#endif  // QORTREE_BENCH_BASELINE_TREE_H_
