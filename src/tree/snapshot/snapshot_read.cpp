// Loading a snapshot: the bytes are checked and decoded into a new tree built
// aside, which replaces this tree's content only once it is complete and
// valid. Nothing in the bytes is trusted: every count is bounded by the bytes
// left, every id by its kind's range and the table's state, every parent by
// the kinds that may hold the node, every name by its collection.
#include <algorithm>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "compmap/comp_map_filing.h"
#include "node/node_access.h"
#include "qortree/node_holder.h"
#include "qortree/obj_tree.h"
#include "qortree/typed_tree.h"
#include "tree/filed_texts.h"
#include "tree/kinds.h"
#include "tree/snapshot/mapped_file.h"
#include "tree/snapshot/snapshot_format.h"
#include "tree/snapshot/snapshots.h"
#include "tree/tree_internal.h"

QORTREE_NAMESPACE_BEGIN

using qortree_internal::StructureLocked;

using namespace qortree_snapshot;

namespace {

using Node = CQORObjTreeNode;
using qortree_internal::kSimulatorContainer;
using qortree_internal::kTaCompContainer;

using qortree_internal::HeldIn;
using qortree_internal::Kinds;

// The id tables a snapshot restores, in the order of its id tables section.
constexpr std::size_t kTableCount = Kinds::kIdTableCount;
// The nodes section of versions 1 to 3 codes the kinds by their values and
// the id tables section holds one table per kind with ids: another kind is
// a new format version (and a reader that tells the versions apart).
static_assert(Kinds::kCount == 10 && kTableCount == 8 && kFormatVersion == 3,
              "the kinds of snapshot versions 1 to 3");

// The kinds a record may carry: every kind that stands in a tree.
bool RecordKind(unsigned code) {
  return Kinds::Known(code) && Kinds::Of(code).heldIn != HeldIn::kNothing;
}

// Whether some kind stands under nodes of `kind`: such a node holds
// collections of its own.
constexpr bool HoldsNodes(QOR_OBJ_NODE_TYPE kind) {
  for (const qortree_internal::KindInfo& entry : Kinds::kAll) {
    if (entry.heldIn != HeldIn::kNothing && entry.heldIn != HeldIn::kRoot && entry.parent == kind) {
      return true;
    }
  }
  return false;
}

// The container a member of `kind` stands in: only models and components
// stand in containers.
const char* ContainerOf(QOR_OBJ_NODE_TYPE kind) {
  assert(kind == QOR_NODE_SIM_MODEL || kind == QOR_NODE_TAVRIN_COMP);
  return kind == QOR_NODE_SIM_MODEL ? kSimulatorContainer : kTaCompContainer;
}

// Whether a node of `kind` may stand under `parent` (null: the root
// collection): the parent's kind is the one the kinds give, and a member of
// a container stands in the container of its own kind.
bool ParentFits(QOR_OBJ_NODE_TYPE kind, const Node* parent) {
  const qortree_internal::KindInfo& info = Kinds::Of(kind);
  if (info.heldIn == HeldIn::kRoot) return parent == nullptr;
  if (parent == nullptr || parent->NodeType() != info.parent) return false;
  return info.parent != QOR_NODE_COLLECTION || std::strcmp(parent->Name(), ContainerOf(kind)) == 0;
}

// Groups `count` items by bucket, keeping their order within each: calls
// place(i, at) with the place `at` that item i takes among the grouped items,
// and gives where each of the `buckets` groups starts there (one value more,
// the end). One pass to count and one to place: O(count + buckets).
template <class BucketOf, class Place>
std::vector<std::size_t> GroupByBucket(std::size_t count, std::size_t buckets, BucketOf bucketOf,
                                       Place place) {
  std::vector<std::size_t> starts(buckets + 1, 0);
  for (std::size_t i = 0; i < count; ++i) ++starts[bucketOf(i) + 1];
  for (std::size_t b = 0; b < buckets; ++b) starts[b + 1] += starts[b];
  std::vector<std::size_t> next(starts.begin(), starts.end() - 1);
  for (std::size_t i = 0; i < count; ++i) place(i, next[bucketOf(i)]++);
  return starts;
}

// The sections of a snapshot's content, in order, each as a reader of its
// payload. Versions 1 and 2 give each section's tag and length before its
// payload (Inline); version 3 lists them in a table after the payloads,
// which lie one after another (Listed).
class Sections {
 public:
  // The content of a version 1 or 2 file.
  static Sections Inline(ByteReader content) {
    return Sections(content, ByteReader(nullptr, 0), true);
  }
  // The payloads of a version 3 file and its table of `count` sections;
  // false when their lengths do not add up to the payloads exactly.
  static bool Listed(ByteReader payloads, ByteReader table, Sections& sections) {
    std::uint64_t total = 0;
    // The table's size is a whole number of entries (the caller made it so).
    for (ByteReader entries = table; !entries.AtEnd();) {
      static_cast<void>(entries.KnownU8());
      const std::uint64_t length = entries.KnownU64();
      if (length > payloads.Left() - total) return false;
      total += length;
    }
    if (total != payloads.Left()) return false;
    sections = Sections(payloads, table, false);
    return true;
  }

