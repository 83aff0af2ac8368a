// TreeModel: an independent, deliberately plain model of what a host can
// observe of the object tree, for differential testing.
//
// The model is written from the tree's documented behaviour alone, with
// standard containers and none of the library's code or headers: ids come from
// a counter and a FIFO of released ids per kind, collections are std::maps
// keyed by the case-folded name (so iterating one is the tree's name order),
// and every operation follows the documented steps literally, including where
// the callback is told and what a callback may change. Whatever the library
// and the model disagree on is a fault in one of them.
//
// A host's callback is played by a Listener, which may call back into the
// model (an operation issued from inside a callback), exactly as a host may
// call into the tree. Every step therefore re-reads the state by id after a
// callback instead of holding references across it.
#ifndef QORTREE_TESTS_MODEL_TREE_MODEL_H_
#define QORTREE_TESTS_MODEL_TREE_MODEL_H_

#include <cstddef>
#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace model {

using Id = unsigned long;
using IdList = std::vector<Id>;
// A text a host passes or reads: nullopt stands for a null pointer.
using Text = std::optional<std::string>;
using TextList = std::vector<std::string>;

// Node kinds, origins, class codes and reasons, as the host knows them.
enum Kind : int {
  kUnknown = 0,
  kSource = 1,
  kArea = 2,
  kSimModel = 3,
  kTaComp = 4,
  kProcessStream = 5,
  kPremapStream = 6,
  kUtilityStream = 7,
  kUserStream = 8,
  kContainer = 9
};
enum Reason : int {
  kTaCompAdded = 1,
  kSimModelAdded = 2,
  kTaCompDeleted = 3,
  kSimModelDeleted = 4,
  kAreaAdded = 5,
  kAreaDeleted = 6,
  kSourceAdded = 7,
  kSourceDeleted = 8,
  kTreeReplaced = 9  // only to a callback with context, after an assignment
};
// Why the last changing operation failed, as LastFailure() tells the host.
enum Failure : int {
  kNone = 0,
  kNoSource = 1,
  kNoArea = 2,
  kNoContainer = 3,
  kNoObject = 4,
  kNameTaken = 5,
  kNoName = 6,
  kBadClass = 7,
  kRangeExhausted = 8,
  kLocked = 9,
  kNoList = 10,
  kNoStep = 13  // undo: no step to undo or redo, no group to end, or undo is off
};
constexpr unsigned long kClassProcess = 3005;
constexpr unsigned long kClassUtility = 3105;
constexpr unsigned long kClassPremap = 3205;
constexpr unsigned long kClassUser = 3305;

extern const char kSimContainerName[];
extern const char kTaCompContainerName[];

// A-Z folded to a-z, every other byte as it is: the tree's key.
std::string Fold(const std::string& name);
// The kind a stream class code stands for (kUnknown for none) and back.
int StreamClassToKind(unsigned long streamClass);
unsigned long KindToStreamClass(int kind);
// The class code of a node kind (areas, models, components, streams), else 0.
unsigned long ClassIdOf(int kind);
// The kind whose id range holds `id`, kUnknown for 0, the unused block and
// everything outside the ranges.
int KindOfId(Id id);
// The text a component files in the item list: its name from the 15th
// byte on, at most 511 bytes (fewer where the cut would split a UTF-8
// character); empty for 14 bytes or fewer.
std::string ItemTextOf(const std::string& name);

// One id range: a counter of ids handed out and the released ids, oldest
// first, which are handed out again before new ones.
class IdRange {
 public:
  IdRange(Id first, Id last) : first_(first), last_(last) {}
  // The next id, or 0 when the range is exhausted.
  Id Allocate();
  void Release(Id id) { released_.push_back(id); }

 private:
  Id first_;
  Id last_;
  Id handedOut_ = 0;
  // Released ids; those before `reuseFrom_` have been handed out again.
  std::vector<Id> released_;
  std::size_t reuseFrom_ = 0;
};

