// Loading a snapshot: the bytes are checked and decoded into a new tree built
// aside, which replaces this tree's content only once it is complete and
// valid. Nothing in the bytes is trusted: every count is bounded by the bytes
// left, every id by its kind's range and the table's state, every parent by
// the kinds that may hold the node, every name by its collection.
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "qortree/node_holder.h"
#include "qortree/obj_tree.h"
#include "qortree/typed_tree.h"
#include "tree/filed_texts.h"
#include "tree/snapshot_format.h"
#include "tree/tree_internal.h"

using namespace qortree_snapshot;

namespace {

using Node = CQORObjTreeNode;
using qortree_internal::kSimulatorContainer;
using qortree_internal::kTaCompContainer;

constexpr std::size_t kTableCount = 8;

bool IsContainerName(const Node* node, const char* name) {
  return node != nullptr && node->IsCollection() != 0 && std::strcmp(node->Name(), name) == 0;
}

// Whether a node of `kind` may stand under `parent` (null: the root
// collection).
bool ParentFits(QOR_OBJ_NODE_TYPE kind, const Node* parent) {
  switch (kind) {
    case QOR_NODE_SOURCE:
      return parent == nullptr;
    case QOR_NODE_AREA:
    case QOR_NODE_PROCESS_STREAM:
    case QOR_NODE_PREMAP_STREAM:
    case QOR_NODE_UTILITY_STREAM:
    case QOR_NODE_USER_STREAM:
      return parent != nullptr && parent->IsSource() != 0;
    case QOR_NODE_COLLECTION:
      return parent != nullptr && parent->IsArea() != 0;
    case QOR_NODE_SIM_MODEL:
      return IsContainerName(parent, kSimulatorContainer);
    case QOR_NODE_TAVRIN_COMP:
      return IsContainerName(parent, kTaCompContainer);
    default:
      return false;
  }
}

// A text read in place (not NUL-terminated) copied into `storage`, for the
// component map, which files terminated texts.
const char* Terminated(std::string& storage, const char* text, std::size_t length) {
  storage.assign(text, length);
  return storage.c_str();
}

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

  bool Decode(ByteReader& content) {
    ByteReader section(nullptr, 0);
    if (!Section(content, kNodesSection, section) || !Nodes(section)) return false;
    if (!Section(content, kIdTablesSection, section) || !IdTables(section)) return false;
    if (!Section(content, kLinksSection, section) || !Links(section)) return false;
    if (!Section(content, kCompMapSection, section) || !CompMap(section)) return false;
    if (NextTagIs(content, kComponentFilingsSection)) {
      if (!Section(content, kComponentFilingsSection, section) || !Filings(section)) return false;
    }
    return AreasComplete() && OnlyOptionalSectionsLeft(content);
  }

 private:
  // The next section's tag, and a reader of its payload.
  static bool NextSection(ByteReader& content, unsigned& tag, ByteReader& section) {
    std::uint64_t length = 0;
    const unsigned char* payload = nullptr;
    if (!content.U8(tag)) return false;
    if (!content.Varint(length) || length > content.Left()) return false;
    if (!content.Bytes(payload, static_cast<std::size_t>(length))) return false;
    section = ByteReader(payload, static_cast<std::size_t>(length));
    return true;
  }

  // The next section, which must carry `tag`, as a reader of its payload.
  static bool Section(ByteReader& content, SectionTag tag, ByteReader& section) {
    unsigned found = 0;
    return NextSection(content, found, section) && found == tag;
  }

  static bool NextTagIs(const ByteReader& content, SectionTag tag) {
    ByteReader peek = content;
    unsigned found = 0;
    return peek.U8(found) && found == tag;
  }

  static bool OnlyOptionalSectionsLeft(ByteReader& content) {
    while (!content.AtEnd()) {
      unsigned tag = 0;
      ByteReader skipped(nullptr, 0);
      if (!NextSection(content, tag, skipped) || (tag & kOptionalSectionBit) == 0) return false;
    }
    return true;
  }

  // ---- Nodes ---------------------------------------------------------------------

