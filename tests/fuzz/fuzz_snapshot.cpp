// libFuzzer entry for the snapshot loader: the bytes are loaded into a tree
// that holds content of its own, once as they are and once with the header's
// content length and checksum made to match them, in the format its version
// field names (a mutation almost never keeps the checksum right, and the
// checks behind it would go unexplored). Every load must either load to a
// tree that Validate accepts, whose own snapshot loads to an equal tree, or
// be refused as no valid snapshot with the tree exactly as it was. Anything
// else aborts, so that libFuzzer keeps the input; crashes, leaks and sanitizer
// reports stop it as usual.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "differential/tree_dump.h"
#include "qortree/obj_tree.h"
#include "snapshot_checksums.h"

namespace {

const std::vector<std::string> kMapKeys = {"A", "B", "a"};

void Fill(CQORObjTree& tree) {
  tree.AddSource("S", "Source", QOR_ORIGIN_SIMULATOR);
  tree.AddArea("S", "A", nullptr, QOR_ORIGIN_USER);
  const unsigned long model = tree.AddSimModel("S", "A", "m", nullptr, "text");
  tree.AddMappedTaComp("S", "A", "TAVRIN_COMP_0001", model, "shown", nullptr);
  tree.AddUserStream("S", "w", nullptr);
}

int Append(const void* bytes, std::size_t size, void* context) {
  static_cast<std::string*>(context)->append(static_cast<const char*>(bytes), size);
  return 1;
}

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "snapshot fuzzing: %s\n", what);
  std::abort();
}

// Loads `bytes` into a filled tree and checks the outcome (see above).
void CheckLoad(const std::string& bytes) {
  CQORObjTree tree;
  Fill(tree);
  const std::string before = differential::DumpTree(tree, kMapKeys);
  if (tree.Load(bytes.data(), bytes.size()) == 1) {
    if (tree.Validate() == 0) Fail("a loaded tree fails Validate");
    std::string saved;
    tree.Save(Append, &saved);
    CQORObjTree again;
    if (again.Load(saved.data(), saved.size()) == 0) Fail("a loaded tree saves a refused snapshot");
    std::string savedAgain;
    again.Save(Append, &savedAgain);
    if (savedAgain != saved) Fail("a snapshot does not load to an equal tree");
    return;
  }
  if (tree.LastFailure() != QOR_FAILURE_BAD_SNAPSHOT) Fail("a refusal without BAD_SNAPSHOT");
  if (differential::DumpTree(tree, kMapKeys) != before) Fail("a refused load changed the tree");
}

void PutU64(std::string& bytes, std::size_t offset, std::uint64_t value) {
  for (int i = 0; i < 8; ++i) bytes[offset + i] = static_cast<char>(value >> (8 * i));
}

// `bytes` with the content length (offset 16) and the checksum (offset 24,
// over the first 24 bytes and the content) that match them, of the first
// format when the version field says 1 and of the second otherwise, so that
// mutations of either format's files reach the checks behind the checksum.
std::string Repaired(std::string bytes) {
  if (bytes.compare(8, 4, std::string("\3\0\0\0", 4)) == 0) {
    if (bytes.size() >= 36) {
      snapshot_checksums::SignStreamed(reinterpret_cast<unsigned char*>(&bytes[0]), bytes.size());
    }
    return bytes;
  }
  const std::size_t header = 32;
  PutU64(bytes, 16, bytes.size() - header);
  const bool first = bytes.compare(8, 4, std::string("\1\0\0\0", 4)) == 0;
  snapshot_checksums::Sign(reinterpret_cast<unsigned char*>(&bytes[0]), bytes.size(), first);
  return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  CheckLoad(bytes);
  if (size >= 32) CheckLoad(Repaired(bytes));
  return 0;
}