  bool AtEnd() const { return inline_ ? content_.AtEnd() : table_.AtEnd(); }
  // The next section's tag, and a reader of its payload.
  bool Next(unsigned& tag, ByteReader& section) {
    std::uint64_t length = 0;
    if (inline_) {
      if (!content_.U8(tag) || !content_.Varint(length)) return false;
    } else if (table_.U8(tag)) {
      // Listed found every entry whole.
      length = table_.KnownU64();
    } else {
      return false;
    }
    if (length > content_.Left()) return false;
    section = ByteReader(content_.KnownBytes(static_cast<std::size_t>(length)),
                         static_cast<std::size_t>(length));
    return true;
  }
  // Whether a next section comes and carries `tag`.
  bool NextTagIs(unsigned tag) const {
    ByteReader peek = inline_ ? content_ : table_;
    unsigned found = 0;
    return peek.U8(found) && found == tag;
  }

 private:
  Sections(ByteReader content, ByteReader table, bool isInline)
      : content_(content), table_(table), inline_(isInline) {}

  ByteReader content_;  // the content (Inline) or the payloads (Listed) not read yet
  ByteReader table_;    // the table's entries not read yet (Listed)
  bool inline_;
};

// Decodes the content sections into an empty tree's root collection, id
// tables and component map. `Access` is the tree's own path to what a held
// node keeps. Every method returns false as soon as the bytes are not a valid
// snapshot; what was placed so far is then the caller's to discard, and the
// nodes made but not placed yet go with the decoder.
template <class Access>
class SnapshotDecoder {
 public:
  SnapshotDecoder(CIdPointers* const (&tables)[kTableCount], TBSTree<Node>* root, CtaCompMap& map,
                  qortree_internal::FiledTexts*& filed)
      : root_(root), map_(map), filed_(filed) {
    for (std::size_t i = 0; i < kTableCount; ++i) tables_[i] = tables[i];
  }
  // Frees the nodes made but never placed (a refused file): a placed node
  // belongs to its collection, and with it to the tree being built. A node
  // that is not placed holds no collection yet.
  ~SnapshotDecoder() {
    for (Node* node : nodes_) {
      if (!Access::IsHeld(node)) delete node;
    }
  }
  SnapshotDecoder(const SnapshotDecoder&) = delete;
  SnapshotDecoder& operator=(const SnapshotDecoder&) = delete;

  bool Decode(Sections& content) {
    ByteReader nodes(nullptr, 0);
    ByteReader idTables(nullptr, 0);
    ByteReader links(nullptr, 0);
    ByteReader map(nullptr, 0);
    if (!Section(content, kNodesSection, nodes) || !Section(content, kIdTablesSection, idTables) ||
        !Section(content, kLinksSection, links) || !Section(content, kCompMapSection, map)) {
      return false;
    }
    // The tables come first, so that each node is registered while its
    // record is read; the node count bounds their marks.
    std::size_t nodeCount = 0;
    if (!nodes.Count(nodeCount, kMinNodeRecord) || !IdTables(idTables, nodeCount)) return false;
    if (!Nodes(nodes, nodeCount) || !TablesFilled()) return false;
    if (!Links(links) || !CompMap(map)) return false;
    if (content.NextTagIs(kComponentFilingsSection)) {
      ByteReader filings(nullptr, 0);
      if (!Section(content, kComponentFilingsSection, filings) || !Filings(filings)) return false;
    }
    return AreasComplete() && OnlyOptionalSectionsLeft(content);
  }

