// The one description of the node kinds: for each kind its id range, its
// class code, whether it is a stream, the word a report uses for it, the kind
// of its parent and which of the parent's collections holds it, and the
// member of CQORObjTree that keeps its id table. Everything that makes,
// frees, copies, exchanges, checks or selects the id tables, every range
// check, the class codes, the stream tests and the checks of a node's place
// read it. A new kind is one entry here (indexed by its value), its id table
// member where it has one, and the places the compiler and the kinds test
// then name (the snapshot format's version among them).
// Not part of the public API; every layer of the library may read it.
#ifndef QORTREE_SRC_TREE_KINDS_H_
#define QORTREE_SRC_TREE_KINDS_H_

#include <array>
#include <cstddef>
#include <cstdint>

#include "qortree/node_types.h"
#include "qortree/obj_tree.h"

QORTREE_NAMESPACE_BEGIN

namespace qortree_internal {

// Which collection of its parent holds a node of a kind.
enum class HeldIn : unsigned char {
  kNothing,   // no node of the kind stands in a tree
  kRoot,      // the tree's own collection of sources
  kChildren,  // the parent's children
  kStreams    // the parent's streams
};

// One kind. A kind without ids has the range 0..0 and no table. The fields
// stand in the order an entry reads best; the list lives only at compile time
// and in a few dozen bytes per kind, so its padding costs nothing.
// NOLINTNEXTLINE(clang-analyzer-optin.performance.Padding): see above
struct KindInfo {
  QOR_OBJ_NODE_TYPE kind;
  const char* word;          // the kind's name in a report
  std::uint32_t classCode;   // 0 for none
  bool stream;               // one of the stream classes
  QOR_OBJ_NODE_TYPE parent;  // QOR_NODE_UNKNOWN: the root holds it
  HeldIn heldIn;
  std::uint32_t first;               // the id range, inclusive (32-bit, as CIdPointers
  std::uint32_t last;                // holds ids)
  CIdPointers* CQORObjTree::*table;  // null for a kind without ids

  constexpr bool HasIds() const { return table != nullptr; }
};

// The list itself. A friend of CQORObjTree, so that it names the id table
// members.
struct KindList {
  // How many id tables the tree keeps storage for.
  static constexpr std::size_t kTreeTables = CQORObjTree::kIdTableCount;
  // Indexed by kind, every value of QOR_OBJ_NODE_TYPE once.
  static constexpr KindInfo kAll[] = {
      {QOR_NODE_UNKNOWN, "node of unknown kind", 0, false, QOR_NODE_UNKNOWN, HeldIn::kNothing, 0, 0,
       nullptr},
      {QOR_NODE_SOURCE, "source", 0, false, QOR_NODE_UNKNOWN, HeldIn::kRoot, QOR_FIRST_SOURCE_ID,
       QOR_LAST_SOURCE_ID, &CQORObjTree::sourceIds},
      {QOR_NODE_AREA, "area", QOR_CLASS_AREA, false, QOR_NODE_SOURCE, HeldIn::kChildren,
       QOR_FIRST_AREA_ID, QOR_LAST_AREA_ID, &CQORObjTree::areaIds},
      {QOR_NODE_SIM_MODEL, "simulator model", QOR_CLASS_SIM_MODEL, false, QOR_NODE_COLLECTION,
       HeldIn::kChildren, QOR_FIRST_SIM_MODEL_ID, QOR_LAST_SIM_MODEL_ID, &CQORObjTree::simModelIds},
      {QOR_NODE_TAVRIN_COMP, "component", QOR_CLASS_TAVRIN_COMP, false, QOR_NODE_COLLECTION,
       HeldIn::kChildren, QOR_FIRST_TACOMP_ID, QOR_LAST_TACOMP_ID, &CQORObjTree::taCompIds},
      // The class codes do not run in the order of the kinds: 3105 is the
      // utility class and 3205 the pre-mapped one.
      {QOR_NODE_PROCESS_STREAM, "process stream", QOR_CLASS_PROCESS_STREAM, true, QOR_NODE_SOURCE,
       HeldIn::kStreams, QOR_FIRST_PROCESS_STREAM_ID, QOR_LAST_PROCESS_STREAM_ID,
       &CQORObjTree::processStreamIds},
      {QOR_NODE_PREMAP_STREAM, "pre-mapped stream", QOR_CLASS_PREMAP_STREAM, true, QOR_NODE_SOURCE,
       HeldIn::kStreams, QOR_FIRST_PREMAP_STREAM_ID, QOR_LAST_PREMAP_STREAM_ID,
       &CQORObjTree::premapStreamIds},
      {QOR_NODE_UTILITY_STREAM, "utility stream", QOR_CLASS_UTILITY_STREAM, true, QOR_NODE_SOURCE,
       HeldIn::kStreams, QOR_FIRST_UTILITY_STREAM_ID, QOR_LAST_UTILITY_STREAM_ID,
       &CQORObjTree::utilityStreamIds},
      {QOR_NODE_USER_STREAM, "user stream", QOR_CLASS_USER_STREAM, true, QOR_NODE_SOURCE,
       HeldIn::kStreams, QOR_FIRST_USER_STREAM_ID, QOR_LAST_USER_STREAM_ID,
       &CQORObjTree::userStreamIds},
      {QOR_NODE_COLLECTION, "container", 0, false, QOR_NODE_AREA, HeldIn::kChildren, 0, 0, nullptr},
  };

