// CQORObjTree: the object tree of one project.
//
// The tree holds the data sources of a project; under each source its plant
// areas (each with exactly two containers, one for simulator models and one for
// components) and its streams of four classes; in the containers the simulator
// models and components; and the mapping links that say from which simulator
// model a component was generated. Every object but a container carries an id
// from the fixed range of its kind, so an id alone leads to its node in O(1):
//
//   sources            10001 ..    50000     areas             100001 ..   500000
//   simulator models 1000001 ..  5000000     components      10000001 .. 50000000
//   process streams 60000001 .. 61000000     pre-mapped      61000001 .. 62000000
//   utility streams 63000001 .. 64000000     user streams    64000001 .. 65000000
//
// 62000001..63000000 belongs to no kind; 0 means no object. Released ids are
// handed out again, the oldest first, before new ones.
//
// Names are keys compared without regard to case (ASCII folding, no locale) and
// are unique within each collection; stream names are unique within a source
// across all four classes. A simulator model and a component of one area may
// share a name.
//
// Ownership: the tree owns every node; node pointers it hands out stay valid
// until their object is deleted. Id lists passed in belong to the caller and
// are only ever added to. Output text buffers are the caller's.
//
// Names: a "TaComp" (or "Tavrin") component is an equipment component of the
// plant model (a pump, a vessel, a valve of the plant's design); a simulator
// model is the process simulator's unit that components may be generated
// from (the mapping links below). Component names begin with a 14-byte
// prefix of the project's ("TAVRIN-A100-EQ" for Area100 in the example
// host); the rest is what tells the components apart, the component's
// item text: the name from its 15th byte on, at most 511 bytes (cut before
// a UTF-8 character the 511th byte would split); a name of 14 bytes or
// fewer has none. The component map (GetCmpMap) keeps, per area name (one
// entry for all areas of that name, whichever their source: "Area100" of two
// sources shares one), the list of the item texts and the list of the
// display names of the components added under that name. The two lists are
// not paired item beside display: a component without an item text or
// without a display name files nothing in that list, a display name with
// line feeds files one text per line, and a deletion takes back the first
// equal text of each list. They tell which texts an area name holds, not
// which component holds which; a host that shows an area's components (in
// a pick list, say) lists them with GetAreaTaCompIds and reads each one's
// name and display name with GetInfoTaComp.
//
// Callbacks: one function, told with an id and a reason when a source,
// area, simulator model or component is added (once it stands complete) or
// deleted (before anything of it goes). Streams and containers never call back.
// It is either a plain function (SetCallBack) or one that is also given the
// tree and a context pointer of the host's (SetCallBackEx).
// Inside an adding callback everything is allowed. Inside a deletion callback
// every operation that changes the tree's structure (any add, delete, mapping
// or unmapping) returns 0 and changes nothing; lookups, listings, impact and
// info queries, SetDisplayName, SetCallBack and GetCmpMap work as usual.
// Destroying the tree from inside its own callback is a host error (see the
// destructor).
//
// A callback that throws (any exception): the exception reaches the caller,
// nothing leaks and Validate holds. An add's object stood complete when its
// callback was called and stays (a component with its component map texts;
// see AddMappedTaComp for a mapped one). AddArea's undo finishes first. A
// deletion callback that throws stops that object's deletion before anything
// of it goes; what the cascade deleted before stays deleted, each heard by
// the host, and the report gets nothing from the deletions cut short.
//
// Results: int 1 for done or true, 0 for failed or false; ids and node pointers
// are 0 or null for none. Nothing is thrown for a miss and a failed call changes
// nothing; LastFailure() tells why a changing operation gave 0.
// std::bad_alloc propagates to the caller.
//
// Threads: the tree starts none and locks nothing. Any number of threads may
// read one tree at the same time, as long as no thread changes it: every
// const member (GetNode, Validate, the lookups by name, the information
// queries, the listings, the mapping queries, impact analysis, and copying
// the tree with the copy constructor), the const members of the nodes they
// hand out, GetCmpMap and the map's const reads (GetOneList, GetTotalList).
// None of these writes anything shared: what the adding path remembers is
// written only by changing operations. Save is the one const member that
// writes: it records its outcome for LastFailure, so it runs beside any of
// those reads but not beside another Save of the same tree or a reader of
// its LastFailure. Every other operation changes the
// tree (SetDisplayName, SetCallBack, the node getters that make a
// collection, Children(), Links() and Streams(), included) and must run
// alone: the host keeps all readers out meanwhile, with a reader-writer lock
// say. Callbacks run on the thread of the operation that fires them. Output
// lists and buffers belong to their caller and are not to be shared between
// threads. Separate trees are independent.
//
// Copies are deep and independent (see the copy constructor).
#ifndef QORTREE_OBJ_TREE_H_
#define QORTREE_OBJ_TREE_H_

#include <cstddef>
#include <cstdint>

#include "qortree/comp_map.h"
#include "qortree/export.h"
#include "qortree/id_pointers.h"
#include "qortree/node_types.h"
#include "qortree/tree_node.h"
#include "qortree/typed_tree.h"
#include "talista/id_list.h"
#include "talista/ta_string.h"

// For GetNode's inline body: the likely branch.
#if defined(__GNUC__)
#define QORTREE_PREDICT_TRUE(condition) __builtin_expect(!!(condition), 1)
#else
// For GetNode's inline body: the branch, where the compiler takes no hint.
#define QORTREE_PREDICT_TRUE(condition) (condition)
#endif

QORTREE_NAMESPACE_BEGIN

// Why the callback is called.
enum enumQORObjTreeReason {
  QOR_REASON_TACOMP_ADDED = 1,
  QOR_REASON_SIMMODEL_ADDED = 2,
  QOR_REASON_TACOMP_DELETED = 3,
  QOR_REASON_SIMMODEL_DELETED = 4,
  QOR_REASON_AREA_ADDED = 5,
  QOR_REASON_AREA_DELETED = 6,
  QOR_REASON_SOURCE_ADDED = 7,
  QOR_REASON_SOURCE_DELETED = 8,
  // The tree now holds a copy of another (assignment), with id 0. Given only
  // to a callback set with SetCallBackEx, so that a plain callback never sees
  // a value it does not know.
  QOR_REASON_TREE_REPLACED = 9
};

// Why the last changing operation of a tree failed (see
// CQORObjTree::LastFailure). Values are kept stable: new ones are added at
// the end.
enum enumQORFailure {
  QOR_FAILURE_NONE = 0,         // the last changing operation succeeded
  QOR_FAILURE_NO_SOURCE,        // no source of that name (or id)
  QOR_FAILURE_NO_AREA,          // the source has no area of that name
  QOR_FAILURE_NO_CONTAINER,     // the area lacks the container asked for
  QOR_FAILURE_NO_OBJECT,        // no object of the needed kind has the id
  QOR_FAILURE_NAME_TAKEN,       // the collection already holds the name
  QOR_FAILURE_NO_NAME,          // a null name, or an empty one where refused
  QOR_FAILURE_BAD_CLASS,        // a code of no stream class
  QOR_FAILURE_RANGE_EXHAUSTED,  // the id range of the kind is used up
  QOR_FAILURE_LOCKED,           // a structural change inside a deletion callback
  QOR_FAILURE_NO_LIST,          // a required list is null
  QOR_FAILURE_IO,               // a file could not be opened, written or read
  QOR_FAILURE_BAD_SNAPSHOT,     // not a valid snapshot, or a tree Save refuses
  QOR_FAILURE_NO_STEP,          // no step to undo or redo, no group to end, or undo is off
  QOR_FAILURE_JOURNAL_MISMATCH  // the tree was changed behind its back: undo refuses it
};

// The host's callback: the id of the object concerned and the reason.
typedef void (*QORObjTreeCallBack)(unsigned long id, enumQORObjTreeReason reason);