 private:
  // The next section, which must carry `tag`, as a reader of its payload.
  static bool Section(Sections& content, SectionTag tag, ByteReader& section) {
    unsigned found = 0;
    return content.Next(found, section) && found == tag;
  }

  static bool OnlyOptionalSectionsLeft(Sections& content) {
    while (!content.AtEnd()) {
      unsigned tag = 0;
      ByteReader skipped(nullptr, 0);
      if (!content.Next(tag, skipped) || (tag & kOptionalSectionBit) == 0) return false;
    }
    return true;
  }

  // ---- Nodes ---------------------------------------------------------------------

  // Every record is read, its node made and registered under its id first;
  // then each collection is built in one go from its members, which the file
  // holds in ascending name order (the build verifies it, which also refuses
  // a name given twice).
  bool Nodes(ByteReader& section, std::size_t count) {
    nodes_.reserve(count);
    ids_.reserve(count);
    collections_.reserve(count);
    holding_.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
      if (!NodeRecord(section)) return false;
    }
    return section.AtEnd() && BuildCollections();
  }

  // One record: the node is made, checked against its parent and registered
  // under its id. It is placed once every record is read.
  bool NodeRecord(ByteReader& section) {
    unsigned kindCode = 0;
    std::uint32_t id = 0;
    std::uint64_t parentRef = 0;
    typename Access::Span texts[Access::kTextCount] = {};
    if (!section.U8(kindCode) || !RecordKind(kindCode)) return false;
    if (!section.U32(id) || !section.Varint(parentRef) || parentRef > nodes_.size()) return false;
    if (!section.Text(texts[Access::kName].bytes, texts[Access::kName].length)) return false;
    // The optional texts in the order the file holds them.
    for (const int field :
         {Access::kDisplayName, Access::kModel, Access::kConfig, Access::kSource}) {
      bool present = false;
      if (!section.OptionalText(texts[field].bytes, texts[field].length, present)) return false;
    }
    std::uint64_t origin = 0;
    std::uint64_t data = 0;
    if (!section.Varint(origin) || origin > 0xFFFFFFFFu || !section.U64(data)) return false;

    const QOR_OBJ_NODE_TYPE kind = static_cast<QOR_OBJ_NODE_TYPE>(kindCode);
    const std::size_t parentPlace = static_cast<std::size_t>(parentRef);
    Node* parent = parentPlace == 0 ? nullptr : nodes_[parentPlace - 1];
    if (!ParentFits(kind, parent) || !IdFits(kind, id)) return false;
    if (kind == QOR_NODE_COLLECTION && !IsContainerName(texts[Access::kName])) return false;
    // The adds' rules on names: a stream has one, and only a source with a
    // name takes streams.
    if (Kinds::IsStreamKind(kind) &&
        (texts[Access::kName].length == 0 || parent == nullptr || parent->Name()[0] == '\0')) {
      return false;
    }

    Node* node = Access::Make(kind, texts);
    nodes_.push_back(node);  // owned by the decoder until it is placed
    node->SetOriginType(static_cast<QOR_OBJ_ORIGIN_TYPE>(static_cast<std::int32_t>(origin)));
    node->SetData(data);
    // The parent is set while the node is not held yet: afterwards only the
    // tree's own path may change it.
    node->SetParent(parent);
    ids_.push_back(id);
    collections_.push_back(CollectionOf(kind, parentPlace));
    holding_.push_back(kNoHolding);
    if (HoldsNodes(kind)) {
      holding_.back() = static_cast<std::uint32_t>(holders_.size());
      holders_.push_back(node);
    }
    if (kind == QOR_NODE_AREA) areas_.push_back(node);
    return Register(kind, id, node);
  }

  // Registers `node` under `id` in its kind's table (which sets the node's
  // id), unless the kind has none. An id given twice finds its slot taken;
  // ReplaceItem refuses an id that is free or above the mark.
  bool Register(QOR_OBJ_NODE_TYPE kind, std::uint32_t id, Node* node) {
    CIdPointers* table = TableOf(kind);
    if (table == nullptr) return true;
    if (table->GetItem(id) != nullptr || table->ReplaceItem(id, node) == 0) return false;
    ++live_[Kinds::IdTableIndex(kind)];
    return true;
  }

  static bool IsContainerName(const typename Access::Span& name) {
    for (const char* container : {kSimulatorContainer, kTaCompContainer}) {
      if (name.length == std::strlen(container) &&
          std::memcmp(name.bytes, container, name.length) == 0) {
        return true;
      }
    }
    return false;
  }