// What the host can see of one node.
struct Node {
  Id id = 0;
  // Tells a node from a later one that took its id (and maybe its name).
  std::uint64_t serial = 0;
  int kind = kUnknown;
  std::string name;
  Text display;
  Text modelText;
  Text sourceText;
  Text config;
  int origin = 0;
  std::uint64_t data = 0;
  // Sources: 0. Areas and streams: their source. Models and components: their
  // area (the container between them is implied).
  Id parent = 0;
  Id creator = 0;  // components: the model they are mapped to
  // Components: whether their add filed map texts yet, and under which key
  // and with which display text (what their deletion takes back).
  bool filed = false;
  std::string filedKey;
  std::string filedDisplay;
  // Folded name -> id. Sources: areas (children) and streams. Areas: models
  // and components. Models: links.
  std::map<std::string, Id> children;
  std::map<std::string, Id> streams;
  std::map<std::string, Id> models;
  std::map<std::string, Id> comps;
  std::map<std::string, Id> links;
};

// The component map: per area key (case-sensitive), an item and a display list.
struct CompMapModel {
  // [0] items, [1] display items.
  std::map<std::string, TextList> lists[2];

  // Appends the non-empty lines of `text`; 1 when the entry existed, 0 when it
  // was made (or the key was refused).
  int Add(int selector, const Text& area, const std::string& text);
  int Delete(const Text& area, const std::string& item, const std::string& display);
  int GetOneList(const Text& area, TextList& out, int selector) const;
  int GetTotalList(TextList& out, int selector) const;
};

// An output text buffer as a host passes it: absent (null), or with bytes
// and a size the operation is told (kUnbounded for the unbounded forms).
struct Buffer {
  static constexpr std::size_t kUnbounded = std::numeric_limits<std::size_t>::max();
  bool given = true;
  std::size_t size = kUnbounded;
  std::string bytes;  // what the buffer holds; written as the tree would write

  bool Fits(const std::string& text) const { return given && text.size() + 1 <= size; }
  void Write(const std::string& text);
};

// A node handed to a deletion by pointer, as the model sees it.
struct NodeArg {
  enum State { kNull, kHeld, kForeign } state = kNull;
  int kind = kUnknown;
  Id id = 0;  // for held nodes: their id (0 for containers)
};

class TreeModel {
 public:
  class Listener {
   public:
    virtual void OnCallback(TreeModel& tree, Id id, int reason) = 0;

   protected:
    ~Listener() = default;
  };

  TreeModel();
  // A deep copy without callback, as the tree's copy constructor makes.
  TreeModel(const TreeModel& other);
  // Deletes all sources (telling this model's listener), then copies other's
  // objects, ids and map, keeping this model's callback setting.
  TreeModel& operator=(const TreeModel& other);
  // Move assignment as the tree's: deletes all sources (telling this model's
  // listener), then takes other's objects, ids, map and callback setting;
  // `other` is left as a new model, without callback.
  void MoveFrom(TreeModel& other);
  // The tree's swap: objects, ids, map and callback settings exchanged, each
  // keeping its own last failure; nobody hears it.
  void SwapWith(TreeModel& other);

  // The callback: `listener` hears adds and deletions while `on` is set;
  // `withContext` plays the form with context, which alone also hears that an
  // assignment replaced the tree.
  void SetCallBack(Listener* listener, bool on, bool withContext = false) {
    listener_ = listener;
    callbackOn_ = on;
    withContext_ = on && withContext;
  }
  // The reason the last changing operation gave 0 for, kNone when it
  // succeeded: set as each returns, after its callbacks.
  int LastFailure() const { return failure_; }
  // A save that succeeded: like the tree's Save, it records its outcome.
  void RecordSaved() { failure_ = kNone; }
  // Whether the callback now set is the form with context.
  bool WithContext() const { return withContext_; }
  // Deletes all sources as the tree's destruction does.
  void Destroy();

