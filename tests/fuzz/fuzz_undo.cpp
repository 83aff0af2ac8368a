// libFuzzer entry for the undo journal: the bytes drive a script of changing
// operations with Undo and Redo interleaved, each Undo and Redo checked
// against the snapshots a host undoing by whole copies would keep, and the
// host's index of its callbacks against the tree. A mismatch is printed and
// aborts, so that libFuzzer keeps the input; crashes and sanitizer reports
// stop it as usual.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "undo_script.h"

namespace {

// The input's bytes as the script's numbers, two at a time; zeros once they
// are used up.
struct Bytes {
  const std::uint8_t* data;
  std::size_t size;
  std::size_t at = 0;
  unsigned operator()() {
    unsigned value = 0;
    for (int i = 0; i < 2; ++i) value = value << 8 | (at < size ? data[at++] : 0u);
    return value;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  Bytes bytes{data + 1, size - 1};
  // The first byte picks how many steps the journal keeps.
  const std::size_t limit = 1 + data[0] % 16;
  const int ops = static_cast<int>(size / 3 < 300 ? size / 3 : 300);
  const std::string result = undo_script::RunAgainstSnapshots<Bytes&>(bytes, ops, limit);
  if (result.empty()) return 0;
  std::fprintf(stderr, "undo journal: %s\n", result.c_str());
  std::abort();
}
