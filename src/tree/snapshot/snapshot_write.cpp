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
#include "tree/tree_internal.h"

using namespace qortree_snapshot;

namespace {

using Node = CQORObjTreeNode;
using qortree_internal::Kinds;
using qortree_internal::NodeAccess;

constexpr std::size_t kTableCount = Kinds::kIdTableCount;

}  // namespace

namespace qortree_internal {

// Encodes the content sections of one tree, each into writers of its own, as
// the tree's check walks it (Enter and Leave) and then from the id tables,
// the component map and the filings: no section is measured before it is
// written. A section's length goes before its payload in the file, so the
// sections are handed on (ForEachSection) once all of them are complete.
class SnapshotEncoder final : public WalkObserver {
 public:
  // A section as it goes out: its tag and the writers of its payload, in
  // order.
  struct Section {
    SectionTag tag;
    const ByteWriter* parts[4];
    std::size_t partCount;
    std::size_t PayloadSize() const {
      std::size_t size = 0;
      for (std::size_t i = 0; i < partCount; ++i) size += parts[i]->Size();
      return size;
    }
  };

  SnapshotEncoder() = default;
  SnapshotEncoder(const SnapshotEncoder&) = delete;
  SnapshotEncoder& operator=(const SnapshotEncoder&) = delete;
  ~SnapshotEncoder() = default;

  // The nodes come in preorder: each node before its children, its children
  // before its streams, each collection in name order. A node's parent is
  // named by its place in this order (plus one; 0 for the root collection).
  void Enter(const Node& node) override {
    const std::size_t parentRef = parents_.empty() ? 0 : parents_.back();
    parents_.push_back(++nodeCount_);
    nodes_.U8(static_cast<unsigned>(node.NodeType()));
    nodes_.U32(node.Id());
    nodes_.Varint(parentRef);
    nodes_.Text(node.Name() != nullptr ? node.Name() : "");
    nodes_.OptionalText(node.DisplayName());
    nodes_.OptionalText(node.Model());
    nodes_.OptionalText(node.Config());
    nodes_.OptionalText(node.Source());
    nodes_.Varint(static_cast<std::uint32_t>(node.OriginType()));
    nodes_.U64(node.GetData());
    if (node.IsTavrinComp() == 0) return;
    // The creator is not read yet: the check reaches the links only once
    // every node is walked.
    if (node.Creator() != nullptr) created_.push_back({node.Id(), node.Creator()});
    // The record holds the display text as it is now; what the add filed
    // goes with the filings.
    if (NodeAccess::DisplayChangedSinceMade(&node)) {
      changedDisplays_.push_back({node.Id(), NodeAccess::MadeDisplay(&node)});
    }
  }
  void Leave(const Node& /*node*/) override { parents_.pop_back(); }

  // What the walk leaves to its end: the node count, and the links section
  // from the mapped components met on the way, written once the check has
  // found every creator in the tree.
  // REQUIRES: the walk is over and the check has passed.
  void FinishWalk() {
    for (const Created& link : created_) {
      linkPairs_.U32(link.taCompId);
      linkPairs_.U32(link.creator->Id());
    }
    nodeCountField_.Varint(nodeCount_);
    linkCount_.Varint(created_.size());
  }

  // Each table in the order of the kinds (Kinds::kIdTables): its high-water mark, then
  // its free list in the order the ids will be handed out again.
  void IdTables(const CIdPointers* const (&tables)[kTableCount]) {
    for (const CIdPointers* table : tables) {
      idTables_.U32(table->TopIndex());
      const CIdList* free = table->FreeIndexes();
      idTables_.Varint(free->GetLength());
      for (CListNode* at = free->GetFirst(); at != nullptr; at = free->GetNext(at)) {
        idTables_.U32(table->FirstId() + static_cast<std::uint32_t>(free->Inspect(at)));
      }
    }
  }

