// The library as the target of the driver's executor (exec.h), and the
// library's side of the tree-level steps.
#include <cstring>
#include <functional>
#include <memory>
#include <utility>

#include "differential/driver_internal.h"
#include "differential/exec.h"
#include "differential/exec_common.h"
#include "differential/tree_dump.h"
#include "model/format.h"
#include "qortree/obj_tree.h"

namespace differential {

namespace {

// Runs the driver's operations on the library's trees and gives each outcome as text. ExecLib
// builds a LibTarget over the tree in one slot, with the other slot's tree at hand, and the
// Executor calls its methods, which turn Text and int codes into C strings and enums. Deletions of
// a single object are bracketed by a DeletionPreview, built before the tree changes and checked
// after. Copies, moves, swaps and save/load skip the executor and work on the two slots of
// `trees_` directly. The helpers up front serve both paths, beginning with the sink that gathers a
// saved snapshot in a string.
int AppendBytes(const void* bytes, std::size_t size, void* context) {
  static_cast<std::string*>(context)->append(static_cast<const char*>(bytes), size);
  return 1;
}

// Saves `from`, loads the snapshot into `into` (which may be `from`) and
// compares the loaded tree's dump with the saved one's: the driver then goes
// on with the loaded tree.
std::string SaveLoad(CQORObjTree& from, CQORObjTree& into, const std::vector<std::string>& keys) {
  // The dump has to come first: when `into` is `from`, the load replaces the very tree it
  // describes.
  const std::string saved = DumpTree(from, keys);
  std::string bytes;
  // The whole snapshot is in memory before Load starts, so saving and loading the same tree do not
  // overlap. A failed Save returns with `into` untouched.
  if (from.Save(AppendBytes, &bytes) == 0) return "Save gave 0";
  if (into.Load(bytes.data(), bytes.size()) == 0) return "Load gave 0";
  return DumpTree(into, keys) == saved ? "ok" : "the loaded tree differs from the saved one";
}

// Keeps a missing text apart from an empty one: no value gives a null pointer, "" gives a pointer
// to an empty string. The pointer borrows from `text` and is good only while that Text lives
// unchanged.
const char* C(const Text& text) {
  return text ? text->c_str() : nullptr;
}

// Copies what the node shows into NodeFacts and leaves the wording to Format, which both sides
// share. A null node is a normal outcome of a failed lookup and gives "null".
std::string DescribeNode(const CQORObjTreeNode* node) {
  if (node == nullptr) return "null";
  const CQORObjTreeNode* parent = node->Parent();
  const CQORObjTreeNode* above = node->QORParent();
  const CQORObjTreeNode* creator = node->Creator();
  NodeFacts facts;
  facts.id = node->Id();
  facts.kind = static_cast<int>(node->NodeType());
  // A string cannot be built from a null pointer, so each text is tested first; a null then stays
  // distinct from "".
  facts.name = node->Name() != nullptr ? Text(node->Name()) : std::nullopt;
  facts.display = node->DisplayName() != nullptr ? Text(node->DisplayName()) : std::nullopt;
  facts.modelText = node->Model() != nullptr ? Text(node->Model()) : std::nullopt;
  facts.sourceText = node->Source() != nullptr ? Text(node->Source()) : std::nullopt;
  facts.config = node->Config() != nullptr ? Text(node->Config()) : std::nullopt;
  facts.origin = static_cast<int>(node->OriginType());
  facts.data = node->GetData();
  facts.classId = node->GetClassId();
  facts.parentId = parent != nullptr ? parent->Id() : 0;
  // The id alone cannot tell a missing parent from one whose id is 0; the kind can, as -1 marks
  // that there is none.
  facts.parentKind = parent != nullptr ? static_cast<int>(parent->NodeType()) : -1;
  facts.aboveId = above != nullptr ? above->Id() : 0;
  facts.creatorId = creator != nullptr ? creator->Id() : 0;
  facts.has[0] = node->HasChildren();
  facts.has[1] = node->HasLinks();
  facts.has[2] = node->HasStreams();
  return Format(facts);
}

// The deletion preview of one object, taken just before its deletion runs,
// held against what the deletion then did. The model knows no preview: a
// difference shows as a note on the library's result alone.
class DeletionPreview {
 public:
  // Asks for the preview at construction, so the object must be made before the deletion runs. It
  // also notes how long the caller's report already is, because a deletion adds to what the list
  // holds.
  DeletionPreview(const CQORObjTree& tree, unsigned long id, const CIdList* report)
      : result_(tree.GetDeletionIds(id, &ids_)),
        reportBefore_(report != nullptr ? static_cast<std::size_t>(report->GetLength()) : 0) {}

