// Save when a system call fails: each of the calls by which the replacing
// file is made, checked, filled, named and put in place fails in turn (the
// first, the second, ... until a save gets through), as a full disk, a
// vanished directory or a file system without a feature would make it fail.
// Every failed save reports QOR_FAILURE_IO, leaves the older file under the
// name whole and leaves nothing of its own in the directory; every failed
// load reports QOR_FAILURE_IO and leaves the tree as it was.
//
// The calls are replaced for this test executable (the library reaches them
// through the dynamic linker): each passes on to the system's unless a
// countdown is armed, and then the chosen one fails with EIO. Linux only,
// and not under ThreadSanitizer, whose own replacements of these calls run
// before the program starts and cannot be stacked with these.
#if defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define QORTREE_TEST_UNDER_TSAN 1
#endif
#endif
#if defined(__SANITIZE_THREAD__)
#define QORTREE_TEST_UNDER_TSAN 1
#endif
#if defined(__linux__) && !defined(QORTREE_TEST_UNDER_TSAN)

#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstddef>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "qortree/obj_tree.h"

namespace {

// Calls left before the one that fails; 0: none fails. The failing call
// sets errno to `failure`.
long countdown = 0;
int failure = EIO;
bool delivered = false;

bool FailsNow() {
  if (countdown == 0 || --countdown != 0) return false;
  delivered = true;
  errno = failure;
  return true;
}

template <class Function>
Function Next(const char* name) {
  return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

// The mode an open passes with its flags, when they ask for one.
mode_t ModeArgument(int flags, va_list arguments) {
  const bool given = (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE;
  return given ? static_cast<mode_t>(va_arg(arguments, int)) : 0;
}

}  // namespace

extern "C" {

int openat(int directory, const char* path, int flags, ...) {
  va_list arguments;
  va_start(arguments, flags);
  const mode_t mode = ModeArgument(flags, arguments);
  va_end(arguments);
  static const auto next = Next<int (*)(int, const char*, int, ...)>("openat");
  return FailsNow() ? -1 : next(directory, path, flags, mode);
}

int open(const char* path, int flags, ...) {
  va_list arguments;
  va_start(arguments, flags);
  const mode_t mode = ModeArgument(flags, arguments);
  va_end(arguments);
  static const auto next = Next<int (*)(const char*, int, ...)>("open");
  return FailsNow() ? -1 : next(path, flags, mode);
}

int fstat(int descriptor, struct stat* status) {
  static const auto next = Next<int (*)(int, struct stat*)>("fstat");
  return FailsNow() ? -1 : next(descriptor, status);
}

int fstatat(int directory, const char* path, struct stat* status, int flags) {
  static const auto next = Next<int (*)(int, const char*, struct stat*, int)>("fstatat");
  return FailsNow() ? -1 : next(directory, path, status, flags);
}

int fchmod(int descriptor, mode_t mode) {
  static const auto next = Next<int (*)(int, mode_t)>("fchmod");
  return FailsNow() ? -1 : next(descriptor, mode);
}

int fchown(int descriptor, uid_t owner, gid_t group) {
  static const auto next = Next<int (*)(int, uid_t, gid_t)>("fchown");
  return FailsNow() ? -1 : next(descriptor, owner, group);
}

int fsync(int descriptor) {
  static const auto next = Next<int (*)(int)>("fsync");
  return FailsNow() ? -1 : next(descriptor);
}

int linkat(int fromDirectory, const char* from, int toDirectory, const char* to, int flags) {
  static const auto next = Next<int (*)(int, const char*, int, const char*, int)>("linkat");
  return FailsNow() ? -1 : next(fromDirectory, from, toDirectory, to, flags);
}

int mkdirat(int directory, const char* path, mode_t mode) {
  static const auto next = Next<int (*)(int, const char*, mode_t)>("mkdirat");
  return FailsNow() ? -1 : next(directory, path, mode);
}

int renameat(int fromDirectory, const char* from, int toDirectory, const char* to) {
  static const auto next = Next<int (*)(int, const char*, int, const char*)>("renameat");
  return FailsNow() ? -1 : next(fromDirectory, from, toDirectory, to);
}

FILE* fdopen(int descriptor, const char* mode) {
  static const auto next = Next<FILE* (*)(int, const char*)>("fdopen");
  return FailsNow() ? nullptr : next(descriptor, mode);
}

ssize_t pread(int descriptor, void* to, std::size_t size, off_t offset) {
  static const auto next = Next<ssize_t (*)(int, void*, std::size_t, off_t)>("pread");
  return FailsNow() ? -1 : next(descriptor, to, size, offset);
}

void* mmap(void* at, std::size_t size, int protection, int flags, int descriptor, off_t offset) {
  static const auto next = Next<void* (*)(void*, std::size_t, int, int, int, off_t)>("mmap");
  return FailsNow() ? MAP_FAILED : next(at, size, protection, flags, descriptor, offset);
}

int fflush(FILE* stream) {
  static const auto next = Next<int (*)(FILE*)>("fflush");
  return FailsNow() ? EOF : next(stream);
}

// A close that reports the failure of what it flushed: the stream is closed
// all the same.
int fclose(FILE* stream) {
  static const auto next = Next<int (*)(FILE*)>("fclose");
  const bool fails = FailsNow();
  const int closed = next(stream);
  return fails ? EOF : closed;
}

DIR* fdopendir(int descriptor) {
  static const auto next = Next<DIR* (*)(int)>("fdopendir");
  return FailsNow() ? nullptr : next(descriptor);
}

}  // extern "C"

namespace {

std::vector<std::string> EntriesOf(const std::filesystem::path& directory) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(directory)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::string ContentOf(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(SnapshotIoFaults, EveryFailingCallOfASaveOrALoadLeavesFileAndTreeAsTheyWere) {
  const std::filesystem::path directory =
      std::filesystem::path(::testing::TempDir()) / "qortree_SnapshotIoFaults";
  std::filesystem::remove_all(directory);
  std::filesystem::create_directories(directory);
  CQORObjTree tree;
  tree.AddSource("S", "shown", QOR_ORIGIN_USER);
  tree.AddArea("S", "A", nullptr, QOR_ORIGIN_USER);
  tree.AddTaComp("S", "A", "TAVRIN_COMP_001", "c", nullptr);
  // Over an older file, and under a new name.
  for (const bool replacing : {true, false}) {
    SCOPED_TRACE(replacing ? "over an older file" : "under a new name");
    const std::filesystem::path target = directory / "project.qsnap";
    long failures = 0;
    for (long failing = 1; failing < 200; ++failing) {
      std::filesystem::remove(target);
      if (replacing) std::ofstream(target, std::ios::binary) << "older";
      const std::vector<std::string> before = EntriesOf(directory);
      delivered = false;
      countdown = failing;
      const int saved = tree.Save(target.string().c_str());
      countdown = 0;
      if (!delivered) {
        EXPECT_EQ(saved, 1);
        break;
      }
      if (saved == 1) continue;  // a call whose failure the save works around
      ++failures;
      EXPECT_EQ(tree.LastFailure(), QOR_FAILURE_IO) << "call " << failing;
      EXPECT_EQ(EntriesOf(directory), before) << "call " << failing;
      if (replacing) {
        EXPECT_EQ(ContentOf(target), "older") << "call " << failing;
      }
    }
    EXPECT_GT(failures, 3);
    CQORObjTree loaded;
    EXPECT_EQ(loaded.Load(target.string().c_str()), 1);
    EXPECT_EQ(loaded.GetTaCompId("S", "A", "TAVRIN_COMP_001"),
              tree.GetTaCompId("S", "A", "TAVRIN_COMP_001"));
  }
  // Loading that file: a failed call refuses the load, the tree as it was;
  // an interrupted read is read again.
  const std::string path = (directory / "project.qsnap").string();
  for (const int error : {EIO, EINTR}) {
    SCOPED_TRACE(error == EIO ? "EIO" : "EINTR");
    failure = error;
    long refused = 0;
    bool loadedAtLast = false;
    for (long failing = 1; failing < 100; ++failing) {
      CQORObjTree other;
      other.AddSource("Other", nullptr, QOR_ORIGIN_USER);
      delivered = false;
      countdown = failing;
      const int loaded = other.Load(path.c_str());
      countdown = 0;
      if (!delivered) {
        loadedAtLast = loaded == 1 && other.GetSourceId("S") != 0;
        break;
      }
      if (loaded == 1) continue;
      ++refused;
      EXPECT_EQ(other.LastFailure(), QOR_FAILURE_IO) << "call " << failing;
      EXPECT_NE(other.GetSourceId("Other"), 0UL) << "call " << failing;
    }
    EXPECT_GT(refused, 0);
    EXPECT_TRUE(loadedAtLast);
  }
  failure = EIO;
  std::filesystem::remove_all(directory);
}

}  // namespace

#endif  // __linux__ && !QORTREE_TEST_UNDER_TSAN