  // Containers carry id 0; every other kind an id of its table's range.
  bool IdFits(QOR_OBJ_NODE_TYPE kind, std::uint32_t id) const {
    const CIdPointers* table = TableOf(kind);
    if (table == nullptr) return id == 0;
    return id >= table->FirstId() && id <= table->LastId();
  }

  // The collection a node of `kind` goes into: 0 the root collection; for a
  // parent that is holder h (sources, areas and containers are numbered as
  // they come, from 0), 2h + 1 its children and 2h + 2 its streams. Only
  // those kinds can be a parent (ParentFits).
  std::uint32_t CollectionOf(QOR_OBJ_NODE_TYPE kind, std::size_t parentPlace) const {
    if (parentPlace == 0) return 0;
    const std::uint32_t holder = holding_[parentPlace - 1];
    assert(holder != kNoHolding);
    const bool stream = Kinds::Of(kind).heldIn == HeldIn::kStreams;
    return 2 * holder + (stream ? 2 : 1);
  }

  // Groups the records by collection (keeping their order) and builds the
  // collections in the order of their holders, which is record order, so
  // that every holder is placed before its own collections are built.
  bool BuildCollections() {
    const std::size_t count = 2 * holders_.size() + 1;
    std::vector<void*> members(nodes_.size());
    // Each entry records its node's id for the listings.
    std::vector<unsigned long> memberIds(nodes_.size());
    const std::vector<std::size_t> starts = GroupByBucket(
        nodes_.size(), count, [this](std::size_t i) { return collections_[i]; },
        [&](std::size_t i, std::size_t at) {
          members[at] = nodes_[i];
          memberIds[at] = ids_[i];
        });
    std::vector<CTreeNode*> entries(nodes_.size());
    for (std::size_t c = 0; c < count; ++c) {
      const std::size_t start = starts[c];
      const std::size_t size = starts[c + 1] - start;
      if (size == 0) continue;
      Node* holder = c == 0 ? nullptr : holders_[(c - 1) / 2];
      TBSTree<Node>* collection = c == 0             ? root_
                                  : (c - 1) % 2 == 0 ? holder->Children()
                                                     : holder->Streams();
      if (collection->BuildFromSorted(members.data() + start, size, entries.data() + start,
                                      memberIds.data() + start) == 0) {
        return false;
      }
      for (std::size_t m = start; m < start + size; ++m) {
        Access::Hold(static_cast<Node*>(members[m]), entries[m]);
      }
    }
    return true;
  }

  // Every area holds both containers (ParentFits and the name check let no
  // other child in).
  bool AreasComplete() const {
    for (const Node* area : areas_) {
      if (area->FindChildNode(kSimulatorContainer) == nullptr ||
          area->FindChildNode(kTaCompContainer) == nullptr) {
        return false;
      }
    }
    return true;
  }

  // ---- Id tables -----------------------------------------------------------------

  // Each table is brought to the saved state through its own interface,
  // before any node is read: every id up to the high-water mark handed out,
  // then the free ids released in their saved order (which is the order
  // they will be handed out again). Every slot below a mark is a live
  // node's or free, so a mark can be no higher than the nodes and the free
  // ids the file holds; TablesFilled checks it exactly once the nodes are
  // registered.
  bool IdTables(ByteReader& section, std::size_t nodeCount) {
    for (std::size_t i = 0; i < kTableCount; ++i) {
      if (!IdTable(section, *tables_[i], nodeCount, free_[i])) return false;
    }
    return section.AtEnd();
  }

  bool IdTable(ByteReader& section, CIdPointers& table, std::size_t nodeCount,
               std::size_t& freeCount) {
    std::uint32_t top = 0;
    if (!section.U32(top) || !section.Count(freeCount, kFreeIdRecord)) return false;
    const std::uint64_t rangeSize = std::uint64_t{table.LastId()} - table.FirstId() + 1;
    if (top > rangeSize || top > std::uint64_t{nodeCount} + freeCount || freeCount > top) {
      return false;
    }
    // The table is new and its range holds `top` ids: none is refused.
    for (std::uint32_t i = 0; i < top; ++i) {
      const int allocated = table.AllocateId(nullptr);
      assert(allocated != 0 && "a new table hands out every id of its range");
      static_cast<void>(allocated);
    }
    table.ReserveReleases(static_cast<std::uint32_t>(freeCount));
    // Count found room for every id.
    for (std::size_t i = 0; i < freeCount; ++i) {
      if (table.ReleaseId(section.KnownU32()) == 0) return false;
    }
    return true;
  }

