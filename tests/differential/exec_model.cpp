// Running an operation on the model and writing down what it gave, in the
// words exec_library.cpp uses for the library.
#include <memory>

#include "differential/driver_internal.h"
#include "differential/exec_common.h"
#include "model/format.h"

namespace differential {

namespace {

using model::Buffer;
using model::IdList;
using model::Node;
using model::NodeArg;
using model::TreeModel;

std::string DescribeNode(const TreeModel& tree, const Node* node) {
  if (node == nullptr) return "null";
  NodeFacts facts;
  facts.id = node->id;
  facts.kind = node->kind;
  facts.name = node->name;
  facts.display = node->display;
  facts.modelText = node->modelText;
  facts.sourceText = node->sourceText;
  facts.config = node->config;
  facts.origin = node->origin;
  facts.data = node->data;
  facts.classId = model::ClassIdOf(node->kind);
  facts.creatorId = node->creator;
  facts.aboveId = node->parent;
  if (node->kind == model::kSimModel || node->kind == model::kTaComp) {
    facts.parentKind = model::kContainer;  // the container between it and its area
  } else if (node->parent != 0) {
    facts.parentId = node->parent;
    facts.parentKind = tree.NodeById(node->parent)->kind;
  }
  facts.has[0] = node->kind == model::kArea || !node->children.empty();
  facts.has[1] = !node->links.empty();
  facts.has[2] = !node->streams.empty();
  return Format(facts);
}

// A container, as GetAreaContainerNode hands it out.
std::string DescribeContainer(const Node& area, int which) {
  NodeFacts facts;
  facts.kind = model::kContainer;
  facts.name = std::string(which == 0 ? model::kSimContainerName : model::kTaCompContainerName);
  facts.parentId = area.id;
  facts.parentKind = model::kArea;
  facts.aboveId = area.id;
  facts.has[0] = !(which == 0 ? area.models : area.comps).empty();
  return Format(facts);
}

class ModelLists {
 public:
  explicit ModelLists(const Op& op) : op_(op), ids_(op.ids.prefill), out_(op.out.prefill) {}
  IdList* Ids() { return op_.ids.given ? &ids_ : nullptr; }
  IdList* Out() {
    if (op_.outIsIds) return Ids();
    return op_.out.given ? &out_ : nullptr;
  }
  std::string DescribeOut() {
    const IdList* out = Out();
    return out != nullptr ? model::FormatIds(*out) : "none";
  }