class CQORObjTree;
// The host's callback with its context: the tree that calls back, the id of
// the object concerned (0 for QOR_REASON_TREE_REPLACED), the reason, and the
// context pointer given to SetCallBackEx, passed on as it is.
typedef void (*QORObjTreeCallBackEx)(CQORObjTree* tree, unsigned long id,
                                     enumQORObjTreeReason reason, void* context);

// Where a snapshot in memory goes (see CQORObjTree::Save): called with the
// next `size` bytes of the snapshot, in order, and the caller's `context`.
// Returns 1 when it has taken the bytes, 0 to stop the save (which then fails
// with QOR_FAILURE_IO). The bytes are valid during the call only.
typedef int (*QORSnapshotWriter)(const void* bytes, std::size_t size, void* context);

// The names of the two containers every area holds (their keys in the area's
// children).
#define QOR_CONTAINER_SIMULATOR_OBJECTS "__$$__CONTAINER_SIMULATOR__OBJECTS__"
#define QOR_CONTAINER_TAVRIN_OBJECTS "__$$__CONTAINER_TAVRIN__OBJECTS__"

// The id ranges, inclusive.
constexpr unsigned long QOR_FIRST_SOURCE_ID = 10001;
constexpr unsigned long QOR_LAST_SOURCE_ID = 50000;
constexpr unsigned long QOR_FIRST_AREA_ID = 100001;
constexpr unsigned long QOR_LAST_AREA_ID = 500000;
constexpr unsigned long QOR_FIRST_SIM_MODEL_ID = 1000001;
constexpr unsigned long QOR_LAST_SIM_MODEL_ID = 5000000;
constexpr unsigned long QOR_FIRST_TACOMP_ID = 10000001;
constexpr unsigned long QOR_LAST_TACOMP_ID = 50000000;
constexpr unsigned long QOR_FIRST_PROCESS_STREAM_ID = 60000001;
constexpr unsigned long QOR_LAST_PROCESS_STREAM_ID = 61000000;
constexpr unsigned long QOR_FIRST_PREMAP_STREAM_ID = 61000001;
constexpr unsigned long QOR_LAST_PREMAP_STREAM_ID = 62000000;
constexpr unsigned long QOR_FIRST_UTILITY_STREAM_ID = 63000001;
constexpr unsigned long QOR_LAST_UTILITY_STREAM_ID = 64000000;
constexpr unsigned long QOR_FIRST_USER_STREAM_ID = 64000001;
constexpr unsigned long QOR_LAST_USER_STREAM_ID = 65000000;

// The kind whose id range holds `id`: QOR_NODE_SOURCE to QOR_NODE_USER_STREAM,
// or QOR_NODE_UNKNOWN for 0, the unused block 62000001..63000000 and ids of no
// range (above 2^32 - 1 included). Needs no tree, so it also tells the kind of
// an id in a deletion report, whose object has no node left to ask. O(1).
QORTREE_EXPORT QOR_OBJ_NODE_TYPE QORNodeTypeOfId(unsigned long id);

namespace qortree_internal {
struct Deletion;
class FiledTexts;
struct Filings;
struct KindList;
class UndoJournal;
struct UndoAccess;
struct TreeContent;
struct Watches;
struct Notices;
struct Outcome;
struct Registry;
struct Building;
struct Checks;
struct Snapshots;
}  // namespace qortree_internal

class QORTREE_EXPORT CQORObjTree {
 public:
  // ---- Frame -----------------------------------------------------------------

  // An empty tree: no source, every id table at the start of its range, an
  // empty component map, no callback.
  CQORObjTree();
  // With a callback set, deletes all sources as DeleteAllSources does (the
  // callback hears every source, area, simulator model and component still
  // in the tree), then destroys the id tables, the root collection and the
  // component map. Without one, nobody could observe the deletions, so the
  // objects are destroyed straight away (1.1 to 2 times as fast in the
  // benchmark suite, by the layout; see docs/performance.md). Never throws: when memory runs out
  // for the deletions (that happens before the first callback, so then nobody is called back) or
  // the callback throws during them, the objects not yet deleted are destroyed without their
  // callbacks. REQUIRES: not called from inside this tree's own callback (as an object must not be
  // deleted from inside its own member function).
  ~CQORObjTree();
  // A deep, independent copy: the same objects with the same ids, names,
  // kinds, origins, texts, host values and mapping links, the same component
  // map, and id tables in the same state (free lists included, so the next
  // additions to either tree hand out the same ids). The copy has no callback,
  // and making it calls nobody back. Nothing is shared. Linear in the size of
  // `other` plus the high-water marks of its id tables (the slot arrays are
  // copied). On std::bad_alloc nothing is made and nothing leaks.
  CQORObjTree(const CQORObjTree& other);
  // First deletes what this tree holds as DeleteAllSources does (this tree's
  // callback hears it), then becomes a deep copy of `other`, keeping its own
  // callback setting. No adding callback fires; a callback set with
  // SetCallBackEx then hears QOR_REASON_TREE_REPLACED (id 0) once, as the last
  // step. Returns *this; inside a deletion callback it changes nothing
  // (LastFailure gives QOR_FAILURE_LOCKED; self-assignment there too), else
  // LastFailure gives QOR_FAILURE_NONE. Self-assignment elsewhere changes
  // nothing and calls nobody back.
  // The copy is made, and the deletions' room reserved, before anything is
  // deleted or anybody called back: std::bad_alloc leaves this tree exactly
  // as it was, and what the callback does to `other` during the deletions
  // does not reach this tree. After the first callback nothing allocates; a
  // deletion callback that throws leaves this tree whole, its old content
  // partly deleted, and the copy not taken over.
  // Cost: the copy constructor's plus the deletions'.
  CQORObjTree& operator=(const CQORObjTree& other);

  // Moves and swaps hand the content over whole: the objects with their ids
  // and addresses (node pointers stay valid and now lead into the tree that
  // holds the content), the mapping links, the component map, the id tables
  // and the callback of either form with its context. An object that lives
  // on is never heard deleted, and a callback set with SetCallBackEx is from
  // then on given the tree object that now holds the content. None of them
  // allocates.
  // REQUIRES: no callback of `other` is running (as for its destruction);
  // debug builds assert it.

  // Takes `other`'s content and callback; `other` is left as a new tree is:
  // empty, valid and usable, with no callback and LastFailure()
  // QOR_FAILURE_NONE. Calls nobody back. O(1).
  CQORObjTree(CQORObjTree&& other) noexcept;
  // First lets this tree's old content go as its destruction would: with a
  // callback set, deletes all sources as DeleteAllSources does (the callback
  // hears them in that order), else destroys them unheard. Then takes
  // `other`'s content and callback (this tree's own callback setting goes),
  // and `other` is left as after a move construction. No adding callback
  // fires, and no QOR_REASON_TREE_REPLACED either: the callback that hears
  // this tree from now on is the one that heard its new content come, so
  // nothing changed for it. Returns *this; LastFailure gives
  // QOR_FAILURE_NONE. Inside a deletion callback of this tree it changes
  // nothing (QOR_FAILURE_LOCKED); self-assignment changes nothing.
  // std::bad_alloc (reserving the deletions' room, before any callback)
  // leaves both trees as they were; a deletion callback that throws leaves
  // this tree with what it had not deleted yet, and `other` untouched.
  // Cost: the deletions' (or the destruction's) of the old content.
  // Not noexcept: the old content's deletions call back, and a callback may
  // throw (as may reserving their room).
  CQORObjTree& operator=(CQORObjTree&& other);  // NOLINT(performance-noexcept-move-constructor)
  // Exchanges the content and the callbacks of the two trees. Nobody is
  // called back; each tree keeps its own LastFailure(). O(1).
  // REQUIRES: no callback of either tree is running.
  void swap(CQORObjTree& other) noexcept;
  // The same, found by argument-dependent lookup, so that std::swap and the
  // standard algorithms exchange trees in O(1).
  friend void swap(CQORObjTree& a, CQORObjTree& b) noexcept { a.swap(b); }

