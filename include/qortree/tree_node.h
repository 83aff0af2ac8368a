// CQORObjTreeNode: the one record type of the object tree.
//
// Sources, areas, simulator models, components, the four kinds of stream and
// the containers inside areas are all nodes, told apart by their kind. A node
// carries its id (through CIdBased), five owned texts, its kind and origin,
// three ordered collections of other nodes, its parent, the simulator model a
// component is mapped to (its creator), two sibling links of the host's and
// one 64-bit host value.
//
// Ownership: every text is the node's own copy, made when the field is set
// and released when it is replaced or cleared; getters hand out that copy,
// which stays valid until the field changes or the node is destroyed. A node
// that a tree makes keeps the texts it was made with in the same heap block
// as itself (one allocation instead of up to six); a text replaced later gets
// a heap copy of its own, unless it fits where the old one stood (a
// component the tree holds keeps its made display text beside a new one; see
// SetDisplayName). A node made with `new` keeps each text in a heap block of
// its own. Either is deleted with `delete`, as the class's own operator
// delete frees both. The `children` and `streams` collections own their
// nodes; `links` owns only its holders, never the linked nodes. Parent,
// creator and siblings are not owned. Deleting a node destroys what it owns
// depth first, one stack frame per level: a tree's hierarchies are four
// levels deep, but one a host nests tens of thousands of levels deep with
// AddChild can exhaust the stack when it is deleted.
// A node a tree makes (or loads) has the collections its kind holds in its
// own block, made empty with it: a source its children and streams, an area
// and a container their children, a simulator model its links. Any other
// collection is made the first time one is asked for, so a leaf node costs
// none; an absent collection behaves as an empty one.
//
// Held nodes. Once a node sits in a collection (placed by AddChild or
// AddStream, or in a tree's root collection) it is ordered there by its name,
// registered by its kind and id and related by its parent and creator. The
// public SetName, SetNodeType, SetId, SetParent and SetCreator then change
// nothing, AddLink changes nothing and gives 0, and AddChild and AddStream
// refuse a name its collection already holds: only the tree changes those
// fields and collections, through its own path, so that no node a tree
// registers is ever freed or renumbered behind its back. On a node that is
// not held they work as documented.
//
// Copying: the copy constructor copies name, kind, display name and model and
// nothing else (see there). Assignment is refused: a shallow copy would free
// texts and collections twice.
#ifndef QORTREE_TREE_NODE_H_
#define QORTREE_TREE_NODE_H_

#include <cstddef>
#include <cstdint>

#include "qortree/export.h"
#include "qortree/id_based.h"
#include "qortree/node_types.h"

QORTREE_NAMESPACE_BEGIN

template <class T>
class TBSTree;
class CQORObjTreeNodeHolder;
class CQORObjTree;
class CTreeNode;
namespace qortree_internal {
struct NodeAccess;
}

class QORTREE_EXPORT CQORObjTreeNode : public CIdBased {
 public:
  // A node with copies of the given texts (each may be null) and the given
  // kind. Id 0, origin unknown, no configuration, data 0, no relations, empty
  // collections, not held. On std::bad_alloc nothing leaks.
  explicit CQORObjTreeNode(const char* name = nullptr, QOR_OBJ_NODE_TYPE kind = QOR_NODE_UNKNOWN,
                           const char* displayName = nullptr, const char* model = nullptr,
                           const char* source = nullptr);
  // A node with copies of other's name, kind, display name and model, in that
  // order, and nothing else: id 0, no source or configuration text, origin
  // unknown, data 0, no parent, creator or siblings, empty collections. This is
  // the copy a node collection makes of an item. On std::bad_alloc nothing
  // leaks.
  CQORObjTreeNode(const CQORObjTreeNode& other);
  CQORObjTreeNode& operator=(const CQORObjTreeNode&) = delete;
  // Storage for a node, from the global operator new and delete. The class
  // declares them so that `delete` frees a node made with `new` and one that
  // a tree made with its texts after it through one path: the unsized global
  // operator delete, which a block's size need not be given to.
  static void* operator new(std::size_t size);
  static void operator delete(void* storage) noexcept;
  // Releases the texts, then destroys `children` (and every node below),
  // `links` (holders only) and `streams` (with their nodes), in that order.
  // Does not release the node's id, does not take it out of its parent's
  // collection and does not clear creator pointers of others that point here.
  // REQUIRES: the node is not held. A held node goes with the collection
  // that holds it (a tree's deletion, its parent's destruction); one a host
  // destroys with `delete` leaves its collection, its tree's id table and
  // every relation pointing at freed memory, which no later call can tell
  // from a node (Validate included). Debug builds assert it.
  ~CQORObjTreeNode();

