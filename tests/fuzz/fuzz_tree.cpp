// libFuzzer entry: the bytes decode into a sequence of tree operations that
// the differential driver runs on the library and on the model. A mismatch
// is printed with a shrunk reproducing sequence and aborts, so that libFuzzer
// keeps the input; crashes and sanitizer reports stop it as usual.
//
// QORTREE_FUZZ_OPS and QORTREE_FUZZ_DUMP_EVERY override the operations per
// input and the interval of full state comparisons, for longer sequences;
// QORTREE_FUZZ_UNDO_STEPS turns the library's undo journal on.
//
// At exit the process prints how many inputs it ran and how many operations
// they issued (nested ones included), for reporting the size of a campaign.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "differential/driver.h"

namespace {

// One fuzzing process runs inputs one after another on one thread.
struct Totals {
  std::uint64_t inputs = 0;
  std::uint64_t operations = 0;
};
Totals totals;

void PrintTotals() {
  std::fprintf(stderr, "qortree_fuzz_tree: %llu inputs, %llu operations\n",
               static_cast<unsigned long long>(totals.inputs),
               static_cast<unsigned long long>(totals.operations));
}

differential::Options FuzzOptions() {
  differential::Options options;
  // Bounded work and memory per input: at most this many top-level
  // operations, so trees stay small and executions fast. Every result and
  // callback is compared and Validate runs after every step that can change a
  // tree; the full state comparison, which dumps both trees, runs before the
  // trees are destroyed.
  options.maxOps = 20;
  options.dumpEvery = 0;
  options.validateAfterReads = false;
  if (const char* ops = std::getenv("QORTREE_FUZZ_OPS")) {
    options.maxOps = std::strtoul(ops, nullptr, 10);
  }
  if (const char* every = std::getenv("QORTREE_FUZZ_DUMP_EVERY")) {
    options.dumpEvery = std::strtoul(every, nullptr, 10);
  }
  // The library's trees keep an undo journal of this many steps, which must
  // change nothing the driver compares, and the driver undoes and redoes
  // steps against the model's copies.
  if (const char* steps = std::getenv("QORTREE_FUZZ_UNDO_STEPS")) {
    options.undoSteps = std::strtoul(steps, nullptr, 10);
  }
  return options;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const differential::Options options = FuzzOptions();
  static const int registered = std::atexit(PrintTotals);
  static_cast<void>(registered);
  const differential::Result result = differential::RunBytes(data, size, options);
  ++totals.inputs;
  totals.operations += result.operations;
  if (result.ok) return 0;
  std::fprintf(stderr, "%s\n", differential::Report(result).c_str());
  std::abort();
}