  // The tree's own component map, by reference and changeable, so that the
  // host can read the per-area lists of its components' item and display
  // texts. Works inside callbacks too.
  CtaCompMap& GetCmpMap() { return cmpMap; }
  // The same map for reading, through a const tree.
  const CtaCompMap& GetCmpMap() const { return cmpMap; }
  // Stores the callback; a later call replaces it (and a callback set with
  // SetCallBackEx), null turns callbacks off. It takes effect at once: also
  // inside a running operation, whose remaining callbacks (the rest of a
  // cascade, say) go to the new one. There is one callback per tree and no
  // way to read it back. Allowed inside callbacks.
  void SetCallBack(QORObjTreeCallBack callback) {
    callBack = callback;
    callBackEx = nullptr;
    callBackContext = nullptr;
  }
  // Stores a callback that is also given this tree and `context` (the host's,
  // never read or freed by the tree), so that a host with several trees (a
  // project and its undo snapshot, say) knows which one calls and needs no
  // globals. It replaces a callback set with either form; null turns
  // callbacks off, at once as with SetCallBack. It hears every reason
  // SetCallBack's form hears, at the same moments, and one more: after an assignment has deleted
  // this tree's objects and taken over the copy, QOR_REASON_TREE_REPLACED with id 0, once, so that
  // a view mirroring the tree through its callbacks can rebuild itself. Copies
  // get no callback of either form. Allowed inside callbacks.
  // REQUIRES: `context` stays valid for as long as the callback is set; the
  // destructor calls back too.
  void SetCallBackEx(QORObjTreeCallBackEx callback, void* context) {
    callBack = nullptr;
    callBackEx = callback;
    callBackContext = callback != nullptr ? context : nullptr;
  }
  // The node of any kind that carries `id`, or null: for 0, for ids of the
  // unused block 62000001..63000000 and outside every range (no table is
  // asked), for ids above 2^32 - 1 (never cut to their low 32 bits), and for
  // ids not handed out or released. The node stays the tree's and is valid
  // until its object is deleted. O(1): range comparisons and one slot read.
  // Inline: a lookup by id is a few comparisons and one array read, less than
  // a call into the shared library would cost.
  CQORObjTreeNode* GetNode(unsigned long id) const;

  // Checks every invariant the tree keeps: each node in exactly one collection
  // with the right parent; names unique per collection without regard to case;
  // each area with exactly its two containers; each id table slot null or a
  // node of the table's kind carrying that id, each node with an id registered
  // under it; each collection entry recording its node's id (a link: its
  // component's id) or 0, as the listings read it; free lists holding only
  // released slots below the high-water mark; both ends of every mapping
  // link agreeing; no link, creator or id
  // slot leading to a node that is not in the tree (such a pointer is never
  // followed, so a tree broken behind its back is reported, not read through).
  // Returns 1 when all hold; else 0, and when `why` is given, sets it to a
  // text naming the first broken invariant and the object concerned (`why`
  // is left alone when all hold). Changes nothing and calls nobody back.
  // Linear in the size of the tree plus the high-water mark of each id table
  // (every slot handed out so far is read; a mark per slot and a pointer per
  // component slot are allocated).
  // Save and Load run it on every tree they write or build; elsewhere it is
  // meant for tests and debug builds.
  // What it cannot see: memory freed behind the tree's back that its walk
  // reaches from the root. A node a collection still holds that the host
  // destroyed with `delete` (see the node's destructor) is read as if it
  // stood: a sanitizer reports the read, an ordinary build may crash or
  // report nothing. Nodes taken out of their collection (a raw removal) are
  // not read: the pointers left to them are reported. Nor does it compare
  // the component map with the components, or read the host's sibling
  // links and values.
  int Validate(CtaString* why = nullptr) const;

  // Why the last changing operation (an add, a deletion, mapping or
  // unmapping, AddMappedTaComp, SetDisplayName, assignment, Load) or Save
  // failed, or
  // QOR_FAILURE_NONE when it succeeded (gave 1 or an id). Set when that
  // operation returns, after its callbacks, so the calls a callback makes do
  // not show through. Const operations never write it (Save alone records its
  // outcome), so several threads may read one tree; SetCallBack, SetCallBackEx and GetCmpMap leave
  // it alone. A new tree and a copy start with QOR_FAILURE_NONE. After std::bad_alloc, and after an
  // operation whose callback threw (it did not return), its value is unspecified. Where several
  // reasons hold, the first of this order counts: LOCKED; the new object's own name (NO_NAME); the
  // stream class (BAD_CLASS); the parent path from the top (NO_SOURCE, NO_AREA, NO_CONTAINER);
  // NAME_TAKEN; RANGE_EXHAUSTED. What each operation gives:
  //   every changing operation but SetDisplayName, inside a deletion
  //     callback: LOCKED.
  //   AddSource: NO_NAME (null), NAME_TAKEN, RANGE_EXHAUSTED.
  //   AddArea: NO_NAME (null area), NO_SOURCE, NAME_TAKEN, RANGE_EXHAUSTED.
  //   AddSimModel, AddTaComp: NO_NAME (null), NO_SOURCE, NO_AREA,
  //     NO_CONTAINER (an area without its container, which the tree's own
  //     operations never leave), NAME_TAKEN, RANGE_EXHAUSTED. A component that its adding callback
  //     deleted was still added: NONE.
  //   AddStream and its four forms: NO_NAME (null or empty stream name),
  //     BAD_CLASS, NO_SOURCE (also for a null or empty source name, where
  //     streams are refused), NAME_TAKEN (in any class), RANGE_EXHAUSTED.
  //   AddMappedTaComp: NO_OBJECT when the model id finds no simulator model
  //     (checked first, before any name), else what AddTaComp gives, and
  //     NO_OBJECT when the adding callback deleted the new component.
  //   SetMappingLink: NO_OBJECT (no such model, or no such component).
  //   RemoveMappingLink: NO_OBJECT.
  //   SetDisplayName: NO_NAME (null text), then NO_OBJECT.
  //   Delete(id): NO_OBJECT. Delete(node): NO_OBJECT for null.
  //   Delete(list), DeleteSet, DeleteStreamsSet: NO_LIST.
  //   DeleteSource, DeleteArea, DeleteSimModel, DeleteTaComp, DeleteStream:
  //     NO_OBJECT (null, another kind, or a node this tree does not hold).
  //   DeleteAllSources, assignment: only LOCKED.
  //   Save: IO for a null path or writer or a path that may not be
  //     replaced, then BAD_SNAPSHOT (a tree that Validate rejects), then IO. Load: LOCKED, IO,
  //     BAD_SNAPSHOT.
  enumQORFailure LastFailure() const { return lastFailure; }

  // ---- Snapshots -------------------------------------------------------------
  // A snapshot is the whole observable state of the tree as bytes: every
  // object with its id, kind, name, texts (absent and empty kept apart),
  // origin and host value; the mapping links; both maps of the component map
  // with every key and its texts in order; and each id table's high-water
  // mark and free list, so that the adds after a Load hand out the same ids
  // in the same order as they would have on the tree saved. Not kept: the
  // callback, and the host's sibling links (SetPrev/SetNext). The format is
  // versioned, little-endian and the same on every platform; docs/format.md
  // describes it.