  // Every record is read and its node made first; then each collection is
  // built in one go from its members, which the file holds in ascending name
  // order (the build verifies it, which also refuses a name given twice).
  bool Nodes(ByteReader& section) {
    std::size_t count = 0;
    if (!section.Count(count, kMinNodeRecord)) return false;
    nodes_.reserve(count);
    ids_.reserve(count);
    holders_.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
      if (!NodeRecord(section)) return false;
    }
    return section.AtEnd() && BuildCollections();
  }

  // One record: the node is made and checked against its parent. It is
  // placed once every record is read.
  bool NodeRecord(ByteReader& section) {
    unsigned kindCode = 0;
    std::uint32_t id = 0;
    std::uint64_t parentRef = 0;
    typename Access::Span texts[Access::kTextCount] = {};
    if (!section.U8(kindCode) || kindCode < QOR_NODE_SOURCE || kindCode > QOR_NODE_COLLECTION) {
      return false;
    }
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
    Node* parent = parentRef == 0 ? nullptr : nodes_[static_cast<std::size_t>(parentRef - 1)];
    if (!ParentFits(kind, parent) || !IdFits(kind, id)) return false;
    if (kind == QOR_NODE_COLLECTION && !IsContainerName(texts[Access::kName])) return false;

    Node* node = Access::Make(kind, texts);
    nodes_.push_back(node);  // owned by the decoder until it is placed
    node->SetOriginType(static_cast<QOR_OBJ_ORIGIN_TYPE>(static_cast<std::int32_t>(origin)));
    node->SetData(data);
    // The parent is set while the node is not held yet: afterwards only the
    // tree's own path may change it.
    node->SetParent(parent);
    // The id is registered with the tables (which sets it) once they are read.
    ids_.push_back(id);
    holders_.push_back(HolderOf(kind, static_cast<std::size_t>(parentRef)));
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

  // The collection a node of `kind` goes into, numbered by its holder's
  // record: 0 the root collection; for the record at place p (counting from
  // 1), 2p - 1 its children and 2p its streams.
  static std::size_t HolderOf(QOR_OBJ_NODE_TYPE kind, std::size_t parentRef) {
    if (parentRef == 0) return 0;
    const bool stream = kind >= QOR_NODE_PROCESS_STREAM && kind <= QOR_NODE_USER_STREAM;
    return 2 * parentRef - (stream ? 0 : 1);
  }

  // Groups the records by collection (keeping their order) and builds the
  // collections holder by holder, in record order, so that every holder is
  // placed before its own collections are built.
  bool BuildCollections() {
    const std::size_t collections = 2 * nodes_.size() + 1;
    std::vector<std::size_t> starts(collections + 1, 0);
    for (const std::size_t holder : holders_) ++starts[holder + 1];
    for (std::size_t c = 0; c < collections; ++c) starts[c + 1] += starts[c];
    std::vector<void*> members(nodes_.size());
    // Each entry records its node's id for the listings: the id the tables
    // will register the node under (a load that fails there is discarded).
    std::vector<unsigned long> memberIds(nodes_.size());
    std::vector<std::size_t> next(starts.begin(), starts.end() - 1);
    for (std::size_t i = 0; i < nodes_.size(); ++i) {
      const std::size_t at = next[holders_[i]]++;
      members[at] = nodes_[i];
      memberIds[at] = ids_[i];
    }
    std::vector<CTreeNode*> entries(nodes_.size());
    // A collection of `size` members starting at `start`.
    const auto build = [&](TBSTree<Node>* collection, std::size_t start, std::size_t size) {
      if (collection->BuildFromSorted(members.data() + start, size, entries.data() + start,
                                      memberIds.data() + start) == 0)
        return false;
      for (std::size_t m = start; m < start + size; ++m) {
        Access::Hold(static_cast<Node*>(members[m]), entries[m]);
      }
      return true;
    };
    if (!build(root_, starts[0], starts[1] - starts[0])) return false;
    for (std::size_t i = 0; i < nodes_.size(); ++i) {
      const std::size_t children = 2 * i + 1;
      const std::size_t streams = 2 * i + 2;
      if (starts[children + 1] != starts[children] &&
          !build(nodes_[i]->Children(), starts[children],
                 starts[children + 1] - starts[children])) {
        return false;
      }
      if (starts[streams + 1] != starts[streams] &&
          !build(nodes_[i]->Streams(), starts[streams], starts[streams + 1] - starts[streams])) {
        return false;
      }
    }
    return true;
  }

  // Every area holds both containers (ParentFits and the name check let no
  // other child in).
  bool AreasComplete() const {
    for (const Node* node : nodes_) {
      if (node->IsArea() == 0) continue;
      if (node->FindChildNode(kSimulatorContainer) == nullptr ||
          node->FindChildNode(kTaCompContainer) == nullptr) {
        return false;
      }
    }
    return true;
  }

  // ---- Id tables -----------------------------------------------------------------

  // Each table is brought to the saved state through its own interface:
  // every id up to the high-water mark handed out, the free ids released in
  // their saved order (which is the order they will be handed out again),
  // then each node registered under its id.
  bool IdTables(ByteReader& section) {
    std::size_t live[kTableCount] = {};
    for (const Node* node : nodes_) {
      if (TableOf(node->NodeType()) != nullptr) ++live[node->NodeType() - 1];
    }
    for (std::size_t i = 0; i < kTableCount; ++i) {
      if (!IdTable(section, *tables_[i], live[i])) return false;
    }
    for (std::size_t i = 0; i < nodes_.size(); ++i) {
      CIdPointers* table = TableOf(nodes_[i]->NodeType());
      if (table == nullptr) continue;
      // An id given twice finds its slot taken; ReplaceItem refuses an id
      // that is free or above the mark.
      if (table->GetItem(ids_[i]) != nullptr || table->ReplaceItem(ids_[i], nodes_[i]) == 0) {
        return false;
      }
    }
    return section.AtEnd();
  }

  bool IdTable(ByteReader& section, CIdPointers& table, std::size_t live) {
    std::uint32_t top = 0;
    std::size_t freeCount = 0;
    if (!section.U32(top) || !section.Count(freeCount, kFreeIdRecord)) return false;
    // Every slot below the mark is either a live node's or free, so the mark
    // is bounded by what the file holds.
    const std::uint64_t rangeSize = std::uint64_t{table.LastId()} - table.FirstId() + 1;
    if (top > rangeSize || top != std::uint64_t{live} + freeCount) return false;
    for (std::uint32_t i = 0; i < top; ++i) {
      if (table.AllocateId(nullptr) == 0) return false;
    }
    for (std::size_t i = 0; i < freeCount; ++i) {
      std::uint32_t id = 0;
      if (!section.U32(id) || table.ReleaseId(id) == 0) return false;
    }
    return true;
  }

  CIdPointers* TableOf(QOR_OBJ_NODE_TYPE kind) const {
    if (kind < QOR_NODE_SOURCE || kind > QOR_NODE_USER_STREAM) return nullptr;
    return tables_[static_cast<std::size_t>(kind) - 1];
  }

  // ---- Mapping links -------------------------------------------------------------

  bool Links(ByteReader& section) {
    std::size_t count = 0;
    if (!section.Count(count, kLinkRecord)) return false;
    for (std::size_t i = 0; i < count; ++i) {
      std::uint32_t taCompId = 0;
      std::uint32_t simModelId = 0;
      if (!section.U32(taCompId) || !section.U32(simModelId)) return false;
      // The tables register only nodes of their own kind.
      Node* taComp = static_cast<Node*>(TableOf(QOR_NODE_TAVRIN_COMP)->GetItem(taCompId));
      Node* model = static_cast<Node*>(TableOf(QOR_NODE_SIM_MODEL)->GetItem(simModelId));
      if (taComp == nullptr || model == nullptr) return false;
      // A component links to one model; a model holds one component a name.
      if (taComp->Creator() != nullptr || model->FindLink(taComp->Name()) != 0) return false;
      Access::FileLink(model, taComp);
      Access::AttachCreator(taComp, model);
    }
    return section.AtEnd();
  }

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

  // The texts of one key: each non-empty, one line.
  bool CompMapTexts(ByteReader& section, int selector, const char* key) {
    std::size_t textCount = 0;
    if (!section.Count(textCount, kMinMapTextRecord)) return false;
    File(selector, key, "");  // makes the entry, empty lists included
    for (std::size_t t = 0; t < textCount; ++t) {
      const char* text = nullptr;
      std::size_t length = 0;
      if (!section.Text(text, length) || length == 0) return false;
      if (std::memchr(text, '\n', length) != nullptr) return false;
      File(selector, key, Terminated(scratch_, text, length));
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
    for (std::size_t i = 0; i < count; ++i) {
      std::uint32_t id = 0;
      unsigned flags = 0;
      if (!section.U32(id) || !section.U8(flags)) return false;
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

  void File(int selector, const char* key, const char* text) {
    if (selector == 0) {
      map_.AddItem(key, text);
    } else {
      map_.AddDispItem(key, text);
    }
  }

  CIdPointers* tables_[kTableCount] = {};
  TBSTree<Node>* root_;
  CtaCompMap& map_;
  qortree_internal::FiledTexts*& filed_;  // the built tree's, made when the section is there
  std::vector<Node*> nodes_;              // in record order
  std::vector<std::uint32_t> ids_;        // the id each record gives its node
  std::vector<std::size_t> holders_;      // the collection of each record (HolderOf)
  std::string scratch_;                   // a NUL-terminated copy of a map text
};

// Reads the whole file into `bytes`; false on any failure to open or read.
bool ReadFile(const char* path, std::vector<unsigned char>& bytes) {
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path, "rb"), std::fclose);
  if (file == nullptr) return false;
  unsigned char chunk[1 << 16];
  for (;;) {
    const std::size_t got = std::fread(chunk, 1, sizeof chunk, file.get());
    bytes.insert(bytes.end(), chunk, chunk + got);
    if (got < sizeof chunk) break;
  }
  return std::ferror(file.get()) == 0;
}

}  // namespace

