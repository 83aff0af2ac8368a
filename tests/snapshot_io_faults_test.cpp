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
// countdown is armed, and then the chosen one fails with EIO, or a fault
// names a call to fail with a chosen error (the first few of its calls let
// through, then a few failing). Linux only,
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
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstddef>
#include <cstdio>
#include <cstring>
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

// The call `call` fails with `error` `times` times after `skip` of its calls
// went through. An openat is named by what it makes: "openat O_TMPFILE",
// "openat O_CREAT" or "openat".
struct Fault {
  const char* call = nullptr;
  int error = 0;
  long skip = 0;
  long times = 0;
};
Fault faults[2];
long faultsDelivered = 0;

bool Faulted(const char* call) {
  for (Fault& fault : faults) {
    if (fault.call == nullptr || fault.times == 0 || std::strcmp(fault.call, call) != 0) continue;
    if (fault.skip > 0) {
      --fault.skip;
      continue;
    }
    --fault.times;
    ++faultsDelivered;
    errno = fault.error;
    return true;
  }
  return false;
}

// Something another process does to the directory just before the call
// `call` on the name `name` passes on, after `skip` such calls went through.
struct Meddling {
  const char* call = nullptr;
  const char* name = nullptr;
  long skip = 0;
  void (*action)() = nullptr;
};
Meddling meddling;

void Meddle(const char* call, const char* path) {
  if (meddling.action == nullptr || std::strcmp(call, meddling.call) != 0 ||
      std::strcmp(path, meddling.name) != 0) {
    return;
  }
  if (meddling.skip-- > 0) return;
  void (*const action)() = meddling.action;
  meddling.action = nullptr;
  action();
}

bool FailsNow(const char* call) {
  if (Faulted(call)) return true;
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
  const char* const call = (flags & O_TMPFILE) == O_TMPFILE ? "openat O_TMPFILE"
                           : (flags & O_CREAT) != 0         ? "openat O_CREAT"
                                                            : "openat";
  Meddle(call, path);
  return FailsNow(call) ? -1 : next(directory, path, flags, mode);
}

int open(const char* path, int flags, ...) {
  va_list arguments;
  va_start(arguments, flags);
  const mode_t mode = ModeArgument(flags, arguments);
  va_end(arguments);
  static const auto next = Next<int (*)(const char*, int, ...)>("open");
  return FailsNow("open") ? -1 : next(path, flags, mode);
}

int fstat(int descriptor, struct stat* status) {
  static const auto next = Next<int (*)(int, struct stat*)>("fstat");
  return FailsNow("fstat") ? -1 : next(descriptor, status);
}

int fstatat(int directory, const char* path, struct stat* status, int flags) {
  static const auto next = Next<int (*)(int, const char*, struct stat*, int)>("fstatat");
  Meddle("fstatat", path);
  return FailsNow("fstatat") ? -1 : next(directory, path, status, flags);
}

int fchmod(int descriptor, mode_t mode) {
  static const auto next = Next<int (*)(int, mode_t)>("fchmod");
  return FailsNow("fchmod") ? -1 : next(descriptor, mode);
}

int fchown(int descriptor, uid_t owner, gid_t group) {
  static const auto next = Next<int (*)(int, uid_t, gid_t)>("fchown");
  return FailsNow("fchown") ? -1 : next(descriptor, owner, group);
}

int fsync(int descriptor) {
  static const auto next = Next<int (*)(int)>("fsync");
  return FailsNow("fsync") ? -1 : next(descriptor);
}

int linkat(int fromDirectory, const char* from, int toDirectory, const char* to, int flags) {
  static const auto next = Next<int (*)(int, const char*, int, const char*, int)>("linkat");
  return FailsNow("linkat") ? -1 : next(fromDirectory, from, toDirectory, to, flags);
}

int mkdirat(int directory, const char* path, mode_t mode) {
  static const auto next = Next<int (*)(int, const char*, mode_t)>("mkdirat");
  return FailsNow("mkdirat") ? -1 : next(directory, path, mode);
}