  // Each table's mark covers exactly its live nodes and its free ids.
  bool TablesFilled() const {
    for (std::size_t i = 0; i < kTableCount; ++i) {
      if (tables_[i]->TopIndex() != std::uint64_t{live_[i]} + free_[i]) return false;
    }
    return true;
  }

  CIdPointers* TableOf(QOR_OBJ_NODE_TYPE kind) const {
    const std::size_t index = Kinds::IdTableIndex(kind);
    return index < kTableCount ? tables_[index] : nullptr;
  }

  // ---- Mapping links -------------------------------------------------------------

  // Each pair names a registered component and model; a component links to
  // one model (a second pair for it finds its creator set). The links of
  // each model are then built in one go, in name order, which refuses a
  // model linking two components of one name.
  bool Links(ByteReader& section) {
    std::size_t count = 0;
    if (!section.Count(count, kLinkRecord)) return false;
    const CIdPointers& models = *TableOf(QOR_NODE_SIM_MODEL);
    std::vector<Link> links;
    links.reserve(count);
    // Count found room for every pair.
    for (std::size_t i = 0; i < count; ++i) {
      const std::uint32_t taCompId = section.KnownU32();
      const std::uint32_t simModelId = section.KnownU32();
      // The tables register only nodes of their own kind.
      Node* taComp = static_cast<Node*>(TableOf(QOR_NODE_TAVRIN_COMP)->GetItem(taCompId));
      Node* model = static_cast<Node*>(models.GetItem(simModelId));
      if (taComp == nullptr || model == nullptr || taComp->Creator() != nullptr) return false;
      Access::AttachCreator(taComp, model);
      links.push_back({simModelId - models.FirstId(), taComp});
    }
    return section.AtEnd() && FileLinks(links, models);
  }

  struct Link {
    std::uint32_t modelSlot;  // the model's slot in its table
    Node* taComp;
  };

  // Groups the links by model (keeping their order) and builds each model's
  // collection of links.
  bool FileLinks(const std::vector<Link>& links, const CIdPointers& models) {
    const std::uint32_t modelSlots = models.TopIndex();
    std::vector<const Link*> byModel(links.size());
    const std::vector<std::size_t> starts = GroupByBucket(
        links.size(), modelSlots, [&links](std::size_t i) { return links[i].modelSlot; },
        [&](std::size_t i, std::size_t at) { byModel[at] = &links[i]; });
    LinkBuild build;
    for (std::uint32_t m = 0; m < modelSlots; ++m) {
      if (starts[m + 1] == starts[m]) continue;
      // The slot holds the model every link of the group named.
      Node* model = static_cast<Node*>(models.GetItemAt(m));
      if (!build.Run(model, byModel.data() + starts[m], starts[m + 1] - starts[m])) return false;
    }
    return true;
  }

  // Builds one model's links from its components, its holders and entries
  // kept between models so that each model costs no allocations of its own
  // beyond its holders and its collection.
  class LinkBuild {
   public:
    LinkBuild() = default;
    LinkBuild(const LinkBuild&) = delete;
    LinkBuild& operator=(const LinkBuild&) = delete;
    ~LinkBuild() { Discard(); }

    // The links of `model`, one per component of `links`.
    // REQUIRES: the previous Run, if any, succeeded (a failed load stops).
    bool Run(Node* model, const Link* const* links, std::size_t count) {
      assert(holders_.empty());
      // The file gives a model's components in their preorder, which is
      // name order unless they stand in several areas; only then are they
      // sorted here.
      taComps_.clear();
      for (std::size_t i = 0; i < count; ++i) taComps_.push_back(links[i]->taComp);
      if (!Ascending()) {
        std::sort(taComps_.begin(), taComps_.end(), [](const Node* a, const Node* b) {
          return Node::CompareKeys(a->Key(), b->Key()) < 0;
        });
      }
      ids_.clear();
      holders_.reserve(count);  // so that no push below fails with a holder in hand
      for (Node* taComp : taComps_) {
        holders_.push_back(new CQORObjTreeNodeHolder(taComp));
        ids_.push_back(taComp->Id());
      }
      entries_.resize(count);
      TBSTree<CQORObjTreeNodeHolder>* collection = Access::LinksOf(model);
      if (collection->BuildFromSorted(holders_.data(), count, entries_.data(), ids_.data()) == 0) {
        return false;
      }
      holders_.clear();  // now the collection's
      return true;
    }