  // Stores `newId` (see CIdBased::SetId), except on a held node, where it
  // changes nothing: the tree's id table registers the node under the id it
  // has. Calling the base class's SetId straight bypasses this check.
  void SetId(std::uint32_t newId);

  // Texts: the node's own copy, or null.
  const char* Name() const { return name; }
  const char* DisplayName() const { return displayName; }
  const char* Model() const { return model; }
  const char* Config() const { return config; }
  const char* Source() const { return source; }

  // Each replaces its field with a copy of `text` (null clears it; an empty
  // text is kept as an empty, non-null text) and changes no other field. The
  // copy is made before the old text is released, so a field's own text may be
  // passed back. On std::bad_alloc the field is unchanged.
  // SetName changes nothing on a held node. On a component its tree made and
  // holds, SetDisplayName keeps the display text the component was made with
  // (the one its add filed in the tree's component map) beside the new one,
  // so that the component's deletion takes back what was filed, as after
  // the tree's own SetDisplayName.
  void SetName(const char* text);
  void SetDisplayName(const char* text);
  void SetModel(const char* text);
  void SetConfig(const char* text);
  void SetSource(const char* text);

  // Kind and origin. The setters store any value unchanged; a value outside
  // the enumeration answers 0 to every predicate below and has class code 0.
  // SetNodeType changes nothing on a held node.
  QOR_OBJ_NODE_TYPE NodeType() const { return nodeType; }
  void SetNodeType(QOR_OBJ_NODE_TYPE kind);
  QOR_OBJ_ORIGIN_TYPE OriginType() const { return originType; }
  void SetOriginType(QOR_OBJ_ORIGIN_TYPE origin) { originType = origin; }

  // 1 when the node is of the kind named, else 0.
  int IsUnknown() const { return nodeType == QOR_NODE_UNKNOWN ? 1 : 0; }
  int IsSource() const { return nodeType == QOR_NODE_SOURCE ? 1 : 0; }
  int IsArea() const { return nodeType == QOR_NODE_AREA ? 1 : 0; }
  int IsSimModel() const { return nodeType == QOR_NODE_SIM_MODEL ? 1 : 0; }
  int IsTavrinComp() const { return nodeType == QOR_NODE_TAVRIN_COMP ? 1 : 0; }
  int IsProcessStream() const { return nodeType == QOR_NODE_PROCESS_STREAM ? 1 : 0; }
  int IsPremapStream() const { return nodeType == QOR_NODE_PREMAP_STREAM ? 1 : 0; }
  int IsUtilityStream() const { return nodeType == QOR_NODE_UTILITY_STREAM ? 1 : 0; }
  int IsUserStream() const { return nodeType == QOR_NODE_USER_STREAM ? 1 : 0; }
  int IsCollection() const { return nodeType == QOR_NODE_COLLECTION ? 1 : 0; }
  // 1 for the four stream kinds (5 to 8).
  int IsStream() const {
    return nodeType >= QOR_NODE_PROCESS_STREAM && nodeType <= QOR_NODE_USER_STREAM ? 1 : 0;
  }

  // 1 when the node's origin is the one named, else 0.
  int IsOriginUnknown() const { return originType == QOR_ORIGIN_UNKNOWN ? 1 : 0; }
  int IsOriginSimulator() const { return originType == QOR_ORIGIN_SIMULATOR ? 1 : 0; }
  int IsOriginUser() const { return originType == QOR_ORIGIN_USER ? 1 : 0; }
  int IsOriginImport() const { return originType == QOR_ORIGIN_IMPORT ? 1 : 0; }

  // The class code of the node's kind: area 155, simulator model 405,
  // component 1705, process stream 3005, utility stream 3105, pre-mapped
  // stream 3205, user stream 3305; 0 for every other kind.
  std::uint32_t GetClassId() const;

  // Relations. SetParent and SetCreator change nothing on a held node.
  CQORObjTreeNode* Parent() const { return parent; }
  void SetParent(CQORObjTreeNode* node);
  // The nearest ancestor that is not a container, or null: the area of a
  // simulator model, component or container; the source of an area or
  // stream; null for a source, and for a node whose parents are containers
  // that lead round in a circle (which only SetParent on nodes that are not
  // held can make).
  CQORObjTreeNode* QORParent() const;
  // The simulator model a component is mapped to, or null.
  CQORObjTreeNode* Creator() const { return creator; }
  void SetCreator(CQORObjTreeNode* node);
  // Sibling links of the host's; the library never reads them.
  void SetPrev(CQORObjTreeNode* node) { prev = node; }
  void SetNext(CQORObjTreeNode* node) { next = node; }

