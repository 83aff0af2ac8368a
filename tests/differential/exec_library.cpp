// Running an operation on the library's tree and writing down what it gave.
// exec_model.cpp does the same on the model; both write every result in the
// same words, so that equal behaviour gives equal text.
#include <cstring>
#include <memory>

#include "differential/driver_internal.h"
#include "differential/exec_common.h"
#include "differential/tree_dump.h"
#include "model/format.h"
#include "qortree/obj_tree.h"

namespace differential {

namespace {

int AppendBytes(const void* bytes, std::size_t size, void* context) {
  static_cast<std::string*>(context)->append(static_cast<const char*>(bytes), size);
  return 1;
}

// Saves `from`, loads the snapshot into `into` (which may be `from`) and
// compares the loaded tree's dump with the saved one's: the driver then goes
// on with the loaded tree.
std::string SaveLoad(CQORObjTree& from, CQORObjTree& into, const std::vector<std::string>& keys) {
  const std::string saved = DumpTree(from, keys);
  std::string bytes;
  if (from.Save(AppendBytes, &bytes) == 0) return "Save gave 0";
  if (into.Load(bytes.data(), bytes.size()) == 0) return "Load gave 0";
  return DumpTree(into, keys) == saved ? "ok" : "the loaded tree differs from the saved one";
}

const char* C(const Text& text) {
  return text ? text->c_str() : nullptr;
}

std::string DescribeNode(const CQORObjTreeNode* node) {
  if (node == nullptr) return "null";
  const CQORObjTreeNode* parent = node->Parent();
  const CQORObjTreeNode* above = node->QORParent();
  const CQORObjTreeNode* creator = node->Creator();
  NodeFacts facts;
  facts.id = node->Id();
  facts.kind = static_cast<int>(node->NodeType());
  facts.name = node->Name() != nullptr ? Text(node->Name()) : std::nullopt;
  facts.display = node->DisplayName() != nullptr ? Text(node->DisplayName()) : std::nullopt;
  facts.modelText = node->Model() != nullptr ? Text(node->Model()) : std::nullopt;
  facts.sourceText = node->Source() != nullptr ? Text(node->Source()) : std::nullopt;
  facts.config = node->Config() != nullptr ? Text(node->Config()) : std::nullopt;
  facts.origin = static_cast<int>(node->OriginType());
  facts.data = node->GetData();
  facts.classId = node->GetClassId();
  facts.parentId = parent != nullptr ? parent->Id() : 0;
  facts.parentKind = parent != nullptr ? static_cast<int>(parent->NodeType()) : -1;
  facts.aboveId = above != nullptr ? above->Id() : 0;
  facts.creatorId = creator != nullptr ? creator->Id() : 0;
  facts.has[0] = node->HasChildren();
  facts.has[1] = node->HasLinks();
  facts.has[2] = node->HasStreams();
  return Format(facts);
}

// The id lists of an operation, as the host would pass them.
class LibLists {
 public:
  explicit LibLists(const Op& op) : op_(op) {
    for (unsigned long id : op.ids.prefill) ids_.AddId(id);
    for (unsigned long id : op.out.prefill) out_.AddId(id);
  }
  CIdList* Ids() { return op_.ids.given ? &ids_ : nullptr; }
  CIdList* Out() {
    if (op_.outIsIds) return Ids();
    return op_.out.given ? &out_ : nullptr;
  }
  std::string DescribeOut() {
    const CIdList* out = Out();
    return out != nullptr ? model::FormatIds(IdsOf(*out)) : "none";
  }

 private:
  const Op& op_;
  CIdList ids_;
  CIdList out_;
};

std::string WithOut(int result, LibLists& lists) {
  return "ret=" + std::to_string(result) + " out=" + lists.DescribeOut();
}

// The deletion preview of one object, taken just before its deletion runs,
// held against what the deletion then did. The model knows no preview: a
// difference shows as a note on the library's result alone.
class DeletionPreview {
 public:
  DeletionPreview(const CQORObjTree& tree, unsigned long id, const CIdList* report)
      : result_(tree.GetDeletionIds(id, &ids_)),
        reportBefore_(report != nullptr ? static_cast<std::size_t>(report->GetLength()) : 0) {}