int renameat(int fromDirectory, const char* from, int toDirectory, const char* to) {
  static const auto next = Next<int (*)(int, const char*, int, const char*)>("renameat");
  return FailsNow("renameat") ? -1 : next(fromDirectory, from, toDirectory, to);
}

FILE* fdopen(int descriptor, const char* mode) {
  static const auto next = Next<FILE* (*)(int, const char*)>("fdopen");
  return FailsNow("fdopen") ? nullptr : next(descriptor, mode);
}

ssize_t pread(int descriptor, void* to, std::size_t size, off_t offset) {
  static const auto next = Next<ssize_t (*)(int, void*, std::size_t, off_t)>("pread");
  return FailsNow("pread") ? -1 : next(descriptor, to, size, offset);
}

void* mmap(void* at, std::size_t size, int protection, int flags, int descriptor, off_t offset) {
  static const auto next = Next<void* (*)(void*, std::size_t, int, int, int, off_t)>("mmap");
  return FailsNow("mmap") ? MAP_FAILED : next(at, size, protection, flags, descriptor, offset);
}

int fflush(FILE* stream) {
  static const auto next = Next<int (*)(FILE*)>("fflush");
  return FailsNow("fflush") ? EOF : next(stream);
}

// A close that reports the failure of what it flushed: the stream is closed
// all the same.
int fclose(FILE* stream) {
  static const auto next = Next<int (*)(FILE*)>("fclose");
  const bool fails = FailsNow("fclose");
  const int closed = next(stream);
  return fails ? EOF : closed;
}

// The library duplicates descriptors only (F_DUPFD_CLOEXEC, which takes an
// int); other callers' commands pass their argument on as glibc reads it.
int fcntl(int descriptor, int command, ...) {
  va_list arguments;
  va_start(arguments, command);
  void* const argument = va_arg(arguments, void*);
  va_end(arguments);
  static const auto next = Next<int (*)(int, int, ...)>("fcntl");
  return FailsNow("fcntl") ? -1 : next(descriptor, command, argument);
}

// Only a chosen fault: a removal that fails leaves its file, which the
// countdown's checks of a failed save would rightly count against it.
int unlinkat(int directory, const char* path, int flags) {
  static const auto next = Next<int (*)(int, const char*, int)>("unlinkat");
  return Faulted("unlinkat") ? -1 : next(directory, path, flags);
}

int kill(pid_t process, int signal) {
  static const auto next = Next<int (*)(pid_t, int)>("kill");
  return FailsNow("kill") ? -1 : next(process, signal);
}