  // Writes the snapshot to the file `path` (UTF-8 on every system; Windows
  // gets it through its wide calls), replacing it. What may stand at `path`:
  // nothing; a regular file that the caller could open for writing, whose
  // owner, group and permission bits the new file keeps (POSIX; where the
  // owner or group cannot be kept, as when another user's file is saved
  // over by one who may not hand it back, Save refuses before writing
  // anything); or a symbolic link, which is replaced, not followed (the new
  // file has the default mode). Anything else (a directory, a FIFO, a device
  // node, a read-only file or another user's file the caller could not
  // write) is refused with QOR_FAILURE_IO and left as it was. The bytes go
  // to a temporary file of this save's own in the same directory that only
  // its owner can read from its creation on (POSIX: on Linux an unnamed
  // file, given a name just before the rename; elsewhere a file made
  // private under its name at once; on Windows the file has the rights the
  // directory hands down); it is flushed to the disk, given its final
  // mode, and renamed over `path`, and the directory is flushed after the
  // rename, so `path` never holds half a snapshot, also after a crash or a
  // power loss; on a failure the temporary file is removed and `path` is as
  // it was. A temporary name is `path` with ".tmp-", the saving process's
  // number in hexadecimal, "-" and a tick appended, or, where the name is
  // too long for that, ".qortree-", a hash of the name, "-" and the same
  // numbers in the same directory; each save of `path` first removes such
  // files whose process is gone (what killed saves left). Any path the
  // system accepts can be saved. Every descriptor Save opens is
  // close-on-exec. 1 when written; 0 with LastFailure() QOR_FAILURE_IO when
  // a file may not be replaced or cannot be opened, written, flushed or
  // renamed (a null path included).
  // The tree is checked as Validate checks it while it is written: a tree
  // it rejects (one that a host changed behind the tree's back, say by
  // placing a node straight into a held node's collection) would give a
  // snapshot that Load refuses, so it is not saved; Save gives 0 with
  // QOR_FAILURE_BAD_SNAPSHOT, the temporary file is removed and `path` is as
  // it was. Every snapshot Save writes thus loads again. The tree does not
  // change and nobody is called back. Linear in the size of the tree; the
  // snapshot goes out as it is made, through a buffer of one megabyte, so
  // that saving takes about that much memory beyond the tree whatever its
  // size (and a record for each component renamed since its add).
  // std::bad_alloc propagates, with no file left behind.
  // Unlike the other const operations, Save writes the tree's failure record
  // (LastFailure).
  // REQUIRES: no other Save of this tree and no reader of its LastFailure
  // runs at the same time (the other const operations may).
  int Save(const char* path) const;
  // Writes the same bytes to `writer`, in order, with `context`, as they are
  // made: one call per piece of at most a megabyte (a longer text takes a
  // piece of its own). 1 when every call returned 1; 0 with LastFailure()
  // QOR_FAILURE_IO when a call returned 0 (no further call is made) or
  // `writer` is null, and with QOR_FAILURE_BAD_SNAPSHOT for a tree that
  // Validate rejects. Whenever Save gives 0 after calls were made, what the
  // writer was given is a beginning of a snapshot that is no snapshot (its
  // table of sections and checksum come last, and Load refuses it): discard
  // it. A tree Validate rejects is found during the walk, so the writer may
  // have been called for it (a small tree's first call comes only at the
  // end). An exception `writer` throws propagates, after the calls before
  // it, as std::bad_alloc does: the tree is unchanged and LastFailure keeps
  // the value it had. Otherwise as Save(path), including the requirement.
  // REQUIRES: `writer` does not change the tree (it may read it): the tree
  // is read while the pieces go out.
  int Save(QORSnapshotWriter writer, void* context) const;

  // Replaces the tree's content by the snapshot in the file `path`, exactly as
  // assignment from a copy of the saved tree would (see operator=): this
  // tree's callback hears the deletion of what it held, as DeleteAllSources
  // does; no adding callback fires; the tree keeps its own callback setting.
  // The snapshot is read and checked in full, and the new content built
  // aside and checked with Validate, before anything of this tree changes.
  // 1 when loaded; 0, with the tree unchanged and nobody called back, and
  // LastFailure() giving QOR_FAILURE_IO when the file cannot be opened or
  // read (a null path included), QOR_FAILURE_BAD_SNAPSHOT when its bytes are
  // not a valid snapshot (truncated, corrupted, of a newer format version,
  // or stating something no tree can hold: ids outside their kind's range or
  // given twice, a link to a missing object, a node under a parent of the
  // wrong kind, two names in one collection that differ only in case, and
  // the like), or QOR_FAILURE_LOCKED inside a deletion callback. Linear in
  // the size of the snapshot plus the high-water marks of the id tables (no
  // count in a file can make an allocation larger than the file could fill).
  // std::bad_alloc propagates and leaves the tree exactly as it was: the
  // snapshot is read and built aside, and the old content's deletions reserve
  // their room, before the first callback; nothing allocates after it. A
  // deletion callback that throws stops the replacement as in assignment.
  // `path` is taken as Save(path) takes it. Only a regular file is opened
  // (a FIFO, a device or a directory gives QOR_FAILURE_IO without being
  // read); its header is read and checked first (a file that is no snapshot
  // of a version this library reads, or whose length is not the one its
  // header states, gives QOR_FAILURE_BAD_SNAPSHOT having cost only the
  // header), then the file is mapped read-only and decoded in place, so
  // that Load(path) costs no copy of the file: its peak memory is the new
  // tree plus small bookkeeping. A file that another program cuts short
  // while it is loaded makes the reads past its new end fault (SIGBUS) on
  // POSIX; on Windows the file is opened so that nobody may write it
  // meanwhile. Every descriptor Load opens is close-on-exec.
  int Load(const char* path);
  // Load from the `size` bytes at `data`, which are only read. The same
  // results, without QOR_FAILURE_IO (null data counts as no bytes, which is
  // no valid snapshot).
  int Load(const void* data, std::size_t size);

  // ---- Lookups by name -------------------------------------------------------
  // Each follows the path one collection per level (the sources, a source's
  // children, an area's containers, a container's members, a source's
  // streams), names compared without regard to case (ASCII folding, no
  // locale), and gives null (or id 0) as soon as a step finds nothing or a
  // name is null. Nothing changes and nobody is called back. O(log n) name
  // comparisons per level. A node returned stays the tree's and is valid
  // until its object is deleted.

  // The source named `source`.
  CQORObjTreeNode* GetSourceNode(const char* source) const;
  // The area named `area` of the source named `source`.
  CQORObjTreeNode* GetAreaNode(const char* source, const char* area) const;
  // The area's child named `container` (one of the two container names), or
  // null for any other name.
  CQORObjTreeNode* GetAreaContainerNode(const char* source, const char* area,
                                        const char* container) const;
  // A simulator model in the area's simulator container; a component of the
  // same name is not found by it.
  CQORObjTreeNode* GetSimModelNode(const char* source, const char* area, const char* name) const;
  // A component in the area's component container.
  CQORObjTreeNode* GetTaCompNode(const char* source, const char* area, const char* name) const;
  // The stream `name` of the source, whatever its class: `streamClass` is
  // accepted and not used.
  CQORObjTreeNode* GetStreamNode(const char* source, const char* name,
                                 unsigned long streamClass) const;

  // The id of the node that the lookup of the same name and arguments finds,
  // or 0 when it finds none.
  unsigned long GetSourceId(const char* source) const;
  unsigned long GetAreaId(const char* source, const char* area) const;
  unsigned long GetSimModelId(const char* source, const char* area, const char* name) const;
  unsigned long GetTaCompId(const char* source, const char* area, const char* name) const;
  unsigned long GetStreamId(const char* source, const char* name, unsigned long streamClass) const;

  // ---- Information by id -----------------------------------------------------
  // Each finds the node in the id table of its own kind (an id of another
  // kind, released or never handed out gives 0), walks up to its area and
  // source, and only then copies, NUL included: the source's name, the area's
  // name, the object's own name (each in the letter case it was added in), a
  // stream's class code (3005, 3205, 3105 or 3305 by its kind). Optional
  // buffers (display name, model text) are written only when given and when
  // the node has that text; otherwise they are left as they were, not
  // cleared. 1 when described; 0, with no buffer (nor `streamClass`) written,
  // for an id of another kind, 0, released, never handed out, above 2^32 - 1,
  // or a required buffer that is null. The copies are not bounded: the caller
  // sizes the buffers (the overloads below with sizes are bounded). Nothing in
  // the tree changes; nobody is called back. Cost: the texts copied.

  int GetInfoSource(unsigned long id, char* name, char* displayName) const;
  int GetInfoArea(unsigned long id, char* source, char* area, char* displayName) const;
  int GetInfoSimModel(unsigned long id, char* source, char* area, char* name, char* displayName,
                      char* model) const;
  int GetInfoTaComp(unsigned long id, char* source, char* area, char* name, char* displayName,
                    char* model) const;
  int GetInfoStream(unsigned long id, char* source, char* name, unsigned long& streamClass,
                    char* displayName) const;