  // "" when the preview matches the deletion's `result` (when `sameResult`:
  // the preview must give what the deletion gave) and what it appended to
  // `report`; else what differs.
  std::string Check(int result, const CIdList* report, bool sameResult) const {
    // This comes before the early return below, so a deletion that gave 0 where the preview gave 1
    // is still noted when the results must agree.
    if (sameResult && result != result_) {
      return " PREVIEW MISMATCH: GetDeletionIds gave " + std::to_string(result_) +
             ", the deletion " + std::to_string(result);
    }
    // The lists are compared only when both sides succeeded and there is a report. For example, a
    // component deletion given a source node may yield 0 while the preview of that id yields 1;
    // there is then no deletion to compare.
    if (result == 0 || result_ == 0 || report == nullptr) return "";
    std::vector<unsigned long> reported = IdsOf(*report);
    // Cuts off the entries that were there beforehand: with a report of 5 before and 5, 8, 9
    // after, `reportBefore_` is 1 and 8, 9 remain. This relies on the deletion leaving the earlier
    // entries in place.
    reported.erase(reported.begin(), reported.begin() + static_cast<long>(reportBefore_));
    const std::vector<unsigned long> previewed = IdsOf(ids_);
    // Order counts here as well as content: 8, 9 against 9, 8 is a mismatch.
    if (reported == previewed) return "";
    return " PREVIEW MISMATCH: GetDeletionIds listed " + model::FormatIds(previewed) +
           ", the deletion reported " + model::FormatIds(reported);
  }

 private:
  // Must stay declared before `result_`: members are initialised in declaration order, and the
  // call that sets `result_` fills this list.
  CIdList ids_;
  int result_;
  std::size_t reportBefore_;
};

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
    // Ownership passes only on success. Without the release the node would be destroyed twice;
    // releasing after a refusal would leak it.
    if (result != 0) made.release();  // the collection owns it now
  }
  return "ret=" + std::to_string(result);
}

// Edits the node itself, not through an operation of the tree. The plain setters answer "done"
// whatever they did, so their effect shows only in later reads of the tree.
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
      // Shifted by one, so that a value of 0 asks for id 1; the sum is then cut to 32 bits.
      node->SetId(static_cast<std::uint32_t>(op.value + 1));
      break;
    case 10:
      node->SetDisplayName(C(op.text[3]));
      break;
    default:
      // Variants 7 to 9 come here and bring their own result text instead of "done".
      return HeldNodeEdit(*node, op);
  }
  return "done";
}

// A plain cast without a range check: a code that matches no enumerator reaches the library as it
// is.
QOR_OBJ_ORIGIN_TYPE Origin(int origin) {
  return static_cast<QOR_OBJ_ORIGIN_TYPE>(origin);
}

QOR_OBJ_NODE_TYPE Kind(int kind) {
  return static_cast<QOR_OBJ_NODE_TYPE>(kind);
}

// The library as the executor's target: the tree's operations with the
// model's argument types.
class LibTarget {
 public:
  using List = CIdList;
  // Append and Values are all the executor needs to know of the list type: it prefills its lists
  // with one and reads them back with the other.
  static void Append(CIdList& list, unsigned long id) { list.AddId(id); }
  static std::vector<unsigned long> Values(const CIdList& list) { return IdsOf(list); }

  // Keeps references to both trees, so they must outlive the target. ExecLib makes a new target
  // for each operation.
  LibTarget(CQORObjTree& tree, CQORObjTree& other, std::function<void(int)> setCallBack)
      : tree_(tree), other_(other), setCallBack_(std::move(setCallBack)) {}