  // Both maps, each key in ascending order with its texts in order, read in
  // place; each map's key count goes before its keys.
  void CompMap(const CtaCompMap& map) {
    for (int selector = 0; selector < 2; ++selector) {
      MapOut out{mapLists_[selector], 0};
      map.VisitLists(selector, &WriteList, &out);
      mapKeyCount_[selector].Varint(out.keys);
    }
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
    std::size_t count = 0;
    filed->ForEach([&](unsigned long id, const FiledTexts::Record& record) {
      ++count;
      filings_.U32(static_cast<std::uint32_t>(id));
      filings_.U8((record.unfiled ? kFilingUnfiled : 0u) | (record.hasKey ? kFilingKey : 0u) |
                  (record.hasDisplay ? kFilingDisplay : 0u));
      if (record.hasKey) filings_.Text(record.key.data(), record.key.size());
      if (record.hasDisplay) filings_.Text(record.display.data(), record.display.size());
    });
    filingCount_.Varint(count);
    hasFilings_ = true;
  }

  // Calls visit(section) for each section, in the order of the file.
  template <class Visit>
  void ForEachSection(Visit&& visit) const {
    visit(Section{kNodesSection, {&nodeCountField_, &nodes_}, 2});
    visit(Section{kIdTablesSection, {&idTables_}, 1});
    visit(Section{kLinksSection, {&linkCount_, &linkPairs_}, 2});
    visit(Section{
        kCompMapSection, {&mapKeyCount_[0], &mapLists_[0], &mapKeyCount_[1], &mapLists_[1]}, 4});
    if (hasFilings_) visit(Section{kComponentFilingsSection, {&filingCount_, &filings_}, 2});
  }

 private:
  // One map's output while its lists are visited.
  struct MapOut {
    ByteWriter& lists;
    std::size_t keys;
  };

  static void WriteList(const char* key, std::size_t keyLength, const CStrList& texts,
                        void* context) {
    MapOut& out = *static_cast<MapOut*>(context);
    ++out.keys;
    out.lists.Text(key, keyLength);
    out.lists.Varint(texts.GetLength());
    for (const CDLLNode* at = texts.GetFirst(); at != nullptr; at = texts.GetNext(at)) {
      out.lists.Text(CStrList::Text(at), CStrList::Length(at));
    }
  }

  // A mapped component met in the walk, with its creator (not read yet).
  struct Created {
    std::uint32_t taCompId;
    const Node* creator;
  };
  // A component met in the walk whose display name changed since its add,
  // with the display text it was made with (null for none).
  struct ChangedDisplay {
    std::uint32_t taCompId;
    const char* made;
  };

  std::size_t nodeCount_ = 0;
  std::vector<std::size_t> parents_;  // the place of each node being walked, outermost first
  std::vector<Created> created_;
  std::vector<ChangedDisplay> changedDisplays_;
  ByteWriter nodeCountField_;
  ByteWriter nodes_;
  ByteWriter idTables_;
  ByteWriter linkCount_;
  ByteWriter linkPairs_;  // component id, model id, ...
  ByteWriter mapKeyCount_[2];
  ByteWriter mapLists_[2];
  ByteWriter filingCount_;
  ByteWriter filings_;
  bool hasFilings_ = false;
};

}  // namespace qortree_internal

