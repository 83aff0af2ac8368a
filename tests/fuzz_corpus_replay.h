// Test support: runs a fuzzer's entry point on every input of its committed
// corpus, so that the plain test suite (and its coverage) replays what the
// fuzzers found worth keeping. The entry points abort on a finding.
#ifndef QORTREE_TESTS_FUZZ_CORPUS_REPLAY_H_
#define QORTREE_TESTS_FUZZ_CORPUS_REPLAY_H_

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace fuzz_corpus {

// Calls `run` with the bytes of every file of tests/fuzz/`corpus`, in name
// order; gives the number of inputs run.
inline std::size_t Replay(const char* corpus, int (*run)(const std::uint8_t*, std::size_t)) {
  const std::filesystem::path folder =
      std::filesystem::path(__FILE__).parent_path() / "fuzz" / corpus;
  std::vector<std::filesystem::path> inputs;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (entry.is_regular_file()) inputs.push_back(entry.path());
  }
  std::sort(inputs.begin(), inputs.end());
  for (const std::filesystem::path& input : inputs) {
    SCOPED_TRACE(input.filename().string());
    std::ifstream in(input, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(run(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()), 0);
  }
  return inputs.size();
}

}  // namespace fuzz_corpus

#endif  // QORTREE_TESTS_FUZZ_CORPUS_REPLAY_H_