  unsigned long AddSource(const Text& s, const Text& d, int origin) {
    return tree_.AddSource(C(s), C(d), Origin(origin));
  }
  unsigned long AddArea(const Text& s, const Text& a, const Text& d, int origin) {
    return tree_.AddArea(C(s), C(a), C(d), Origin(origin));
  }
  unsigned long AddSimModel(const Text& s, const Text& a, const Text& n, const Text& d,
                            const Text& m) {
    return tree_.AddSimModel(C(s), C(a), C(n), C(d), C(m));
  }
  unsigned long AddTaComp(const Text& s, const Text& a, const Text& n, const Text& d,
                          const Text& m) {
    return tree_.AddTaComp(C(s), C(a), C(n), C(d), C(m));
  }
  // Form 0: AddStream with the class; 1..4: the four named forms.
  unsigned long AddStream(int form, const Text& s, const Text& n, unsigned long cls,
                          const Text& d) {
    switch (form) {
      case 0:
        return tree_.AddStream(C(s), C(n), cls, C(d));
      case 1:
        return tree_.AddProcessStream(C(s), C(n), C(d));
      case 2:
        return tree_.AddPremapStream(C(s), C(n), C(d));
      case 3:
        return tree_.AddUtilityStream(C(s), C(n), C(d));
      default:
        return tree_.AddUserStream(C(s), C(n), C(d));
    }
  }
  unsigned long AddMappedTaComp(const Text& s, const Text& a, const Text& n, unsigned long model,
                                const Text& d, const Text& m) {
    return tree_.AddMappedTaComp(C(s), C(a), C(n), model, C(d), C(m));
  }

  std::string DescribeNode(unsigned long id) {
    // The namespace has to be spelled out: inside the class the plain name finds this member and
    // hides the free function that takes a node.
    return differential::DescribeNode(tree_.GetNode(id));
  }
  std::string Validate() {
    CtaString why;
    const int valid = tree_.Validate(&why);
    // The reason is written only for an invalid tree; for a valid one any text left in `why` is
    // dropped.
    return valid != 0 ? "valid=1" : std::string("valid=0 ") + why.Text();
  }
  // Variant: source, area, container, model, component, stream node.
  std::string DescribeFound(int variant, const Text& s, const Text& a, const Text& n,
                            unsigned long cls) {
    // Each kind uses only the texts it needs: a source ignores area and name, and a stream ignores
    // the area but takes the class.
    switch (variant) {
      case 0:
        return differential::DescribeNode(tree_.GetSourceNode(C(s)));
      case 1:
        return differential::DescribeNode(tree_.GetAreaNode(C(s), C(a)));
      case 2:
        return differential::DescribeNode(tree_.GetAreaContainerNode(C(s), C(a), C(n)));
      case 3:
        return differential::DescribeNode(tree_.GetSimModelNode(C(s), C(a), C(n)));
      case 4:
        return differential::DescribeNode(tree_.GetTaCompNode(C(s), C(a), C(n)));
      default:
        return differential::DescribeNode(tree_.GetStreamNode(C(s), C(n), cls));
    }
  }
  // Variant: source, area, model, component, stream id.
  unsigned long FoundId(int variant, const Text& s, const Text& a, const Text& n,
                        unsigned long cls) {
    // The numbers differ from DescribeFound's, because containers have no lookup by id here:
    // variant 2 is a container there and a model here, and later kinds move down by one.
    switch (variant) {
      case 0:
        return tree_.GetSourceId(C(s));
      case 1:
        return tree_.GetAreaId(C(s), C(a));
      case 2:
        return tree_.GetSimModelId(C(s), C(a), C(n));
      case 3:
        return tree_.GetTaCompId(C(s), C(a), C(n));
      default:
        return tree_.GetStreamId(C(s), C(n), cls);
    }
  }
  int Info(const Op& op, std::string (&bytes)[5], unsigned long& streamClass);
  int SetDisplayName(unsigned long id, const Text& d) { return tree_.SetDisplayName(id, C(d)); }
  std::string NodeHost(const Op& op) { return differential::NodeHost(tree_, op); }

  int GetSources(CIdList* out, int origin) { return tree_.GetSources(out, Origin(origin)); }
  int GetSourceAreas(unsigned long id, CIdList* out) { return tree_.GetSourceAreas(id, out); }
  int GetAreaContainerIds(unsigned long id, const Text& container, CIdList* out) {
    // This is the GetAreaImpactIds overload that takes a container name; GetAreaImpactIds further
    // down calls the one without it.
    return tree_.GetAreaImpactIds(id, C(container), out);
  }
  int GetAreaSimIds(unsigned long id, CIdList* out) { return tree_.GetAreaSimIds(id, out); }
  int GetAreaTaCompIds(unsigned long id, CIdList* out) { return tree_.GetAreaTaCompIds(id, out); }
  int GetSourceSimIds(unsigned long id, CIdList* out) { return tree_.GetSourceSimIds(id, out); }
  int GetSourceTaCompIds(unsigned long id, CIdList* out) {
    return tree_.GetSourceTaCompIds(id, out);
  }
  int GetTreeTaCompIds(CIdList* out) { return tree_.GetTreeTaCompIds(out); }
  int GetSourceStreamIds(unsigned long id, CIdList* out, unsigned long cls) {
    return tree_.GetSourceStreamIds(id, out, cls);
  }