  // Bounded forms: each buffer comes with its size in bytes. They give 0 and
  // write nothing when any text that would be copied (NUL included) does not
  // fit its buffer; otherwise they behave as the forms above, except that an
  // optional buffer given for a text the node does not have receives the
  // empty text (which needs one byte), so that a buffer reused from object to
  // object never shows the previous object's text as this one's. The sizes
  // that suffice are those of the node's texts plus one: GetNode(id) gives
  // the node, whose Name(), DisplayName() and Model() (null when absent) and
  // whose QORParent()'s names are the texts copied.
  int GetInfoSource(unsigned long id, char* name, std::size_t nameSize, char* displayName,
                    std::size_t displayNameSize) const;
  int GetInfoArea(unsigned long id, char* source, std::size_t sourceSize, char* area,
                  std::size_t areaSize, char* displayName, std::size_t displayNameSize) const;
  int GetInfoSimModel(unsigned long id, char* source, std::size_t sourceSize, char* area,
                      std::size_t areaSize, char* name, std::size_t nameSize, char* displayName,
                      std::size_t displayNameSize, char* model, std::size_t modelSize) const;
  int GetInfoTaComp(unsigned long id, char* source, std::size_t sourceSize, char* area,
                    std::size_t areaSize, char* name, std::size_t nameSize, char* displayName,
                    std::size_t displayNameSize, char* model, std::size_t modelSize) const;
  int GetInfoStream(unsigned long id, char* source, std::size_t sourceSize, char* name,
                    std::size_t nameSize, unsigned long& streamClass, char* displayName,
                    std::size_t displayNameSize) const;

  // Replaces the display name of the object `id` (any kind with an id) by a
  // copy of `displayName`. 0, with nothing changed, when no node has the id or
  // the text is null. Only the node changes: the component map keeps the
  // display text given when a component was added, and the component's
  // deletion takes that one back (the component keeps it beside its new
  // display name from the first renaming on, also when renamed straight
  // through its node; on std::bad_alloc nothing changes).
  int SetDisplayName(unsigned long id, const char* displayName);

  // ---- Building --------------------------------------------------------------
  // Each finds the parent by its path of names, refuses a name already taken
  // there (without regard to case), makes the node, takes an id from the table
  // of its kind, attaches it, sets its texts and origin, calls back (not for
  // streams) once the object stands complete, and returns its id. 0 means that
  // nothing was added and nobody was called: a missing parent, a name taken, a
  // null name, an exhausted id range, or a structural change from inside a
  // deletion callback. An empty name is a name like any other, except for
  // streams (see AddStream). Optional texts (null) leave the node without
  // them.

  // The Source text of a new area, simulator model, component or stream is
  // the source name exactly as passed (its letter case may differ from the
  // source's own name). Ids come from the table of the kind, a released id
  // before a new one. std::bad_alloc propagates; then nothing was added and
  // nobody was called, with two exceptions: an area undone after a container
  // failed (see AddArea), and a component whose adding callback changed the
  // component map so that filing its texts afterwards ran out of memory (see
  // AddTaComp and AddMappedTaComp). An exception thrown by an adding callback propagates
  // and the object stays, complete. Cost: the name lookups of the path,
  // O(log n) each.

  // A source with `origin` (stored as passed); its Source text is its own
  // name. Calls back QOR_REASON_SOURCE_ADDED, during which GetSourceId of the
  // name already gives the new id.
  unsigned long AddSource(const char* source, const char* displayName, QOR_OBJ_ORIGIN_TYPE origin);
  // An area of the source, with its two containers (id 0, no callback), and
  // `origin` (independent of the source's). Calls back QOR_REASON_AREA_ADDED
  // once. If making a container throws, the half-made area is undone: the
  // callback hears QOR_REASON_AREA_DELETED for it, its id is given back, and
  // the exception propagates (the callback's own, when it throws; the area is
  // undone all the same).
  unsigned long AddArea(const char* source, const char* area, const char* displayName,
                        QOR_OBJ_ORIGIN_TYPE origin);
  // A simulator model in the area's simulator container (a component of the
  // same name may exist beside it). Origin unknown. Calls back
  // QOR_REASON_SIMMODEL_ADDED.
  unsigned long AddSimModel(const char* source, const char* area, const char* name,
                            const char* displayName, const char* model);
  // A component in the area's component container. Origin unknown. Calls back
  // QOR_REASON_TACOMP_ADDED, and then files in the component map, under `area`
  // exactly as passed (the map's entry for that area name, which areas of
  // that name in other sources share), the item text (see "Names" above;
  // empty for a name of 14 bytes or fewer, which adds no item) and the
  // display name (an empty one when none is given, which adds none). So during
  // the callback the map holds nothing of the component yet; an empty area
  // name gets no map entries. When the host deletes the component (or its
  // area or source) from inside the callback, nothing is filed (and that
  // deletion takes nothing back). When the callback throws and the component
  // still stands, its texts are filed before the exception goes on. A key
  // other than the area's own spelling is remembered beside the tree (one
  // small record), before the callback, and so is the room the map needs
  // for the two texts (room in the key's lists, or the key's entries made
  // aside): on std::bad_alloc there the component is taken out again
  // unheard and the map is as it was. Filing after the callback then
  // allocates nothing and cannot fail, unless the callback changed the map
  // under that key (filed texts there, added a component there) or as a
  // whole (Clear, Swap or assignment of GetCmpMap()), which may use up or
  // take away the room: then filing allocates as AddItem does, and
  // std::bad_alloc there cannot undo what the host was told: the component
  // stays, with neither text filed, and its deletion will take nothing back
  // (the basic guarantee; an empty entry of the key may have been made).
  unsigned long AddTaComp(const char* source, const char* area, const char* name,
                          const char* displayName, const char* model);
  // A stream of the class `streamClass` (3005 process, 3205 pre-mapped, 3105
  // utility, 3305 user) under the source, taking the source's origin at this
  // moment. 0 for a null or empty source or stream name, any other class code,
  // or a stream name the source already has in any class. No callback.
  unsigned long AddStream(const char* source, const char* name, unsigned long streamClass,
                          const char* displayName);
  // AddStream with the class 3005, 3205, 3105 and 3305 respectively.
  unsigned long AddProcessStream(const char* source, const char* name, const char* displayName);
  unsigned long AddPremapStream(const char* source, const char* name, const char* displayName);
  unsigned long AddUtilityStream(const char* source, const char* name, const char* displayName);
  unsigned long AddUserStream(const char* source, const char* name, const char* displayName);

  // ---- Listings --------------------------------------------------------------
  // Each adds ids to the caller's `list` (never emptied, never cleaned of
  // duplicates), one collection at a time in ascending name order.

  // The sources: all for origin QOR_ORIGIN_UNKNOWN (0), else those of
  // `origin` (sources of origin 0 cannot be picked on their own). 1 with a
  // list, also when nothing is added; 0 without one.
  int GetSources(CIdList* list, QOR_OBJ_ORIGIN_TYPE origin) const;
  // The areas of a source. 0 without a list or when the id finds no source.
  int GetSourceAreas(unsigned long sourceId, CIdList* list) const;
  // The members of the area's child named `container` (the container-member
  // listing). 0 without a list, when the id finds no area, or when the area
  // has no child of that name (null included).
  int GetAreaImpactIds(unsigned long areaId, const char* container, CIdList* list) const;
  // The simulator models / components of an area: the container-member
  // listing with the simulator or the component container's name, with its
  // results.
  int GetAreaSimIds(unsigned long areaId, CIdList* list) const;
  int GetAreaTaCompIds(unsigned long areaId, CIdList* list) const;
  // Area by area in name order, the simulator models / components of a
  // source, each area's as one block. Always 1: an id that finds no source or
  // a missing list adds nothing.
  int GetSourceSimIds(unsigned long sourceId, CIdList* list) const;
  int GetSourceTaCompIds(unsigned long sourceId, CIdList* list) const;
  // Source by source, the components of the whole tree. Always 1.
  int GetTreeTaCompIds(CIdList* list) const;
  // The streams of a source: all four classes together for class 0, else
  // those of `streamClass` (a code of no stream class adds nothing). 0 without
  // a list or when the id finds no source.
  int GetSourceStreamIds(unsigned long sourceId, CIdList* list, unsigned long streamClass) const;