 private:
  const Op& op_;
  IdList ids_;
  IdList out_;
};

std::string WithOut(int result, ModelLists& lists) {
  return "ret=" + std::to_string(result) + " out=" + lists.DescribeOut();
}

std::string Info(const TreeModel& tree, const Op& op) {
  Buffer buffers[5];
  for (int i = 0; i < 5; ++i) {
    buffers[i].given = ((op.buffers >> i) & 1u) != 0;
    buffers[i].size = op.bounded ? op.sizes[i] : Buffer::kUnbounded;
    buffers[i].bytes.assign(kBufferBytes, Sentinel(i));
  }
  unsigned long streamClass = kClassSentinel;
  int result = 0;
  switch (op.variant) {
    case 0:
      result = tree.GetInfoSource(op.id, buffers[0], buffers[1]);
      break;
    case 1:
      result = tree.GetInfoArea(op.id, buffers[0], buffers[1], buffers[2]);
      break;
    case 2:
    case 3:
      result = tree.GetInfoObject(op.variant == 2 ? model::kSimModel : model::kTaComp, op.id,
                                  buffers[0], buffers[1], buffers[2], buffers[3], buffers[4]);
      break;
    default:
      result = tree.GetInfoStream(op.id, buffers[0], buffers[1], streamClass, buffers[2]);
      break;
  }
  std::string out = "ret=" + std::to_string(result);
  for (int i = 0; i < InfoBufferCount(op.variant); ++i) {
    out += " b" + std::to_string(i) + '=';
    out += buffers[i].given ? DescribeBuffer(buffers[i].bytes.data(), kBufferBytes, Sentinel(i))
                            : "null";
  }
  if (op.variant == 4) out += " class=" + std::to_string(streamClass);
  return out;
}

// Whether the node's children (variant 8) or streams (9) hold the name: a
// source's areas and streams, an area's two containers.
bool HoldsName(const TreeModel& tree, const Op& op) {
  const Node* node = tree.NodeById(op.id);
  if (!op.text[2]) return false;
  const std::string key = model::Fold(*op.text[2]);
  if (op.variant == 9) return node->streams.count(key) != 0;
  if (node->kind == model::kArea) {
    return key == model::Fold(model::kSimContainerName) ||
           key == model::Fold(model::kTaCompContainerName);
  }
  return node->children.count(key) != 0;
}

std::string NodeHost(TreeModel& tree, const Op& op) {
  if (tree.NodeById(op.id) == nullptr) return "nonode";
  // A held node's name, kind, parent and creator belong to the tree: the
  // node's own setters leave them alone.
  // SetId changes nothing either, and AddLink, AddChild and AddStream of a
  // name the collection holds refuse: nothing a tree registers is replaced.
  if (op.variant == 0) tree.SetData(op.id, op.value);
  if (op.variant == 1) tree.SetConfig(op.id, op.text[3]);
  if (op.variant == 7) return "ret=0";
  if (op.variant >= 8) return HoldsName(tree, op) ? "ret=0" : "not held";
  return "done";
}

std::string Listing(const TreeModel& tree, const Op& op, ModelLists& lists) {
  IdList* out = lists.Out();
  switch (op.variant) {
    case 0:
      return WithOut(tree.GetSources(out, op.origin), lists);
    case 1:
      return WithOut(tree.GetSourceAreas(op.id, out), lists);
    case 2:
      return WithOut(tree.GetAreaContainerIds(op.id, op.text[2], out), lists);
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

std::string Impact(const TreeModel& tree, const Op& op, ModelLists& lists) {
  IdList* out = lists.Out();
  switch (op.variant) {
    case 0:
      return WithOut(tree.GetImpactIds(op.id, out), lists);
    case 1:
      return WithOut(tree.GetSourceImpactIds(op.id, out), lists);
    case 2:
      return WithOut(tree.GetSourceImpactIds(op.id, op.origin, out), lists);
    case 3:
      return WithOut(tree.GetAreaImpactIds(op.id, out), lists);
    default:
      return WithOut(tree.GetTaCompImpactIds(op.id, out), lists);
  }
}

std::string Lookup(const TreeModel& tree, const Op& op) {
  const Text& s = op.text[0];
  const Text& a = op.text[1];
  const Text& n = op.text[2];
  auto idOf = [](const Node* node) { return "id=" + std::to_string(node ? node->id : 0); };
  if (op.code == Code::kLookupId) {
    switch (op.variant) {
      case 0:
        return idOf(tree.FindSource(s));
      case 1:
        return idOf(tree.FindArea(s, a));
      case 2:
        return idOf(tree.FindSimModel(s, a, n));
      case 3:
        return idOf(tree.FindTaComp(s, a, n));
      default:
        return idOf(tree.FindStream(s, n));
    }
  }
  switch (op.variant) {
    case 0:
      return DescribeNode(tree, tree.FindSource(s));
    case 1:
      return DescribeNode(tree, tree.FindArea(s, a));
    case 2: {
      int which = -1;
      const Node* area = tree.FindContainer(s, a, n, which);
      return area != nullptr ? DescribeContainer(*area, which) : "null";
    }
    case 3:
      return DescribeNode(tree, tree.FindSimModel(s, a, n));
    case 4:
      return DescribeNode(tree, tree.FindTaComp(s, a, n));
    default:
      return DescribeNode(tree, tree.FindStream(s, n));
  }
}

unsigned long StreamClassOfForm(const Op& op) {
  static const unsigned long kForms[] = {0, model::kClassProcess, model::kClassPremap,
                                         model::kClassUtility, model::kClassUser};
  return op.variant == 0 ? op.cls : kForms[op.variant];
}

NodeArg ResolveNode(const TreeModel& tree, const TreeModel& other, const NodeRef& ref) {
  NodeArg arg;
  switch (ref.where) {
    case NodeRef::kOwn:
      if (const Node* node = tree.NodeById(ref.id)) {
        arg.state = NodeArg::kHeld;
        arg.kind = node->kind;
        arg.id = node->id;
      }
      break;
    case NodeRef::kOther:
      if (const Node* node = other.NodeById(ref.id)) {
        arg.state = NodeArg::kForeign;
        arg.kind = node->kind;
      }
      break;
    case NodeRef::kHostMade:
      arg.state = NodeArg::kForeign;
      arg.kind = ref.kind;
      break;
    case NodeRef::kContainer: {
      const Node* area = tree.NodeById(ref.id);
      if (area != nullptr && area->kind == model::kArea) {
        arg.state = NodeArg::kHeld;
        arg.kind = model::kContainer;
      }
      break;
    }
    default:
      break;
  }
  return arg;
}

std::string DeleteByNode(TreeModel& tree, const TreeModel& other, const Op& op, ModelLists& lists) {
  const NodeArg node = ResolveNode(tree, other, op.node);
  if (op.code == Code::kDeleteNode) return WithOut(tree.Delete(node, lists.Out()), lists);
  static const int kKinds[] = {
      0, model::kSource, model::kArea, model::kSimModel, model::kTaComp, model::kProcessStream};
  return WithOut(tree.DeleteOfKind(kKinds[op.variant], node, lists.Out()), lists);
}

std::string CompMapRead(const TreeModel& tree, const Op& op) {
  model::TextList out;
  if (!op.out.prefill.empty()) out.push_back("pre");
  const int result = op.code == Code::kCmpOneList
                         ? tree.CmpMap().GetOneList(op.text[1], out, op.variant)
                         : tree.CmpMap().GetTotalList(out, op.variant);
  return "ret=" + std::to_string(result) + " out=" + model::FormatTexts(out);
}

}  // namespace

std::string Driver::ExecModel(const Op& given, int slot, unsigned long callbackId) {
  Op storage;
  const Op& op = WithCallbackId(given, callbackId, storage);
  TreeModel& tree = *models_[slot];
  const TreeModel& other = *models_[1 - slot];
  ModelLists lists(op);
  const Text* t = op.text;
  // The operation itself; a callback that throws leaves it here.
  auto run = [&]() -> std::string {
    switch (op.code) {
      case Code::kAddSource:
        return "id=" + std::to_string(tree.AddSource(t[0], t[3], op.origin));
      case Code::kAddArea:
        return "id=" + std::to_string(tree.AddArea(t[0], t[1], t[3], op.origin));
      case Code::kAddSimModel:
        return "id=" + std::to_string(tree.AddSimModel(t[0], t[1], t[2], t[3], t[4]));
      case Code::kAddTaComp:
        return "id=" + std::to_string(tree.AddTaComp(t[0], t[1], t[2], t[3], t[4]));
      case Code::kAddStream:
        return "id=" + std::to_string(tree.AddStream(t[0], t[2], StreamClassOfForm(op), t[3]));
      case Code::kAddMappedTaComp:
        return "id=" + std::to_string(tree.AddMappedTaComp(t[0], t[1], t[2], op.id, t[3], t[4]));
      case Code::kGetNode:
        return DescribeNode(tree, tree.NodeById(op.id));
      case Code::kValidate:
        return "valid=1";
      case Code::kLookup:
      case Code::kLookupId:
        return Lookup(tree, op);
      case Code::kInfo:
        return Info(tree, op);
      case Code::kSetDisplayName:
        return "ret=" + std::to_string(tree.SetDisplayName(op.id, t[3]));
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
        return WithOut(tree.GetSimModelImpactIds(op.id, lists.Out()), lists);
      case Code::kMapIdsList:
        return WithOut(tree.GetSimModelMapIds(*lists.Ids(), lists.Out()), lists);
      case Code::kImpact:
        return Impact(tree, op, lists);
      case Code::kDeleteId:
        return WithOut(tree.Delete(op.id, lists.Out()), lists);
      case Code::kDeleteNode:
      case Code::kDeleteKind:
        return DeleteByNode(tree, other, op, lists);
      case Code::kDeleteList:
        return WithOut(tree.Delete(lists.Ids(), lists.Out()), lists);
      case Code::kDeleteSet:
        return WithOut(tree.DeleteSet(lists.Ids(), op.kind, lists.Out()), lists);
      case Code::kDeleteStreamsSet:
        return WithOut(tree.DeleteStreamsSet(lists.Ids(), lists.Out(), op.kind), lists);
      case Code::kDeleteAll:
        return WithOut(tree.DeleteAllSources(lists.Out()), lists);
      case Code::kCmpOneList:
      case Code::kCmpTotalList:
        return CompMapRead(tree, op);
      case Code::kSetCallBack:
        tree.SetCallBack(listeners_[slot].get(), op.variant != 0, op.variant == 2);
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

std::string Driver::ExecModelTreeLevel(const Op& op) {
  switch (op.code) {
    case Code::kCopyConstruct: {
      auto copy = std::make_unique<TreeModel>(*models_[op.variant]);
      copy->SetCallBack(listeners_[op.slot].get(), false);
      models_[op.slot]->Destroy();
      models_[op.slot] = std::move(copy);
      return "ok";
    }
    case Code::kAssign: {
      TreeModel& target = *models_[op.slot];
      target = *models_[op.variant];
      return "ok";
    }
    case Code::kSaveLoad: {
      // Loading is assignment from a copy of the saved tree, also when a
      // tree loads its own snapshot (its deletions are heard then too).
      models_[op.variant]->RecordSaved();
      const TreeModel saved(*models_[op.variant]);
      *models_[op.slot] = saved;
      return "ok";
    }
    default:
      models_[op.slot]->Destroy();
      models_[op.slot] = std::make_unique<TreeModel>();
      models_[op.slot]->SetCallBack(listeners_[op.slot].get(), false);
      return "ok";
  }
}

std::string Driver::ExecModelSnapshot(const Op& op, int calling) {
  const int other = 1 - calling;
  if (op.code == Code::kCopyConstruct) {
    auto copy = std::make_unique<TreeModel>(*models_[calling]);
    copy->SetCallBack(listeners_[other].get(), false);
    models_[other]->Destroy();
    models_[other] = std::move(copy);
  } else if (op.variant == 0) {
    *models_[other] = *models_[calling];
  } else {
    *models_[calling] = *models_[other];
  }
  return "ok";
}

}  // namespace differential
