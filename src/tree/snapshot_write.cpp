// Saving a snapshot: the tree's nodes, id tables, mapping links and component
// map encoded as docs/format.md describes, handed to a writer, or written to a
// temporary file that is then renamed over the target.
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

#ifdef _WIN32
#include <windows.h>
#endif

using namespace qortree_snapshot;

namespace {

using Node = CQORObjTreeNode;

constexpr std::size_t kTableCount = 8;

// The nodes of a collection in ascending name order, walked in place.
template <class Visit>
void ForEachNode(const TBSTree<Node>* collection, Visit&& visit) {
  if (collection == nullptr) return;
  for (const CTreeNode* entry = collection->FirstEntry(); entry != nullptr;
       entry = collection->NextEntry(entry)) {
    visit(*static_cast<const Node*>(entry->Item()));
  }
}

// Encodes the content sections of one tree straight into the output. The
// large sections (nodes, component map) are measured first, so that their
// length can go before their payload and the output is sized once; the small
// ones go through a buffer of their own. `Access` is the tree's own path to
// the collections of a node, read without making the absent ones.
template <class Access>
class SnapshotEncoder {
 public:
  explicit SnapshotEncoder(ByteWriter& out) : out_(out) {}

  // Measures the nodes section (and counts the links it meets) and the
  // component map section, and makes room in the output for the whole
  // content, `smallBytes` of other sections included, and for the links
  // that Nodes collects.
  void Measure(const TBSTree<Node>* sources, const CtaCompMap& map, std::size_t smallBytes) {
    std::size_t next = 0;
    ForEachNode(sources, [&](const Node& source) { MeasureNode(source, 0, next); });
    nodeCount_ = next;
    nodeBytes_ += VarintSize(nodeCount_);
    for (int selector = 0; selector < 2; ++selector) {
      MapCensus census;
      map.VisitLists(selector, &MapCensus::Count, &census);
      mapKeys_[selector] = census.keys;
      mapBytes_ += VarintSize(census.keys) + census.bytes;
    }
    links_.reserve(2 * linkCount_);
    const std::size_t linkBytes = VarintSize(linkCount_) + kLinkRecord * linkCount_;
    out_.Reserve(SectionSize(nodeBytes_) + SectionSize(mapBytes_) + SectionSize(linkBytes) +
                 smallBytes);
  }

  // The nodes in preorder: each node before its children, its children
  // before its streams, each collection in name order. A node's parent is
  // named by its place in this order (plus one; 0 for the root collection).
  void Nodes(const TBSTree<Node>* sources) {
    SectionHead(kNodesSection, nodeBytes_);
    const std::size_t start = out_.Size();
    out_.Varint(nodeCount_);
    std::size_t next = 0;
    ForEachNode(sources, [&](const Node& source) { Node_(source, 0, next); });
    assert(next == nodeCount_ && out_.Size() - start == nodeBytes_);
    (void)start;
  }

  // Each table in the order of the kinds 1 to 8: its high-water mark, then
  // its free list in the order the ids will be handed out again.
  void IdTables(const CIdPointers* const (&tables)[kTableCount]) {
    ByteWriter section;
    for (const CIdPointers* table : tables) {
      section.U32(table->TopIndex());
      const CIdList* free = table->FreeIndexes();
      section.Varint(free->GetLength());
      for (CListNode* at = free->GetFirst(); at != nullptr; at = free->GetNext(at)) {
        section.U32(table->FirstId() + static_cast<std::uint32_t>(free->Inspect(at)));
      }
    }
    Section(kIdTablesSection, section);
  }

  // Every mapped component met by Nodes, with its model.
  void Links() {
    ByteWriter section;
    assert(links_.size() == 2 * linkCount_);
    section.Reserve(VarintSize(linkCount_) + kLinkRecord * linkCount_);
    section.Varint(linkCount_);
    for (std::uint32_t id : links_) section.U32(id);
    Section(kLinksSection, section);
  }

  // Both maps, each key in ascending order with its texts in order, read in
  // place.
  void CompMap(const CtaCompMap& map) {
    SectionHead(kCompMapSection, mapBytes_);
    const std::size_t start = out_.Size();
    for (int selector = 0; selector < 2; ++selector) {
      out_.Varint(mapKeys_[selector]);
      map.VisitLists(selector, &WriteList, &out_);
    }
    assert(out_.Size() - start == mapBytes_);
    (void)start;
  }