  int SetMappingLink(unsigned long model, unsigned long comp) {
    return tree_.SetMappingLink(model, comp);
  }
  int RemoveMappingLink(unsigned long id) { return tree_.RemoveMappingLink(id); }
  int IsMappedTaComp(unsigned long id) { return tree_.IsMappedTaComp(id); }
  int GetTaCompSimParent(unsigned long id, unsigned long& model) {
    return tree_.GetTaCompSimParent(id, model);
  }
  int GetSimModelImpactIds(unsigned long id, CIdList* out) {
    return tree_.GetSimModelImpactIds(id, out);
  }
  int GetSimModelMapIds(unsigned long id, CIdList* out) { return tree_.GetSimModelMapIds(id, out); }
  int GetSimModelMapIds(const CIdList& ids, CIdList* out) {
    return tree_.GetSimModelMapIds(ids, out);
  }

  int GetImpactIds(unsigned long id, CIdList* out) { return tree_.GetImpactIds(id, out); }
  int GetSourceImpactIds(unsigned long id, CIdList* out) {
    return tree_.GetSourceImpactIds(id, out);
  }
  int GetSourceImpactIds(unsigned long id, int origin, CIdList* out) {
    return tree_.GetSourceImpactIds(id, Origin(origin), out);
  }
  int GetAreaImpactIds(unsigned long id, CIdList* out) { return tree_.GetAreaImpactIds(id, out); }
  int GetTaCompImpactIds(unsigned long id, CIdList* out) {
    return tree_.GetTaCompImpactIds(id, out);
  }

  // The preview is taken with the report as it stands before the call. Both work on the same id,
  // so their results must agree as well as their lists.
  Deleted Delete(unsigned long id, CIdList* report) {
    const DeletionPreview preview(tree_, id, report);
    Deleted deleted;
    deleted.result = tree_.Delete(id, report);
    deleted.note = preview.Check(deleted.result, report, true);
    return deleted;
  }
  Deleted DeleteByNode(int kind, const NodeRef& ref, CIdList* report);
  // Deletions of lists and sets return the bare result: the preview covers one object, so these
  // carry no note.
  int Delete(CIdList* ids, CIdList* report) { return tree_.Delete(ids, report); }
  int DeleteSet(CIdList* ids, int kind, CIdList* report) {
    return tree_.DeleteSet(ids, Kind(kind), report);
  }
  int DeleteStreamsSet(CIdList* ids, CIdList* report, int kind) {
    return tree_.DeleteStreamsSet(ids, report, Kind(kind));
  }
  int DeleteAllSources(CIdList* report) { return tree_.DeleteAllSources(report); }

  int CompMapRead(bool one, const Text& area, int selector, bool prefilled,
                  std::vector<std::string>& texts) {
    CStrList out;
    // An entry put in beforehand lets the returned texts show whether the read kept, replaced or
    // cleared what the caller's list held.
    if (prefilled) out.AddTextList("pre", '\n');
    // `area` matters only for the one-area read; the total read ignores it.
    const int result = one ? tree_.GetCmpMap().GetOneList(C(area), out, selector)
                           : tree_.GetCmpMap().GetTotalList(out, selector);
    texts = TextsOf(out);
    return result;
  }
  // Passed back to the driver, since callbacks are set per slot and the target does not know its
  // slot number.
  void SetCallBack(int form) { setCallBack_(form); }

 private:
  // The result is borrowed in every case. A host-made node is owned by `hostMade`, which the
  // caller must keep alive for as long as it uses the pointer.
  CQORObjTreeNode* Resolve(const NodeRef& ref, std::unique_ptr<CQORObjTreeNode>& hostMade);

  CQORObjTree& tree_;
  // Used only to resolve a node that belongs to the other slot's tree.
  CQORObjTree& other_;
  std::function<void(int)> setCallBack_;
};

