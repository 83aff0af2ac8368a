// Saving a snapshot: the tree's nodes, id tables, mapping links and component
// map encoded as docs/format.md describes, handed to a writer, or written to a
// temporary file that is then renamed over the target.
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <cstdio>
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

using qortree_internal::ListItems;
using namespace qortree_snapshot;

namespace {

using Node = CQORObjTreeNode;

constexpr std::size_t kTableCount = 8;

// Encodes the content sections of one tree. `Access` is the tree's own path
// to the collections of a node, read without making the absent ones.
template <class Access>
class SnapshotEncoder {
 public:
  explicit SnapshotEncoder(ByteWriter& out) : out_(out) {}

  // The nodes in preorder: each node before its children, its children
  // before its streams, each collection in name order. A node's parent is
  // named by its place in this order (plus one; 0 for the root collection).
  void Nodes(const TBSTree<Node>* sources) {
    std::size_t count = 0;
    CountNodes(sources, count);
    ByteWriter section;
    section.Varint(count);
    std::size_t next = 0;
    for (const Node* source : ListItems(sources)) Node_(section, *source, 0, next);
    assert(next == count);
    Section(kNodesSection, section);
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
    section.Varint(links_.size() / 2);
    for (std::uint32_t id : links_) section.U32(id);
    Section(kLinksSection, section);
  }

  // Both maps, each key in ascending order with its texts in order.
  void CompMap(const CtaCompMap& map) {
    ByteWriter section;
    for (int selector = 0; selector < 2; ++selector) {
      std::vector<std::string> keys;
      map.VisitKeys(
          selector,
          [](const char* key, void* context) {
            static_cast<std::vector<std::string>*>(context)->emplace_back(key);
          },
          &keys);
      section.Varint(keys.size());
      for (const std::string& key : keys) {
        CStrList texts;
        map.GetOneList(key.c_str(), texts, selector);
        std::size_t count = 0;
        for (const CDLLNode* at = texts.GetFirst(); at != nullptr; at = texts.GetNext(at)) ++count;
        section.Text(key.data(), key.size());
        section.Varint(count);
        for (const CDLLNode* at = texts.GetFirst(); at != nullptr; at = texts.GetNext(at)) {
          section.Text(CStrList::Text(at));
        }
      }
    }
    Section(kCompMapSection, section);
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
  static void CountNodes(const TBSTree<Node>* collection, std::size_t& count) {
    for (const Node* node : ListItems(collection)) {
      ++count;
      CountNodes(Access::Children(node), count);
      CountNodes(Access::Streams(node), count);
    }
  }

  // One node's record, then those of its children and streams.
  void Node_(ByteWriter& section, const Node& node, std::size_t parentRef, std::size_t& next) {
    const std::size_t ref = ++next;
    section.U8(static_cast<unsigned>(node.NodeType()));
    section.U32(node.Id());
    section.Varint(parentRef);
    section.Text(node.Name() != nullptr ? node.Name() : "");
    section.OptionalText(node.DisplayName());
    section.OptionalText(node.Model());
    section.OptionalText(node.Config());
    section.OptionalText(node.Source());
    section.Varint(static_cast<std::uint32_t>(node.OriginType()));
    section.U64(node.GetData());
    if (node.IsTavrinComp() != 0 && node.Creator() != nullptr) {
      links_.push_back(node.Id());
      links_.push_back(node.Creator()->Id());
    }
    for (const Node* child : ListItems(Access::Children(&node))) Node_(section, *child, ref, next);
    for (const Node* stream : ListItems(Access::Streams(&node))) {
      Node_(section, *stream, ref, next);
    }
  }

  void Section(SectionTag tag, ByteWriter& section) {
    out_.U8(tag);
    out_.Varint(section.Size());
    out_.Raw(section.Bytes().data(), section.Size());
  }

  ByteWriter& out_;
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
  std::vector<unsigned char>& bytes = out.Bytes();
  out.PatchU64(16, bytes.size() - kHeaderSize);
  std::uint64_t checksum = Fnv1a(kFnvBasis, bytes.data(), kChecksumOffset);
  checksum = Fnv1a(checksum, bytes.data() + kHeaderSize, bytes.size() - kHeaderSize);
  out.PatchU64(kChecksumOffset, checksum);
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

  ByteWriter out;
  StartHeader(out);
  SnapshotEncoder<Access> encoder(out);
  encoder.Nodes(sources);
  encoder.IdTables(tables);
  encoder.Links();
  encoder.CompMap(cmpMap);
  const std::unique_ptr<const qortree_internal::FiledTexts> filings(CopyFiledTexts());
  encoder.Filings(filings.get());
  FinishHeader(out);

  if (writer(out.Bytes().data(), out.Size(), context) == 0) {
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