  // "" when the preview matches the deletion's `result` (when `sameResult`:
  // the preview must give what the deletion gave) and what it appended to
  // `report`; else what differs.
  std::string Check(int result, const CIdList* report, bool sameResult) const {
    if (sameResult && result != result_) {
      return " PREVIEW MISMATCH: GetDeletionIds gave " + std::to_string(result_) +
             ", the deletion " + std::to_string(result);
    }
    if (result == 0 || result_ == 0 || report == nullptr) return "";
    std::vector<unsigned long> reported = IdsOf(*report);
    reported.erase(reported.begin(), reported.begin() + static_cast<long>(reportBefore_));
    const std::vector<unsigned long> previewed = IdsOf(ids_);
    if (reported == previewed) return "";
    return " PREVIEW MISMATCH: GetDeletionIds listed " + model::FormatIds(previewed) +
           ", the deletion reported " + model::FormatIds(reported);
  }

 private:
  CIdList ids_;
  int result_;
  std::size_t reportBefore_;
};

std::string Info(CQORObjTree& tree, const Op& op) {
  char buffers[5][kBufferBytes];
  for (int i = 0; i < 5; ++i) std::memset(buffers[i], Sentinel(i), kBufferBytes);
  auto b = [&](int i) { return (op.buffers >> i) & 1u ? buffers[i] : nullptr; };
  const std::size_t* s = op.sizes;
  unsigned long streamClass = kClassSentinel;
  int result = 0;
  switch (op.variant) {
    case 0:
      result = op.bounded ? tree.GetInfoSource(op.id, b(0), s[0], b(1), s[1])
                          : tree.GetInfoSource(op.id, b(0), b(1));
      break;
    case 1:
      result = op.bounded ? tree.GetInfoArea(op.id, b(0), s[0], b(1), s[1], b(2), s[2])
                          : tree.GetInfoArea(op.id, b(0), b(1), b(2));
      break;
    case 2:
      result = op.bounded ? tree.GetInfoSimModel(op.id, b(0), s[0], b(1), s[1], b(2), s[2], b(3),
                                                 s[3], b(4), s[4])
                          : tree.GetInfoSimModel(op.id, b(0), b(1), b(2), b(3), b(4));
      break;
    case 3:
      result = op.bounded ? tree.GetInfoTaComp(op.id, b(0), s[0], b(1), s[1], b(2), s[2], b(3),
                                               s[3], b(4), s[4])
                          : tree.GetInfoTaComp(op.id, b(0), b(1), b(2), b(3), b(4));
      break;
    default:
      result = op.bounded
                   ? tree.GetInfoStream(op.id, b(0), s[0], b(1), s[1], streamClass, b(2), s[2])
                   : tree.GetInfoStream(op.id, b(0), b(1), streamClass, b(2));
      break;
  }
  std::string out = "ret=" + std::to_string(result);
  for (int i = 0; i < InfoBufferCount(op.variant); ++i) {
    out += " b" + std::to_string(i) + '=';
    out += b(i) != nullptr ? DescribeBuffer(b(i), kBufferBytes, Sentinel(i)) : "null";
  }
  if (op.variant == 4) out += " class=" + std::to_string(streamClass);
  return out;
}

// Raw edits of a held node that would put a node of the host's beside the
// tree's: AddLink (variant 7), AddChild (8) and AddStream (9) of a name the
// collection holds. A node the held one refuses stays the host's.
std::string HeldNodeEdit(CQORObjTreeNode& node, const Op& op) {
  const char* name = C(op.text[2]);
  if (op.variant == 8 && (name == nullptr || node.FindChildNode(name) == nullptr))
    return "not held";
  if (op.variant == 9 && (name == nullptr || node.FindStreamNode(name) == nullptr))
    return "not held";
  auto made = std::make_unique<CQORObjTreeNode>(name != nullptr ? name : "host",
                                                static_cast<QOR_OBJ_NODE_TYPE>(op.kind));
  int result = 0;
  if (op.variant == 7) {
    result = node.AddLink(made.get());  // a link does not own its node
  } else {
    result = op.variant == 8 ? node.AddChild(made.get()) : node.AddStream(made.get());
    if (result != 0) made.release();  // the collection owns it now
  }
  return "ret=" + std::to_string(result);
}

std::string NodeHost(CQORObjTree& tree, const Op& op) {
  CQORObjTreeNode* node = tree.GetNode(op.id);
  if (node == nullptr) return "nonode";
  switch (op.variant) {
    case 0:
      node->SetData(op.value);
      break;
    case 1:
      node->SetConfig(C(op.text[3]));
      break;
    case 2:
      node->SetName(C(op.text[2]));
      break;
    case 3:
      node->SetNodeType(static_cast<QOR_OBJ_NODE_TYPE>(op.kind));
      break;
    case 4:
      node->SetParent(nullptr);
      break;
    case 5:
      node->SetCreator(nullptr);
      break;
    case 6:
      node->SetId(static_cast<std::uint32_t>(op.value + 1));
      break;
    default:
      return HeldNodeEdit(*node, op);
  }
  return "done";
}

std::string Listing(CQORObjTree& tree, const Op& op, LibLists& lists) {
  CIdList* out = lists.Out();
  const auto origin = static_cast<QOR_OBJ_ORIGIN_TYPE>(op.origin);
  switch (op.variant) {
    case 0:
      return WithOut(tree.GetSources(out, origin), lists);
    case 1:
      return WithOut(tree.GetSourceAreas(op.id, out), lists);
    case 2:
      return WithOut(tree.GetAreaImpactIds(op.id, C(op.text[2]), out), lists);
    case 3:
      return WithOut(tree.GetAreaSimIds(op.id, out), lists);
    case 4:
      return WithOut(tree.GetAreaTaCompIds(op.id, out), lists);
    case 5:
      return WithOut(tree.GetSourceSimIds(op.id, out), lists);
    case 6:
      return WithOut(tree.GetSourceTaCompIds(op.id, out), lists);
    case 7:
      return WithOut(tree.GetTreeTaCompIds(out), lists);
    default:
      return WithOut(tree.GetSourceStreamIds(op.id, out, op.cls), lists);
  }
}

std::string Impact(CQORObjTree& tree, const Op& op, LibLists& lists) {
  CIdList* out = lists.Out();
  switch (op.variant) {
    case 0:
      return WithOut(tree.GetImpactIds(op.id, out), lists);
    case 1:
      return WithOut(tree.GetSourceImpactIds(op.id, out), lists);
    case 2:
      return WithOut(
          tree.GetSourceImpactIds(op.id, static_cast<QOR_OBJ_ORIGIN_TYPE>(op.origin), out), lists);
    case 3:
      return WithOut(tree.GetAreaImpactIds(op.id, out), lists);
    default:
      return WithOut(tree.GetTaCompImpactIds(op.id, out), lists);
  }
}

std::string Lookup(CQORObjTree& tree, const Op& op) {
  const char* s = C(op.text[0]);
  const char* a = C(op.text[1]);
  const char* n = C(op.text[2]);
  if (op.code == Code::kLookupId) {
    switch (op.variant) {
      case 0:
        return "id=" + std::to_string(tree.GetSourceId(s));
      case 1:
        return "id=" + std::to_string(tree.GetAreaId(s, a));
      case 2:
        return "id=" + std::to_string(tree.GetSimModelId(s, a, n));
      case 3:
        return "id=" + std::to_string(tree.GetTaCompId(s, a, n));
      default:
        return "id=" + std::to_string(tree.GetStreamId(s, n, op.cls));
    }
  }
  switch (op.variant) {
    case 0:
      return DescribeNode(tree.GetSourceNode(s));
    case 1:
      return DescribeNode(tree.GetAreaNode(s, a));
    case 2:
      return DescribeNode(tree.GetAreaContainerNode(s, a, n));
    case 3:
      return DescribeNode(tree.GetSimModelNode(s, a, n));
    case 4:
      return DescribeNode(tree.GetTaCompNode(s, a, n));
    default:
      return DescribeNode(tree.GetStreamNode(s, n, op.cls));
  }
}

std::string AddStream(CQORObjTree& tree, const Op& op) {
  const char* s = C(op.text[0]);
  const char* n = C(op.text[2]);
  const char* d = C(op.text[3]);
  switch (op.variant) {
    case 0:
      return "id=" + std::to_string(tree.AddStream(s, n, op.cls, d));
    case 1:
      return "id=" + std::to_string(tree.AddProcessStream(s, n, d));
    case 2:
      return "id=" + std::to_string(tree.AddPremapStream(s, n, d));
    case 3:
      return "id=" + std::to_string(tree.AddUtilityStream(s, n, d));
    default:
      return "id=" + std::to_string(tree.AddUserStream(s, n, d));
  }
}

std::string DeleteByNode(CQORObjTree& tree, CQORObjTree& other, const Op& op, LibLists& lists) {
  std::unique_ptr<CQORObjTreeNode> hostMade;
  CQORObjTreeNode* node = nullptr;
  switch (op.node.where) {
    case NodeRef::kOwn:
      node = tree.GetNode(op.node.id);
      break;
    case NodeRef::kOther:
      node = other.GetNode(op.node.id);
      break;
    case NodeRef::kHostMade:
      hostMade =
          std::make_unique<CQORObjTreeNode>("host", static_cast<QOR_OBJ_NODE_TYPE>(op.node.kind));
      hostMade->SetId(static_cast<std::uint32_t>(op.node.id));
      node = hostMade.get();
      break;
    case NodeRef::kContainer: {
      CQORObjTreeNode* area = tree.GetNode(op.node.id);
      if (area != nullptr && area->IsArea()) {
        node = area->FindChildNode(op.node.kind == 0 ? QOR_CONTAINER_SIMULATOR_OBJECTS
                                                     : QOR_CONTAINER_TAVRIN_OBJECTS);
      }
      break;
    }
    default:
      break;
  }
  CIdList* report = lists.Out();
  // A node of this tree is previewed by its id; a foreign or host-made one
  // (which the deletion leaves alone) and a container have no preview.
  const bool own = op.node.where == NodeRef::kOwn && node != nullptr;
  const DeletionPreview preview(tree, own ? node->Id() : 0, report);
  int result = 0;
  if (op.code == Code::kDeleteNode) {
    result = tree.Delete(node, report);
  } else {
    switch (op.variant) {
      case 1:
        result = tree.DeleteSource(node, report);
        break;
      case 2:
        result = tree.DeleteArea(node, report);
        break;
      case 3:
        result = tree.DeleteSimModel(node, report);
        break;
      case 4:
        result = tree.DeleteTaComp(node, report);
        break;
      default:
        result = tree.DeleteStream(node, report);
        break;
    }
  }
  // Delete(node) gives 1 for every node of this tree, and so does the
  // preview of its id; a deletion of one kind refuses a node of another.
  const bool sameResult = own && op.code == Code::kDeleteNode;
  return WithOut(result, lists) + (own ? preview.Check(result, report, sameResult) : "");
}

std::string CompMapRead(CQORObjTree& tree, const Op& op) {
  CStrList out;
  if (!op.out.prefill.empty()) out.AddTextList("pre", '\n');
  const int result = op.code == Code::kCmpOneList
                         ? tree.GetCmpMap().GetOneList(C(op.text[1]), out, op.variant)
                         : tree.GetCmpMap().GetTotalList(out, op.variant);
  return "ret=" + std::to_string(result) + " out=" + model::FormatTexts(TextsOf(out));
}

}  // namespace

std::string Driver::ExecLib(const Op& given, int slot, unsigned long callbackId) {
  Op storage;
  const Op& op = WithCallbackId(given, callbackId, storage);
  CQORObjTree& tree = *trees_[slot];
  CQORObjTree& other = *trees_[1 - slot];
  LibLists lists(op);
  const char* s = C(op.text[0]);
  const char* a = C(op.text[1]);
  const char* n = C(op.text[2]);
  const char* d = C(op.text[3]);
  const char* m = C(op.text[4]);
  // The operation itself; a callback that throws leaves it here.
  auto run = [&]() -> std::string {
    switch (op.code) {
      case Code::kAddSource:
        return "id=" +
               std::to_string(tree.AddSource(s, d, static_cast<QOR_OBJ_ORIGIN_TYPE>(op.origin)));
      case Code::kAddArea:
        return "id=" +
               std::to_string(tree.AddArea(s, a, d, static_cast<QOR_OBJ_ORIGIN_TYPE>(op.origin)));
      case Code::kAddSimModel:
        return "id=" + std::to_string(tree.AddSimModel(s, a, n, d, m));
      case Code::kAddTaComp:
        return "id=" + std::to_string(tree.AddTaComp(s, a, n, d, m));
      case Code::kAddStream:
        return AddStream(tree, op);
      case Code::kAddMappedTaComp:
        return "id=" + std::to_string(tree.AddMappedTaComp(s, a, n, op.id, d, m));
      case Code::kGetNode:
        return DescribeNode(tree.GetNode(op.id));
      case Code::kValidate: {
        CtaString why;
        const int valid = tree.Validate(&why);
        return valid != 0 ? "valid=1" : std::string("valid=0 ") + why.Text();
      }
      case Code::kLookup:
      case Code::kLookupId:
        return Lookup(tree, op);
      case Code::kInfo:
        return Info(tree, op);
      case Code::kSetDisplayName:
        return "ret=" + std::to_string(tree.SetDisplayName(op.id, d));
      case Code::kNodeHost:
        return NodeHost(tree, op);
      case Code::kListing:
        return Listing(tree, op, lists);
      case Code::kSetMappingLink:
        return "ret=" + std::to_string(tree.SetMappingLink(op.id, op.id2));
      case Code::kRemoveMappingLink:
        return "ret=" + std::to_string(tree.RemoveMappingLink(op.id));
      case Code::kIsMapped:
        return "ret=" + std::to_string(tree.IsMappedTaComp(op.id));
      case Code::kSimParent: {
        unsigned long simModel = kClassSentinel;
        const int result = tree.GetTaCompSimParent(op.id, simModel);
        return "ret=" + std::to_string(result) + " model=" + std::to_string(simModel);
      }
      case Code::kMapIds:
        return WithOut(op.variant == 0 ? tree.GetSimModelImpactIds(op.id, lists.Out())
                                       : tree.GetSimModelMapIds(op.id, lists.Out()),
                       lists);
      case Code::kMapIdsList:
        return WithOut(tree.GetSimModelMapIds(*lists.Ids(), lists.Out()), lists);
      case Code::kImpact:
        return Impact(tree, op, lists);
      case Code::kDeleteId: {
        const DeletionPreview preview(tree, op.id, lists.Out());
        const int result = tree.Delete(op.id, lists.Out());
        return WithOut(result, lists) + preview.Check(result, lists.Out(), true);
      }
      case Code::kDeleteNode:
      case Code::kDeleteKind:
        return DeleteByNode(tree, other, op, lists);
      case Code::kDeleteList:
        return WithOut(tree.Delete(lists.Ids(), lists.Out()), lists);
      case Code::kDeleteSet:
        return WithOut(
            tree.DeleteSet(lists.Ids(), static_cast<QOR_OBJ_NODE_TYPE>(op.kind), lists.Out()),
            lists);
      case Code::kDeleteStreamsSet:
        return WithOut(tree.DeleteStreamsSet(lists.Ids(), lists.Out(),
                                             static_cast<QOR_OBJ_NODE_TYPE>(op.kind)),
                       lists);
      case Code::kDeleteAll:
        return WithOut(tree.DeleteAllSources(lists.Out()), lists);
      case Code::kCmpOneList:
      case Code::kCmpTotalList:
        return CompMapRead(tree, op);
      case Code::kSetCallBack:
        SetLibCallback(slot, op.variant);
        return "ok";
      default:
        return "not run";
    }
  };
  try {
    return run();
  } catch (const CallbackThrow&) {
    return "threw out=" + lists.DescribeOut();
  }
}

std::string Driver::ExecLibTreeLevel(const Op& op) {
  switch (op.code) {
    case Code::kCopyConstruct: {
      auto copy = std::make_unique<CQORObjTree>(*trees_[op.variant]);
      ReplaceLibTree(op.slot, std::move(copy));
      return "ok";
    }
    case Code::kAssign: {
      CQORObjTree& target = *trees_[op.slot];
      target = *trees_[op.variant];
      return "ok";
    }
    case Code::kSaveLoad:
      return SaveLoad(*trees_[op.variant], *trees_[op.slot], MapKeys());
    default:
      ReplaceLibTree(op.slot, std::make_unique<CQORObjTree>());
      return "ok";
  }
}

void Driver::ReplaceLibTree(int slot, std::unique_ptr<CQORObjTree> next) {
  // unique_ptr's reset would empty the slot before destroying the tree; the
  // tree's callbacks must find it in its slot, where the model's find theirs.
  delete trees_[slot].get();
  static_cast<void>(trees_[slot].release());
  trees_[slot] = std::move(next);
}

std::string Driver::ExecLibSnapshot(const Op& op, int calling) {
  const int other = 1 - calling;
  if (op.code == Code::kCopyConstruct) {
    auto copy = std::make_unique<CQORObjTree>(*trees_[calling]);
    trees_[other] = std::move(copy);
  } else if (op.variant == 0) {
    *trees_[other] = *trees_[calling];
  } else {
    *trees_[calling] = *trees_[other];
  }
  return "ok";
}

}  // namespace differential