  // What components filed where it differs from their nodes, when any did.
  void Filings(const qortree_internal::FiledTexts* filed) {
    if (filed == nullptr || filed->Empty()) return;
    ByteWriter section;
    std::size_t count = 0;
    filed->ForEach(
        [&count](unsigned long, const qortree_internal::FiledTexts::Record&) { ++count; });
    section.Varint(count);
    filed->ForEach(
        [&section](unsigned long id, const qortree_internal::FiledTexts::Record& record) {
          section.U32(static_cast<std::uint32_t>(id));
          section.U8((record.unfiled ? kFilingUnfiled : 0u) | (record.hasKey ? kFilingKey : 0u) |
                     (record.hasDisplay ? kFilingDisplay : 0u));
          if (record.hasKey) section.Text(record.key.data(), record.key.size());
          if (record.hasDisplay) section.Text(record.display.data(), record.display.size());
        });
    Section(kComponentFilingsSection, section);
  }

 private:
  // The keys of one map and the bytes their records take.
  struct MapCensus {
    std::size_t keys = 0;
    std::size_t bytes = 0;
    static void Count(const char* /*key*/, std::size_t keyLength, const CStrList& texts,
                      void* context) {
      MapCensus& census = *static_cast<MapCensus*>(context);
      std::size_t count = 0;
      ++census.keys;
      census.bytes += TextSize(keyLength);
      for (const CDLLNode* at = texts.GetFirst(); at != nullptr; at = texts.GetNext(at)) {
        census.bytes += TextSize(CStrList::Length(at));
        ++count;
      }
      census.bytes += VarintSize(count);
    }
  };

  static void WriteList(const char* key, std::size_t keyLength, const CStrList& texts,
                        void* context) {
    ByteWriter& out = *static_cast<ByteWriter*>(context);
    out.Text(key, keyLength);
    out.Varint(texts.GetLength());
    for (const CDLLNode* at = texts.GetFirst(); at != nullptr; at = texts.GetNext(at)) {
      out.Text(CStrList::Text(at), CStrList::Length(at));
    }
  }

  static std::size_t SectionSize(std::size_t payload) { return 1 + VarintSize(payload) + payload; }

  // The bytes of one node's record, then of its children's and streams'.
  void MeasureNode(const Node& node, std::size_t parentRef, std::size_t& next) {
    const std::size_t ref = ++next;
    nodeBytes_ += 1 + 4 + VarintSize(parentRef) +
                  TextSize(node.Name() != nullptr ? std::strlen(node.Name()) : 0) +
                  OptionalTextSize(node.DisplayName()) + OptionalTextSize(node.Model()) +
                  OptionalTextSize(node.Config()) + OptionalTextSize(node.Source()) +
                  VarintSize(static_cast<std::uint32_t>(node.OriginType())) + 8;
    if (node.IsTavrinComp() != 0 && node.Creator() != nullptr) ++linkCount_;
    ForEachNode(Access::Children(&node), [&](const Node& child) { MeasureNode(child, ref, next); });
    ForEachNode(Access::Streams(&node),
                [&](const Node& stream) { MeasureNode(stream, ref, next); });
  }

  // One node's record, then those of its children and streams.
  void Node_(const Node& node, std::size_t parentRef, std::size_t& next) {
    const std::size_t ref = ++next;
    out_.U8(static_cast<unsigned>(node.NodeType()));
    out_.U32(node.Id());
    out_.Varint(parentRef);
    out_.Text(node.Name() != nullptr ? node.Name() : "");
    out_.OptionalText(node.DisplayName());
    out_.OptionalText(node.Model());
    out_.OptionalText(node.Config());
    out_.OptionalText(node.Source());
    out_.Varint(static_cast<std::uint32_t>(node.OriginType()));
    out_.U64(node.GetData());
    if (node.IsTavrinComp() != 0 && node.Creator() != nullptr) {
      links_.push_back(node.Id());
      links_.push_back(node.Creator()->Id());
    }
    ForEachNode(Access::Children(&node), [&](const Node& child) { Node_(child, ref, next); });
    ForEachNode(Access::Streams(&node), [&](const Node& stream) { Node_(stream, ref, next); });
  }

  void SectionHead(SectionTag tag, std::size_t payload) {
    out_.U8(tag);
    out_.Varint(payload);
  }

  void Section(SectionTag tag, ByteWriter& section) {
    SectionHead(tag, section.Size());
    out_.Raw(section.Data(), section.Size());
  }