namespace {

using qortree_internal::SnapshotEncoder;

// A section's head: its tag and its payload's length.
struct SectionHead {
  unsigned char bytes[1 + kMaxVarint];
  std::size_t size;
  SectionHead(SectionTag tag, std::size_t payload)
      : bytes{tag}, size(1 + PutVarint(bytes + 1, payload)) {}
};

// Hands the header and every section of `encoder` to `write`, which takes
// (bytes, size) and returns false to stop: the header first, with the
// content's length and checksum, which are taken over the sections before
// any byte goes out. Returns false when `write` did.
template <class Encoder, class Write>
bool WriteSnapshot(const Encoder& encoder, Write&& write) {
  // Calls each(bytes, size) for every byte of the content, in order, until
  // it returns false.
  const auto forEachContentPiece = [&encoder](auto&& each) {
    bool going = true;
    encoder.ForEachSection([&](const typename Encoder::Section& section) {
      const SectionHead head(section.tag, section.PayloadSize());
      going = going && each(head.bytes, head.size);
      for (std::size_t i = 0; i < section.partCount; ++i) {
        section.parts[i]->ForEachPiece([&](const unsigned char* bytes, std::size_t size) {
          going = going && each(bytes, size);
        });
      }
    });
    return going;
  };
  unsigned char header[kHeaderSize] = {};
  std::memcpy(header, kMagic, sizeof kMagic);
  PutLittleEndian(header + kVersionOffset, kFormatVersion, 4);
  PutLittleEndian(header + kLibraryOffset, kLibraryVersion, 4);
  std::uint64_t contentLength = 0;
  forEachContentPiece([&contentLength](const unsigned char*, std::size_t size) {
    contentLength += size;
    return true;
  });
  PutLittleEndian(header + kLengthOffset, contentLength, 8);
  ChecksumStream checksum;
  checksum.Update(header, kChecksumOffset);
  forEachContentPiece([&checksum](const unsigned char* bytes, std::size_t size) {
    checksum.Update(bytes, size);
    return true;
  });
  PutLittleEndian(header + kChecksumOffset, checksum.Finish(), 8);
  return write(header, kHeaderSize) && forEachContentPiece(write);
}

}  // namespace

int CQORObjTree::SnapshotOutcome(enumQORFailure outcome) const {
  lastFailure = outcome;
  return outcome == QOR_FAILURE_NONE ? 1 : 0;
}

bool CQORObjTree::EncodeSnapshot(SnapshotEncoder& encoder) const {
  if (CheckTree(nullptr, &encoder) == 0) return false;
  encoder.FinishWalk();
  const CIdPointers* tables[kTableCount] = {};
  for (std::size_t i = 0; i < kTableCount; ++i) tables[i] = this->*Kinds::kIdTables[i].table;
  encoder.IdTables(tables);
  encoder.CompMap(cmpMap);
  const std::unique_ptr<const qortree_internal::FiledTexts> filings(CopyFiledTexts());
  encoder.Filings(filings.get());
  return true;
}

// A tree that its host changed behind its back (a node placed straight into
// a held node's collection, say) would give a snapshot that every Load
// refuses: the failure would only show when the project is opened again. So
// a tree that fails the check is not written at all. The check walks the
// tree once with the encoding, before the first byte goes out.
int CQORObjTree::Save(QORSnapshotWriter writer, void* context) const {
  if (writer == nullptr) return SnapshotOutcome(QOR_FAILURE_IO);
  SnapshotEncoder encoder;
  if (!EncodeSnapshot(encoder)) return SnapshotOutcome(QOR_FAILURE_BAD_SNAPSHOT);
  const bool written = WriteSnapshot(encoder, [&](const unsigned char* bytes, std::size_t size) {
    return writer(bytes, size, context) != 0;
  });
  return SnapshotOutcome(written ? QOR_FAILURE_NONE : QOR_FAILURE_IO);
}

int CQORObjTree::Save(const char* path) const {
  if (path == nullptr || path[0] == '\0') return SnapshotOutcome(QOR_FAILURE_IO);
  // Encoded and checked before the temporary file is made, so that a tree
  // that fails the check leaves nothing behind.
  SnapshotEncoder encoder;
  if (!EncodeSnapshot(encoder)) return SnapshotOutcome(QOR_FAILURE_BAD_SNAPSHOT);
  qortree_internal::ReplacingFile file(path);
  if (!file.Open()) return SnapshotOutcome(QOR_FAILURE_IO);
  const bool written = WriteSnapshot(
      encoder,
      [&file](const unsigned char* bytes, std::size_t size) { return file.Write(bytes, size); });
  return SnapshotOutcome(written && file.Commit() ? QOR_FAILURE_NONE : QOR_FAILURE_IO);
}
