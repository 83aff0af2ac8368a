// Snapshot files as a host's users meet them: what Save may replace and what
// it leaves, who can read a project while it is saved, saves killed at any
// moment, names at the system's limits, and what Load opens at all.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#ifndef _WIN32
#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <thread>
#endif

#include "qortree/obj_tree.h"
#include "snapshot_bytes.h"
#include "test_directory.h"

namespace {

using snapshot_bytes::AppendTo;
using snapshot_bytes::Bytes;
using snapshot_bytes::SaveToMemory;

// A tree of `components` components with long texts, so that one save
// takes a while (many chunks of the file).
void BuildTree(CQORObjTree& tree, int components, const char* sourceName = "S") {
  tree.AddSource(sourceName, nullptr, QOR_ORIGIN_USER);
  tree.AddArea(sourceName, "A", nullptr, QOR_ORIGIN_USER);
  const std::string text(200, 't');
  for (int i = 0; i < components; ++i) {
    const std::string name = "C" + std::to_string(i);
    ASSERT_NE(tree.AddTaComp(sourceName, "A", name.c_str(), text.c_str(), "m"), 0ul);
  }
}

std::string ContentOf(const std::string& path) {
  std::ifstream in(std::filesystem::u8path(path), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string AsText(const Bytes& bytes) {
  return std::string(bytes.begin(), bytes.end());
}

class SnapshotFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    directory_ = test_directory::Of(std::string("qortree_files_") + test->name());
    std::filesystem::remove_all(directory_);
    std::filesystem::create_directories(directory_);
  }
  void TearDown() override { std::filesystem::remove_all(directory_); }

  // `name` (UTF-8) in the test's directory, as a UTF-8 path.
  std::string PathOf(const std::string& name) const {
    return (directory_ / std::filesystem::u8path(name)).u8string();
  }
  std::string Directory() const { return directory_.u8string(); }
  // The names in the test's directory (UTF-8), sorted.
  std::vector<std::string> Entries() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(directory_)) {
      names.push_back(entry.path().filename().u8string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

 private:
  std::filesystem::path directory_;
};

// A name outside every ANSI code page, and names at the system's limit for
// one name: saved, listed under exactly that name and loaded back.
TEST_F(SnapshotFilesTest, NamesOfAnyScriptAndNearTheLimitAreSavedUnderExactlyThatName) {
  CQORObjTree tree;
  BuildTree(tree, 3);
  const Bytes expected = SaveToMemory(tree);
  for (const std::string& name :
       {std::string("\xE6\xB5\x81\xE7\xA8\x8B-\xC3\xA9t\xC3\xA9-\xCE\xB1.qsnap"),
        std::string(255, 'n'), std::string(230, 'm')}) {
    SCOPED_TRACE(name.size());
    const std::string path = PathOf(name);
    ASSERT_EQ(tree.Save(path.c_str()), 1);
    EXPECT_EQ(Entries(), std::vector<std::string>{name});
    EXPECT_EQ(ContentOf(path), AsText(expected));
    CQORObjTree loaded;
    ASSERT_EQ(loaded.Load(path.c_str()), 1);
    EXPECT_EQ(SaveToMemory(loaded), expected);
    std::filesystem::remove(std::filesystem::u8path(path));
  }
}

#ifndef _WIN32

// A path the system accepts, close to its limit for a whole path (PATH_MAX):
// the temporary name is taken within the directory, so it cannot overflow.
TEST_F(SnapshotFilesTest, APathNearTheSystemsLimitIsSavedAndLoaded) {
  CQORObjTree tree;
  BuildTree(tree, 3);
  std::string directory = Directory();
  const std::size_t limit = 4095;  // PATH_MAX less the terminating NUL
  while (directory.size() + 1 + 200 + 1 + 40 < limit) {
    directory += "/" + std::string(200, 'd');
    ASSERT_EQ(mkdir(directory.c_str(), 0700), 0);
  }
  const std::string path = directory + "/" + std::string(limit - directory.size() - 1, 'p');
  ASSERT_EQ(path.size(), limit);
  ASSERT_EQ(tree.Save(path.c_str()), 1);
  ASSERT_EQ(tree.Save(path.c_str()), 1);  // now over the file the first made
  CQORObjTree loaded;
  ASSERT_EQ(loaded.Load(path.c_str()), 1);
  EXPECT_EQ(SaveToMemory(loaded), SaveToMemory(tree));
  DIR* listing = opendir(directory.c_str());
  ASSERT_NE(listing, nullptr);
  int entries = 0;
  while (const dirent* entry = readdir(listing)) entries += entry->d_name[0] != '.';
  closedir(listing);
  EXPECT_EQ(entries, 1);
  ASSERT_EQ(unlink(path.c_str()), 0);
}

// What stands at a path and is no regular file is neither replaced nor
// written: a FIFO, a directory, and (where the test may make one) a device
// node made as the system's null device is. Save fails with
// QOR_FAILURE_IO before it makes anything, and the thing stays as it was.
TEST_F(SnapshotFilesTest, SaveRefusesWhatIsNoRegularFileAndLeavesItAsItWas) {
  CQORObjTree tree;
  BuildTree(tree, 2);
  struct Case {
    const char* what;
    int (*make)(const char* path);
  };
  const Case cases[] = {
      {"a FIFO", [](const char* path) { return mkfifo(path, 0600); }},
      {"a directory", [](const char* path) { return mkdir(path, 0700); }},
      {"a device node",
       [](const char* path) { return mknod(path, S_IFCHR | 0666, makedev(1, 3)); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = PathOf("project.qsnap");
    if (c.make(path.c_str()) != 0) {
      ASSERT_EQ(errno, EPERM) << "cannot make " << c.what;
      continue;  // device nodes need privilege
    }
    struct stat before {};
    ASSERT_EQ(lstat(path.c_str(), &before), 0);
    EXPECT_EQ(tree.Save(path.c_str()), 0);
    EXPECT_EQ(tree.LastFailure(), QOR_FAILURE_IO);
    struct stat after {};
    ASSERT_EQ(lstat(path.c_str(), &after), 0);
    EXPECT_EQ(after.st_mode, before.st_mode);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_rdev, before.st_rdev);
    EXPECT_EQ(Entries(), std::vector<std::string>{"project.qsnap"});
    std::filesystem::remove_all(path);
  }
}

// Load opens only regular files: a FIFO nobody writes (which must not make
// it wait), a device that never ends and a directory are refused with
// QOR_FAILURE_IO without being read; a large file that is no snapshot is
// refused from its header with QOR_FAILURE_BAD_SNAPSHOT.
TEST_F(SnapshotFilesTest, LoadOpensOnlyRegularFilesAndLooksAtTheHeaderFirst) {
  CQORObjTree tree;
  BuildTree(tree, 2);
  const Bytes before = SaveToMemory(tree);
  const std::string fifo = PathOf("fifo.qsnap");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  for (const std::string& path : {fifo, std::string("/dev/zero"), Directory()}) {
    SCOPED_TRACE(path);
    EXPECT_EQ(tree.Load(path.c_str()), 0);
    EXPECT_EQ(tree.LastFailure(), QOR_FAILURE_IO);
  }
  // A gigabyte of zeros costs no gigabyte: the file is sparse, and only its
  // header is read.
  const std::string large = PathOf("large.qsnap");
  const int file = open(large.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_GE(file, 0);
  ASSERT_EQ(ftruncate(file, off_t{1} << 30), 0);
  close(file);
  EXPECT_EQ(tree.Load(large.c_str()), 0);
  EXPECT_EQ(tree.LastFailure(), QOR_FAILURE_BAD_SNAPSHOT);
  EXPECT_EQ(SaveToMemory(tree), before);
}

// Runs `body` in a child process that has become the user and group
// "nobody" (65534) and gives its exit code; 255 when it could not drop.
template <class Body>
int AsAnotherUser(Body body) {
  const pid_t child = fork();
  if (child == 0) {
    if (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0) _exit(255);
    _exit(body());
  }
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 254;
}

// Save replaces a regular file only where the saver could write it, and
// keeps its owner and group: another user's private file and a read-only
// one are refused untouched; a file whose group the saver cannot keep is
// refused before anything is written; a file that root saves over keeps
// its owner, group and mode.
TEST_F(SnapshotFilesTest, SaveKeepsOwnerAndGroupAndReplacesOnlyWhatTheSaverCouldWrite) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
  ASSERT_EQ(chmod(Directory().c_str(), 0777), 0);
  const std::string rootsPrivate = PathOf("roots.qsnap");
  const std::string readOnly = PathOf("read-only.qsnap");
  const std::string foreignGroup = PathOf("foreign-group.qsnap");
  const std::string nobodys = PathOf("nobodys.qsnap");
  struct File {
    const std::string& path;
    uid_t owner;
    gid_t group;
    mode_t mode;
  };
  for (const File& f : {File{rootsPrivate, 0, 0, 0600}, File{readOnly, 65534, 65534, 0444},
                        File{foreignGroup, 65534, 0, 0660}, File{nobodys, 65534, 65534, 0600}}) {
    std::ofstream(f.path) << "old";
    ASSERT_EQ(chown(f.path.c_str(), f.owner, f.group), 0);
    ASSERT_EQ(chmod(f.path.c_str(), f.mode), 0);
  }
  const int refusals = AsAnotherUser([&] {
    CQORObjTree tree;
    tree.AddSource("S", nullptr, QOR_ORIGIN_USER);
    int refused = 0;
    for (const std::string* path : {&rootsPrivate, &readOnly, &foreignGroup}) {
      refused += tree.Save(path->c_str()) == 0 && tree.LastFailure() == QOR_FAILURE_IO;
    }
    return refused;
  });
  EXPECT_EQ(refusals, 3);
  for (const std::string* path : {&rootsPrivate, &readOnly, &foreignGroup}) {
    EXPECT_EQ(ContentOf(*path), "old") << *path;
  }
  CQORObjTree tree;
  BuildTree(tree, 2);
  ASSERT_EQ(tree.Save(nobodys.c_str()), 1);
  struct stat saved {};
  ASSERT_EQ(stat(nobodys.c_str(), &saved), 0);
  EXPECT_EQ(saved.st_uid, 65534u);
  EXPECT_EQ(saved.st_gid, 65534u);
  EXPECT_EQ(saved.st_mode & 07777, 0600u);
  EXPECT_EQ(ContentOf(nobodys), AsText(SaveToMemory(tree)));
  // Nothing of the refused saves stays behind.
  EXPECT_EQ(Entries().size(), 4u);
}

// While a private project is saved over and over, another user tries to
// read every file of the directory and every descriptor of the saving
// process: nothing of it can be opened.
TEST_F(SnapshotFilesTest, AnotherUserReadsNothingOfAPrivateProjectWhileItIsSaved) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
  CQORObjTree tree;
  BuildTree(tree, 20000);
  const std::string path = PathOf("private.qsnap");
  std::ofstream(path) << "old";
  ASSERT_EQ(chmod(path.c_str(), 0600), 0);
  ASSERT_EQ(chmod(Directory().c_str(), 0755), 0);
  const std::string directory = Directory();
  // The saves run in a child process of their own, so that every process
  // forked here is forked from one thread.
  const pid_t saver = fork();
  if (saver == 0) {
    int saved = 0;
    for (int round = 0; round < 10; ++round) saved += tree.Save(path.c_str());
    _exit(saved == 10 ? 0 : 1);
  }
  int tries = 0;
  int status = 0;
  while (waitpid(saver, &status, WNOHANG) == 0) {
    // Each child tries for a while; the result is how many files or
    // descriptors it could open for reading, or 200 when it saw nothing at
    // all to try (the test would then show nothing).
    const int opened = AsAnotherUser([&] {
      int count = 0;
      int seen = 0;
      const std::string fds = "/proc/" + std::to_string(saver) + "/fd";
      for (int sweep = 0; sweep < 200; ++sweep) {
        for (const std::string& folder : {directory, fds}) {
          DIR* listing = opendir(folder.c_str());
          if (listing == nullptr) continue;
          while (const dirent* entry = readdir(listing)) {
            if (entry->d_name[0] == '.' && (entry->d_name[1] == '\0' || entry->d_name[1] == '.'))
              continue;
            ++seen;
            const int file =
                open((folder + "/" + entry->d_name).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
            struct stat opened {};
            if (file >= 0) {
              // Directories can be opened, but hold no content.
              count += fstat(file, &opened) == 0 && !S_ISDIR(opened.st_mode);
              close(file);
            }
          }
          closedir(listing);
        }
      }
      return seen == 0 ? 200 : count;
    });
    EXPECT_EQ(opened, 0);
    ++tries;
  }
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_GT(tries, 0);
  struct stat saved {};
  ASSERT_EQ(stat(path.c_str(), &saved), 0);
  EXPECT_EQ(saved.st_mode & 07777, 0600u);
}

// Saves killed at any moment (kill -9 of a saving child process, at random
// points) leave the old file whole or the new one, and whatever they leave
// beside it is private; the next save of the target leaves nothing of them.
TEST_F(SnapshotFilesTest, SavesKilledAtAnyMomentLeaveAWholeFileAndTheNextSaveClearsUp) {
  CQORObjTree older;
  BuildTree(older, 3000, "old");
  CQORObjTree newer;
  BuildTree(newer, 3000, "new");
  const std::string olderBytes = AsText(SaveToMemory(older));
  const std::string newerBytes = AsText(SaveToMemory(newer));
  const std::string path = PathOf("project.qsnap");
  ASSERT_EQ(older.Save(path.c_str()), 1);
  ASSERT_EQ(chmod(path.c_str(), 0600), 0);
  // How long one save takes here, to spread the kills over it.
  const auto start = std::chrono::steady_clock::now();
  ASSERT_EQ(older.Save(path.c_str()), 1);
  const long saveMicroseconds =
      static_cast<long>(std::chrono::duration_cast<std::chrono::microseconds>(
                            std::chrono::steady_clock::now() - start)
                            .count());
  for (int round = 0; round < 60; ++round) {
    const pid_t child = fork();
    if (child == 0) {
      for (;;) newer.Save(path.c_str());
    }
    usleep(static_cast<useconds_t>(1 + (round * 7919L) % (saveMicroseconds + 1)));
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    const std::string now = ContentOf(path);
    ASSERT_TRUE(now == olderBytes || now == newerBytes) << "round " << round;
    for (const std::string& name : Entries()) {
      struct stat left {};
      if (lstat(PathOf(name).c_str(), &left) != 0 || S_ISDIR(left.st_mode)) continue;
      EXPECT_EQ(left.st_mode & 077, 0u) << name;
    }
  }
  // Leftovers of dead processes in both forms of name, beside a file of a
  // process that still runs (this one) and a look-alike of no save.
  const pid_t dead = fork();
  if (dead == 0) _exit(0);
  waitpid(dead, nullptr, 0);
  char hex[32];
  std::snprintf(hex, sizeof hex, "%lx", static_cast<unsigned long>(dead));
  std::ofstream(path + ".tmp-" + hex + "-1") << "dead";
  char live[32];
  std::snprintf(live, sizeof live, "%lx", static_cast<unsigned long>(getpid()));
  const std::string running = "project.qsnap.tmp-" + std::string(live) + "-1";
  std::ofstream(PathOf(running)) << "running";
  std::ofstream(PathOf("project.qsnap.tmp-notes")) << "mine";
  ASSERT_EQ(newer.Save(path.c_str()), 1);
  EXPECT_EQ(Entries(),
            (std::vector<std::string>{"project.qsnap", running, "project.qsnap.tmp-notes"}));
  EXPECT_EQ(ContentOf(path), newerBytes);
  struct stat saved {};
  ASSERT_EQ(stat(path.c_str(), &saved), 0);
  EXPECT_EQ(saved.st_mode & 07777, 0600u);
}

// Only a name of a temporary's exact form whose process is gone is cleared
// up: a number of more than 16 hex digits, none, or nothing after it is some
// other file and stays; a number no process can have counts as gone, and a
// leftover directory (a killed save's mode probe) goes too.
TEST_F(SnapshotFilesTest, OnlyLeftoversOfTheExactFormWhoseProcessIsGoneAreCleared) {
  CQORObjTree tree;
  tree.AddSource("S", nullptr, QOR_ORIGIN_USER);
  const std::string path = PathOf("project.qsnap");
  const pid_t dead = fork();
  if (dead == 0) _exit(0);
  waitpid(dead, nullptr, 0);
  char hex[32];
  std::snprintf(hex, sizeof hex, "%lx", static_cast<unsigned long>(dead));
  const std::vector<std::string> kept = {
      "project.qsnap.tmp--1",
      "project.qsnap.tmp-" + std::string(hex) + "-",
      "project.qsnap.tmp-" + std::string(17, 'a') + "-1",
      "project.qsnap.tmp-" + std::string(hex) + "x-1",
      // Process 1 always runs.
      "project.qsnap.tmp-1-1",
  };
  for (const std::string& name : kept) std::ofstream(PathOf(name)) << "other";
  for (const char* number : {"0", "100000001", "ffffffffffffffff"}) {
    std::ofstream(PathOf("project.qsnap.tmp-" + std::string(number) + "-1")) << "no process";
  }
  ASSERT_EQ(mkdir(PathOf("project.qsnap.tmp-" + std::string(hex) + "-2").c_str(), 0700), 0);
  ASSERT_EQ(tree.Save(path.c_str()), 1);
  std::vector<std::string> wanted = kept;
  wanted.push_back("project.qsnap");
  std::sort(wanted.begin(), wanted.end());
  EXPECT_EQ(Entries(), wanted);
}

// Every descriptor a save opens is closed on exec, so that a host that
// forks and runs another program meanwhile hands it none.
TEST_F(SnapshotFilesTest, EveryDescriptorASaveOpensIsClosedOnExec) {
  CQORObjTree tree;
  BuildTree(tree, 20000);
  const std::string path = PathOf("project.qsnap");
  std::vector<int> before;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    before.push_back(std::stoi(entry.path().filename().string()));
  }
  std::atomic<bool> saving{true};
  std::thread saves([&] {
    for (int round = 0; round < 10; ++round) EXPECT_EQ(tree.Save(path.c_str()), 1);
    CQORObjTree loaded;
    for (int round = 0; round < 10; ++round) EXPECT_EQ(loaded.Load(path.c_str()), 1);
    saving = false;
  });
  int seen = 0;
  int inherited = 0;
  while (saving) {
    DIR* listing = opendir("/proc/self/fd");
    ASSERT_NE(listing, nullptr);
    const int own = dirfd(listing);
    while (const dirent* entry = readdir(listing)) {
      if (entry->d_name[0] == '.') continue;
      const int descriptor = std::atoi(entry->d_name);
      if (descriptor == own ||
          std::find(before.begin(), before.end(), descriptor) != before.end()) {
        continue;
      }
      const int flags = fcntl(descriptor, F_GETFD);
      if (flags < 0) continue;  // closed meanwhile
      ++seen;
      inherited += (flags & FD_CLOEXEC) == 0;
    }
    closedir(listing);
  }
  saves.join();
  EXPECT_GT(seen, 0);
  EXPECT_EQ(inherited, 0);
}

#endif

}  // namespace