  // ---- Mapping links ---------------------------------------------------------
  // A link records that a component was generated from a simulator model. The
  // component's Creator() is the model exactly when the model's links hold the
  // component; a model holds at most one component under a name, and a
  // component is linked to one model at most. Model and component may be in
  // different areas and sources.

  // Links the component to the model; 1 when linked (also when it already
  // was). A component of the same name (of another area) that the model held
  // before is unlinked; a component mapped to another model is first unlinked
  // there. 0, with nothing changed, when the first id finds no simulator
  // model or the second no component (swapped ids included). On
  // std::bad_alloc no link changes. O(log n) in the model's links.
  int SetMappingLink(unsigned long simModelId, unsigned long taCompId);
  // Adds a component as AddTaComp does (its callback comes before the link
  // exists, and the component map gets the display name), links it to the
  // model, then sets the display name and model text when given (so during
  // the callback the component has no model text yet). The new id,
  // or 0 when the model id finds no simulator model (nothing is made), when
  // AddTaComp fails, or when the adding callback deleted the new component
  // (even when another component got its id). A model that the adding
  // callback deleted leaves the component unmapped, also when another model
  // got its id. When the adding callback throws, the exception propagates
  // and the component stays with its map texts and display name, unmapped
  // and without its model text. std::bad_alloc: as AddTaComp for the map
  // texts; the link and the model text come after the callback, into room
  // made before it (the link's holder, a place reserved in the model's
  // links, a copy of the model text), so they allocate nothing there and
  // the add gives the strong guarantee. Only when the adding callback maps
  // another component to the model (or reserves there with an add of its
  // own) may that place be used up: linking then allocates, and a failure
  // leaves the component standing, filed, unmapped and without its model
  // text (the basic guarantee).
  unsigned long AddMappedTaComp(const char* source, const char* area, const char* name,
                                unsigned long simModelId, const char* displayName,
                                const char* model);
  // Unlinks the component at both ends; the component stays. 1 also when it
  // was not mapped; 0 when the id finds no component.
  int RemoveMappingLink(unsigned long taCompId);
  // 1 when the id finds a component that is mapped, else 0.
  int IsMappedTaComp(unsigned long taCompId) const;
  // Writes the id of the model the component is mapped to and gives 1; 0 with
  // `simModelId` untouched when the id finds no component or it is not mapped.
  int GetTaCompSimParent(unsigned long taCompId, unsigned long& simModelId) const;
  // The components mapped to the model, in name order. 0 without a list or
  // when the id finds no simulator model.
  int GetSimModelImpactIds(unsigned long simModelId, CIdList* list) const;
  // The same as GetSimModelImpactIds, with its results.
  int GetSimModelMapIds(unsigned long simModelId, CIdList* list) const;
  // Model by model in the order given, the components mapped to each (listed
  // again when a model is given again). 0 without a result list.
  int GetSimModelMapIds(const CIdList& modelIds, CIdList* list) const;

  // ---- Impact analysis -------------------------------------------------------
  // Which objects the deletion of one would take along, never the object's
  // own id. 0 without a list.

  // By the id's range: a source, area, simulator model or component's impact
  // list, with its result (so any id of the component range gives 1); 0 for
  // any other id (streams, the unused block and 0 included).
  int GetImpactIds(unsigned long id, CIdList* list) const;
  // The source's area ids; then area by area its simulator model ids and
  // component ids; then its stream ids. 0 when the id finds no source.
  // Components of other sources mapped to the source's models, which its
  // deletion takes along, are not listed: GetDeletionIds tells all that
  // would go.
  int GetSourceImpactIds(unsigned long sourceId, CIdList* list) const;
  // For each area of the source whose origin equals `origin` exactly: the
  // area's id, then its simulator model and component ids. No streams. 0 when
  // the id finds no source.
  int GetSourceImpactIds(unsigned long sourceId, QOR_OBJ_ORIGIN_TYPE origin, CIdList* list) const;
  // The area's simulator model ids, then its component ids. 0 when the id
  // finds no area. Components of other areas mapped to its models (which its
  // deletion takes along) are not listed.
  int GetAreaImpactIds(unsigned long areaId, CIdList* list) const;
  // Nothing: a component takes no other object along. 1 with a list.
  int GetTaCompImpactIds(unsigned long taCompId, CIdList* list) const;

  // The deletion preview: appends to `list` exactly the ids that
  // Delete(id, report) would put into its report now, in the same order
  // (for an area this includes the components of other areas mapped to its
  // models, which the impact lists above leave out). Changes nothing and
  // calls nobody back. 1 when Delete(id) would give 1; 0, with `list`
  // untouched, without a list, when no node has the id, or from inside a
  // deletion callback (where Delete refuses). Linear in what the deletion
  // would take along; on std::bad_alloc `list` is untouched.
  int GetDeletionIds(unsigned long id, CIdList* list) const;

  // ---- Deletion --------------------------------------------------------------
  // A deletion takes along everything that depends on the object: a source its
  // areas and streams; an area its components, then its simulator models with
  // the components (of any area) mapped to them; a simulator model the
  // components mapped to it; a component its mapping link and its component
  // map entries; a stream nothing. The callback hears each source, area,
  // simulator model and component before anything of it goes, in the order of
  // a walk that visits an object before its dependants. The optional `report`
  // receives the ids of everything taken along, never the named object's own
  // id, each once: the ids of the dependants in the order of the kinds' steps
  // (a source: its areas, what their deletions report, its streams; an area:
  // its simulator models, its components, then the components of other areas
  // mapped to its models; a simulator model: its mapped components). Every id
  // deleted is released for reuse. Only nodes of this tree are deleted: a
  // node of another tree (a copy's) or one the host made is left alone. A
  // deletion that gives 0 changes nothing and calls nobody back; so does every
  // deletion tried from inside a deletion callback. Each is linear in what it
  // deletes and reports, plus a logarithmic name lookup per node removed.
  // Each gathers what it will do and allocates what it needs (the report's
  // room included) before its first callback: on std::bad_alloc the tree, the
  // component map and the report are as they were, and nobody was called
  // back. A callback that throws stops the deletion before anything of its
  // object goes; the objects deleted before it (each called back) stay
  // deleted, and the report holds the parts of the named objects done.

  // The object `id`. 0 when no node has the id (0, an id of no range, of the
  // unused block, not handed out or released); else 1.
  int Delete(unsigned long id, CIdList* report = nullptr);
  // The node, by its kind. 1 also for a kind that is not deleted (unknown, a
  // container) or a node of another tree; 0 for null.
  int Delete(CQORObjTreeNode* node, CIdList* report = nullptr);
  // Every id of the list in order; ids that find nothing (deleted earlier in
  // the same call, say) are skipped. 0 without a list.
  int Delete(CIdList* ids, CIdList* report = nullptr);
  // The ids of the list whose node is of `kind`, in list order. Any kind may
  // be given; unknown (0) and containers (9) delete nothing. 0 without a list.
  int DeleteSet(CIdList* ids, QOR_OBJ_NODE_TYPE kind, CIdList* report = nullptr);
  // Kind 0: the process, then pre-mapped, utility and user streams of the list
  // (each kind in list order); any other kind, stream kind or not, as
  // DeleteSet. 0 without a list. The report comes before the kind here.
  int DeleteStreamsSet(CIdList* ids, CIdList* report, QOR_OBJ_NODE_TYPE kind);
  // Every source, in name order; the report gets what each source's deletion
  // reports (not the source ids). 1, also for an empty tree.
  int DeleteAllSources(CIdList* report = nullptr);
  // The deletion of one kind: calls back, deletes the dependants, releases the
  // id, destroys the node, then reports; 1 when done. 0 for null, a node of
  // another kind, or a node that this tree does not hold. DeleteTaComp also
  // takes the component's mapping link and its component map texts along:
  // exactly the item and display texts its add filed, under the area name as
  // that add was passed it (nothing for a component whose texts were never
  // filed).
  int DeleteSource(CQORObjTreeNode* node, CIdList* report = nullptr);
  int DeleteArea(CQORObjTreeNode* node, CIdList* report = nullptr);
  int DeleteSimModel(CQORObjTreeNode* node, CIdList* report = nullptr);
  int DeleteTaComp(CQORObjTreeNode* node, CIdList* report = nullptr);
  // The same for a stream (kinds 5 to 8), with no callback; the report is not
  // touched.
  int DeleteStream(CQORObjTreeNode* node, CIdList* report = nullptr);