   private:
    bool Ascending() const {
      for (std::size_t i = 1; i < taComps_.size(); ++i) {
        if (Node::CompareKeys(taComps_[i - 1]->Key(), taComps_[i]->Key()) >= 0) return false;
      }
      return true;
    }
    // Frees the holders that no collection took.
    void Discard() {
      for (void* holder : holders_) delete static_cast<CQORObjTreeNodeHolder*>(holder);
      holders_.clear();
    }

    std::vector<Node*> taComps_;
    std::vector<void*> holders_;  // owned until a collection takes them
    std::vector<unsigned long> ids_;
    std::vector<CTreeNode*> entries_;
  };

  // ---- Component map -------------------------------------------------------------

  // Both maps, keys strictly ascending byte by byte (the map's own order, so
  // no key comes twice), texts as the map holds them: non-empty, one line
  // each.
  bool CompMap(ByteReader& section) {
    for (int selector = 0; selector < 2; ++selector) {
      if (!CompMapKeys(section, selector)) return false;
    }
    return section.AtEnd();
  }

  // One map's keys, each with its texts.
  bool CompMapKeys(ByteReader& section, int selector) {
    std::size_t keyCount = 0;
    if (!section.Count(keyCount, kMinMapKeyRecord)) return false;
    std::string previous;
    for (std::size_t i = 0; i < keyCount; ++i) {
      const char* key = nullptr;
      std::size_t keyLength = 0;
      if (!section.Text(key, keyLength) || keyLength == 0) return false;
      if (i != 0 && previous.compare(0, previous.size(), key, keyLength) >= 0) return false;
      previous.assign(key, keyLength);
      if (!CompMapTexts(section, selector, previous.c_str())) return false;
    }
    return true;
  }

  // The texts of one key: each non-empty, one line, filed in place with the
  // length read (the reader has refused a NUL among them). The entry is made
  // also for a key without texts.
  bool CompMapTexts(ByteReader& section, int selector, const char* key) {
    std::size_t textCount = 0;
    if (!section.Count(textCount, kMinMapTextRecord)) return false;
    CStrList& list = qortree_internal::CompMapFiling::ListOf(map_, key, selector);
    // The index is made for the texts to come, but for no more than
    // kTextsReservedAhead before they are read: a count that lies (a few
    // bytes of file claiming millions of texts) then costs a small index,
    // not one far larger than the file. A longer list grows from there.
    list.Reserve(std::min(textCount, kTextsReservedAhead));
    for (std::size_t t = 0; t < textCount; ++t) {
      const char* text = nullptr;
      std::size_t length = 0;
      if (!section.Text(text, length) || length == 0) return false;
      if (std::memchr(text, '\n', length) != nullptr) return false;
      list.AddText(text, length);
    }
    return true;
  }

  // ---- Component filings ------------------------------------------------------------

  // Records in strictly ascending id order (so none comes twice), each of a
  // component the nodes section made, with known flags only.
  bool Filings(ByteReader& section) {
    std::size_t count = 0;
    if (!section.Count(count, kMinFilingRecord) || count == 0) return false;
    filed_ = new qortree_internal::FiledTexts;
    std::uint32_t previous = 0;
    // Count found room for every record's id and flags, which each record
    // reads before anything else: the bytes of the records after it remain.
    for (std::size_t i = 0; i < count; ++i) {
      const std::uint32_t id = section.KnownU32();
      const unsigned flags = section.KnownU8();
      if ((i != 0 && id <= previous) || flags == 0 || (flags & ~kFilingFlags) != 0) return false;
      previous = id;
      const CIdBased* taComp = TableOf(QOR_NODE_TAVRIN_COMP)->GetItem(id);
      if (taComp == nullptr) return false;
      qortree_internal::FiledTexts::Record& record = filed_->Make(id);
      record.unfiled = (flags & kFilingUnfiled) != 0;
      if ((flags & kFilingKey) != 0 && !FilingText(section, record.key, record.hasKey))
        return false;
      if ((flags & kFilingDisplay) != 0 &&
          !FilingText(section, record.display, record.hasDisplay)) {
        return false;
      }
    }
    return section.AtEnd();
  }