DIR* fdopendir(int descriptor) {
  static const auto next = Next<DIR* (*)(int)>("fdopendir");
  return FailsNow("fdopendir") ? nullptr : next(descriptor);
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

// A call failing with the error a real file system gives: the save works
// around what it can (a file system without unnamed files, names shorter
// than most, a name taken meanwhile, a mode it cannot learn) and otherwise
// fails as above, the older file whole and nothing of its own left.
TEST(SnapshotIoFaults, AChosenCallFailingWithAChosenErrorIsWorkedAroundOrRefusedCleanly) {
  const std::filesystem::path directory =
      std::filesystem::path(::testing::TempDir()) / "qortree_SnapshotIoFaultsChosen";
  std::filesystem::remove_all(directory);
  std::filesystem::create_directories(directory);
  CQORObjTree tree;
  tree.AddSource("S", "shown", QOR_ORIGIN_USER);
  tree.AddArea("S", "A", nullptr, QOR_ORIGIN_USER);
  const Fault unnamedRefused{"openat O_TMPFILE", EOPNOTSUPP, 0, 1};
  struct Case {
    const char* what;
    Fault first;
    Fault second;
    bool saves;
    // Reached over an older file only: a new name saves.
    bool olderOnly;
  };
  const Case cases[] = {
      {"no unnamed files: a named one", unnamedRefused, {}, true, false},
      {"unnamed file's name taken twice", {"linkat", EEXIST, 0, 2}, {}, true, false},
      {"unnamed file's name too long: the brief one",
       {"linkat", ENAMETOOLONG, 0, 2},
       {},
       true,
       false},
      {"every name taken", {"linkat", EEXIST, 0, 1000}, {}, false, false},
      {"even the brief name too long", {"linkat", ENAMETOOLONG, 0, 1000}, {}, false, false},
      {"named file's name taken", unnamedRefused, {"openat O_CREAT", EEXIST, 0, 1}, true, false},
      {"named file's name too long: the brief one",
       unnamedRefused,
       {"openat O_CREAT", ENAMETOOLONG, 0, 1},
       true,
       false},
      {"named file refused", unnamedRefused, {"openat O_CREAT", EACCES, 0, 1}, false, false},
      {"mode probe not made", unnamedRefused, {"mkdirat", EACCES, 0, 1}, true, false},
      {"mode probe not read", unnamedRefused, {"fstatat", EACCES, 1, 1}, true, false},
      {"named file's owner not read", unnamedRefused, {"fstat", EIO, 1, 1}, false, true},
      {"named file's stream not made", unnamedRefused, {"fdopen", ENOMEM, 0, 1}, false, false},
      {"owner not handed back", {"fchown", EPERM, 0, 1}, {}, false, true},
      {"not put in place", {"renameat", EXDEV, 0, 1}, {}, false, false},
  };
  const std::filesystem::path target = directory / "project.qsnap";
  // Only root can give the older file another owner, whom the new file is
  // then handed back to; another user's run replaces a file of its own, and
  // the case of a refused hand-back does not arise there.
  const bool root = geteuid() == 0;
  for (const bool replacing : {true, false}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (replacing ? ", over an older file" : ", a new name"));
      const bool handsBack = c.first.call != nullptr && std::strcmp(c.first.call, "fchown") == 0;
      if (!root && handsBack) continue;
      std::filesystem::remove(target);
      if (replacing) {
        std::ofstream(target, std::ios::binary) << "older";
        if (root) {
          ASSERT_EQ(chown(target.c_str(), 4321, 4321), 0);
        }
      }
      const std::vector<std::string> before = EntriesOf(directory);
      faults[0] = c.first;
      faults[1] = c.second;
      faultsDelivered = 0;
      const int saved = tree.Save(target.string().c_str());
      faults[0] = faults[1] = Fault{};
      if (!replacing && c.olderOnly) {
        EXPECT_EQ(saved, 1);
        continue;
      }
      EXPECT_GT(faultsDelivered, 0);
      if (!c.saves) {
        EXPECT_EQ(saved, 0);
        EXPECT_EQ(tree.LastFailure(), QOR_FAILURE_IO);
        EXPECT_EQ(EntriesOf(directory), before);
        if (replacing) {
          EXPECT_EQ(ContentOf(target), "older");
        }
        continue;
      }
      ASSERT_EQ(saved, 1);
      EXPECT_EQ(EntriesOf(directory), std::vector<std::string>{"project.qsnap"});
      struct stat status {};
      ASSERT_EQ(::stat(target.c_str(), &status), 0);
      if (replacing) {
        if (root) {
          EXPECT_EQ(status.st_uid, 4321U);
          EXPECT_EQ(status.st_gid, 4321U);
        }
      } else if (std::strcmp(c.second.call == nullptr ? "" : c.second.call, "mkdirat") == 0) {
        // A mode not learnt is the private one.
        EXPECT_EQ(status.st_mode & 0777, 0600U);
      }
      CQORObjTree loaded;
      EXPECT_EQ(loaded.Load(target.string().c_str()), 1);
      EXPECT_EQ(loaded.GetAreaId("S", "A"), tree.GetAreaId("S", "A"));
    }
  }
  std::filesystem::remove_all(directory);
}