  // CQORObjTree::GetNode, inline in the public header, names the ranges and
  // the tables' storage positions itself (a Windows host imports the class's
  // static data, which is then no constant expression there): they must be
  // the ones described here.
  static constexpr bool Describes(QOR_OBJ_NODE_TYPE kind, unsigned long first, unsigned long last,
                                  CIdPointers* CQORObjTree::*table) {
    const KindInfo& entry = kAll[static_cast<std::size_t>(kind)];
    return entry.first == first && entry.last == last && entry.table == table;
  }
  // GetNode reads the tables in the tree's storage, whose positions follow
  // the kinds with ids in the order of this list.
  static constexpr std::size_t StoragePosition(QOR_OBJ_NODE_TYPE kind) {
    std::size_t position = 0;
    for (std::size_t i = 0; i < static_cast<std::size_t>(kind); ++i) {
      if (kAll[i].HasIds()) ++position;
    }
    return position;
  }
  static constexpr bool GetNodeAgrees() {
    return StoragePosition(QOR_NODE_TAVRIN_COMP) == CQORObjTree::kTaCompIdTable &&
           StoragePosition(QOR_NODE_SIM_MODEL) == CQORObjTree::kSimModelIdTable &&
           StoragePosition(QOR_NODE_AREA) == CQORObjTree::kAreaIdTable &&
           StoragePosition(QOR_NODE_SOURCE) == CQORObjTree::kSourceIdTable &&
           StoragePosition(QOR_NODE_PROCESS_STREAM) == CQORObjTree::kProcessStreamIdTable &&
           StoragePosition(QOR_NODE_PREMAP_STREAM) == CQORObjTree::kPremapStreamIdTable &&
           StoragePosition(QOR_NODE_UTILITY_STREAM) == CQORObjTree::kUtilityStreamIdTable &&
           StoragePosition(QOR_NODE_USER_STREAM) == CQORObjTree::kUserStreamIdTable &&
           Describes(QOR_NODE_PROCESS_STREAM, QOR_FIRST_PROCESS_STREAM_ID,
                     QOR_LAST_PROCESS_STREAM_ID, &CQORObjTree::processStreamIds) &&
           Describes(QOR_NODE_PREMAP_STREAM, QOR_FIRST_PREMAP_STREAM_ID, QOR_LAST_PREMAP_STREAM_ID,
                     &CQORObjTree::premapStreamIds) &&
           Describes(QOR_NODE_UTILITY_STREAM, QOR_FIRST_UTILITY_STREAM_ID,
                     QOR_LAST_UTILITY_STREAM_ID, &CQORObjTree::utilityStreamIds) &&
           Describes(QOR_NODE_USER_STREAM, QOR_FIRST_USER_STREAM_ID, QOR_LAST_USER_STREAM_ID,
                     &CQORObjTree::userStreamIds) &&
           Describes(QOR_NODE_TAVRIN_COMP, QOR_FIRST_TACOMP_ID, QOR_LAST_TACOMP_ID,
                     &CQORObjTree::taCompIds) &&
           Describes(QOR_NODE_SIM_MODEL, QOR_FIRST_SIM_MODEL_ID, QOR_LAST_SIM_MODEL_ID,
                     &CQORObjTree::simModelIds) &&
           Describes(QOR_NODE_AREA, QOR_FIRST_AREA_ID, QOR_LAST_AREA_ID, &CQORObjTree::areaIds) &&
           Describes(QOR_NODE_SOURCE, QOR_FIRST_SOURCE_ID, QOR_LAST_SOURCE_ID,
                     &CQORObjTree::sourceIds);
  }
};

namespace kinds_detail {

constexpr std::size_t kCount = sizeof KindList::kAll / sizeof KindList::kAll[0];

constexpr std::size_t CountWhere(bool (*holds)(const KindInfo&)) {
  std::size_t count = 0;
  for (const KindInfo& entry : KindList::kAll) count += holds(entry) ? 1U : 0U;
  return count;
}
constexpr bool WithIds(const KindInfo& entry) {
  return entry.HasIds();
}
constexpr bool IsStream(const KindInfo& entry) {
  return entry.stream;
}

template <std::size_t kTables>
constexpr std::array<KindInfo, kTables> IdTables() {
  std::array<KindInfo, kTables> tables{};
  std::size_t next = 0;
  for (const KindInfo& entry : KindList::kAll) {
    if (entry.HasIds()) tables[next++] = entry;
  }
  return tables;
}

constexpr std::array<std::size_t, kCount> IdTableIndexes(std::size_t none) {
  std::array<std::size_t, kCount> indexes{};
  std::size_t next = 0;
  for (std::size_t i = 0; i < kCount; ++i) indexes[i] = KindList::kAll[i].HasIds() ? next++ : none;
  return indexes;
}

}  // namespace kinds_detail

// What the list tells, derived from it.
struct Kinds : KindList {
  static constexpr std::size_t kCount = kinds_detail::kCount;