  static bool FilingText(ByteReader& section, std::string& to, bool& has) {
    const char* text = nullptr;
    std::size_t length = 0;
    if (!section.Text(text, length)) return false;
    to.assign(text, length);
    has = true;
    return true;
  }

  CIdPointers* tables_[kTableCount] = {};
  TBSTree<Node>* root_;
  CtaCompMap& map_;
  qortree_internal::FiledTexts*& filed_;  // the built tree's, made when the section is there
  // The most texts of one key whose room in the index is made before they
  // are read (see CompMapTexts).
  static constexpr std::size_t kTextsReservedAhead = 4096;
  // The value of holding_ for a record that can hold no collection.
  static constexpr std::uint32_t kNoHolding = 0xFFFFFFFFu;

  std::vector<Node*> nodes_;                // in record order
  std::vector<std::uint32_t> ids_;          // the id each record gives its node
  std::vector<std::uint32_t> collections_;  // the collection of each record (CollectionOf)
  std::vector<std::uint32_t> holding_;      // each record's number among the holders
  std::vector<Node*> holders_;              // the sources, areas and containers, in order
  std::vector<Node*> areas_;                // in record order
  std::size_t live_[kTableCount] = {};      // the nodes registered in each table
  std::size_t free_[kTableCount] = {};      // the free ids each table's record lists
};

// What the header (and for version 3 the trailer) of a file tell.
struct Header {
  std::uint32_t version = 0;
  std::uint64_t checksum = 0;
};

std::uint64_t LittleEndian(const unsigned char* at, std::size_t bytes) {
  std::uint64_t value = 0;
  for (std::size_t i = 0; i < bytes; ++i) value |= std::uint64_t{at[i]} << (8 * i);
  return value;
}

// Reads the header at `head` (kHeaderSize bytes, or all of a shorter file)
// and the trailer that ends at `end` (kTrailerSize bytes before it) of a
// file of `size` bytes: the magic, a version this reader reads (a newer one
// may mean anything; an older one than the first is no snapshot of ours)
// and a content length that is exactly what the file holds. False for
// anything else.
bool ReadHeader(const unsigned char* head, const unsigned char* end, std::uint64_t size,
                Header& header) {
  if (size < kStreamedHeaderSize || std::memcmp(head, kMagic, sizeof kMagic) != 0) return false;
  header.version = static_cast<std::uint32_t>(LittleEndian(head + kVersionOffset, 4));
  if (header.version == kFormatVersion) {
    if (size < kMinStreamedFile) return false;
    header.checksum = LittleEndian(end - 8, 8);
    return LittleEndian(end - 16, 8) == size - kStreamedHeaderSize - 16;
  }
  if (header.version != kHeaderedFormatVersion && header.version != kFirstFormatVersion) {
    return false;
  }
  if (size < kHeaderSize) return false;
  header.checksum = LittleEndian(head + kChecksumOffset, 8);
  return LittleEndian(head + kLengthOffset, 8) == size - kHeaderSize;
}

// MappedFile's check: the header and trailer of a file worth reading on.
bool HeaderAccepted(const unsigned char* head, const unsigned char* tailEnd,
                    std::uint64_t fileSize) {
  Header header;
  return ReadHeader(head, tailEnd, fileSize, header);
}

}  // namespace

using qortree_internal::NodeAccess;
using qortree_internal::Snapshots;