  // ---- Undo ------------------------------------------------------------------
  // An undo journal, off until EnableUndo turns it on. While it is on, every
  // public changing operation that changes something is one step: the adds
  // (AddMappedTaComp with its link, the streams too), SetDisplayName,
  // SetMappingLink, RemoveMappingLink, every deletion and DeleteAllSources;
  // what the host does from inside the operation's callbacks belongs to its
  // step. An operation that fails or changes nothing records nothing. A step
  // keeps what it needs to go back and forth, not copies of the tree: an add
  // keeps the new object's id (24 bytes per object); a deletion keeps the
  // deleted objects themselves, taken out of the tree and not freed, and a
  // copy of the component map lists of the areas whose components it
  // deletes (so a deletion in a large area keeps that area's lists once per
  // step); a display name the text it replaced.
  // Exactness: after Undo the tree is as it was before the step, after Redo
  // as it was after it: every object with its id, names, texts, origin,
  // class, host value, mapping links and place in its collection; the
  // component map's lists with their texts in their order; each id table's
  // released ids in their order and its next id. Save writes the same bytes,
  // and the next add gives the id it would have given then.
  // Not recorded: what the host changes through nodes (their texts, origin
  // and host value, their collections) or through GetCmpMap, and changes a
  // host makes from inside Undo's or Redo's own callbacks. Undo and Redo do
  // not restore those. A tree changed behind its back so that Validate
  // rejects it (a node removed straight from a collection, say) is refused
  // by Undo and Redo, which check the tree as Validate does before anything
  // else: LastFailure gives QOR_FAILURE_JOURNAL_MISMATCH, nothing changes,
  // and no freed memory is read.
  // Copies and snapshots do not carry the journal: a copy starts with undo
  // off. Assignment and Load replace the tree's content and clear the
  // journal (it stays on, with no step); a Load that fails keeps it.
  // Threads: Undo, Redo and the other members here but the two counts are
  // writers (see the class comment).

  // Turns the journal on, keeping at most `maxSteps` steps to undo (the
  // oldest go first); 0 turns it off and drops it. A journal already on
  // keeps its steps (the oldest beyond a smaller maximum go). 1 when done;
  // 0 with QOR_FAILURE_LOCKED from inside a callback or a step being
  // recorded (an operation or a Begin/EndUndoStep group under way). On
  // std::bad_alloc nothing changes. O(1), plus the steps dropped.
  int EnableUndo(std::size_t maxSteps);
  // The changing operations between BeginUndoStep and the matching
  // EndUndoStep make one step. Calls nest by count: the step ends with the
  // outermost EndUndoStep; a group that changed nothing records nothing.
  // Both work inside callbacks. 1 when done; 0 with QOR_FAILURE_NO_STEP
  // when undo is off, and for EndUndoStep without an open BeginUndoStep.
  int BeginUndoStep();
  int EndUndoStep();
  // Undo takes the last step back, Redo takes the last step undone forth
  // again; a change recorded after an Undo drops what could be redone. 1
  // when a step was undone or redone; 0 with QOR_FAILURE_NO_STEP when there
  // is none (or undo is off), QOR_FAILURE_LOCKED inside a callback or while
  // a step is being recorded (inside a changing operation or a group), and
  // QOR_FAILURE_JOURNAL_MISMATCH for a tree that Validate rejects; then
  // nothing changed and nobody was called back.
  // Callbacks: the host hears what changes as it hears the operations: the
  // objects that go as deleted, children before parents, before anything
  // changes (while they can still be looked up); then the change; then the
  // objects that come back as added, with their ids, parents before
  // children. Streams and containers are not heard, as elsewhere. Either
  // callback form hears these reasons only: no reason value of its own marks
  // an undo (so that a host's switch over the reasons needs no new case); a
  // host that wants to know calls its own code around Undo and Redo. The
  // structure is locked during all of them, as during deletion callbacks;
  // the journal is out of reach meanwhile (UndoSteps and RedoSteps give 0,
  // BeginUndoStep gives 0 with QOR_FAILURE_NO_STEP, and SetDisplayName,
  // which the lock allows, is not recorded).
  // Cost: linear in the tree (the check) plus what the step changed; the
  // first Undo of a step with adds copies the component map lists those
  // adds appended to (their other texts) once.
  // Reliability: all room (collections' entries and indexes, id tables'
  // free lists, component map lists, the journal's own) is made, and the
  // tree checked, before the first callback: on std::bad_alloc nothing
  // changed and nobody was called back. Nothing allocates after the first
  // callback. A callback that throws while objects go stops Undo or Redo
  // before anything changed (the step stays where it was); one that throws
  // while objects come back leaves the step done and the remaining
  // callbacks unheard; the exception propagates either way.
  int Undo();
  int Redo();
  // The steps that Undo and Redo could take now (0 while undo is off).
  std::size_t UndoSteps() const;
  std::size_t RedoSteps() const;
  // Drops every step, to undo and to redo; the journal stays on. Never
  // fails; frees the deleted objects the steps kept.
  void ClearUndo();

 protected:
  // Points the root collection and the eight table pointers at the tree's
  // own storage and gives each table its range, sets the callback and the
  // watch list to null and clears the deletion-callback depth; the component
  // map is left alone. Frees nothing and allocates nothing: only the
  // constructors call it.
  void Init();

  // By-id lookups in the table of one kind; null for ids of other kinds.
  CQORObjTreeNode* GetSourceNode(unsigned long id) const;
  CQORObjTreeNode* GetAreaNode(unsigned long id) const;
  CQORObjTreeNode* GetSimModelNode(unsigned long id) const;
  CQORObjTreeNode* GetTaCompNode(unsigned long id) const;
  CQORObjTreeNode* GetStreamNode(unsigned long id) const;
  // Null for a null table or an id above 32 bits, else the table's item.
  static CQORObjTreeNode* GetIdPointerNode(const CIdPointers* table, unsigned long id);

  // 3005 -> process, 3205 -> pre-mapped, 3105 -> utility, 3305 -> user; any
  // other code -> QOR_NODE_UNKNOWN. And back; any other kind -> 0.
  static QOR_OBJ_NODE_TYPE StreamClassToNodeType(unsigned long streamClass);
  static unsigned long NodeTypeToStreamClass(QOR_OBJ_NODE_TYPE kind);
  // The table of a stream kind (5 to 8), else null.
  CIdPointers* SelectStreamIdPointer(QOR_OBJ_NODE_TYPE kind) const;
  // The stream table whose range holds `id`, else null.
  CIdPointers* SelectStreamIdPointer(unsigned long id) const;

  // Releases the node's own id in the table of its kind, when that table
  // registers this very node under it (a node of another tree with the same
  // id releases nothing). 1 for every node (also when nothing is released:
  // containers, unknown kinds, foreign nodes), 0 for null. O(1).
  int ReleaseId(CQORObjTreeNode* node);
  // Releases the node's id and takes it out of its collection (its parent's
  // streams or children, or the root collection for a source), destroying it
  // with its subtree; a node in no collection is destroyed directly. A node
  // held in another tree's collection is left alone. 1, or 0 for null. No
  // callback; links and component map are not touched. O(log n) in the
  // collection, plus the subtree destroyed.
  // REQUIRES: no descendant holds an id and no mapping link refers to it.
  int RemoveNode(CQORObjTreeNode* node);