int LibTarget::Info(const Op& op, std::string (&bytes)[5], unsigned long& streamClass) {
  char buffers[5][kBufferBytes];
  // Brings in the executor's sentinels, so bytes the query leaves alone can be told from bytes it
  // wrote. Each string must hold at least kBufferBytes bytes, as Executor::Info arranges.
  for (int i = 0; i < 5; ++i) std::memcpy(buffers[i], bytes[i].data(), kBufferBytes);
  // Bit i of the mask decides whether buffer i is passed or null: a mask of 5 (binary 101) passes
  // buffers 0 and 2 and gives null for 1.
  auto b = [&](int i) { return (op.buffers >> i) & 1u ? buffers[i] : nullptr; };
  const std::size_t* z = op.sizes;
  int result = 0;
  switch (op.variant) {
    case 0:
      // The bounded form pairs each buffer with the size of the same index; the other form ignores
      // the sizes.
      result = op.bounded ? tree_.GetInfoSource(op.id, b(0), z[0], b(1), z[1])
                          : tree_.GetInfoSource(op.id, b(0), b(1));
      break;
    case 1:
      result = op.bounded ? tree_.GetInfoArea(op.id, b(0), z[0], b(1), z[1], b(2), z[2])
                          : tree_.GetInfoArea(op.id, b(0), b(1), b(2));
      break;
    case 2:
      result = op.bounded ? tree_.GetInfoSimModel(op.id, b(0), z[0], b(1), z[1], b(2), z[2], b(3),
                                                  z[3], b(4), z[4])
                          : tree_.GetInfoSimModel(op.id, b(0), b(1), b(2), b(3), b(4));
      break;
    case 3:
      result = op.bounded ? tree_.GetInfoTaComp(op.id, b(0), z[0], b(1), z[1], b(2), z[2], b(3),
                                                z[3], b(4), z[4])
                          : tree_.GetInfoTaComp(op.id, b(0), b(1), b(2), b(3), b(4));
      break;
    default:
      // The only query that gets `streamClass`, placed between the second and third buffers. For
      // the other variants the caller's sentinel stays in it.
      result = op.bounded
                   ? tree_.GetInfoStream(op.id, b(0), z[0], b(1), z[1], streamClass, b(2), z[2])
                   : tree_.GetInfoStream(op.id, b(0), b(1), streamClass, b(2));
      break;
  }
  // Copied by length and not as a C string, so the bytes behind a terminator survive for the
  // executor to inspect. A buffer passed as null comes back with its sentinels intact.
  for (int i = 0; i < 5; ++i) bytes[i].assign(buffers[i], kBufferBytes);
  return result;
}

CQORObjTreeNode* LibTarget::Resolve(const NodeRef& ref,
                                    std::unique_ptr<CQORObjTreeNode>& hostMade) {
  switch (ref.where) {
    case NodeRef::kOwn:
      return tree_.GetNode(ref.id);
    case NodeRef::kOther:
      // The id is looked up in the other tree, so the node is foreign here even if this tree has a
      // node with the same id.
      return other_.GetNode(ref.id);
    case NodeRef::kHostMade:
      // Belongs to no tree, yet carries the id asked for, which may equal that of a real node.
      hostMade = std::make_unique<CQORObjTreeNode>("host", Kind(ref.kind));
      hostMade->SetId(static_cast<std::uint32_t>(ref.id));
      return hostMade.get();
    case NodeRef::kContainer: {
      CQORObjTreeNode* area = tree_.GetNode(ref.id);
      // Nothing found, or a node that is not an area, resolves to null, and the deletion is then
      // run with a null node.
      if (area == nullptr || !area->IsArea()) return nullptr;
      // For a container, `ref.kind` is a selector and not a node type: 0 picks the simulator
      // container, any other value the Tavrin one.
      return area->FindChildNode(ref.kind == 0 ? QOR_CONTAINER_SIMULATOR_OBJECTS
                                               : QOR_CONTAINER_TAVRIN_OBJECTS);
    }
    default:
      return nullptr;
  }
}

Deleted LibTarget::DeleteByNode(int kind, const NodeRef& ref, CIdList* report) {
  // Lives until the function returns, so a host-made node outlasts both the deletion and the
  // check.
  std::unique_ptr<CQORObjTreeNode> hostMade;
  CQORObjTreeNode* node = Resolve(ref, hostMade);
  // A node of this tree is previewed by its id; a foreign or host-made one
  // (which the deletion leaves alone) and a container have no preview.
  const bool own = ref.where == NodeRef::kOwn && node != nullptr;
  // The id is read now because the deletion may destroy the node. When the node is not the tree's
  // own, the preview of id 0 merely fills the object and is never checked.
  const DeletionPreview preview(tree_, own ? node->Id() : 0, report);
  Deleted deleted;
  switch (kind) {
    case 0:
      deleted.result = tree_.Delete(node, report);
      break;
    case 1:
      deleted.result = tree_.DeleteSource(node, report);
      break;
    case 2:
      deleted.result = tree_.DeleteArea(node, report);
      break;
    case 3:
      deleted.result = tree_.DeleteSimModel(node, report);
      break;
    case 4:
      deleted.result = tree_.DeleteTaComp(node, report);
      break;
    default:
      deleted.result = tree_.DeleteStream(node, report);
      break;
  }
  // Delete(node) gives 1 for every node of this tree, and so does the
  // preview of its id; a deletion of one kind refuses a node of another.
  if (own) deleted.note = preview.Check(deleted.result, report, kind == 0);
  return deleted;
}
}  // namespace