  // The host's own value; the library never sets or reads it.
  std::uint64_t GetData() const { return data; }
  void SetData(std::uint64_t value) { data = value; }

  // The node's key in the collection that holds it: its name.
  const void* Key() const { return name; }
  // Compares two names without regard to case: bytes A-Z fold to a-z, all
  // bytes compare as unsigned values, no locale; a proper prefix sorts first,
  // and so an underscore sorts before every letter. The result is the first
  // differing folded byte of `a` minus that of `b` (the end counting as 0), so
  // below 0, 0 or above 0 as `a` sorts before, equal to or after `b`. Null
  // sorts before every text (-1 / 1) and equals null. O(length of both
  // texts): both are measured first, which lets their bytes be compared eight
  // at a time without reading past either text's end.
  static int CompareKeys(const void* a, const void* b);
  // A hash of a name's bytes with A-Z folded to a-z, so that names that
  // CompareKeys finds equal hash equal; 0 for null. O(length).
  static std::uint32_t HashKey(const void* key);

  // Collections. Each getter makes its collection on first use and never
  // returns null; the node keeps ownership. Removing entries straight through
  // these pointers is raw access that bypasses the tree's bookkeeping: a
  // removed node is destroyed with everything below it, but its id stays
  // registered, its mapping links and the creators pointing at it stay, and
  // so do a component's map texts. After such a removal, whatever reaches a
  // removed node through the tree's records may read freed memory:
  //   - every operation given a removed node's id (GetNode and the node it
  //     hands out, the information queries, SetDisplayName, the mapping
  //     operations, impact lists and deletions of that id);
  //   - mapping, unmapping and deleting a node related to a removed one (a
  //     component mapped to a removed model, a model linking a removed
  //     component), which every deletion of the whole content does too:
  //     DeleteAllSources, assignment and Load into the tree, and its
  //     destruction with a callback set;
  //   - the name-based adds of simulator models and components, through the
  //     container the last add went to, when it or a node above it was
  //     removed.
  // Validate and Save read no freed memory (Validate reports such a tree
  // broken, Save refuses it), nor do copying the tree (the copy leaves out
  // whatever leads to a removed node), moving it and its destruction
  // without a callback. Hosts delete through the tree.
  TBSTree<CQORObjTreeNode>* Children();
  TBSTree<CQORObjTreeNodeHolder>* Links();
  TBSTree<CQORObjTreeNode>* Streams();
  // The same collections as they stand, without making them: null for one
  // that was never made, which holds nothing (an empty one may be returned
  // too). Nothing changes, so a const node can be read this way, and reading
  // a leaf's collections costs no allocation. The node keeps ownership; the
  // warning above holds for the non-const forms. O(1).
  const TBSTree<CQORObjTreeNode>* ExistingChildren() const { return children; }
  const TBSTree<CQORObjTreeNodeHolder>* ExistingLinks() const { return links; }
  const TBSTree<CQORObjTreeNode>* ExistingStreams() const { return streams; }
  TBSTree<CQORObjTreeNode>* ExistingChildren() { return children; }
  TBSTree<CQORObjTreeNodeHolder>* ExistingLinks() { return links; }
  TBSTree<CQORObjTreeNode>* ExistingStreams() { return streams; }

  // Places `node` in `children` (the collection takes the pointer and owns it)
  // and marks it held. Does not set its parent. On a node that is not held, a
  // child of the same name (without regard to case) is replaced and
  // destroyed. Returns 1; 0, with nothing changed, for null, for a node that
  // a collection already holds (it would get two owners), for this node or
  // one of its ancestors along the parent links, for a node whose parents
  // lead round in a circle (SetParent on nodes that are not held can make
  // one; the walk up the parents notices it and ends), or for a node whose
  // children or streams own this one at any depth (it would own itself:
  // AddChild sets no parent, so a subtree a host builds has none to walk),
  // and, when this node is held, for a name its children already hold (the
  // child replaced may be registered in a tree). On std::bad_alloc nothing
  // changes and the caller keeps `node`. O(log n) comparisons of names, plus
  // the walk up the parents and, when this node is held, one over the nodes
  // `node` owns.
  int AddChild(CQORObjTreeNode* node);
  // The id of the child named `key` (case-insensitive), or 0. A container has
  // id 0: look containers up with FindChildNode.
  std::uint32_t FindChild(const void* key) const;
  // The child named `key`, or null.
  CQORObjTreeNode* FindChildNode(const void* key) const;
  // As AddChild, on `streams`, with the same results.
  int AddStream(CQORObjTreeNode* node);
  // The id of the stream named `key` (case-insensitive), or 0.
  std::uint32_t FindStream(const void* key) const;
  // The stream named `key`, or null.
  CQORObjTreeNode* FindStreamNode(const void* key) const;
  // Files a new holder of `node` in `links` under node's name, replacing a
  // holder filed under that name before. The node stays where it is and is
  // not owned. 1; 0, with nothing changed, for null and when this node is
  // held (a tree keeps a model's links in step with its components: map
  // through CQORObjTree::SetMappingLink). On std::bad_alloc no holder
  // changes. O(log n) comparisons of names.
  int AddLink(CQORObjTreeNode* node);
  // The id of the node linked under `key` (case-insensitive), or 0.
  std::uint32_t FindLink(const void* key) const;
  // 1 when the collection holds any item, else 0; a collection not made yet
  // holds none. An area whose two containers exist has children.
  int HasChildren() const;
  int HasLinks() const;
  int HasStreams() const;

