// The one executor of the differential driver: runs an operation on a target
// and writes down what it gave, in the same words for the library and for
// the model, so that equal behaviour gives equal text.
//
// `Target` is an adapter over one side (exec_library.cpp, exec_model.cpp):
// the tree's operations with the model's argument types (Text for a text,
// `Target::List` for an id list, int codes for kinds and origins), plus the
// few steps whose mechanics differ between the sides (describing a node,
// filling info buffers, resolving a node argument, host-side node edits).
// The model stays independent of the library's code: only the library's
// adapter includes the library.
#ifndef QORTREE_TESTS_DIFFERENTIAL_EXEC_H_
#define QORTREE_TESTS_DIFFERENTIAL_EXEC_H_

#include <string>
#include <vector>

#include "differential/driver_internal.h"
#include "differential/exec_common.h"
#include "model/format.h"

namespace differential {

// What a deletion gave, and a note of a check the adapter made around it
// (the library's deletion preview; empty when it held).
struct Deleted {
  int result = 0;
  std::string note;
};

template <class Target>
class Executor {
 public:
  using List = typename Target::List;

  Executor(Target& target, const Op& op) : target_(target), op_(op) {
    for (unsigned long id : op.ids.prefill) Target::Append(ids_, id);
    for (unsigned long id : op.out.prefill) Target::Append(out_, id);
  }

  // The operation's result; a callback that throws leaves the operation
  // here, and the lists show what it left in them.
  std::string Run() {
    try {
      return Dispatch();
    } catch (const CallbackThrow&) {
      return "threw out=" + DescribeOut();
    }
  }

 private:
  List* Ids() { return op_.ids.given ? &ids_ : nullptr; }
  List* Out() {
    if (op_.outIsIds) return Ids();
    return op_.out.given ? &out_ : nullptr;
  }
  std::string DescribeOut() {
    const List* out = Out();
    return out != nullptr ? model::FormatIds(Target::Values(*out)) : "none";
  }
  std::string WithOut(int result) {
    return "ret=" + std::to_string(result) + " out=" + DescribeOut();
  }
  static std::string IdText(unsigned long id) { return "id=" + std::to_string(id); }
  static std::string Ret(int result) { return "ret=" + std::to_string(result); }
  std::string WithNote(const Deleted& deleted) { return WithOut(deleted.result) + deleted.note; }

  std::string Dispatch();
  std::string Listing();
  std::string Impact();
  std::string Info();
  std::string CompMapRead();

