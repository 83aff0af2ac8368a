// The model as the target of the driver's executor (exec.h), and the
// model's side of the tree-level steps.
#include <functional>
#include <memory>
#include <utility>

#include "differential/driver_internal.h"
#include "differential/exec.h"
#include "differential/exec_common.h"
#include "model/format.h"

namespace differential {

namespace {

using model::Buffer;
using model::Id;
using model::IdList;
using model::Node;
using model::NodeArg;
using model::TreeModel;

// Turns a model node into the shared facts text. A null node gives "null", so a failed lookup is
// compared as text like a found one, and callers can pass a find result straight in.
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
  // A simulator model or component reports a container as its parent kind, and parentId is left as
  // NodeFacts sets it up. The area still shows through aboveId: for a component in area 20,
  // aboveId is 20 while parentId is not filled in.
  if (node->kind == model::kSimModel || node->kind == model::kTaComp) {
    facts.parentKind = model::kContainer;  // the container between it and its area
  } else if (node->parent != 0) {
    facts.parentId = node->parent;
    // The lookup is dereferenced at once, so a nonzero parent has to name a node that this tree
    // still holds.
    facts.parentKind = tree.NodeById(node->parent)->kind;
  }
  // An area reports true even when it is empty, since its two containers count as children whether
  // or not they have members. Other kinds report true only when their children map has entries.
  facts.has[0] = node->kind == model::kArea || !node->children.empty();
  facts.has[1] = !node->links.empty();
  facts.has[2] = !node->streams.empty();
  return Format(facts);
}

// A container, as GetAreaContainerNode hands it out.
std::string DescribeContainer(const Node& area, int which) {
  // The model keeps no node for a container, so its facts are put together from the area: no id is
  // filled in, and the area serves both as parent and as the node above. A `which` of 0 picks the
  // simulator models, any other value the components.
  NodeFacts facts;
  facts.kind = model::kContainer;
  facts.name = std::string(which == 0 ? model::kSimContainerName : model::kTaCompContainerName);
  facts.parentId = area.id;
  facts.parentKind = model::kArea;
  facts.aboveId = area.id;
  facts.has[0] = !(which == 0 ? area.models : area.comps).empty();
  return Format(facts);
}

// Whether the node's children (variant 8) or streams (9) hold the name: a
// source's areas and streams, an area's two containers.
bool HoldsName(const TreeModel& tree, const Op& op) {
  // The node is used without a null check, so op.id must name a held node. NodeHost makes sure of
  // that before calling.
  const Node* node = tree.NodeById(op.id);
  if (!op.text[2]) return false;
  // The children and streams maps are looked up by folded name, so the key has to be folded the
  // same way or a held name would be missed.
  const std::string key = model::Fold(*op.text[2]);
  if (op.variant == 9) return node->streams.count(key) != 0;
  // The containers of an area are not looked up in its children map. Their two fixed names are
  // compared instead, which makes both count as held even when the area has no members.
  if (node->kind == model::kArea) {
    return key == model::Fold(model::kSimContainerName) ||
           key == model::Fold(model::kTaCompContainerName);
  }
  return node->children.count(key) != 0;
}

// Runs one call on a node and gives its result as text. The check for a missing node comes first
// because HoldsName below relies on it. Variants without a line of their own change nothing in the
// model and answer "done".
std::string NodeHost(TreeModel& tree, const Op& op) {
  if (tree.NodeById(op.id) == nullptr) return "nonode";
  // A held node's name, kind, parent and creator belong to the tree: the
  // node's own setters leave them alone.
  // SetId changes nothing either, and AddLink, AddChild and AddStream of a
  // name the collection holds refuse: nothing a tree registers is replaced.
  if (op.variant == 0) tree.SetData(op.id, op.value);
  if (op.variant == 1) tree.SetConfig(op.id, op.text[3]);
  if (op.variant == 10) tree.SetNodeDisplayName(op.id, op.text[3]);
  if (op.variant == 7) return "ret=0";
  // Nothing is added to the model in either case: a held name gives the refusal, and any other
  // name is only reported as not held.
  if (op.variant == 8 || op.variant == 9) return HoldsName(tree, op) ? "ret=0" : "not held";
  return "done";
}

// Turns the driver's description of a node into the argument the model's deletions take. When a
// lookup finds nothing, or `where` is none of the listed cases, the argument keeps its default
// state, so a stale id is passed on as neither held nor foreign.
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
      // Only the kind is carried over. The id belongs to the other tree, and the same number could
      // name a different node in this one.
      if (const Node* node = other.NodeById(ref.id)) {
        arg.state = NodeArg::kForeign;
        arg.kind = node->kind;
      }
      break;
    case NodeRef::kHostMade:
      // Nothing is looked up here, since such a node is in neither tree: the kind comes from the
      // reference itself.
      arg.state = NodeArg::kForeign;
      arg.kind = ref.kind;
      break;
    case NodeRef::kContainer: {
      const Node* area = tree.NodeById(ref.id);
      // ref.id names the area, not the container. The argument is held but gets no id, so the
      // model has only the kind to go by.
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

// The model as the executor's target: where the library has several forms
// of one operation, the model has one, told which form was called.
class ModelTarget {
 public:
  using List = IdList;
  static void Append(IdList& list, unsigned long id) { list.push_back(id); }
  static const IdList& Values(const IdList& list) { return list; }

  // Both trees are kept by reference and must outlive the target. `other` is const: it serves only
  // to resolve nodes that belong to the second tree.
  ModelTarget(TreeModel& tree, const TreeModel& other, std::function<void(int)> setCallBack)
      : tree_(tree), other_(other), setCallBack_(std::move(setCallBack)) {}

  Id AddSource(const Text& s, const Text& d, int origin) { return tree_.AddSource(s, d, origin); }
  Id AddArea(const Text& s, const Text& a, const Text& d, int origin) {
    return tree_.AddArea(s, a, d, origin);
  }
  Id AddSimModel(const Text& s, const Text& a, const Text& n, const Text& d, const Text& m) {
    return tree_.AddSimModel(s, a, n, d, m);
  }
  Id AddTaComp(const Text& s, const Text& a, const Text& n, const Text& d, const Text& m) {
    return tree_.AddTaComp(s, a, n, d, m);
  }
  Id AddStream(int form, const Text& s, const Text& n, unsigned long cls, const Text& d) {
    // Form 0 passes the caller's class on; forms 1 to 4 fix the class and ignore `cls`. Form 2,
    // for example, adds with kClassPremap whatever `cls` holds. The form indexes the table
    // unchecked, so it must lie in 0 to 4.
    static const unsigned long kForms[] = {0, model::kClassProcess, model::kClassPremap,
                                           model::kClassUtility, model::kClassUser};
    return tree_.AddStream(s, n, form == 0 ? cls : kForms[form], d);
  }
  Id AddMappedTaComp(const Text& s, const Text& a, const Text& n, Id simModel, const Text& d,
                     const Text& m) {
    return tree_.AddMappedTaComp(s, a, n, simModel, d, m);
  }

  // The qualified name is needed because this member hides the free function of the same name.
  std::string DescribeNode(Id id) { return differential::DescribeNode(tree_, tree_.NodeById(id)); }
  // The model is valid by construction; the library's Validate must agree.
  std::string Validate() { return "valid=1"; }
  // Variant 2 is the container lookup, so simulator models are 3 and components 4. FoundId has no
  // container case and numbers them 2 and 3; the two numberings must not be mixed. The class
  // argument is ignored.
  std::string DescribeFound(int variant, const Text& s, const Text& a, const Text& n,
                            unsigned long) {
    switch (variant) {
      case 0:
        return differential::DescribeNode(tree_, tree_.FindSource(s));
      case 1:
        return differential::DescribeNode(tree_, tree_.FindArea(s, a));
      case 2: {
        // FindContainer returns the area and reports through `which` the container that matched.
        // The value is used only when an area came back.
        int which = -1;
        const Node* area = tree_.FindContainer(s, a, n, which);
        return area != nullptr ? DescribeContainer(*area, which) : "null";
      }
      case 3:
        return differential::DescribeNode(tree_, tree_.FindSimModel(s, a, n));
      case 4:
        return differential::DescribeNode(tree_, tree_.FindTaComp(s, a, n));
      default:
        return differential::DescribeNode(tree_, tree_.FindStream(s, n));
    }
  }
  // A stream is found by name whatever the class asked for.
  Id FoundId(int variant, const Text& s, const Text& a, const Text& n, unsigned long) {
    const Node* node = nullptr;
    switch (variant) {
      case 0:
        node = tree_.FindSource(s);
        break;
      case 1:
        node = tree_.FindArea(s, a);
        break;
      case 2:
        node = tree_.FindSimModel(s, a, n);
        break;
      case 3:
        node = tree_.FindTaComp(s, a, n);
        break;
      default:
        node = tree_.FindStream(s, n);
        break;
    }
    // 0 stands for not found.
    return node != nullptr ? node->id : 0;
  }
  int Info(const Op& op, std::string (&bytes)[5], unsigned long& streamClass);
  int SetDisplayName(Id id, const Text& d) { return tree_.SetDisplayName(id, d); }
  std::string NodeHost(const Op& op) { return differential::NodeHost(tree_, op); }

  int GetSources(IdList* out, int origin) { return tree_.GetSources(out, origin); }
  int GetSourceAreas(Id id, IdList* out) { return tree_.GetSourceAreas(id, out); }
  int GetAreaContainerIds(Id id, const Text& container, IdList* out) {
    return tree_.GetAreaContainerIds(id, container, out);
  }
  int GetAreaSimIds(Id id, IdList* out) { return tree_.GetAreaSimIds(id, out); }
  int GetAreaTaCompIds(Id id, IdList* out) { return tree_.GetAreaTaCompIds(id, out); }
  int GetSourceSimIds(Id id, IdList* out) { return tree_.GetSourceSimIds(id, out); }
  int GetSourceTaCompIds(Id id, IdList* out) { return tree_.GetSourceTaCompIds(id, out); }
  int GetTreeTaCompIds(IdList* out) { return tree_.GetTreeTaCompIds(out); }
  int GetSourceStreamIds(Id id, IdList* out, unsigned long cls) {
    return tree_.GetSourceStreamIds(id, out, cls);
  }

  int SetMappingLink(Id simModel, Id taComp) { return tree_.SetMappingLink(simModel, taComp); }
  int RemoveMappingLink(Id id) { return tree_.RemoveMappingLink(id); }
  int IsMappedTaComp(Id id) { return tree_.IsMappedTaComp(id); }
  int GetTaCompSimParent(Id id, unsigned long& simModel) {
    return tree_.GetTaCompSimParent(id, simModel);
  }
  // Both forms of the library give the same.
  int GetSimModelImpactIds(Id id, IdList* out) { return tree_.GetSimModelImpactIds(id, out); }
  int GetSimModelMapIds(Id id, IdList* out) { return tree_.GetSimModelImpactIds(id, out); }
  int GetSimModelMapIds(const IdList& ids, IdList* out) {
    return tree_.GetSimModelMapIds(ids, out);
  }

  int GetImpactIds(Id id, IdList* out) { return tree_.GetImpactIds(id, out); }
  int GetSourceImpactIds(Id id, IdList* out) { return tree_.GetSourceImpactIds(id, out); }
  int GetSourceImpactIds(Id id, int origin, IdList* out) {
    return tree_.GetSourceImpactIds(id, origin, out);
  }
  int GetAreaImpactIds(Id id, IdList* out) { return tree_.GetAreaImpactIds(id, out); }
  int GetTaCompImpactIds(Id id, IdList* out) { return tree_.GetTaCompImpactIds(id, out); }

  Deleted Delete(Id id, IdList* report) { return {tree_.Delete(id, report), ""}; }
  // Kind 0: Delete(node); 1..5 the deletions of one kind.
  Deleted DeleteByNode(int kind, const NodeRef& ref, IdList* report) {
    // Resolving needs both trees: a node of the other tree has to arrive as foreign, not as an id
    // that might happen to exist here.
    const NodeArg node = ResolveNode(tree_, other_, ref);
    if (kind == 0) return {tree_.Delete(node, report), ""};
    // The first entry only fills the place of kind 0, which has already returned. Kinds 1 to 5
    // index the table directly, so kind 3 deletes a simulator model.
    static const int kKinds[] = {
        0, model::kSource, model::kArea, model::kSimModel, model::kTaComp, model::kProcessStream};
    return {tree_.DeleteOfKind(kKinds[kind], node, report), ""};
  }
  int Delete(const IdList* ids, IdList* report) { return tree_.Delete(ids, report); }
  int DeleteSet(const IdList* ids, int kind, IdList* report) {
    return tree_.DeleteSet(ids, kind, report);
  }
  int DeleteStreamsSet(const IdList* ids, IdList* report, int kind) {
    return tree_.DeleteStreamsSet(ids, report, kind);
  }
  int DeleteAllSources(IdList* report) { return tree_.DeleteAllSources(report); }

  int CompMapRead(bool one, const Text& area, int selector, bool prefilled,
                  std::vector<std::string>& texts) {
    // The entry is in the list before the read, so the texts compared afterwards also show what
    // the read does to a list that is not empty.
    if (prefilled) texts.push_back("pre");
    return one ? tree_.CmpMap().GetOneList(area, texts, selector)
               : tree_.CmpMap().GetTotalList(texts, selector);
  }
  void SetCallBack(int form) { setCallBack_(form); }

 private:
  TreeModel& tree_;
  const TreeModel& other_;
  std::function<void(int)> setCallBack_;
};

// Builds five buffers from the operation, lets the call chosen by the variant fill those it takes,
// and copies the bytes back. `bytes` is therefore both input and output: what the caller put there
// is what the model finds in the buffers.
int ModelTarget::Info(const Op& op, std::string (&bytes)[5], unsigned long& streamClass) {
  Buffer buffers[5];
  for (int i = 0; i < 5; ++i) {
    // Bit i of op.buffers says whether buffer i is handed over. A value of 5 (binary 00101) gives
    // buffers 0 and 2 and withholds 1, 3 and 4.
    buffers[i].given = ((op.buffers >> i) & 1u) != 0;
    buffers[i].size = op.bounded ? op.sizes[i] : Buffer::kUnbounded;
    buffers[i].bytes = bytes[i];
  }
  int result = 0;
  switch (op.variant) {
    case 0:
      result = tree_.GetInfoSource(op.id, buffers[0], buffers[1]);
      break;
    case 1:
      result = tree_.GetInfoArea(op.id, buffers[0], buffers[1], buffers[2]);
      break;
    case 2:
    case 3:
      // Both object kinds take the same five buffers, so the variant only picks the kind.
      result = tree_.GetInfoObject(op.variant == 2 ? model::kSimModel : model::kTaComp, op.id,
                                   buffers[0], buffers[1], buffers[2], buffers[3], buffers[4]);
      break;
    default:
      // This is the one variant that passes `streamClass` on; for the others it keeps the caller's
      // value.
      result = tree_.GetInfoStream(op.id, buffers[0], buffers[1], streamClass, buffers[2]);
      break;
  }
  // All five are copied, whatever the variant. Buffers it did not pass on return with the bytes
  // they came in with: a source uses only 0 and 1, so 2 to 4 are unchanged.
  for (int i = 0; i < 5; ++i) bytes[i] = buffers[i].bytes;
  return result;
}
}  // namespace

// Runs one operation on the model in `slot`, with the other model as the source of foreign nodes.
// The slot must be 0 or 1, since the other one is computed as 1 - slot.
std::string Driver::ExecModel(const Op& given, int slot, unsigned long callbackId) {
  // Declared in this scope because `op` may refer to it, and it has to live until Run returns.
  Op storage;
  const Op& op = WithCallbackId(given, callbackId, storage);
  ModelTarget target(*models_[slot], *models_[1 - slot], [this, slot](int form) {
    // Form 0 passes false and false, form 1 true and false, form 2 true and true. The listener is
    // that of the slot, so each tree's callbacks are recorded apart.
    models_[slot]->SetCallBack(listeners_[slot].get(), form != 0, form == 2);
  });
  return Executor<ModelTarget>(target, op).Run();
}

// Carries out the steps that replace, exchange or reload whole trees. op.slot is the tree that
// receives and op.variant the one read from, except that a swap uses neither.
std::string Driver::ExecModelTreeLevel(const Op& op) {
  switch (op.code) {
    case Code::kCopyConstruct: {
      // The copy is complete before the old tree is destroyed, so the step also works when op.slot
      // and op.variant are the same. The copy gets the slot's listener before it takes its place.
      auto copy = std::make_unique<TreeModel>(*models_[op.variant]);
      copy->SetCallBack(listeners_[op.slot].get(), false);
      models_[op.slot]->Destroy();
      models_[op.slot] = std::move(copy);
      return "ok";
    }
    case Code::kAssign: {
      TreeModel& target = *models_[op.slot];
      // The tree object in the slot stays and only its content is assigned, so unlike the copy
      // above no new object needs a listener.
      target = *models_[op.variant];
      return "ok";
    }
    case Code::kMoveConstruct: {
      // The content is taken over before the tree in op.slot is destroyed. No SetCallBack follows
      // here, unlike after a copy.
      auto moved = std::make_unique<TreeModel>();
      moved->MoveFrom(*models_[op.variant]);
      models_[op.slot]->Destroy();
      models_[op.slot] = std::move(moved);
      return "ok";
    }
    case Code::kMoveAssign:
      models_[op.slot]->MoveFrom(*models_[op.variant]);
      return "ok";
    case Code::kSwap:
      models_[0]->SwapWith(*models_[1]);
      return "ok";
    case Code::kSaveLoad: {
      // Loading is assignment from a copy of the saved tree, also when a
      // tree loads its own snapshot (its deletions are heard then too).
      models_[op.variant]->RecordSaved();
      // A separate object keeps the source apart from the target when op.slot equals op.variant;
      // assigning the tree to itself would be a different operation.
      const TreeModel saved(*models_[op.variant]);
      *models_[op.slot] = saved;
      return "ok";
    }
    default:
      // Any other code puts a new, empty tree in the slot. It has to be given the slot's listener
      // again, since that was set on the tree it replaces.
      models_[op.slot]->Destroy();
      models_[op.slot] = std::make_unique<TreeModel>();
      models_[op.slot]->SetCallBack(listeners_[op.slot].get(), false);
      return "ok";
  }
}

// Moves content between the two models for a step where the driver names the calling tree, so
// op.slot is not read. Copy construction and variant 0 go from the calling tree to the other; any
// other variant goes from the other to the calling one.
std::string Driver::ExecModelSnapshot(const Op& op, int calling) {
  const int other = 1 - calling;
  if (op.code == Code::kCopyConstruct) {
    auto copy = std::make_unique<TreeModel>(*models_[calling]);
    // The listener follows the slot the copy will occupy, not the tree it was copied from.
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
