// Saving a snapshot: the tree's nodes, id tables, mapping links and component
// map encoded as docs/format.md describes, while the tree's check walks it
// (a tree that fails the check is not written), then handed to a writer, or
// written to a temporary file that is then renamed over the target.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "node/node_access.h"
#include "qortree/node_holder.h"
#include "qortree/obj_tree.h"
#include "qortree/typed_tree.h"
#include "tree/filed_texts.h"
#include "tree/kinds.h"
#include "tree/snapshot/replacing_file.h"
#include "tree/snapshot/snapshot_format.h"
#include "tree/snapshot/snapshots.h"
#include "tree/tree_internal.h"

QORTREE_NAMESPACE_BEGIN

using namespace qortree_snapshot;

namespace {

using Node = CQORObjTreeNode;
using qortree_internal::Kinds;
using qortree_internal::NodeAccess;

constexpr std::size_t kTableCount = Kinds::kIdTableCount;

}  // namespace

namespace qortree_internal {

// Encodes a snapshot of format version 3 into a StreamWriter as it goes: the
// header, then the nodes section while the tree's check walks the tree
// (Enter and Leave), then the id tables, the links, the component map and
// the filings, each section's payload written straight out, its tag and
// length kept for the table of sections at the end.
class SnapshotEncoder final : public WalkObserver {
 public:
  explicit SnapshotEncoder(StreamWriter& out) : out_(out) {}
  SnapshotEncoder(const SnapshotEncoder&) = delete;
  SnapshotEncoder& operator=(const SnapshotEncoder&) = delete;
  ~SnapshotEncoder() = default;

  // The header, and the start of the nodes section with its node count,
  // which the id tables give before the walk (every slot below a table's
  // mark is a live node's or free; each area holds two containers).
  void Begin(std::uint64_t nodeCount) {
    unsigned char header[kStreamedHeaderSize] = {};
    std::memcpy(header, kMagic, sizeof kMagic);
    PutLittleEndian(header + kVersionOffset, kFormatVersion, 4);
    PutLittleEndian(header + kLibraryOffset, kLibraryVersion, 4);
    out_.Raw(header, sizeof header);
    expectedNodes_ = nodeCount;
    BeginSection(kNodesSection);
    out_.Varint(nodeCount);
  }

  // The nodes come in preorder: each node before its children, its children
  // before its streams, each collection in name order. A node's parent is
  // named by its place in this order (plus one; 0 for the root collection).
  // The record's layout: docs/format.md, section 1.
  void Enter(const Node& node) override {
    const std::size_t parentRef = parents_.empty() ? 0 : parents_.back();
    parents_.push_back(++nodeCount_);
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
    if (node.IsTavrinComp() == 0) return;
    if (node.Creator() != nullptr) ++linkCount_;
    // The record holds the display text as it is now; what the add filed
    // goes with the filings.
    if (NodeAccess::DisplayChangedSinceMade(&node)) {
      changedDisplays_.push_back({node.Id(), NodeAccess::MadeDisplay(&node)});
    }
  }
  void Leave(const Node& /*node*/) override { parents_.pop_back(); }

  // Ends the nodes section. False when the walk met another number of nodes
  // than the tables told (a tree changed behind its back).
  // REQUIRES: the walk is over and the check has passed.
  bool FinishWalk() {
    EndSection();
    return nodeCount_ == expectedNodes_;
  }

  // Each table in the order of the kinds (Kinds::kIdTables): its high-water
  // mark, then its free list in the order the ids will be handed out again.
  void IdTables(const CIdPointers* const (&tables)[kTableCount]) {
    BeginSection(kIdTablesSection);
    for (const CIdPointers* table : tables) {
      out_.U32(table->TopIndex());
      const CIdList* free = table->FreeIndexes();
      out_.Varint(free->GetLength());
      for (CListNode* at = free->GetFirst(); at != nullptr; at = free->GetNext(at)) {
        out_.U32(table->FirstId() + static_cast<std::uint32_t>(free->Inspect(at)));
      }
    }
    EndSection();
  }

  // The mapped components in the order of their ids, each with its model:
  // read from the table, which the check has found to hold every component
  // of the tree, so that the walk keeps no list of them.
  void Links(const CIdPointers& taComps) {
    BeginSection(kLinksSection);
    out_.Varint(linkCount_);
    for (std::uint32_t slot = 0; slot < taComps.TopIndex(); ++slot) {
      const Node* taComp = static_cast<const Node*>(taComps.GetItemAt(slot));
      if (taComp == nullptr || taComp->Creator() == nullptr) continue;
      out_.U32(taComp->Id());
      out_.U32(taComp->Creator()->Id());
    }
    EndSection();
  }

