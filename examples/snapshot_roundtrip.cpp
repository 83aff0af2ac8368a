// Writes or reads a snapshot file and prints a checksum of the tree, so that
// a file written on one platform can be checked on another:
//
//   qortree_snapshot_roundtrip write FILE   builds the plant project (with
//                                           released ids), saves it to FILE
//   qortree_snapshot_roundtrip read FILE    loads FILE
//
// Both print "tree <checksum>": an FNV-1a 64 hash of the tree's own snapshot
// after one add of each kind (so the id tables' state counts too). Equal
// lines mean equal trees. Exit status 0 when done, 1 on a failure.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "plant_project.h"
#include "qortree.h"

namespace {

int Append(const void* bytes, std::size_t size, void* context) {
  static_cast<std::string*>(context)->append(static_cast<const char*>(bytes), size);
  return 1;
}

std::uint64_t TreeChecksum(CQORObjTree& tree) {
  tree.AddSource("Checksum", nullptr, QOR_ORIGIN_USER);
  tree.AddArea("Simulator-Case", "Checksum", nullptr, QOR_ORIGIN_USER);
  tree.AddSimModel("Simulator-Case", "Area100", "Checksum", nullptr, nullptr);
  tree.AddTaComp("Simulator-Case", "Area100", "Checksum", nullptr, nullptr);
  tree.AddUserStream("Simulator-Case", "Checksum", nullptr);
  std::string bytes;
  tree.Save(Append, &bytes);
  std::uint64_t hash = 14695981039346656037ull;
  for (unsigned char byte : bytes) hash = (hash ^ byte) * 1099511628211ull;
  return hash;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 || (std::strcmp(argv[1], "write") != 0 && std::strcmp(argv[1], "read") != 0)) {
    std::fprintf(stderr, "usage: %s write|read FILE\n", argv[0]);
    return 2;
  }
  CQORObjTree tree;
  if (std::strcmp(argv[1], "write") == 0) {
    BuildPlantProject(tree);
    tree.Delete(tree.GetSourceId("Legacy-Import"));
    if (tree.Save(argv[2]) == 0) {
      std::fprintf(stderr, "cannot save %s (failure %d)\n", argv[2], tree.LastFailure());
      return 1;
    }
  } else if (tree.Load(argv[2]) == 0) {
    std::fprintf(stderr, "cannot load %s (failure %d)\n", argv[2], tree.LastFailure());
    return 1;
  }
  std::printf("tree %016llx\n", static_cast<unsigned long long>(TreeChecksum(tree)));
  return 0;
}