int CQORObjTree::BuildFromSnapshot(const unsigned char* data, std::size_t size) {
  assert(sources != nullptr && sources->GetCount() == 0);
  ByteReader header(data, size);
  const unsigned char* magic = nullptr;
  std::uint32_t version = 0;
  std::uint32_t writtenBy = 0;
  std::uint64_t contentLength = 0;
  std::uint64_t checksum = 0;
  if (!header.Bytes(magic, sizeof kMagic) || std::memcmp(magic, kMagic, sizeof kMagic) != 0) {
    return 0;
  }
  // A newer format may mean anything; an older one than the first is no
  // snapshot of ours. The first differs from this one in its checksum only.
  if (!header.U32(version) || (version != kFormatVersion && version != kFirstFormatVersion)) {
    return 0;
  }
  if (!header.U32(writtenBy) || !header.U64(contentLength) || !header.U64(checksum)) return 0;
  if (contentLength != header.Left()) return 0;
  const unsigned char* contentBytes = data + kHeaderSize;
  const std::uint64_t computed =
      version == kFormatVersion
          ? Checksum(data, contentBytes, size - kHeaderSize)
          : Fnv1a(Fnv1a(kFnvBasis, data, kChecksumOffset), contentBytes, size - kHeaderSize);
  if (computed != checksum) return 0;

  struct Access {
    // A node's texts, as the decoder reads them, in the order of the fields.
    using Span = Node::TextSpan;
    enum : int {
      kTextCount = Node::kTextFieldCount,
      kName = Node::kName,
      kDisplayName = Node::kDisplayName,
      kModel = Node::kModel,
      kConfig = Node::kConfig,
      kSource = Node::kSource
    };
    static Node* Make(QOR_OBJ_NODE_TYPE kind, const Span (&texts)[kTextCount]) {
      return Node::MakeFromSpans(kind, texts);
    }
    static void Hold(Node* node, CTreeNode* entry) { node->MarkHeld(entry); }
    static bool IsHeld(const Node* node) { return node->IsHeld(); }
    static void AttachCreator(Node* taComp, Node* model) { taComp->AttachCreator(model); }
    static int FileLink(Node* model, Node* node) { return model->FileLink(node); }
  };
  CIdPointers* const tables[kTableCount] = {sourceIds,        areaIds,          simModelIds,
                                            taCompIds,        processStreamIds, premapStreamIds,
                                            utilityStreamIds, userStreamIds};
  ByteReader content(data + kHeaderSize, size - kHeaderSize);
  SnapshotDecoder<Access> decoder(tables, sources, cmpMap, filedTexts);
  return decoder.Decode(content) ? 1 : 0;
}