int Snapshots::BuildFromSnapshot(CQORObjTree& tree, const unsigned char* data, std::size_t size) {
  assert(tree.sources != nullptr && tree.sources->GetCount() == 0);
  // Load refuses null data before it builds anything.
  assert(data != nullptr);
  Header header;
  if (!ReadHeader(data, data + size, size, header)) return 0;
  // The checked bytes, and where the sections are.
  Sections sections = Sections::Inline(ByteReader(nullptr, 0));
  std::uint64_t computed = 0;
  if (header.version == kFormatVersion) {
    ChecksumStream stream;
    stream.Update(data, size - 8);
    computed = stream.Finish();
    const std::size_t count = static_cast<std::size_t>(LittleEndian(data + size - kTrailerSize, 4));
    const std::size_t listed = size - kMinStreamedFile;
    if (count > listed / kSectionEntrySize) return 0;
    const std::size_t tableStart = size - kTrailerSize - count * kSectionEntrySize;
    if (!Sections::Listed(ByteReader(data + kStreamedHeaderSize, tableStart - kStreamedHeaderSize),
                          ByteReader(data + tableStart, count * kSectionEntrySize), sections)) {
      return 0;
    }
  } else {
    const unsigned char* content = data + kHeaderSize;
    const std::size_t length = size - kHeaderSize;
    computed = header.version == kHeaderedFormatVersion
                   ? Checksum(data, content, length)
                   : Fnv1a(Fnv1a(kFnvBasis, data, kChecksumOffset), content, length);
    sections = Sections::Inline(ByteReader(content, length));
  }
  if (computed != header.checksum) return 0;

  struct Access {
    // A node's texts, as the decoder reads them, in the order of the fields.
    using Span = NodeAccess::TextSpan;
    enum : int {
      kTextCount = NodeAccess::kTextFieldCount,
      kName = NodeAccess::TextField::kName,
      kDisplayName = NodeAccess::TextField::kDisplayName,
      kModel = NodeAccess::TextField::kModel,
      kConfig = NodeAccess::TextField::kConfig,
      kSource = NodeAccess::TextField::kSource
    };
    static Node* Make(QOR_OBJ_NODE_TYPE kind, const Span (&texts)[kTextCount]) {
      return NodeAccess::MakeFromSpans(kind, texts);
    }
    static void Hold(Node* node, CTreeNode* entry) { NodeAccess::MarkHeld(node, entry); }
    static bool IsHeld(const Node* node) { return NodeAccess::HeldBy(node) != nullptr; }
    static void AttachCreator(Node* taComp, Node* model) {
      NodeAccess::AttachCreator(taComp, model);
    }
    static TBSTree<CQORObjTreeNodeHolder>* LinksOf(Node* model) { return model->Links(); }
  };
  CIdPointers* tables[kTableCount] = {};
  for (std::size_t i = 0; i < kTableCount; ++i) tables[i] = tree.*Kinds::kIdTables[i].table;
  SnapshotDecoder<Access> decoder(tables, tree.sources, tree.cmpMap, tree.filedTexts);
  return decoder.Decode(sections) ? 1 : 0;
}

int CQORObjTree::Load(const void* data, std::size_t size) {
  // The running deletion cascade still walks the nodes this would free.
  if (StructureLocked(*this)) return Snapshots::SnapshotOutcome(*this, QOR_FAILURE_LOCKED);
  // Built aside, with no callback; whatever it holds at the end (a half-built
  // tree, or this tree's old structures after the exchange) is freed without
  // any callback.
  CQORObjTree built;
  struct Discard {
    explicit Discard(CQORObjTree& aside) : tree(aside) {}
    Discard(const Discard&) = delete;
    Discard& operator=(const Discard&) = delete;
    ~Discard() { qortree_internal::TreeContent::FreeAll(tree); }
    CQORObjTree& tree;
  } discard(built);
  if (data == nullptr ||
      Snapshots::BuildFromSnapshot(built, static_cast<const unsigned char*>(data), size) == 0 ||
      built.Validate() == 0) {
    return Snapshots::SnapshotOutcome(*this, QOR_FAILURE_BAD_SNAPSHOT);
  }
  qortree_internal::TreeContent::ReplaceContent(*this, built);
  return Snapshots::SnapshotOutcome(*this, QOR_FAILURE_NONE);
}

int CQORObjTree::Load(const char* path) {
  if (StructureLocked(*this)) return Snapshots::SnapshotOutcome(*this, QOR_FAILURE_LOCKED);
  if (path == nullptr) return Snapshots::SnapshotOutcome(*this, QOR_FAILURE_IO);
  // The header is read and checked before anything else of the file, which
  // is then decoded where it is mapped.
  qortree_internal::MappedFile file;
  switch (file.Open(path, kHeaderSize, kTrailerSize, kStreamedHeaderSize, &HeaderAccepted)) {
    case qortree_internal::MappedFile::Outcome::kUnreadable:
      return Snapshots::SnapshotOutcome(*this, QOR_FAILURE_IO);
    case qortree_internal::MappedFile::Outcome::kNotAccepted:
      return Snapshots::SnapshotOutcome(*this, QOR_FAILURE_BAD_SNAPSHOT);
    case qortree_internal::MappedFile::Outcome::kMapped:
      break;
  }
  return Load(file.Data(), file.Size());
}

QORTREE_NAMESPACE_END