  // Both maps, each key in ascending order with its texts in order, read in
  // place; each map's key count (a first visit) goes before its keys.
  void CompMap(const CtaCompMap& map) {
    BeginSection(kCompMapSection);
    for (int selector = 0; selector < 2; ++selector) {
      std::uint64_t keys = 0;
      map.VisitLists(
          selector,
          [](const char*, std::size_t, const CStrList&, void* count) {
            ++*static_cast<std::uint64_t*>(count);
          },
          &keys);
      out_.Varint(keys);
      map.VisitLists(selector, &WriteList, &out_);
    }
    EndSection();
  }

  // What components filed where it differs from their nodes, when any did:
  // the tree's records, and the display texts of components whose display
  // name changed since their add, which the nodes keep.
  void Filings(const FiledTexts* filed) {
    FiledTexts merged;
    if (!changedDisplays_.empty()) {
      if (filed != nullptr) merged = *filed;
      for (const ChangedDisplay& changed : changedDisplays_) {
        FiledTexts::Record& record = merged.Make(changed.taCompId);
        if (record.hasDisplay || record.unfiled) continue;
        record.display = changed.made != nullptr ? changed.made : "";
        record.hasDisplay = true;
      }
      filed = &merged;
    }
    if (filed == nullptr || filed->Empty()) return;
    std::uint64_t count = 0;
    filed->ForEach([&count](unsigned long, const FiledTexts::Record&) { ++count; });
    BeginSection(kComponentFilingsSection);
    out_.Varint(count);
    filed->ForEach([this](unsigned long id, const FiledTexts::Record& record) {
      out_.U32(static_cast<std::uint32_t>(id));
      out_.U8((record.unfiled ? kFilingUnfiled : 0u) | (record.hasKey ? kFilingKey : 0u) |
              (record.hasDisplay ? kFilingDisplay : 0u));
      if (record.hasKey) out_.Text(record.key.data(), record.key.size());
      if (record.hasDisplay) out_.Text(record.display.data(), record.display.size());
    });
    EndSection();
  }

  // The table of sections, the trailer and the checksum, and the last bytes
  // out. False when any byte could not go out.
  bool Finish() {
    for (std::size_t i = 0; i < sectionCount_; ++i) {
      out_.U8(sections_[i].tag);
      out_.U64(sections_[i].length);
    }
    out_.U32(static_cast<std::uint32_t>(sectionCount_));
    out_.U64(out_.Size() - kStreamedHeaderSize);
    const std::uint64_t checksum = out_.Checksum();
    unsigned char last[8];
    PutLittleEndian(last, checksum, 8);
    out_.Raw(last, sizeof last);
    out_.Flush();
    return out_.Good();
  }

 private:
  void BeginSection(SectionTag tag) { sections_[sectionCount_] = {tag, out_.Size()}; }
  void EndSection() {
    Section& section = sections_[sectionCount_++];
    section.length = out_.Size() - section.length;
  }

  static void WriteList(const char* key, std::size_t keyLength, const CStrList& texts,
                        void* context) {
    StreamWriter& out = *static_cast<StreamWriter*>(context);
    out.Text(key, keyLength);
    out.Varint(texts.GetLength());
    for (const CDLLNode* at = texts.GetFirst(); at != nullptr; at = texts.GetNext(at)) {
      out.Text(CStrList::Text(at), CStrList::Length(at));
    }
  }

  // A component met in the walk whose display name changed since its add,
  // with the display text it was made with (null for none).
  struct ChangedDisplay {
    std::uint32_t taCompId;
    const char* made;
  };
  // A section written: its tag and, once it ends, its payload's length
  // (its start while it is written).
  struct Section {
    SectionTag tag;
    std::uint64_t length;
  };

  StreamWriter& out_;
  std::uint64_t expectedNodes_ = 0;
  std::uint64_t nodeCount_ = 0;
  std::uint64_t linkCount_ = 0;
  std::vector<std::size_t> parents_;  // the place of each node being walked, outermost first
  std::vector<ChangedDisplay> changedDisplays_;
  Section sections_[5] = {};
  std::size_t sectionCount_ = 0;
};

}  // namespace qortree_internal