  Target& target_;
  const Op& op_;
  List ids_;
  List out_;
};

template <class Target>
std::string Executor<Target>::Dispatch() {
  Target& t = target_;
  const Op& op = op_;
  const Text* x = op.text;  // 0 source, 1 area, 2 name, 3 display, 4 model
  switch (op.code) {
    case Code::kAddSource:
      return IdText(t.AddSource(x[0], x[3], op.origin));
    case Code::kAddArea:
      return IdText(t.AddArea(x[0], x[1], x[3], op.origin));
    case Code::kAddSimModel:
      return IdText(t.AddSimModel(x[0], x[1], x[2], x[3], x[4]));
    case Code::kAddTaComp:
      return IdText(t.AddTaComp(x[0], x[1], x[2], x[3], x[4]));
    case Code::kAddStream:
      return IdText(t.AddStream(op.variant, x[0], x[2], op.cls, x[3]));
    case Code::kAddMappedTaComp:
      return IdText(t.AddMappedTaComp(x[0], x[1], x[2], op.id, x[3], x[4]));
    case Code::kGetNode:
      return t.DescribeNode(op.id);
    case Code::kValidate:
      return t.Validate();
    case Code::kLookup:
      return t.DescribeFound(op.variant, x[0], x[1], x[2], op.cls);
    case Code::kLookupId:
      return IdText(t.FoundId(op.variant, x[0], x[1], x[2], op.cls));
    case Code::kInfo:
      return Info();
    case Code::kSetDisplayName:
      return Ret(t.SetDisplayName(op.id, x[3]));
    case Code::kNodeHost:
      return t.NodeHost(op);
    case Code::kListing:
      return Listing();
    case Code::kSetMappingLink:
      return Ret(t.SetMappingLink(op.id, op.id2));
    case Code::kRemoveMappingLink:
      return Ret(t.RemoveMappingLink(op.id));
    case Code::kIsMapped:
      return Ret(t.IsMappedTaComp(op.id));
    case Code::kSimParent: {
      unsigned long simModel = kClassSentinel;
      const int result = t.GetTaCompSimParent(op.id, simModel);
      return Ret(result) + " model=" + std::to_string(simModel);
    }
    case Code::kMapIds:
      return WithOut(op.variant == 0 ? t.GetSimModelImpactIds(op.id, Out())
                                     : t.GetSimModelMapIds(op.id, Out()));
    case Code::kMapIdsList:
      return WithOut(t.GetSimModelMapIds(*Ids(), Out()));
    case Code::kImpact:
      return Impact();
    case Code::kDeleteId:
      return WithNote(t.Delete(op.id, Out()));
    case Code::kDeleteNode:
    case Code::kDeleteKind:
      // Variant 1..5 of kDeleteKind: source, area, model, component, stream.
      return WithNote(
          t.DeleteByNode(op.code == Code::kDeleteNode ? 0 : op.variant, op.node, Out()));
    case Code::kDeleteList:
      return WithOut(t.Delete(Ids(), Out()));
    case Code::kDeleteSet:
      return WithOut(t.DeleteSet(Ids(), op.kind, Out()));
    case Code::kDeleteStreamsSet:
      return WithOut(t.DeleteStreamsSet(Ids(), Out(), op.kind));
    case Code::kDeleteAll:
      return WithOut(t.DeleteAllSources(Out()));
    case Code::kCmpOneList:
    case Code::kCmpTotalList:
      return CompMapRead();
    case Code::kSetCallBack:
      t.SetCallBack(op.variant);
      return "ok";
    default:
      return "not run";
  }
}

template <class Target>
std::string Executor<Target>::Listing() {
  Target& t = target_;
  const Op& op = op_;
  List* out = Out();
  switch (op.variant) {
    case 0:
      return WithOut(t.GetSources(out, op.origin));
    case 1:
      return WithOut(t.GetSourceAreas(op.id, out));
    case 2:
      return WithOut(t.GetAreaContainerIds(op.id, op.text[2], out));
    case 3:
      return WithOut(t.GetAreaSimIds(op.id, out));
    case 4:
      return WithOut(t.GetAreaTaCompIds(op.id, out));
    case 5:
      return WithOut(t.GetSourceSimIds(op.id, out));
    case 6:
      return WithOut(t.GetSourceTaCompIds(op.id, out));
    case 7:
      return WithOut(t.GetTreeTaCompIds(out));
    default:
      return WithOut(t.GetSourceStreamIds(op.id, out, op.cls));
  }
}

template <class Target>
std::string Executor<Target>::Impact() {
  Target& t = target_;
  const Op& op = op_;
  List* out = Out();
  switch (op.variant) {
    case 0:
      return WithOut(t.GetImpactIds(op.id, out));
    case 1:
      return WithOut(t.GetSourceImpactIds(op.id, out));
    case 2:
      return WithOut(t.GetSourceImpactIds(op.id, op.origin, out));
    case 3:
      return WithOut(t.GetAreaImpactIds(op.id, out));
    default:
      return WithOut(t.GetTaCompImpactIds(op.id, out));
  }
}

template <class Target>
std::string Executor<Target>::Info() {
  // Each buffer kBufferBytes long and filled with its sentinel; the target
  // leaves in `bytes` what the query left in them.
  std::string bytes[5];
  for (int i = 0; i < 5; ++i) bytes[i].assign(kBufferBytes, Sentinel(i));
  unsigned long streamClass = kClassSentinel;
  const int result = target_.Info(op_, bytes, streamClass);
  std::string out = Ret(result);
  for (int i = 0; i < InfoBufferCount(op_.variant); ++i) {
    out += " b" + std::to_string(i) + '=';
    const bool given = ((op_.buffers >> i) & 1u) != 0;
    out += given ? DescribeBuffer(bytes[i].data(), kBufferBytes, Sentinel(i)) : "null";
  }
  if (op_.variant == 4) out += " class=" + std::to_string(streamClass);
  return out;
}

template <class Target>
std::string Executor<Target>::CompMapRead() {
  // A caller's list that already holds a text, when the operation says so.
  std::vector<std::string> texts;
  const bool one = op_.code == Code::kCmpOneList;
  const int result =
      target_.CompMapRead(one, op_.text[1], op_.variant, !op_.out.prefill.empty(), texts);
  return Ret(result) + " out=" + model::FormatTexts(texts);
}

}  // namespace differential

#endif  // QORTREE_TESTS_DIFFERENTIAL_EXEC_H_
