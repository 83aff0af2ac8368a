// Writing operations and results down as text.
#include <cstring>

#include "differential/driver_internal.h"
#include "differential/exec_common.h"
#include "model/format.h"

namespace differential {

namespace {

// DescribeOne indexes this table with the numeric value of a Code, so the entries must stand in
// the order of the enumerators. A new code needs its name at the same position.
const char* const kCodeNames[] = {
    "AddSource",
    "AddArea",
    "AddSimModel",
    "AddTaComp",
    "AddStream",
    "AddMappedTaComp",
    "GetNode",
    "Validate",
    "Lookup",
    "LookupId",
    "Info",
    "SetDisplayName",
    "NodeHost",
    "Listing",
    "SetMappingLink",
    "RemoveMappingLink",
    "IsMappedTaComp",
    "GetTaCompSimParent",
    "MapIds",
    "GetSimModelMapIds(list)",
    "Impact",
    "Delete(id)",
    "Delete(node)",
    "Delete(list)",
    "DeleteSet",
    "DeleteStreamsSet",
    "DeleteAllSources",
    "DeleteOfKind",
    "GetOneList",
    "GetTotalList",
    "SetCallBack",
    "CopyConstruct",
    "Assign",
    "ResetSlot",
    "SaveLoad",
    "MoveConstruct",
    "MoveAssign",
    "Swap",
    "Throw",
    "Undo",
    "Redo",
    "BeginUndoStep",
    "EndUndoStep",
};
// Compares the counts only: two names swapped would still compile and mislabel operations.
static_assert(sizeof(kCodeNames) / sizeof(kCodeNames[0]) == static_cast<int>(Code::kCount),
              "one name per operation code");

// Texts as in results, but long ones cut so that a sequence stays readable.
std::string Short(const Text& text) {
  if (!text || text->size() <= 40) return model::Quote(text);
  return model::Quote(text->substr(0, 20)) + "+" + std::to_string(text->size() - 20) + "chars";
}

// Keeps a list that was not passed apart from one passed empty, which goes through FormatIds.
std::string DescribeList(const ListArg& list) {
  return list.given ? model::FormatIds(list.prefill) : "null";
}

const char* WhereName(NodeRef::Where where) {
  switch (where) {
    case NodeRef::kOwn:
      return "own";
    case NodeRef::kOther:
      return "other-tree";
    case NodeRef::kHostMade:
      return "host-made";
    case NodeRef::kContainer:
      return "container-of";
    default:
      return "null";
  }
}

// Fields equal to zero are left out, so an absent "id=" means id 0.
std::string DescribeOne(const Op& op) {
  std::string out = "slot" + std::to_string(op.slot) + ' ' + kCodeNames[static_cast<int>(op.code)] +
                    " v" + std::to_string(op.variant);
  bool anyText = false;
  // An empty string counts as present here; only absent texts are skipped.
  for (const Text& text : op.text) anyText = anyText || text.has_value();
  if (anyText) {
    out += " texts(";
    // Once one text is present all five are written, because the position tells which argument a
    // text is.
    for (int i = 0; i < 5; ++i) out += (i ? "," : "") + Short(op.text[i]);
    out += ')';
  }
  if (op.id != 0) out += " id=" + std::to_string(op.id);
  if (op.id2 != 0) out += " id2=" + std::to_string(op.id2);
  if (op.cls != 0) out += " cls=" + std::to_string(op.cls);
  if (op.origin != 0) out += " origin=" + std::to_string(op.origin);
  if (op.kind != 0) out += " kind=" + std::to_string(op.kind);
  if (op.value != 0) out += " value=" + std::to_string(op.value);
  if (!op.ids.prefill.empty() || !op.ids.given) out += " ids=" + DescribeList(op.ids);
  // Comes first because the output is then the id list itself, and op.out does not describe it.
  if (op.outIsIds)
    out += " out=ids";
  else if (!op.out.prefill.empty() || !op.out.given)
    out += " out=" + DescribeList(op.out);
  // For the two deletions that take a node, a null node is an argument worth showing, so it is
  // written too.
  if (op.node.where != NodeRef::kNull || op.code == Code::kDeleteNode ||
      op.code == Code::kDeleteKind) {
    out += std::string(" node=") + WhereName(op.node.where) + '(' + std::to_string(op.node.id) +
           ",kind " + std::to_string(op.node.kind) + ')';
  }
  if (op.code == Code::kInfo) {
    out += op.bounded ? " bounded" : " unbounded";
    out += " buffers=" + std::to_string(op.buffers) +
           " sizes=" + model::FormatIds(std::vector<std::size_t>(op.sizes, op.sizes + 5));
  }
  if (op.useCallbackId) out += " with-callback-id";
  return out;
}

}  // namespace

// Expects the buffer to have been filled with the sentinel before the call under test. With '#' as
// sentinel and six bytes, "ab", NUL, "###" gives the quoted ab; an 'x' at index 4 adds "
// written-beyond@4".
std::string DescribeBuffer(const char* bytes, std::size_t size, char sentinel) {
  std::size_t touched = 0;
  while (touched < size && bytes[touched] == sentinel) ++touched;
  // Also catches size 0, before anything is read.
  if (touched == size) return "untouched";
  const void* nul = std::memchr(bytes, '\0', size);
  if (nul == nullptr) return "unterminated";
  const std::size_t length = static_cast<std::size_t>(static_cast<const char*>(nul) - bytes);
  std::string out = model::Quote(std::string(bytes, length));
  for (std::size_t i = length + 1; i < size; ++i) {
    // Only the first changed byte after the terminator is reported.
    if (bytes[i] != sentinel) return out + " written-beyond@" + std::to_string(i);
  }
  return out;
}

std::string Format(const NodeFacts& facts) {
  return "node id=" + std::to_string(facts.id) + " kind=" + std::to_string(facts.kind) +
         " name=" + model::Quote(facts.name) + " disp=" + model::Quote(facts.display) +
         " model=" + model::Quote(facts.modelText) + " src=" + model::Quote(facts.sourceText) +
         " cfg=" + model::Quote(facts.config) + " origin=" + std::to_string(facts.origin) +
         " data=" + std::to_string(facts.data) + " class=" + std::to_string(facts.classId) +
         " parent=" + std::to_string(facts.parentId) + '/' + std::to_string(facts.parentKind) +
         " qor=" + std::to_string(facts.aboveId) + " creator=" + std::to_string(facts.creatorId) +
         " has=" + std::to_string(facts.has[0]) + std::to_string(facts.has[1]) +
         std::to_string(facts.has[2]);
}

// The variant must be 0 to 4, as DecodeInfo draws it; the counts match the texts listed there for
// each variant.
int InfoBufferCount(int variant) {
  static const int kCounts[] = {2, 3, 5, 5, 3};
  return kCounts[variant];
}

// Returns either op itself or storage, so both must outlive the use of the result. Of the id list
// only the first entry is replaced: {7, 9} with callback id 12 becomes {12, 9}, and an empty list
// stays empty.
const Op& WithCallbackId(const Op& op, unsigned long callbackId, Op& storage) {
  if (!op.useCallbackId || callbackId == 0) return op;
  storage = op;
  storage.id = callbackId;
  storage.node.id = callbackId;
  if (!storage.ids.prefill.empty()) storage.ids.prefill[0] = callbackId;
  return storage;
}

// Wider than TopLevelOnly: copy construction and assignment count here, yet may still run inside a
// callback. Decode uses this to steer most replacements to the second slot.
bool IsTreeLevel(Code code) {
  return code == Code::kCopyConstruct || code == Code::kAssign || code == Code::kResetSlot ||
         code == Code::kSaveLoad || code == Code::kMoveConstruct || code == Code::kMoveAssign ||
         code == Code::kSwap;
}

std::string Describe(const Op& op) {
  std::string out = DescribeOne(op);
  // One level is enough, since Decode adds nested operations only to top-level ones. A nested slot
  // is relative: 0 is the tree calling back, whichever slot the outer operation names.
  for (const Nested& nested : op.nested) {
    out += "\n      inside callback #" + std::to_string(nested.at) + ": " +
           (nested.op.slot == 0 ? "same tree, " : "other tree, ") + DescribeOne(nested.op);
  }
  return out;
}

std::string Describe(const std::vector<Op>& ops) {
  std::string out;
  for (std::size_t i = 0; i < ops.size(); ++i) {
    out += "  [" + std::to_string(i) + "] " + Describe(ops[i]) + '\n';
  }
  return out;
}

}  // namespace differential