// What a save does beside its own file, when calls fail as they do for real:
// the leftover of a save whose process the system cannot signal (another
// user's: EPERM) counts as running and stays; so do the leftovers of a
// directory whose descriptor cannot be duplicated to list it, and one that
// cannot be removed (a file, not a directory to remove as such); the save goes
// through either way, and the leftover of a process that is gone goes with
// the next save that can tell. An older file that differs from the saver's
// only by its group keeps its group.
TEST(SnapshotIoFaults, LeftoversThatCannotBeToldDeadStayAndAnOlderFilesGroupIsKept) {
  const std::filesystem::path directory =
      std::filesystem::path(::testing::TempDir()) / "qortree_SnapshotIoFaultsLeftovers";
  std::filesystem::remove_all(directory);
  std::filesystem::create_directories(directory);
  CQORObjTree tree;
  tree.AddSource("S", "shown", QOR_ORIGIN_USER);
  const std::filesystem::path target = directory / "project.qsnap";
  const pid_t dead = fork();
  if (dead == 0) _exit(0);
  ASSERT_EQ(waitpid(dead, nullptr, 0), dead);
  char hex[32];
  std::snprintf(hex, sizeof hex, "%lx", static_cast<unsigned long>(dead));
  const std::string leftover = "project.qsnap.tmp-" + std::string(hex) + "-1";
  std::ofstream(directory / leftover) << "dead";
  const std::vector<std::string> both = {"project.qsnap", leftover};
  struct Case {
    const char* what;
    Fault fault;
  };
  const Case cases[] = {
      {"its process cannot be signalled", {"kill", EPERM, 0, 1000}},
      {"the directory cannot be listed", {"fcntl", EMFILE, 0, 1}},
      {"the leftover cannot be removed", {"unlinkat", EACCES, 0, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    faults[0] = c.fault;
    faultsDelivered = 0;
    const int saved = tree.Save(target.string().c_str());
    faults[0] = Fault{};
    EXPECT_EQ(faultsDelivered, 1);
    EXPECT_EQ(saved, 1);
    EXPECT_EQ(EntriesOf(directory), both);
  }
  if (geteuid() == 0) {
    ASSERT_EQ(chown(target.c_str(), geteuid(), 4321), 0);
  }
  ASSERT_EQ(tree.Save(target.string().c_str()), 1);
  EXPECT_EQ(EntriesOf(directory), std::vector<std::string>{"project.qsnap"});
  struct stat status {};
  ASSERT_EQ(::stat(target.c_str(), &status), 0);
  if (geteuid() == 0) {
    EXPECT_EQ(status.st_uid, geteuid());
    EXPECT_EQ(status.st_gid, 4321U);
  }
  std::filesystem::remove_all(directory);
}

// The target changed by someone else while a save runs: between the check
// of what stands there and the probe that opens it (another file then: it
// is not replaced), and between the check and the new file's commit (a
// FIFO put there is not replaced; a link put there is replaced, not
// followed; a file removed meanwhile is made anew).
std::filesystem::path meddledTarget;

TEST(SnapshotIoFaults, ATargetChangedWhileASaveRunsIsReplacedOnlyWhereItMayBe) {
  const std::filesystem::path directory =
      std::filesystem::path(::testing::TempDir()) / "qortree_SnapshotIoFaultsMeddled";
  std::filesystem::remove_all(directory);
  std::filesystem::create_directories(directory);
  meddledTarget = directory / "project.qsnap";
  CQORObjTree tree;
  tree.AddSource("S", "shown", QOR_ORIGIN_USER);
  enum class Left { kOther, kFifo, kSaved };
  struct Case {
    const char* what;
    Meddling meddling;
    bool saves;
    Left left;
  };
  const Case cases[] = {
      {"another file put there before the probe opens it",
       {"openat", "project.qsnap", 0,
        [] {
          // Made while the older one stands, so not under its inode number.
          const std::filesystem::path other = meddledTarget.string() + ".other";
          std::ofstream(other, std::ios::binary) << "other";
          std::filesystem::rename(other, meddledTarget);
        }},
       false,
       Left::kOther},
      // A rename over a FIFO would go through: only the check keeps it.
      {"a FIFO put there before the commit",
       {"fstatat", "project.qsnap", 1,
        [] {
          std::filesystem::remove(meddledTarget);
          ASSERT_EQ(mkfifo(meddledTarget.c_str(), 0600), 0);
        }},
       false,
       Left::kFifo},
      {"a link put there before the commit",
       {"fstatat", "project.qsnap", 1,
        [] {
          std::filesystem::remove(meddledTarget);
          std::filesystem::create_symlink("elsewhere", meddledTarget);
        }},
       true,
       Left::kSaved},
      {"the file removed before the commit",
       {"fstatat", "project.qsnap", 1, [] { std::filesystem::remove(meddledTarget); }},
       true,
       Left::kSaved},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all(meddledTarget);
    std::ofstream(meddledTarget, std::ios::binary) << "older";
    meddling = c.meddling;
    const int saved = tree.Save(meddledTarget.string().c_str());
    EXPECT_EQ(meddling.action, nullptr);  // it happened
    meddling = Meddling{};
    EXPECT_EQ(saved, c.saves ? 1 : 0);
    if (!c.saves) {
      EXPECT_EQ(tree.LastFailure(), QOR_FAILURE_IO);
    }
    EXPECT_EQ(EntriesOf(directory), std::vector<std::string>{"project.qsnap"});
    switch (c.left) {
      case Left::kOther:
        EXPECT_EQ(ContentOf(meddledTarget), "other");
        break;
      case Left::kFifo:
        EXPECT_TRUE(std::filesystem::is_fifo(meddledTarget));
        break;
      case Left::kSaved: {
        EXPECT_TRUE(
            std::filesystem::is_regular_file(std::filesystem::symlink_status(meddledTarget)));
        CQORObjTree loaded;
        EXPECT_EQ(loaded.Load(meddledTarget.string().c_str()), 1);
        EXPECT_NE(loaded.GetSourceId("S"), 0UL);
        break;
      }
    }
  }
  std::filesystem::remove_all(directory);
}

// Targets whose directory is not written out: a name alone is in the
// working directory; one directly under the root has "/" opened (and here
// refused, so that nothing is written there).
TEST(SnapshotIoFaults, ATargetWithoutADirectoryPartIsSavedInTheWorkingDirectory) {
  const std::filesystem::path directory =
      std::filesystem::path(::testing::TempDir()) / "qortree_SnapshotIoFaultsBare";
  std::filesystem::remove_all(directory);
  std::filesystem::create_directories(directory);
  const std::filesystem::path working = std::filesystem::current_path();
  CQORObjTree tree;
  tree.AddSource("S", "shown", QOR_ORIGIN_USER);
  std::filesystem::current_path(directory);
  const int saved = tree.Save("bare.qsnap");
  std::filesystem::current_path(working);
  EXPECT_EQ(saved, 1);
  EXPECT_EQ(EntriesOf(directory), std::vector<std::string>{"bare.qsnap"});
  CQORObjTree loaded;
  EXPECT_EQ(loaded.Load((directory / "bare.qsnap").string().c_str()), 1);
  EXPECT_NE(loaded.GetSourceId("S"), 0UL);
  faults[0] = Fault{"open", EACCES, 0, 1};
  faultsDelivered = 0;
  EXPECT_EQ(tree.Save("/qortree-never-made.qsnap"), 0);
  faults[0] = Fault{};
  EXPECT_EQ(faultsDelivered, 1);
  EXPECT_EQ(tree.LastFailure(), QOR_FAILURE_IO);
  EXPECT_FALSE(std::filesystem::exists("/qortree-never-made.qsnap"));
  std::filesystem::remove_all(directory);
}

}  // namespace

#endif  // __linux__ && !QORTREE_TEST_UNDER_TSAN