namespace {

using qortree_internal::SnapshotEncoder;
using qortree_internal::Snapshots;

// Every byte of the snapshot goes to `writer` with `context`.
struct WriterOutput {
  QORSnapshotWriter writer;
  void* context;
  static bool Send(const unsigned char* bytes, std::size_t size, void* to) {
    const WriterOutput& out = *static_cast<const WriterOutput*>(to);
    return out.writer(bytes, size, out.context) != 0;
  }
};

bool FileOutput(const unsigned char* bytes, std::size_t size, void* file) {
  return static_cast<qortree_internal::ReplacingFile*>(file)->Write(bytes, size);
}

}  // namespace

int Snapshots::SnapshotOutcome(const CQORObjTree& tree, enumQORFailure outcome) {
  tree.lastFailure = outcome;
  return outcome == QOR_FAILURE_NONE ? 1 : 0;
}

// The snapshot goes out as it is made: the nodes section while the tree's
// check walks the tree, then the rest. A tree that fails the check (one its
// host changed behind its back) gives no whole snapshot: false, with only a
// beginning of one written.
bool Snapshots::EncodeSnapshot(const CQORObjTree& tree, SnapshotEncoder& encoder) {
  const CIdPointers* tables[kTableCount] = {};
  std::uint64_t nodeCount = 0;
  for (std::size_t i = 0; i < kTableCount; ++i) {
    tables[i] = tree.*Kinds::kIdTables[i].table;
    nodeCount += tables[i]->TopIndex() - tables[i]->FreeIndexes()->GetLength();
  }
  // Each area holds its two containers, which have no ids.
  nodeCount += 2 * (tree.areaIds->TopIndex() - tree.areaIds->FreeIndexes()->GetLength());
  encoder.Begin(nodeCount);
  if (qortree_internal::Checks::CheckTree(tree, nullptr, &encoder) == 0 || !encoder.FinishWalk())
    return false;
  encoder.IdTables(tables);
  encoder.Links(*tree.taCompIds);
  encoder.CompMap(tree.cmpMap);
  const std::unique_ptr<const qortree_internal::FiledTexts> filings(
      qortree_internal::Filings::CopyFiledTexts(tree));
  encoder.Filings(filings.get());
  return true;
}

// A tree that its host changed behind its back (a node placed straight into
// a held node's collection, say) would give a snapshot that every Load
// refuses: the failure would only show when the project is opened again. So
// a tree that fails the check is not saved; the writer has then been given
// the snapshot's beginning, which is no snapshot.
int CQORObjTree::Save(QORSnapshotWriter writer, void* context) const {
  if (writer == nullptr) return Snapshots::SnapshotOutcome(*this, QOR_FAILURE_IO);
  WriterOutput output{writer, context};
  StreamWriter out(&WriterOutput::Send, &output);
  SnapshotEncoder encoder(out);
  if (!Snapshots::EncodeSnapshot(*this, encoder)) {
    return Snapshots::SnapshotOutcome(*this,
                                      out.Good() ? QOR_FAILURE_BAD_SNAPSHOT : QOR_FAILURE_IO);
  }
  return Snapshots::SnapshotOutcome(*this, encoder.Finish() ? QOR_FAILURE_NONE : QOR_FAILURE_IO);
}

int CQORObjTree::Save(const char* path) const {
  if (path == nullptr || path[0] == '\0') return Snapshots::SnapshotOutcome(*this, QOR_FAILURE_IO);
  qortree_internal::ReplacingFile file(path);
  if (!file.Open()) return Snapshots::SnapshotOutcome(*this, QOR_FAILURE_IO);
  StreamWriter out(&FileOutput, &file);
  SnapshotEncoder encoder(out);
  // A tree that fails the check leaves nothing behind: the temporary file
  // goes with `file`.
  if (!Snapshots::EncodeSnapshot(*this, encoder)) {
    return Snapshots::SnapshotOutcome(*this,
                                      out.Good() ? QOR_FAILURE_BAD_SNAPSHOT : QOR_FAILURE_IO);
  }
  return Snapshots::SnapshotOutcome(
      *this, encoder.Finish() && file.Commit() ? QOR_FAILURE_NONE : QOR_FAILURE_IO);
}

QORTREE_NAMESPACE_END