  ByteWriter& out_;
  std::size_t nodeCount_ = 0;
  std::size_t nodeBytes_ = 0;  // the nodes section's payload
  std::size_t linkCount_ = 0;
  std::size_t mapKeys_[2] = {};       // the keys of each map
  std::size_t mapBytes_ = 0;          // the component map section's payload
  std::vector<std::uint32_t> links_;  // component id, model id, ...
};

// The header and the content, as one buffer: its checksum field is filled
// once the content is complete.
void StartHeader(ByteWriter& out) {
  out.Raw(kMagic, sizeof kMagic);
  out.U32(kFormatVersion);
  out.U32(kLibraryVersion);
  out.U64(0);  // content length, patched
  out.U64(0);  // checksum, patched
  assert(out.Size() == kHeaderSize);
}

void FinishHeader(ByteWriter& out) {
  const unsigned char* bytes = out.Data();
  out.PatchU64(16, out.Size() - kHeaderSize);
  out.PatchU64(kChecksumOffset, Checksum(bytes, bytes + kHeaderSize, out.Size() - kHeaderSize));
}

// A writer onto an open file.
int WriteToFile(const void* bytes, std::size_t size, void* context) {
  return std::fwrite(bytes, 1, size, static_cast<std::FILE*>(context)) == size ? 1 : 0;
}

// Renames `from` over `to`, replacing a file there.
bool ReplaceFile(const char* from, const char* to) {
#ifdef _WIN32
  // std::rename does not replace an existing file on Windows.
  return MoveFileExA(from, to, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
#else
  return std::rename(from, to) == 0;
#endif
}

// Removes the temporary file unless told that it has been renamed.
class TemporaryFile {
 public:
  explicit TemporaryFile(std::string path) : path_(std::move(path)) {}
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;
  ~TemporaryFile() {
    // An abandoned temporary file: nothing is left to do about a failure to
    // close or remove it.
    if (file_ != nullptr) static_cast<void>(std::fclose(file_));
    if (!kept_) static_cast<void>(std::remove(path_.c_str()));
  }
  bool Open() {
    file_ = std::fopen(path_.c_str(), "wb");
    return file_ != nullptr;
  }
  std::FILE* File() const { return file_; }
  // Flushes and closes; false when either fails.
  bool Close() {
    const bool flushed = std::fflush(file_) == 0;
    const bool closed = std::fclose(file_) == 0;
    file_ = nullptr;
    return flushed && closed;
  }
  const char* Path() const { return path_.c_str(); }
  void Kept() { kept_ = true; }

 private:
  std::string path_;
  std::FILE* file_ = nullptr;
  bool kept_ = false;
};

}  // namespace

int CQORObjTree::SnapshotOutcome(enumQORFailure outcome) const {
  lastFailure = outcome;
  return outcome == QOR_FAILURE_NONE ? 1 : 0;
}

int CQORObjTree::Save(QORSnapshotWriter writer, void* context) const {
  if (writer == nullptr) return SnapshotOutcome(QOR_FAILURE_IO);

  struct Access {
    static const TBSTree<Node>* Children(const Node* node) { return node->children; }
    static const TBSTree<Node>* Streams(const Node* node) { return node->streams; }
  };
  const CIdPointers* const tables[kTableCount] = {
      sourceIds,        areaIds,         simModelIds,      taCompIds,
      processStreamIds, premapStreamIds, utilityStreamIds, userStreamIds};

  // The id tables, the filings and the header are small beside the nodes
  // and the map; room for them is a guess that only a large free list or
  // many filings exceed.
  constexpr std::size_t kSmallSections = 4096;
  ByteWriter out;
  SnapshotEncoder<Access> encoder(out);
  encoder.Measure(sources, cmpMap, kHeaderSize + kSmallSections);
  StartHeader(out);
  encoder.Nodes(sources);
  encoder.IdTables(tables);
  encoder.Links();
  encoder.CompMap(cmpMap);
  const std::unique_ptr<const qortree_internal::FiledTexts> filings(CopyFiledTexts());
  encoder.Filings(filings.get());
  FinishHeader(out);

  if (writer(out.Data(), out.Size(), context) == 0) {
    return SnapshotOutcome(QOR_FAILURE_IO);
  }
  return SnapshotOutcome(QOR_FAILURE_NONE);
}

int CQORObjTree::Save(const char* path) const {
  if (path == nullptr || path[0] == '\0') return SnapshotOutcome(QOR_FAILURE_IO);
  // Beside the target, so that the rename stays within one file system.
  TemporaryFile temporary(std::string(path) + ".tmp");
  if (!temporary.Open()) return SnapshotOutcome(QOR_FAILURE_IO);
  if (Save(WriteToFile, temporary.File()) == 0) return SnapshotOutcome(QOR_FAILURE_IO);
  if (!temporary.Close()) return SnapshotOutcome(QOR_FAILURE_IO);
  if (!ReplaceFile(temporary.Path(), path)) return SnapshotOutcome(QOR_FAILURE_IO);
  temporary.Kept();
  return SnapshotOutcome(QOR_FAILURE_NONE);
}