 protected:
  // Resets every field but the id: no texts, no collections (they are made
  // on first use), no relations, unknown kind and origin, data 0, not held.
  // Frees nothing, so it is only for a node that owns no text or collection
  // yet (the constructors call it first); on any other node it leaks them.
  void Init();

 private:
  friend class CQORObjTree;
  friend struct qortree_internal::NodeAccess;
  friend class TBSTree<CQORObjTreeNode>;  // unmarks a node it destroys

  // A node as the public constructor makes it, in one heap block that holds
  // the node, the collections its kind holds (see the class comment) and
  // copies of the given texts (each may be null). With `modelLater` the model
  // text is copied into the block but not set: RevealModel sets it. Deleted
  // with `delete` as any node. Throws std::bad_alloc, leaking nothing.
  static CQORObjTreeNode* MakeWithTexts(const char* name, QOR_OBJ_NODE_TYPE kind,
                                        const char* displayName, const char* model,
                                        const char* source, bool modelLater = false);
  // A copy of `original` for a copy of its tree, in one heap block as
  // MakeWithTexts makes: all five texts, kind, origin, host value and id; no
  // relations, no collections, not held. Throws std::bad_alloc, leaking
  // nothing.
  static CQORObjTreeNode* MakeClone(const CQORObjTreeNode& original);
  // A text given by its bytes and their count, which need not be followed by
  // a NUL (a text read in place from a snapshot, say); null bytes for no
  // text. REQUIRES: no NUL among the bytes.
  struct TextSpan {
    const char* bytes;
    std::size_t length;
  };
  // `text` as a span, measured once; null stays null.
  static TextSpan SpanOf(const char* text);
  // The five text fields, in the order of their bits in `roomTexts`; their
  // members are listed in that order in NodeAccess::kTextFields.
  enum TextField { kName, kDisplayName, kModel, kConfig, kSource };
  static constexpr int kTextFieldCount = kSource + 1;
  // What a node's block holds after the node: which collections it has
  // there (a set of the k...InRoom bits of roomTexts), whether the model text
  // waits to be set (kModelLater), and the bytes of all that with the texts.
  struct Room {
    std::size_t bytes;
    unsigned collections;
    bool modelLater;
  };
  // A node of `kind` with copies of the given texts (indexed by TextField),
  // in one heap block as MakeWithTexts makes, with the collections of its
  // kind in it unless `withCollections` is false; origin unknown, data 0, id
  // 0, no relations, not held. The lengths are taken as given: no text is
  // measured. Throws std::bad_alloc, leaking nothing.
  static CQORObjTreeNode* MakeFromSpans(QOR_OBJ_NODE_TYPE kind,
                                        const TextSpan (&texts)[kTextFieldCount],
                                        bool withCollections = true, bool modelLater = false);
  // The constructor behind the three: makes the collections of `room` and
  // copies the texts into the bytes after the node, which hold them all with
  // their NULs. Cannot fail.
  CQORObjTreeNode(const Room& room, QOR_OBJ_NODE_TYPE kind,
                  const TextSpan (&texts)[kTextFieldCount]) noexcept;
  // The collections a node of `kind` holds in a tree (k...InRoom bits).
  static unsigned CollectionsOf(QOR_OBJ_NODE_TYPE kind);
  // The bytes the collections of `bits` (k...InRoom) take in a node's block.
  static std::size_t CollectionBytes(unsigned bits);
  // The first byte after the collections in the node's block.
  char* TextsInRoom();
  // Sets the model text that MakeWithTexts laid in the block with
  // `modelLater`, in place of any the field holds (which is released).
  // Nothing when none waits. Cannot fail.
  void RevealModel() noexcept;

