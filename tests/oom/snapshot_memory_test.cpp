// What saving and loading a snapshot cost in memory beyond the tree, measured
// through the replaced operator new: Save streams through a buffer of fixed
// size, Load(path) decodes the file where it is mapped, and a file that is no
// snapshot costs its header only.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "oom/alloc_hook.h"
#include "qortree/obj_tree.h"
#include "test_directory.h"

namespace {

// A project of `components` components with long texts: a snapshot of
// several megabytes.
void BuildProject(CQORObjTree& tree, int components) {
  tree.AddSource("S", nullptr, QOR_ORIGIN_USER);
  tree.AddArea("S", "A", nullptr, QOR_ORIGIN_USER);
  const std::string text(300, 't');
  for (int i = 0; i < components; ++i) {
    const std::string name = "C" + std::to_string(i);
    ASSERT_NE(tree.AddTaComp("S", "A", name.c_str(), text.c_str(), "m"), 0ul);
  }
}

int Count(const void*, std::size_t size, void* context) {
  *static_cast<std::size_t*>(context) += size;
  return 1;
}

class SnapshotMemoryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // One directory per test: ctest runs the tests at the same time.
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    directory_ = test_directory::Of(std::string("qortree_snapshot_memory_") + test->name());
    std::filesystem::remove_all(directory_);
    std::filesystem::create_directories(directory_);
  }
  void TearDown() override { std::filesystem::remove_all(directory_); }
  std::string PathOf(const char* name) const { return (directory_ / name).string(); }

 private:
  std::filesystem::path directory_;
};

constexpr long long kMiB = 1 << 20;

// Saving takes the buffer and a little more, however large the snapshot:
// to a writer and to a file.
TEST_F(SnapshotMemoryTest, SaveTakesAFixedBufferBeyondTheTree) {
  CQORObjTree tree;
  BuildProject(tree, 30000);
  std::size_t size = 0;
  oom::StartHeapMeasure();
  ASSERT_EQ(tree.Save(Count, &size), 1);
  const long long toWriter = oom::StopHeapMeasure();
  ASSERT_GT(size, std::size_t{8} * kMiB);
  EXPECT_LT(toWriter, 2 * kMiB) << "a snapshot of " << size << " bytes";
  const std::string path = PathOf("project.qsnap");
  oom::StartHeapMeasure();
  ASSERT_EQ(tree.Save(path.c_str()), 1);
  const long long toFile = oom::StopHeapMeasure();
  EXPECT_LT(toFile, 2 * kMiB);
}

// Loading a file costs what loading its bytes from memory costs (the tree
// and the decoder's bookkeeping), and no copy of the file; a large file that
// is no snapshot costs next to nothing.
TEST_F(SnapshotMemoryTest, LoadingAFileCostsTheTreeAndNoCopyOfTheFile) {
  CQORObjTree tree;
  BuildProject(tree, 30000);
  const std::string path = PathOf("project.qsnap");
  ASSERT_EQ(tree.Save(path.c_str()), 1);
  std::ifstream in(path, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_GT(bytes.size(), std::size_t{8} * kMiB);
  long long fromMemory = 0;
  long long fromFile = 0;
  {
    CQORObjTree loaded;
    oom::StartHeapMeasure();
    ASSERT_EQ(loaded.Load(bytes.data(), bytes.size()), 1);
    fromMemory = oom::StopHeapMeasure();
  }
  {
    CQORObjTree loaded;
    oom::StartHeapMeasure();
    ASSERT_EQ(loaded.Load(path.c_str()), 1);
    fromFile = oom::StopHeapMeasure();
  }
  EXPECT_LT(fromFile, fromMemory + 64 * 1024) << "from memory " << fromMemory;

  const std::string large = PathOf("large.qsnap");
  {
    std::ofstream out(large, std::ios::binary);
    out << "not a snapshot";
  }
  std::filesystem::resize_file(large, 256 * kMiB);
  CQORObjTree other;
  oom::StartHeapMeasure();
  EXPECT_EQ(other.Load(large.c_str()), 0);
  const long long refused = oom::StopHeapMeasure();
  EXPECT_EQ(other.LastFailure(), QOR_FAILURE_BAD_SNAPSHOT);
  EXPECT_LT(refused, 64 * 1024);
}

}  // namespace