  // Undo by whole copies: the state kept before a step, and put back as the
  // tree's Undo and Redo put a step back, telling the listener what goes as
  // deleted (children first) and then what comes as added (parents first),
  // while the structure is locked. The outcome of a journal operation is
  // recorded as any other's.

 private:
  struct State;

 public:
  class Kept {
   private:
    friend class TreeModel;
    std::shared_ptr<const State> state;
  };
  Kept Keep() const;
  int PutBack(const Kept& kept);
  int RefuseStep(int why) { return Fail(why); }
  int StepDone() { return Done(1); }

  // Lookups.
  const Node* NodeById(Id id) const;
  const Node* FindSource(const Text& source) const;
  const Node* FindArea(const Text& source, const Text& area) const;
  // The area holding the container named `container`, and which it is
  // (0 simulator models, 1 components); null when there is none.
  const Node* FindContainer(const Text& source, const Text& area, const Text& container,
                            int& which) const;
  const Node* FindSimModel(const Text& source, const Text& area, const Text& name) const;
  const Node* FindTaComp(const Text& source, const Text& area, const Text& name) const;
  const Node* FindStream(const Text& source, const Text& name) const;

  // Information by id; a null required buffer is given == false.
  int GetInfoSource(Id id, Buffer& name, Buffer& display) const;
  int GetInfoArea(Id id, Buffer& source, Buffer& area, Buffer& display) const;
  int GetInfoObject(int kind, Id id, Buffer& source, Buffer& area, Buffer& name, Buffer& display,
                    Buffer& modelText) const;
  int GetInfoStream(Id id, Buffer& source, Buffer& name, unsigned long& streamClass,
                    Buffer& display) const;
  int SetDisplayName(Id id, const Text& display);
  // Host-side changes of a node through its own setters.
  void SetData(Id id, std::uint64_t value);
  void SetConfig(Id id, const Text& config);
  // The node's own SetDisplayName: null clears the display name. What a
  // component's add filed stays what its deletion takes back.
  void SetNodeDisplayName(Id id, const Text& display);

  // Building.
  Id AddSource(const Text& source, const Text& display, int origin);
  Id AddArea(const Text& source, const Text& area, const Text& display, int origin);
  Id AddSimModel(const Text& source, const Text& area, const Text& name, const Text& display,
                 const Text& modelText);
  Id AddTaComp(const Text& source, const Text& area, const Text& name, const Text& display,
               const Text& modelText);
  Id AddStream(const Text& source, const Text& name, unsigned long streamClass,
               const Text& display);
  Id AddMappedTaComp(const Text& source, const Text& area, const Text& name, Id simModel,
                     const Text& display, const Text& modelText);

  // Listings; a null list stands for a missing one.
  int GetSources(IdList* list, int origin) const;
  int GetSourceAreas(Id source, IdList* list) const;
  int GetAreaContainerIds(Id area, const Text& container, IdList* list) const;
  int GetAreaSimIds(Id area, IdList* list) const;
  int GetAreaTaCompIds(Id area, IdList* list) const;
  int GetSourceSimIds(Id source, IdList* list) const;
  int GetSourceTaCompIds(Id source, IdList* list) const;
  int GetTreeTaCompIds(IdList* list) const;
  int GetSourceStreamIds(Id source, IdList* list, unsigned long streamClass) const;

  // Mapping links.
  int SetMappingLink(Id simModel, Id taComp);
  int RemoveMappingLink(Id taComp);
  int IsMappedTaComp(Id taComp) const;
  int GetTaCompSimParent(Id taComp, unsigned long& simModel) const;
  int GetSimModelImpactIds(Id simModel, IdList* list) const;
  int GetSimModelMapIds(const IdList& simModels, IdList* list) const;