  // Whether the list describes `kind` (a negative value it does not).
  static constexpr bool Known(std::int64_t kind) {
    return kind >= 0 && static_cast<std::uint64_t>(kind) < kCount;
  }
  // The entry of `kind`, or null for a value of no kind.
  static constexpr const KindInfo* Find(std::int64_t kind) {
    return Known(kind) ? &kAll[static_cast<std::size_t>(kind)] : nullptr;
  }
  // The entry of `kind`, the unknown kind's for a value of no kind.
  static constexpr const KindInfo& Of(std::int64_t kind) {
    return kAll[Known(kind) ? static_cast<std::size_t>(kind) : 0];
  }

  // ---- The id tables ----
  // The kinds with ids, in the order of the kinds (the streams so in the
  // order DeleteStreamsSet deletes them), and a kind's position among them.
  static constexpr std::size_t kIdTableCount = kinds_detail::CountWhere(&kinds_detail::WithIds);
  static constexpr std::array<KindInfo, kIdTableCount> kIdTables =
      kinds_detail::IdTables<kIdTableCount>();
  static constexpr std::array<std::size_t, kCount> kIdTableIndexes =
      kinds_detail::IdTableIndexes(kIdTableCount);
  // The position of `kind` among the id tables, kIdTableCount for a kind
  // without ids. O(1).
  static constexpr std::size_t IdTableIndex(std::int64_t kind) {
    return Known(kind) ? kIdTableIndexes[static_cast<std::size_t>(kind)] : kIdTableCount;
  }
  // The entry whose range holds `id`, or null (0, the unused block and ids
  // above 32 bits included).
  static constexpr const KindInfo* IdTableHolding(unsigned long id) {
    const std::size_t index = IdTableIndexHolding(id);
    return index < kIdTableCount ? &kIdTables[index] : nullptr;
  }
  // The same as a position among the id tables, kIdTableCount for none.
  static constexpr std::size_t IdTableIndexHolding(unsigned long id) {
    std::size_t index = 0;
    while (index < kIdTableCount && (id < kIdTables[index].first || id > kIdTables[index].last)) {
      ++index;
    }
    return index;
  }