  // Gives a new area its two containers. 1 when done, 0 for null or a node
  // that is no area; a container made before a failure stays.
  int InitializeArea(CQORObjTreeNode* area);

  // Unlinks a component from its model. 0 for null or no component; 1
  // otherwise (also when it was not mapped).
  int RemoveSimModelLink(CQORObjTreeNode* taComp);
  // The same for every id of the list that finds a component. 0 without list.
  int RemoveSimModelLink(CIdList* componentIds);

 private:
  // The library's own code reaches the tree's internals through friends, one
  // for each concern, each defined beside the code that uses it (src/tree/),
  // so that a change there recompiles no host.
  friend struct qortree_internal::Registry;   // the id registry (id_registry.h)
  friend struct qortree_internal::Notices;    // calling the host back (tree_internal.h)
  friend struct qortree_internal::Outcome;    // LastFailure and the lock (tree_internal.h)
  friend struct qortree_internal::Watches;    // the watches (tree_internal.h)
  friend struct qortree_internal::Checks;     // Validate's check (tree_internal.h)
  friend struct qortree_internal::Building;   // the adding operations' steps (building.h)
  friend struct qortree_internal::Deletion;   // the deletion cascade (deletion/)
  friend struct qortree_internal::Filings;    // a component's map texts (filed_texts.h)
  friend struct qortree_internal::Snapshots;  // Save's and Load's work (snapshot/)
  // A node an operation still holds across a callback it fires
  // (tree_internal.h).
  struct Watch;
  // The walks of copying and of Validate (copy.cpp, validate.cpp). Members,
  // so that they read the id tables' description and, through the tree's
  // friendship, the fields a held node keeps.
  class TreeCopier;
  class TreeChecker;

  TBSTree<CQORObjTreeNode>* sources;
  CIdPointers* sourceIds;
  CIdPointers* areaIds;
  CIdPointers* simModelIds;
  CIdPointers* taCompIds;
  CIdPointers* processStreamIds;
  CIdPointers* premapStreamIds;
  CIdPointers* utilityStreamIds;
  CIdPointers* userStreamIds;
  CtaCompMap cmpMap;
  QORObjTreeCallBack callBack;
  // The callback with its context, set instead of `callBack` by SetCallBackEx.
  QORObjTreeCallBackEx callBackEx;
  void* callBackContext;
  int deletionCallbacks;  // depth of deletion callbacks now running
  Watch* watches;         // innermost watch of the operations now running
  // The container the last simulator model or component was added to, and
  // the container name it was asked by; null once any node is removed or the
  // tree is replaced, so that it never outlives its node.
  CQORObjTreeNode* lastContainer;
  const char* lastContainerName;
  // What LastFailure() gives. Mutable: the const Save records its outcome.
  mutable enumQORFailure lastFailure;

  // The description of the kinds (src/tree/kinds.h) names the id table
  // members above; hosts see only the constants that GetNode folds in.
  friend struct qortree_internal::KindList;
  // The undo journal's hooks and its steps' work (src/tree/undo/).
  friend struct qortree_internal::UndoAccess;
  // The undo journal, owned; null while undo is off. A copy and a loaded or
  // assigned content do not carry it.
  qortree_internal::UndoJournal* undo;
  // What `sources` and the table pointers point at, in the order of the
  // kinds' id tables (src/tree/kinds.h checks the count), for the whole life
  // of the tree: the pointers never change, and a move, a swap or a
  // replacement exchanges what the storage holds. So a tree holds its empty
  // frame without allocating, and nothing of a tree points at another tree
  // object.
  static constexpr std::size_t kIdTableCount = 8;
  // The storage positions of the tables GetNode reads (an enumeration: a
  // host importing the class from a DLL sees no static data as constant).
  enum : std::size_t {
    kSourceIdTable = 0,
    kAreaIdTable = 1,
    kSimModelIdTable = 2,
    kTaCompIdTable = 3,
    kProcessStreamIdTable = 4,
    kPremapStreamIdTable = 5,
    kUtilityStreamIdTable = 6,
    kUserStreamIdTable = 7
  };
  // GetNode's step for one table: whether `offset` (an id less the table's
  // first id) has a slot in `table`, whose content `node` then gets.
  static bool FindInRoom(const CIdPointers& table, unsigned long offset, CQORObjTreeNode*& node);
  TBSTree<CQORObjTreeNode> sourceStorage;
  CIdPointers idTableStorage[kIdTableCount];
  // Exchanges, copies, replaces and frees the content of trees (frame.cpp,
  // copy.cpp).
  friend struct qortree_internal::TreeContent;
  // The map texts of components where they differ from the node's, or null
  // while no component needed a record (see filed_texts.cpp).
  qortree_internal::FiledTexts* filedTexts;
};

inline bool CQORObjTree::FindInRoom(const CIdPointers& table, unsigned long offset,
                                    CQORObjTreeNode*& node) {
  if (offset >= table.Capacity()) return false;
  node = static_cast<CQORObjTreeNode*>(table.Slots()[offset]);
  return true;
}

inline CQORObjTreeNode* CQORObjTree::GetNode(unsigned long id) const {
  // A table's slots cover the start of its range and never more than the
  // range, and each table starts at its range's first id: so one unsigned
  // comparison of the id's offset in a range with the table's capacity tells
  // that the id lies in the range and that its slot exists (an id below the
  // range wraps around to an offset above the range's width, and so does an
  // id above 32 bits in every range), and the offset is the slot index. A
  // slot above the ids handed out holds null, as GetItem answers there; an id
  // beyond every table's slots (0, the unused block 62000001..63000000, no
  // range at all) finds null. Components come first: they are by far the
  // most numerous objects and the most looked up, and their comparison and
  // slot read are the whole of the likely path. Nothing here calls out of
  // line, so a loop of lookups keeps the component table's capacity and
  // slots in registers. The tables are read in the tree's own storage, not
  // through the table pointers, and the ranges and storage positions are
  // named here rather than looped over: in a host built against the Windows
  // DLL the class's static data is imported and so is no constant expression
  // there. The library checks at compile time that the description of the
  // kinds says the same.
  // The slots are read before the comparison, so that a loop of lookups
  // keeps them in a register with the capacity.
  const CIdPointers& taComps = idTableStorage[kTaCompIdTable];
  CIdBased* const* taCompSlots = taComps.Slots();
  const unsigned long taComp = id - QOR_FIRST_TACOMP_ID;
  if (QORTREE_PREDICT_TRUE(taComp < taComps.Capacity())) {
    return static_cast<CQORObjTreeNode*>(taCompSlots[taComp]);
  }
  CQORObjTreeNode* node = nullptr;
  if (FindInRoom(idTableStorage[kSimModelIdTable], id - QOR_FIRST_SIM_MODEL_ID, node) ||
      FindInRoom(idTableStorage[kAreaIdTable], id - QOR_FIRST_AREA_ID, node) ||
      FindInRoom(idTableStorage[kSourceIdTable], id - QOR_FIRST_SOURCE_ID, node) ||
      FindInRoom(idTableStorage[kProcessStreamIdTable], id - QOR_FIRST_PROCESS_STREAM_ID, node) ||
      FindInRoom(idTableStorage[kPremapStreamIdTable], id - QOR_FIRST_PREMAP_STREAM_ID, node) ||
      FindInRoom(idTableStorage[kUtilityStreamIdTable], id - QOR_FIRST_UTILITY_STREAM_ID, node)) {
    return node;
  }
  FindInRoom(idTableStorage[kUserStreamIdTable], id - QOR_FIRST_USER_STREAM_ID, node);
  return node;
}

QORTREE_NAMESPACE_END

#endif  // QORTREE_OBJ_TREE_H_