  // Impact analysis.
  int GetImpactIds(Id id, IdList* list) const;
  int GetSourceImpactIds(Id source, IdList* list) const;
  int GetSourceImpactIds(Id source, int origin, IdList* list) const;
  int GetAreaImpactIds(Id area, IdList* list) const;
  int GetTaCompImpactIds(Id taComp, IdList* list) const;

  // Deletion.
  int Delete(Id id, IdList* report);
  int Delete(const NodeArg& node, IdList* report);
  int Delete(const IdList* ids, IdList* report);
  int DeleteSet(const IdList* ids, int kind, IdList* report);
  int DeleteStreamsSet(const IdList* ids, IdList* report, int kind);
  int DeleteAllSources(IdList* report);
  // The per-kind deletions: `kind` names which one was called.
  int DeleteOfKind(int kind, const NodeArg& node, IdList* report);

  // The component map, as GetCmpMap() reads it.
  const CompMapModel& CmpMap() const { return state_.cmpMap; }

  // Every node by id, ascending: for picking arguments.
  const std::map<Id, Node>& Nodes() const { return state_.nodes; }
  // Every id of the tree, any kind, ascending.
  IdList LiveIds() const;
  // The names the tree holds of one kind, in id order.
  std::vector<std::string> NamesOf(int kind) const;
  // The ids a deletion of `id` would reach below it (children, contents).
  IdList Below(Id id) const;
  // The canonical dump (see tree_dump.h in the differential driver for the
  // format, which both sides write the same way). `mapKeys`: the area keys
  // whose component-map lists are shown.
  std::string Dump(const std::vector<std::string>& mapKeys) const;

 private:
  // AddTaComp; `stands` tells whether the component it made is still there
  // after its adding callback (one deleted there, or replaced with the whole
  // tree, is not, even when another node now has its id).
  Id AddTaCompSeeing(const Text& source, const Text& area, const Text& name, const Text& display,
                     const Text& modelText, bool& stands);

  // Files a standing component's map texts and remembers them on its node.
  void FileMapTexts(Id id, const Text& area, const std::string& name, const Text& display);

  struct State {
    State();
    std::map<Id, Node> nodes;
    std::map<std::string, Id> sources;  // folded name -> id
    std::vector<IdRange> ranges;        // in the order of the id tables
    CompMapModel cmpMap;
    std::uint64_t nextSerial = 1;
  };

  Node* Get(Id id);
  const Node* Get(Id id) const;
  const Node* GetOfKind(Id id, int kind) const;
  bool Locked() const { return lockDepth_ > 0; }
  // Record the outcome of a changing operation as it returns.
  int Fail(int why) {
    failure_ = why;
    return 0;
  }
  template <class T>
  T Done(T result) {
    failure_ = kNone;
    return result;
  }
  void NotifyAdded(Id id, int reason);
  void NotifyDeleting(Id id, int reason);
  // Makes and registers a node; 0 when the kind's range is exhausted.
  Id MakeNode(int kind, const std::string& name, const Text& sourceText);
  void RemoveNode(Id id);
  void DeleteOne(Id id, IdList* report);
  void DeleteSetSteps(const IdList& ids, int kind, IdList* report);
  void DeleteSourceSteps(Id id, IdList* report);
  void DeleteAreaSteps(Id id, IdList* report);
  void DeleteSimModelSteps(Id id, IdList* report);
  void DeleteTaCompSteps(Id id, IdList* report);
  void Unlink(Id taComp);
  void DumpNode(const Node& node, int depth, std::string& out) const;
  // Gives every node a new serial, all at or above `atLeast`.
  void Renumber(std::uint64_t atLeast);

  State state_;
  Listener* listener_ = nullptr;
  bool callbackOn_ = false;
  bool withContext_ = false;
  int failure_ = kNone;
  int lockDepth_ = 0;  // deletion callbacks now running
};

}  // namespace model

#endif  // QORTREE_TESTS_MODEL_TREE_MODEL_H_