// `slot` is 0 or 1, so `1 - slot` is the other tree. `storage` has to outlive `op`, which may
// refer to it when the callback's id was put in.
std::string Driver::ExecLib(const Op& given, int slot, unsigned long callbackId) {
  Op storage;
  const Op& op = WithCallbackId(given, callbackId, storage);
  LibTarget target(*trees_[slot], *trees_[1 - slot],
                   [this, slot](int form) { SetLibCallback(slot, form); });
  return Executor<LibTarget>(target, op).Run();
}

// `op.slot` is the slot written to and, where a source is needed, `op.variant` is the slot read
// from.
std::string Driver::ExecLibTreeLevel(const Op& op) {
  switch (op.code) {
    case Code::kCopyConstruct: {
      // The copy is complete before ReplaceLibTree destroys the old tree, so a slot can be
      // replaced by a copy of itself.
      auto copy = std::make_unique<CQORObjTree>(*trees_[op.variant]);
      ReplaceLibTree(op.slot, std::move(copy));
      return "ok";
    }
    case Code::kAssign: {
      CQORObjTree& target = *trees_[op.slot];
      // Assigns into the tree object already in the slot, so the object keeps its address and
      // ReplaceLibTree, with its undo setup, is not involved.
      target = *trees_[op.variant];
      return "ok";
    }
    case Code::kSaveLoad:
      return SaveLoad(*trees_[op.variant], *trees_[op.slot], MapKeys());
    case Code::kMoveConstruct: {
      // The source slot keeps its moved-from tree object. If source and target are the same slot,
      // ReplaceLibTree destroys that object and puts the new one in.
      auto moved = std::make_unique<CQORObjTree>(std::move(*trees_[op.variant]));
      ReplaceLibTree(op.slot, std::move(moved));
      return "ok";
    }
    case Code::kMoveAssign: {
      CQORObjTree& target = *trees_[op.slot];
      target = std::move(*trees_[op.variant]);
      return "ok";
    }
    case Code::kSwap: {
      using std::swap;
      // Swaps the trees themselves and not the pointers, so each slot keeps its own tree object.
      swap(*trees_[0], *trees_[1]);
      return "ok";
    }
    default:
      // Any other tree-level code starts the slot afresh with an empty tree.
      ReplaceLibTree(op.slot, std::make_unique<CQORObjTree>());
      return "ok";
  }
}

void Driver::ReplaceLibTree(int slot, std::unique_ptr<CQORObjTree> next) {
  // unique_ptr's reset would empty the slot before destroying the tree; the
  // tree's callbacks must find it in its slot, where the model's find theirs.
  delete trees_[slot].get();
  // The pointer still names the destroyed tree. It must be dropped here, or the assignment below
  // would delete that tree a second time.
  static_cast<void>(trees_[slot].release());
  trees_[slot] = std::move(next);
  // A tree put in through here gets the driver's undo depth; with 0 steps the call is left out.
  if (options_.undoSteps != 0) trees_[slot]->EnableUndo(options_.undoSteps);
}

// Copies between the calling tree and the other one: a new copy put in the other slot, an
// assignment to the other tree, or, for a nonzero variant, an assignment back. The calling tree's
// object is never replaced, only read or assigned to.
std::string Driver::ExecLibSnapshot(const Op& op, int calling) {
  const int other = 1 - calling;
  if (op.code == Code::kCopyConstruct) {
    auto copy = std::make_unique<CQORObjTree>(*trees_[calling]);
    trees_[other] = std::move(copy);
    // This path does not go through ReplaceLibTree, so the new tree needs its undo turned on here.
    if (options_.undoSteps != 0) trees_[other]->EnableUndo(options_.undoSteps);
  } else if (op.variant == 0) {
    *trees_[other] = *trees_[calling];
  } else {
    *trees_[calling] = *trees_[other];
  }
  return "ok";
}

}  // namespace differential