  // ---- The stream classes ----
  static constexpr std::size_t kStreamCount = kinds_detail::CountWhere(&kinds_detail::IsStream);
  static constexpr bool IsStreamKind(std::int64_t kind) { return Of(kind).stream; }
  // The kind kept for a stream class code, QOR_NODE_UNKNOWN for none.
  static constexpr QOR_OBJ_NODE_TYPE StreamKindOf(unsigned long streamClass) {
    for (const KindInfo& entry : kAll) {
      if (entry.stream && entry.classCode == streamClass) return entry.kind;
    }
    return QOR_NODE_UNKNOWN;
  }

  // ---- The callbacks ----
  // The kinds the host hears come and go, with the reasons it is told; streams
  // and containers never call back.
  struct Reasons {
    QOR_OBJ_NODE_TYPE kind;
    enumQORObjTreeReason added;
    enumQORObjTreeReason deleted;
  };
  static constexpr Reasons kCallingKinds[] = {
      {QOR_NODE_SOURCE, QOR_REASON_SOURCE_ADDED, QOR_REASON_SOURCE_DELETED},
      {QOR_NODE_AREA, QOR_REASON_AREA_ADDED, QOR_REASON_AREA_DELETED},
      {QOR_NODE_SIM_MODEL, QOR_REASON_SIMMODEL_ADDED, QOR_REASON_SIMMODEL_DELETED},
      {QOR_NODE_TAVRIN_COMP, QOR_REASON_TACOMP_ADDED, QOR_REASON_TACOMP_DELETED},
  };
  // The entry of `kind` among kCallingKinds, null for a kind that never calls
  // back.
  static constexpr const Reasons* CallingKind(std::int64_t kind) {
    for (const Reasons& entry : kCallingKinds) {
      if (entry.kind == kind) return &entry;
    }
    return nullptr;
  }
  static constexpr bool CallsBack(std::int64_t kind) { return CallingKind(kind) != nullptr; }

  // ---- What must agree ----
  static constexpr bool Indexed() {
    for (std::size_t i = 0; i < kCount; ++i) {
      if (static_cast<std::size_t>(kAll[i].kind) != i) return false;
    }
    return true;
  }
  // Every range lies in 32 bits, starts above 0, and no two overlap; every
  // kind with ids has a range and every stream kind has ids and a class
  // code, unique among the streams.
  static constexpr bool Consistent() {
    for (const KindInfo& entry : kAll) {
      if (entry.HasIds() != (entry.first != 0) || entry.first > entry.last) return false;
      if (entry.stream && (!entry.HasIds() || entry.classCode == 0)) return false;
      if (entry.stream && StreamKindOf(entry.classCode) != entry.kind) return false;
      if (entry.heldIn == HeldIn::kStreams && !entry.stream) return false;
      const std::size_t table = IdTableIndex(entry.kind);
      if (entry.HasIds() &&
          (IdTableIndexHolding(entry.first) != table || IdTableIndexHolding(entry.last) != table)) {
        return false;
      }
    }
    return true;
  }
  // CQORObjTreeNode::IsStream, inline in the public header, tests the block
  // of kinds from the process to the user stream.
  static constexpr bool StreamsAreOneBlock() {
    for (const KindInfo& entry : kAll) {
      const bool inBlock =
          entry.kind >= QOR_NODE_PROCESS_STREAM && entry.kind <= QOR_NODE_USER_STREAM;
      if (entry.stream != inBlock) return false;
    }
    return true;
  }
};

static_assert(Kinds::Indexed(), "the kinds are listed by their values");
static_assert(Kinds::kIdTableCount == KindList::kTreeTables,
              "CQORObjTree::kIdTableCount gives the tree one table's storage per kind with ids");
static_assert(Kinds::kCount == QOR_NODE_COLLECTION + 1, "one entry for every kind");
static_assert(Kinds::Consistent(), "ranges, tables and stream classes agree");
static_assert(Kinds::StreamsAreOneBlock(), "CQORObjTreeNode::IsStream's block of stream kinds");
static_assert(Kinds::GetNodeAgrees() && Kinds::kIdTableCount == 4 + Kinds::kStreamCount,
              "GetNode's ranges and members; every other kind with ids is a stream");

}  // namespace qortree_internal

QORTREE_NAMESPACE_END

#endif  // QORTREE_SRC_TREE_KINDS_H_