int CQORObjTree::Load(const void* data, std::size_t size) {
  // The running deletion cascade still walks the nodes this would free.
  if (StructureLocked()) return SnapshotOutcome(QOR_FAILURE_LOCKED);
  // Built aside, with no callback; whatever it holds at the end (a half-built
  // tree, or this tree's old structures after the exchange) is freed without
  // any callback.
  CQORObjTree built;
  struct Discard {
    CQORObjTree& tree;
    Discard(const Discard&) = delete;
    Discard& operator=(const Discard&) = delete;
    ~Discard() { tree.FreeAll(); }
  } discard{built};
  if (data == nullptr ||
      built.BuildFromSnapshot(static_cast<const unsigned char*>(data), size) == 0 ||
      built.Validate() == 0) {
    return SnapshotOutcome(QOR_FAILURE_BAD_SNAPSHOT);
  }
  ReplaceContent(built);
  return SnapshotOutcome(QOR_FAILURE_NONE);
}

int CQORObjTree::Load(const char* path) {
  if (StructureLocked()) return SnapshotOutcome(QOR_FAILURE_LOCKED);
  std::vector<unsigned char> bytes;
  if (path == nullptr || !ReadFile(path, bytes)) return SnapshotOutcome(QOR_FAILURE_IO);
  return Load(bytes.data(), bytes.size());
}
