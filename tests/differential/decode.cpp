// Decoding bytes into operations, with arguments biased towards the cases
// that break trees.
#include <cassert>
#include <climits>
#include <iterator>
#include <map>

#include "differential/driver_internal.h"
#include "differential/exec_common.h"

namespace differential {

namespace {

using model::TreeModel;

// Weights are relative shares, not percentages: Decode sums the entries it may use and draws a
// number below that sum. The table adds up to 299, so kAddTaComp with 44 comes up in roughly 15 of
// 100 draws. An entry can be added or reweighted without adjusting the others.
struct Weighted {
  Code code;
  unsigned weight;
};

// Adds dominate so that trees grow; deletions and re-mappings follow closely.
constexpr Weighted kWeights[] = {
    {Code::kAddSource, 10},      {Code::kAddArea, 20},
    {Code::kAddSimModel, 32},    {Code::kAddTaComp, 44},
    {Code::kAddStream, 14},      {Code::kAddMappedTaComp, 20},
    {Code::kGetNode, 6},         {Code::kValidate, 2},
    {Code::kLookup, 8},          {Code::kLookupId, 6},
    {Code::kInfo, 10},           {Code::kSetDisplayName, 6},
    {Code::kNodeHost, 4},        {Code::kListing, 10},
    {Code::kSetMappingLink, 20}, {Code::kRemoveMappingLink, 5},
    {Code::kIsMapped, 4},        {Code::kSimParent, 4},
    {Code::kMapIds, 6},          {Code::kMapIdsList, 4},
    {Code::kImpact, 8},          {Code::kDeleteId, 12},
    {Code::kDeleteNode, 6},      {Code::kDeleteList, 6},
    {Code::kDeleteSet, 4},       {Code::kDeleteStreamsSet, 3},
    {Code::kDeleteAll, 1},       {Code::kDeleteKind, 6},
    {Code::kCmpOneList, 6},      {Code::kCmpTotalList, 4},
    {Code::kSetCallBack, 2},     {Code::kCopyConstruct, 2},
    {Code::kAssign, 1},          {Code::kResetSlot, 1},
    {Code::kSaveLoad, 2},        {Code::kMoveConstruct, 1},
    {Code::kMoveAssign, 1},      {Code::kSwap, 1},
};

// The undo journal's operations, while the trees keep one.
constexpr Weighted kUndoWeights[] = {
    {Code::kUndo, 8},
    {Code::kRedo, 4},
    {Code::kBeginUndoStep, 2},
    {Code::kEndUndoStep, 2},
};

// Operations never decoded inside a callback (a snapshot's load there is
// refused, which the model does not play; moving a tree whose callback runs
// is a host error).
bool TopLevelOnly(Code code) {
  return code == Code::kResetSlot || code == Code::kSaveLoad || code == Code::kMoveConstruct ||
         code == Code::kMoveAssign || code == Code::kSwap;
}

bool MayCallBack(Code code) {
  switch (code) {
    case Code::kAddSource:
    case Code::kAddArea:
    case Code::kAddSimModel:
    case Code::kAddTaComp:
    case Code::kAddMappedTaComp:
    case Code::kDeleteId:
    case Code::kDeleteNode:
    case Code::kDeleteList:
    case Code::kDeleteSet:
    case Code::kDeleteStreamsSet:
    case Code::kDeleteAll:
    case Code::kDeleteKind:
    // The deletions of assignment and of a tree's destruction (a reset, or
    // a copy put in a tree's place) call back too.
    case Code::kCopyConstruct:
    case Code::kAssign:
    case Code::kResetSlot:
    case Code::kMoveConstruct:
    case Code::kMoveAssign:
      return true;
    default:
      return false;
  }
}

const char* const kSourceNames[] = {"S", "Src", "T", "_s", "plant", "Sim"};
// The list holds a pair that differs only in case ("A" and "a") and names that begin with another
// one ("Zone" and "Z"). The underscore sorts after the capitals and before the small letters in
// ASCII, so the place of "_z" depends on which way an ordering folds case.
const char* const kAreaNames[] = {"A", "Area1", "B", "_z", "ab", "a", "Zone", "Z"};
// Models and components share this list. "P1" and "x" are also component suffixes below, so the
// text after a component's prefix can equal the full name of another object.
const char* const kObjectNames[] = {"m", "M2", "c", "Obj", "P1", "pump", "V-101", "x", "E1", "_k"};
const char* const kStreamNames[] = {"s1", "S2", "p", "feed", "Steam", "_w"};
// The first entry leaves the bare prefix, "P1" and "p1" differ only in case, and the last two add
// a line break and a byte outside ASCII.
const char* const kComponentSuffixes[] = {"", "P1", "p1", "Pump", "A\nB", "x", "\xC4"};
// The last entry starts with the single byte 0xC4 followed by a plain letter, which is not valid
// UTF-8.
const char* const kDisplays[] = {"", "D", "d", "Display", "two\nlines", "\xC4rger"};
const char* const kModelTexts[] = {"", "model-1", "M"};
// The 14 characters a component name's item text starts after.
const char kComponentPrefix[] = "TAVRIN_COMP_00";

// `low` plus 2^32 where unsigned long holds it. Where it is 32 bits wide (on
// Windows) no such id can be passed, and the largest value stands in: cutting
// to the low bits would name a real object instead of none.
constexpr unsigned long Above32Bits(unsigned long low) {
  // With 64 bits, 10001 becomes 4294977297, whose low 32 bits are 10001 again: code that cuts the
  // id to 32 bits would hit the object numbered 10001.
  return sizeof(unsigned long) > 4 ? static_cast<unsigned long>(0x100000000ULL + low) : ULONG_MAX;
}

// Ids that PickId uses without asking whether the tree holds them. Where unsigned long has 32
// bits, the last four entries all have the same value, so that value is drawn four times as often
// as the others.
constexpr unsigned long kSpecialIds[] = {0,
                                         1,
                                         10000,
                                         10001,
                                         50000,
                                         50001,
                                         100001,
                                         500001,
                                         1000001,
                                         5000001,
                                         10000001,
                                         50000001,
                                         60000001,
                                         61000001,
                                         62000000,
                                         62000001,
                                         62500000,
                                         63000000,
                                         63000001,
                                         64000001,
                                         65000000,
                                         65000001,
                                         0xFFFFFFFFUL,
                                         Above32Bits(10001),
                                         Above32Bits(10000001),
                                         ULONG_MAX};

// PickClass draws evenly over the entries, so repeating a value raises its share: the first four
// values fill 8 of the 15 places.
constexpr unsigned long kClasses[] = {
    3005, 3105, 3205, 3305, 3005, 3105, 3205, 3305, 0, 155, 405, 1705, 1, 3006, Above32Bits(3005)};

// 1 and 2 stand twice to be drawn twice as often as the other values.
constexpr int kOrigins[] = {0, 1, 2, 3, 1, 2, 7};

// Taking the array by reference keeps its length in the type; a pointer passed by mistake does not
// compile instead of giving a wrong count.
template <class T, std::size_t N>
constexpr std::size_t CountOf(const T (&)[N]) {
  return N;
}

// This relies on the stream kinds being numbered without a gap from kProcessStream to kUserStream.
// A kind inserted between them would count as a stream.
bool IsStreamKind(int kind) {
  return kind >= model::kProcessStream && kind <= model::kUserStream;
}

// Whether a node is of `kind`; kProcessStream stands for every stream kind,
// kUnknown for every kind.
bool OfKind(const model::Node& node, int kind) {
  if (kind == model::kUnknown) return true;
  if (kind == model::kProcessStream) return IsStreamKind(node.kind);
  return node.kind == kind;
}

// Picking walks the model's nodes instead of gathering them: the decoder
// runs once per operation, and gathering would cost most of a fuzzing run.
template <class Match>
std::size_t CountMatching(const TreeModel& tree, Match match) {
  std::size_t count = 0;
  for (const auto& entry : tree.Nodes()) count += match(entry.second) ? 1 : 0;
  return count;
}

// Counts down only on matching nodes, so n is zero-based among the matches, and the result is null
// when n is not below their number. Callers dereference it unchecked because they draw n with
// Index(count) from CountMatching over the same tree with the same test; the two tests must stay
// identical.
template <class Match>
const model::Node* NthMatching(const TreeModel& tree, std::size_t n, Match match) {
  for (const auto& entry : tree.Nodes()) {
    if (!match(entry.second)) continue;
    if (n-- == 0) return &entry.second;
  }
  return nullptr;
}

// Moves and swaps while the trees keep a journal: the journal (an open group
// included) travels with the content, and the driver's per-slot histories of
// the model do not follow it; the unit tests of the journal cover that.
bool MovesContent(Code code) {
  return code == Code::kMoveConstruct || code == Code::kMoveAssign || code == Code::kSwap;
}

}  // namespace

// Flips the case of the letters that one mask byte selects, the mask repeating every 8 characters.
// Mask 0x05 has bits 0 and 2 set and turns "pump" into "PuMp". The mask byte is read even when the
// text has no letters, and a mask of 0 returns the text unchanged.
std::string Decoder::FlipCase(std::string text) {
  const std::uint8_t mask = bytes_.Byte();
  for (std::size_t i = 0; i < text.size(); ++i) {
    char& byte = text[i];
    const bool letter = (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z');
    // In ASCII the two cases of a letter differ only in bit 0x20. The letter test keeps digits,
    // underscores and bytes above 127 as they are.
    if (letter && ((mask >> (i % 8)) & 1) != 0) byte = static_cast<char>(byte ^ 0x20);
  }
  return text;
}

// One roll chooses the sort of name: below 3 none at all, below 8 an empty one, below 60 the name
// of an existing node of the role, and otherwise a word from the role's vocabulary. With no such
// node in the tree, the third case falls through to the vocabulary.
Text Decoder::PickName(int role, const TreeModel& tree, bool fresh) {
  unsigned roll = bytes_.Below(100);
  // A name for a new object is mostly not taken yet; a name to look for is.
  if (fresh && roll >= 8 && roll < 60) roll = bytes_.Chance(25) ? roll : 60;
  if (roll < 3) return std::nullopt;
  if (roll < 8) return std::string();
  auto inRole = [role](const model::Node& node) {
    switch (role) {
      case model::kSource:
      case model::kArea:
        return node.kind == role;
      case model::kSimModel:  // models and components: one area may hold both names
        return node.kind == model::kSimModel || node.kind == model::kTaComp;
      default:
        // Any other role means streams of every kind, not only the kind passed in.
        return IsStreamKind(node.kind);
    }
  };
  if (roll < 60) {
    const std::size_t count = CountMatching(tree, inRole);
    if (count != 0) {
      const std::string& name = NthMatching(tree, bytes_.Index(count), inRole)->name;
      return bytes_.Chance(50) ? name : FlipCase(name);
    }
  }
  const char* const* vocabulary = kObjectNames;
  std::size_t count = CountOf(kObjectNames);
  if (role == model::kSource) {
    vocabulary = kSourceNames;
    count = CountOf(kSourceNames);
  } else if (role == model::kArea) {
    vocabulary = kAreaNames;
    count = CountOf(kAreaNames);
  } else if (role == model::kProcessStream) {
    vocabulary = kStreamNames;
    count = CountOf(kStreamNames);
  }
  std::string name = vocabulary[bytes_.Below(static_cast<unsigned>(count))];
  return bytes_.Chance(60) ? name : FlipCase(name);
}

// Passes 65 of 100 names through untouched; a flipped one may still come out the same if the mask
// hits no letter.
std::string Decoder::MaybeFlip(const std::string& name) {
  return bytes_.Chance(65) ? name : FlipCase(name);
}

// Fills text[0] with a source name and, if asked, text[1] with an area name. Both normally come
// from one existing branch, since two names drawn separately would often form a path that leads
// nowhere.
void Decoder::PickPath(Op& op, const TreeModel& tree, bool withArea) {
  const int kind = withArea ? model::kArea : model::kSource;
  auto isHolder = [kind](const model::Node& node) { return node.kind == kind; };
  const std::size_t count = CountMatching(tree, isHolder);
  // The separate draws remain for a tree without a fitting node and for a fifth of the other
  // cases, so that missing, empty and mismatched names occur too.
  if (count == 0 || bytes_.Chance(20)) {
    op.text[0] = PickName(model::kSource, tree);
    if (withArea) op.text[1] = PickName(model::kArea, tree);
    return;
  }
  const model::Node* holder = NthMatching(tree, bytes_.Index(count), isHolder);
  if (!withArea) {
    op.text[0] = MaybeFlip(holder->name);
    return;
  }
  // An area in the model has a source as its parent, so the parent lookup is used without a null
  // check.
  op.text[0] = MaybeFlip(tree.NodeById(holder->parent)->name);
  op.text[1] = MaybeFlip(holder->name);
}

// Out of 100 rolls, 40 give the prefix with a short suffix, 4 a very long name, 4 a short one, and
// the remaining 52 go to PickName as for a model. Only that last branch heeds `fresh`.
Text Decoder::PickComponentName(const TreeModel& tree, bool fresh) {
  const unsigned roll = bytes_.Below(100);
  if (roll < 40) {
    std::string name = kComponentPrefix;
    name += kComponentSuffixes[bytes_.Below(CountOf(kComponentSuffixes))];
    return bytes_.Chance(70) ? name : FlipCase(name);
  }
  if (roll < 44) {
    std::string name = kComponentPrefix;
    // The 14 characters of the prefix and these 586 make a name of 600. Only three fill letters
    // exist, so long names repeat often, and two different ones agree in the whole prefix.
    name += std::string(586, static_cast<char>('a' + bytes_.Below(3)));
    return name;
  }
  // At 13 characters this name is one shorter than the prefix, so no item text can start after the
  // 14th character.
  if (roll < 48) return std::string("SHORT_COMP_13");
  return PickName(model::kSimModel, tree, fresh);
}

// No display text and an empty display text are separate cases: the first is nullopt, the second
// an entry of kDisplays.
Text Decoder::PickDisplay() {
  const unsigned roll = bytes_.Below(100);
  if (roll < 30) return std::nullopt;
  return std::string(kDisplays[bytes_.Below(CountOf(kDisplays))]);
}

Text Decoder::PickModelText() {
  if (bytes_.Chance(40)) return std::nullopt;
  return std::string(kModelTexts[bytes_.Below(CountOf(kModelTexts))]);
}

// Most picks are one of the two real container names with letters flipped at random. The rest are
// no name, a text that resembles a container name, or an ordinary object name.
Text Decoder::PickContainerName() {
  const unsigned roll = bytes_.Below(100);
  if (roll < 5) return std::nullopt;
  if (roll < 45) return FlipCase(model::kSimContainerName);
  if (roll < 85) return FlipCase(model::kTaCompContainerName);
  if (roll < 92) return std::string("__$$__CONTAINER_");
  return std::string(kObjectNames[bytes_.Below(CountOf(kObjectNames))]);
}

// Rolls below 55 look for a node of the wanted kind and those up to 69 for any node. If none
// matches, the same roll goes on to the ids the driver has seen, and when there are none of those
// either, to kSpecialIds. A roll of 30 on an empty tree thus yields a seen id if one exists.
unsigned long Decoder::PickId(int kind, const TreeModel& tree) {
  const unsigned roll = bytes_.Below(100);
  if (roll < 70) {
    // Mostly of the kind asked for, else of any kind.
    const int wanted = roll < 55 ? kind : model::kUnknown;
    auto match = [wanted](const model::Node& node) { return OfKind(node, wanted); };
    const std::size_t count = CountMatching(tree, match);
    if (count != 0) return NthMatching(tree, bytes_.Index(count), match)->id;
  }
  if (roll < 82 && !driver_.SeenIds().empty()) {
    const std::set<unsigned long>& seen = driver_.SeenIds();
    auto it = seen.begin();
    // A set has no random access, so the iterator is stepped forward. Index needs a size above
    // zero, which the test for an empty set ensures.
    std::advance(it, bytes_.Index(seen.size()));
    return *it;
  }
  return kSpecialIds[bytes_.Below(CountOf(kSpecialIds))];
}

int Decoder::PickDeletionKind() {
  // Mostly leaves, so that a deletion does not wipe most of a small tree.
  static const int kKinds[] = {model::kTaComp,   model::kTaComp,        model::kTaComp,
                               model::kSimModel, model::kSimModel,      model::kArea,
                               model::kSource,   model::kProcessStream, model::kUnknown};
  return kKinds[bytes_.Below(CountOf(kKinds))];
}

unsigned long Decoder::PickClass() {
  return kClasses[bytes_.Below(CountOf(kClasses))];
}

int Decoder::PickOrigin() {
  return kOrigins[bytes_.Below(CountOf(kOrigins))];
}

// Leaves the list out in 12 of 100 cases. A quarter of the given lists already hold two equal
// entries, so an operation also meets a list that is not empty when it is called.
ListArg Decoder::PickOut() {
  ListArg list;
  list.given = !bytes_.Chance(12);
  if (list.given && bytes_.Chance(25)) list.prefill = {42, 42};
  return list;
}

// A list that is given holds one to four ids. About half of the later ids are derived from the one
// before, so that a list contains overlapping subtrees and duplicates.
ListArg Decoder::PickIdList(const TreeModel& tree) {
  ListArg list;
  list.given = !bytes_.Chance(6);
  if (!list.given) return list;
  const unsigned count = 1 + bytes_.Below(4);
  for (unsigned i = 0; i < count; ++i) {
    if (!list.prefill.empty() && bytes_.Chance(45)) {
      // A parent and then something below it, or the same id again.
      const std::vector<unsigned long> below = tree.Below(list.prefill.back());
      if (!below.empty() && bytes_.Chance(80)) {
        list.prefill.push_back(below[bytes_.Index(below.size())]);
      } else {
        list.prefill.push_back(list.prefill.back());
      }
      continue;
    }
    list.prefill.push_back(PickId(model::kUnknown, tree));
  }
  return list;
}

// Of 100 rolls, 65 refer to a node of the tree itself, 10 to one of the other tree, 8 to a
// kHostMade node with a kind from 0 to 9, and 7 to a container. The last 10 leave the reference as
// NodeRef constructs it.
NodeRef Decoder::PickNode(const TreeModel& tree, const TreeModel& other) {
  NodeRef node;
  const unsigned roll = bytes_.Below(100);
  if (roll < 65) {
    node.where = NodeRef::kOwn;
    node.id = PickId(PickDeletionKind(), tree);
  } else if (roll < 75) {
    node.where = NodeRef::kOther;
    node.id = PickId(model::kUnknown, other);
  } else if (roll < 83) {
    node.where = NodeRef::kHostMade;
    node.kind = static_cast<int>(bytes_.Below(10));
    node.id = PickId(model::kUnknown, tree);
  } else if (roll < 90) {
    node.where = NodeRef::kContainer;
    node.kind = static_cast<int>(bytes_.Below(2));
    node.id = PickId(model::kArea, tree);
  }
  return node;
}

// Picks the object first and then sizes every buffer around the text that would go into it,
// because the interesting cases lie at a text's exact length.
void Decoder::DecodeInfo(Op& op, const TreeModel& tree) {
  static const int kKinds[] = {model::kSource, model::kArea, model::kSimModel, model::kTaComp,
                               model::kProcessStream};
  op.variant = static_cast<int>(bytes_.Below(5));
  // The variant is the index into kKinds, so Below(5) and the table must change together.
  op.id = PickId(kKinds[op.variant], tree);
  op.bounded = bytes_.Chance(50);
  // The texts each buffer would receive, to pick sizes around their lengths.
  std::vector<Text> texts(5);
  // PickId may return an id that is not in the tree or belongs to another kind, so the node and
  // both ancestors are checked. When one is missing, `texts` keeps its five empty entries.
  if (const model::Node* node = tree.NodeById(op.id)) {
    const model::Node* up1 = tree.NodeById(node->parent);
    const model::Node* up2 = up1 != nullptr ? tree.NodeById(up1->parent) : nullptr;
    switch (op.variant) {
      case 0:
        texts = {node->name, node->display};
        break;
      case 1:
        if (up1 != nullptr) texts = {up1->name, node->name, node->display};
        break;
      case 2:
      case 3:
        if (up2 != nullptr)
          texts = {up2->name, up1->name, node->name, node->display, node->modelText};
        break;
      default:
        if (up1 != nullptr) texts = {up1->name, node->name, node->display};
        break;
    }
  }
  // The lists above have two, three or five texts. Padding them with nullopt lets the loop below
  // read five entries each time.
  texts.resize(5);
  op.buffers = 0;
  for (int i = 0; i < 5; ++i) {
    // Bit i says that buffer i is passed. With only buffer 2 left out, the mask is 27.
    if (!bytes_.Chance(6)) op.buffers |= 1u << i;
    // A buffer without a known text is sized as if its text had 8 characters.
    const std::size_t length =
        texts[static_cast<std::size_t>(i)] ? texts[static_cast<std::size_t>(i)]->size() : 8;
    // For the name "pump" the four cases give the full kBufferBytes, then 5, which holds the text
    // and its terminator, then 4, which is one short, and last a size from 0 to 3.
    switch (bytes_.Below(4)) {
      case 0:
        op.sizes[i] = kBufferBytes;
        break;
      case 1:
        op.sizes[i] = length + 1;
        break;
      case 2:
        op.sizes[i] = length;
        break;
      default:
        op.sizes[i] = bytes_.Below(4);
        break;
    }
  }
}

Text Decoder::PickHeldName(Op& op, const TreeModel& tree) {
  // AddChild (variant 8) of a source's area name or an area's container
  // name, AddStream (9) of a source's stream name, mostly in another letter
  // case: the held node must refuse the name. Either side runs it only where
  // its own view of the node holds the name.
  const bool streams = op.variant == 9;
  auto holder = [streams](const model::Node& node) {
    if (streams) return !node.streams.empty();
    // An area qualifies even without children because its container names do not come from the
    // children map. Every other match has a map with entries, which the Index call below needs.
    return node.kind == model::kArea || !node.children.empty();
  };
  const std::size_t count = CountMatching(tree, holder);
  if (count == 0 || bytes_.Chance(10)) return PickName(model::kSimModel, tree);
  const model::Node* node = NthMatching(tree, bytes_.Index(count), holder);
  // Replaces the id chosen by the caller so that node and name belong together. The fallback above
  // leaves the caller's id in place.
  op.id = node->id;
  if (!streams && node->kind == model::kArea) return PickContainerName();
  const std::map<std::string, model::Id>& names = streams ? node->streams : node->children;
  auto entry = names.begin();
  std::advance(entry, bytes_.Index(names.size()));
  return MaybeFlip(tree.NodeById(entry->second)->name);
}

void Decoder::DecodeArguments(Op& op, const TreeModel& tree, const TreeModel& other) {
  switch (op.code) {
    case Code::kAddSource:
      op.text[0] = PickName(model::kSource, tree, true);
      op.text[3] = PickDisplay();
      op.origin = PickOrigin();
      break;
    case Code::kAddArea:
      PickPath(op, tree, false);
      op.text[1] = PickName(model::kArea, tree, true);
      op.text[3] = PickDisplay();
      op.origin = PickOrigin();
      break;
    case Code::kAddSimModel:
    case Code::kAddTaComp:
    case Code::kAddMappedTaComp:
      PickPath(op, tree, true);
      op.text[2] = op.code == Code::kAddSimModel ? PickName(model::kSimModel, tree, true)
                                                 : PickComponentName(tree, true);
      op.text[3] = PickDisplay();
      op.text[4] = PickModelText();
      op.id = PickId(model::kSimModel, tree);
      break;
    case Code::kAddStream:
      op.variant = bytes_.Chance(50) ? 0 : static_cast<int>(1 + bytes_.Below(4));
      PickPath(op, tree, false);
      op.text[2] = PickName(model::kProcessStream, tree, true);
      op.text[3] = PickDisplay();
      op.cls = PickClass();
      break;
    case Code::kGetNode:
    case Code::kIsMapped:
    case Code::kSimParent:
    case Code::kRemoveMappingLink:
      op.id = PickId(op.code == Code::kGetNode ? model::kUnknown : model::kTaComp, tree);
      break;
    case Code::kLookup:
    case Code::kLookupId:
      op.variant = static_cast<int>(bytes_.Below(op.code == Code::kLookup ? 6 : 5));
      PickPath(op, tree, true);
      op.text[2] = bytes_.Chance(50) ? PickName(model::kSimModel, tree) : PickComponentName(tree);
      if (op.code == Code::kLookup && op.variant == 2) op.text[2] = PickContainerName();
      if (bytes_.Chance(35)) op.text[2] = PickName(model::kProcessStream, tree);
      op.cls = PickClass();
      break;
    case Code::kInfo:
      DecodeInfo(op, tree);
      break;
    case Code::kSetDisplayName:
      op.id = PickId(model::kUnknown, tree);
      op.text[3] = PickDisplay();
      break;
    case Code::kNodeHost:
      op.variant = static_cast<int>(bytes_.Below(11));
      op.id = PickId(model::kUnknown, tree);
      op.value = bytes_.Byte();
      op.kind = static_cast<int>(bytes_.Below(10));
      op.text[2] = op.variant == 8 || op.variant == 9 ? PickHeldName(op, tree)
                                                      : PickName(model::kSimModel, tree);
      op.text[3] = PickDisplay();
      break;
    case Code::kListing: {
      static const int kKinds[] = {model::kUnknown, model::kSource,  model::kArea,
                                   model::kArea,    model::kArea,    model::kSource,
                                   model::kSource,  model::kUnknown, model::kSource};
      op.variant = static_cast<int>(bytes_.Below(9));
      op.id = PickId(kKinds[op.variant], tree);
      op.origin = PickOrigin();
      op.text[2] = PickContainerName();
      op.cls = bytes_.Chance(30) ? 0 : PickClass();
      op.out = PickOut();
      break;
    }
    case Code::kSetMappingLink:
      op.id = PickId(model::kSimModel, tree);
      op.id2 = PickId(model::kTaComp, tree);
      if (bytes_.Chance(5)) std::swap(op.id, op.id2);
      break;
    case Code::kMapIds:
      op.variant = static_cast<int>(bytes_.Below(2));
      op.id = PickId(model::kSimModel, tree);
      op.out = PickOut();
      break;
    case Code::kMapIdsList:
      op.ids = PickIdList(tree);
      op.ids.given = true;
      for (unsigned long& id : op.ids.prefill) {
        if (bytes_.Chance(60)) id = PickId(model::kSimModel, tree);
      }
      op.out = PickOut();
      op.outIsIds = bytes_.Chance(8);
      break;
    case Code::kImpact: {
      static const int kKinds[] = {model::kUnknown, model::kSource, model::kSource, model::kArea,
                                   model::kTaComp};
      op.variant = static_cast<int>(bytes_.Below(5));
      op.id = PickId(kKinds[op.variant], tree);
      op.origin = PickOrigin();
      op.out = PickOut();
      break;
    }
    case Code::kDeleteId:
      op.id = PickId(PickDeletionKind(), tree);
      op.out = PickOut();
      break;
    case Code::kDeleteNode:
    case Code::kDeleteKind:
      op.variant = static_cast<int>(1 + bytes_.Below(5));
      op.node = PickNode(tree, other);
      op.out = PickOut();
      break;
    case Code::kDeleteList:
    case Code::kDeleteSet:
    case Code::kDeleteStreamsSet:
      op.ids = PickIdList(tree);
      op.out = PickOut();
      op.outIsIds = op.ids.given && bytes_.Chance(5);
      op.kind = static_cast<int>(bytes_.Below(11));
      if (op.code == Code::kDeleteStreamsSet && bytes_.Chance(50)) op.kind = 0;
      break;
    case Code::kDeleteAll:
      op.out = PickOut();
      break;
    case Code::kCmpOneList:
    case Code::kCmpTotalList: {
      op.variant = static_cast<int>(bytes_.Below(3)) * 3 % 7;  // selectors 0, 3 and 6
      PickPath(op, tree, true);
      op.out.given = true;
      if (bytes_.Chance(30)) op.out.prefill = {1};  // a text already in the caller's list
      break;
    }
    case Code::kSetCallBack:
      // Off, the plain form, or the form with context.
      op.variant = bytes_.Chance(30) ? 0 : 1 + static_cast<int>(bytes_.Below(2));
      break;
    case Code::kCopyConstruct:
    case Code::kAssign:
    case Code::kSaveLoad:
    case Code::kMoveConstruct:
    case Code::kMoveAssign:
      op.variant = static_cast<int>(bytes_.Below(2));
      break;
    default:
      break;
  }
}

void Decoder::AddNested(Op& op) {
  if (!MayCallBack(op.code) || !bytes_.Chance(22)) return;
  const int count = bytes_.Chance(25) ? 2 : 1;
  for (int i = 0; i < count; ++i) {
    Nested nested;
    nested.at = bytes_.Chance(60) ? 0 : static_cast<int>(bytes_.Below(4));
    nested.op = Decode(true);
    nested.op.slot = bytes_.Chance(12) ? 1 : 0;
    if (bytes_.Chance(8)) {
      // Once a move or a swap has run, a copy into the "other" slot from
      // inside a callback could destroy the very tree that calls back (the
      // callback names the slot its content came from): a host error.
      const bool copy = bytes_.Chance(50) && !driver_.ContentMoved();
      nested.op.code = copy ? Code::kCopyConstruct : Code::kAssign;
      nested.op.variant = static_cast<int>(bytes_.Below(2));
    }
    // A snapshot from inside a callback: the other tree becomes a copy of
    // the one calling back (or, assigning, the other way round).
    if (nested.op.code == Code::kCopyConstruct) nested.op.slot = 1;
    // The callback throws: the operation stops where the tree's guarantees
    // say, and the exception reaches the driver.
    if (bytes_.Chance(9)) nested.op.code = Code::kThrow;
    nested.op.useCallbackId = bytes_.Chance(55);
    op.nested.push_back(std::move(nested));
  }
}

Op Decoder::Decode(bool nested) {
  const bool undoOn = driver_.UndoOn();
  const auto skipped = [&](Code code) {
    return (nested && TopLevelOnly(code)) || (undoOn && MovesContent(code)) ||
           (nested && driver_.ContentMoved() && code == Code::kCopyConstruct);
  };
  unsigned total = 0;
  for (const Weighted& entry : kWeights) {
    if (!skipped(entry.code)) total += entry.weight;
  }
  const bool undoOps = !nested && undoOn;
  if (undoOps) {
    for (const Weighted& entry : kUndoWeights) total += entry.weight;
  }
  unsigned pick = (bytes_.Byte() * 256u + bytes_.Byte()) % total;
  Op op;
  bool picked = false;
  for (const Weighted& entry : kWeights) {
    if (skipped(entry.code)) continue;
    if (pick < entry.weight) {
      op.code = entry.code;
      picked = true;
      break;
    }
    pick -= entry.weight;
  }
  for (std::size_t i = 0; undoOps && !picked && i < sizeof kUndoWeights / sizeof kUndoWeights[0];
       ++i) {
    if (pick < kUndoWeights[i].weight) {
      op.code = kUndoWeights[i].code;
      picked = true;
    } else {
      pick -= kUndoWeights[i].weight;
    }
  }
  op.slot = bytes_.Chance(10) ? 1 : 0;
  // Replacing a tree mostly replaces the second one: the first keeps its
  // callback and the objects that later operations work on.
  if (IsTreeLevel(op.code) && op.code != Code::kAssign && op.code != Code::kSaveLoad)
    op.slot = bytes_.Chance(80) ? 1 : 0;
  // An empty tree needs a source, and a source an area, before most
  // operations can do anything.
  if (!nested) {
    const model::TreeModel& target = driver_.Model(op.slot);
    auto has = [&target](int kind) {
      return CountMatching(target, [kind](const model::Node& node) { return node.kind == kind; });
    };
    if (has(model::kSource) == 0 && bytes_.Chance(60)) {
      op.code = Code::kAddSource;
    } else if (has(model::kArea) == 0 && bytes_.Chance(40)) {
      op.code = Code::kAddArea;
    }
  }
  // Nested operations take their arguments from the tree they will run on as
  // it stands now; at most the callback's own id is filled in later.
  const model::TreeModel& tree = driver_.Model(nested ? 0 : op.slot);
  const model::TreeModel& other = driver_.Model(nested ? 1 : 1 - op.slot);
  DecodeArguments(op, tree, other);
  if (!nested) AddNested(op);
  return op;
}

// Arguments come from the driver's models as they stand at this call, so each operation should be
// applied before the next is decoded; otherwise the picks describe an outdated tree.
Op Decoder::Next() {
  return Decode(false);
}

}  // namespace differential