  // Whether AddChild and AddStream may place `node` here (see AddChild).
  bool CanHold(const CQORObjTreeNode* node) const;

  // The tree's own path to the fields a held node keeps.
  // `entry` is the collection entry that holds this node: a node can then be
  // taken out of its collection without looking its name up again.
  void MarkHeld(CTreeNode* entry) { heldBy = entry; }
  bool IsHeld() const { return heldBy != nullptr; }
  CTreeNode* HeldBy() const { return heldBy; }
  void AttachParent(CQORObjTreeNode* node) { parent = node; }
  void AttachCreator(CQORObjTreeNode* node) { creator = node; }
  CQORObjTreeNode* PrevSibling() const { return prev; }
  CQORObjTreeNode* NextSibling() const { return next; }
  // The tree's own path to a node's collections, without the checks that
  // keep a host from breaking a held node: the caller has made sure that the
  // name is free (or that a replaced item is none of a tree's).
  int PlaceChild(CQORObjTreeNode* node);
  int PlaceStream(CQORObjTreeNode* node);
  int FileLink(CQORObjTreeNode* node);
  // Replaces `*field` with a copy of `text` (copy first, then release). A
  // text kept in the node's own block is never released: a shorter or equal
  // text is copied over it, a longer one goes to the heap.
  void ReplaceText(char*& field, TextField which, const char* text);
  // Releases every text that has a heap block of its own; all fields null.
  void ReleaseTexts();
  bool InRoom(TextField which) const { return (roomTexts & (1u << which)) != 0; }

  // A component that a tree made and holds files its display text in the
  // tree's component map, and its deletion takes back that very text, so the
  // text it was made with outlives changes of its display name (through the
  // tree or straight through the node): the first change leaves the made text
  // where it lies, in the room after the name (which a held node never
  // changes), and marks which of two cases it was in `roomTexts`.
  static constexpr unsigned kMadeDisplayKept = 1u << kTextFieldCount;
  static constexpr unsigned kMadeWithoutDisplay = 1u << (kTextFieldCount + 1);
  // The model text lies first in the room, waiting for RevealModel.
  static constexpr unsigned kModelLater = 1u << (kTextFieldCount + 2);
  // The collection lives in the node's block, after the node, in this
  // order: destroyed with the node, never freed on its own.
  static constexpr unsigned kChildrenInRoom = 1u << (kTextFieldCount + 3);
  static constexpr unsigned kLinksInRoom = 1u << (kTextFieldCount + 4);
  static constexpr unsigned kStreamsInRoom = 1u << (kTextFieldCount + 5);
  static constexpr unsigned kCollectionsInRoom = kChildrenInRoom | kLinksInRoom | kStreamsInRoom;
  // True when the display text this node was made with differs from the
  // field, as kept above.
  bool DisplayChangedSinceMade() const {
    return (roomTexts & (kMadeDisplayKept | kMadeWithoutDisplay)) != 0;
  }
  // The display text this node was made with (null for none) where it keeps
  // it, else the display text it has.
  const char* MadeDisplay() const;
  // The display text back to the one this node was made with. Cannot fail.
  void RestoreMadeDisplay() noexcept;
  // Where the room keeps the made display text. REQUIRES: kMadeDisplayKept.
  char* KeptDisplay() const;
  // The field set to a heap copy of `text`, the made text kept as described
  // above. REQUIRES: nothing changed the display since the node was made,
  // and its name lies in the room. Throws std::bad_alloc; nothing changes.
  void KeepMadeDisplay(const char* text);

  // kind first: it fills the gap that the 4-byte id leaves before the
  // pointers, so the record stays 128 bytes (tree_node.cpp checks it).
  QOR_OBJ_NODE_TYPE nodeType;
  char* name;
  char* displayName;
  char* model;
  char* config;
  char* source;
  TBSTree<CQORObjTreeNode>* children;
  TBSTree<CQORObjTreeNodeHolder>* links;
  TBSTree<CQORObjTreeNode>* streams;
  CQORObjTreeNode* parent;
  CQORObjTreeNode* creator;
  CQORObjTreeNode* prev;
  CQORObjTreeNode* next;
  std::uint64_t data;
  CTreeNode* heldBy;  // the entry of the collection holding it, or null; see "Held nodes"
  QOR_OBJ_ORIGIN_TYPE originType;
  // Bit TextField set: that text lies in the bytes after the node, in the
  // node's own block, and is not released on its own. The bits above them:
  // see kMadeDisplayKept and the ones after it.
  unsigned roomTexts;
};

QORTREE_NAMESPACE_END

#endif  // QORTREE_TREE_NODE_H_
