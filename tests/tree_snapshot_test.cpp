// Snapshots: Save and Load keep every observable part of a tree (ids and free
// lists included), Load replaces content as assignment does, and every file
// that is not a valid snapshot is refused with the tree left as it was.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#ifndef _WIN32
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>
#endif

#include "cascade_example.h"
#include "differential/tree_dump.h"
#include "qortree/obj_tree.h"
#include "snapshot_bytes.h"
#include "snapshot_checksums.h"
#include "test_directory.h"
#include "tree_callback_recorder.h"

namespace {

using snapshot_bytes::AppendTo;
using snapshot_bytes::Bytes;
using snapshot_bytes::SaveToMemory;

std::string FullDump(CQORObjTree& tree) {
  return differential::DumpTree(tree, differential::KeysOf(tree.GetCmpMap())) + "keys " +
         std::to_string(differential::KeysOf(tree.GetCmpMap()).size());
}

// The ids that the same adds hand out next, one of each kind.
std::vector<unsigned long> NextIds(CQORObjTree& tree) {
  std::vector<unsigned long> ids;
  for (int round = 0; round < 3; ++round) {
    const std::string n = "next" + std::to_string(round);
    ids.push_back(tree.AddSource(n.c_str(), nullptr, QOR_ORIGIN_USER));
    ids.push_back(tree.AddArea("S", n.c_str(), nullptr, QOR_ORIGIN_USER));
    ids.push_back(tree.AddSimModel("S", "A", n.c_str(), nullptr, nullptr));
    ids.push_back(tree.AddTaComp("S", "A", ("TAVRIN_COMP_" + n).c_str(), nullptr, nullptr));
    ids.push_back(tree.AddProcessStream("S", ("p" + n).c_str(), nullptr));
    ids.push_back(tree.AddPremapStream("S", ("q" + n).c_str(), nullptr));
    ids.push_back(tree.AddUtilityStream("S", ("u" + n).c_str(), nullptr));
    ids.push_back(tree.AddUserStream("S", ("w" + n).c_str(), nullptr));
  }
  return ids;
}

// A tree with every kind, texts with line feeds and high bytes, empty texts
// beside absent ones, host values, links across areas and sources, entries
// the host filed in the map itself, and ids released of every kind.
void BuildRichTree(CQORObjTree& tree) {
  tree.AddSource("S", "Source \xC3\xA9 one", QOR_ORIGIN_SIMULATOR);
  tree.AddSource("T", "", QOR_ORIGIN_USER);
  tree.AddSource("gone", nullptr, QOR_ORIGIN_IMPORT);
  tree.AddArea("S", "A", "Area\nA", QOR_ORIGIN_SIMULATOR);
  tree.AddArea("S", "B", nullptr, static_cast<QOR_OBJ_ORIGIN_TYPE>(-7));
  tree.AddArea("T", "A", "", QOR_ORIGIN_USER);
  tree.AddArea("T", "doomed", nullptr, QOR_ORIGIN_USER);
  const unsigned long m1 = tree.AddSimModel("S", "A", "m1", "Model\none", "line1\nline2\n");
  const unsigned long m2 = tree.AddSimModel("S", "B", "m\xFF", nullptr, "");
  tree.AddSimModel("S", "A", "m3", nullptr, nullptr);
  const unsigned long tm = tree.AddSimModel("T", "A", "tm", nullptr, nullptr);
  tree.AddTaComp("S", "A", "TAVRIN_COMP_0001 pump", "Pump\n\xE2\x82\xAC", "model");
  tree.AddMappedTaComp("S", "B", "TAVRIN_COMP_0002 valve", m1, "", nullptr);
  tree.AddMappedTaComp("T", "A", "TAVRIN_COMP_0003", m2, nullptr, "m");
  tree.AddMappedTaComp("S", "A", "m1", tm, "shares a model's name", nullptr);
  const unsigned long c4 = tree.AddTaComp("S", "A", "TAVRIN_COMP_0004", nullptr, nullptr);
  const unsigned long c5 = tree.AddTaComp("S", "B", "TAVRIN_COMP_0005", nullptr, nullptr);
  tree.AddProcessStream("S", "p1", "Process\n1");
  tree.AddPremapStream("S", "q1", nullptr);
  tree.AddUtilityStream("S", "u1", "");
  tree.AddUserStream("T", "w1", nullptr);
  const unsigned long p2 = tree.AddProcessStream("S", "p2", nullptr);
  tree.GetNode(m1)->SetConfig("config\ttext");
  tree.GetNode(c4)->SetConfig("");
  tree.GetNode(m1)->SetData(0xFFFFFFFFFFFFFFFFull);
  tree.GetNode(tree.GetSourceId("S"))->SetData(42);
  tree.GetCmpMap().AddItem("host key", "");
  tree.GetCmpMap().AddDispItem("Z", "only shown");
  // Released ids, in an order that is not the order of adding.
  tree.Delete(c5);
  tree.Delete(c4);
  tree.Delete(p2);
  tree.Delete(tree.GetSourceId("gone"));
  tree.Delete(tree.GetAreaId("T", "doomed"));
  tree.Delete(tree.GetSimModelId("S", "A", "m3"));
}

TEST(SnapshotRoundTrip, LoadedTreeEqualsTheSavedOneAndHandsOutTheSameIdsNext) {
  CQORObjTree original;
  BuildRichTree(original);
  const Bytes bytes = SaveToMemory(original);
  EXPECT_EQ(original.LastFailure(), QOR_FAILURE_NONE);

  CQORObjTree loaded;
  ASSERT_EQ(loaded.Load(bytes.data(), bytes.size()), 1);
  EXPECT_EQ(loaded.LastFailure(), QOR_FAILURE_NONE);
  CtaString why;
  EXPECT_EQ(loaded.Validate(&why), 1) << why.Text();
  EXPECT_EQ(FullDump(loaded), FullDump(original));
  // A snapshot of the loaded tree is the same bytes.
  EXPECT_EQ(SaveToMemory(loaded), bytes);

  const std::vector<unsigned long> expected = NextIds(original);
  EXPECT_EQ(NextIds(loaded), expected);
  EXPECT_EQ(std::count(expected.begin(), expected.end(), 0ul), 0);
  EXPECT_EQ(FullDump(loaded), FullDump(original));
}

TEST(SnapshotRoundTrip, DeletionsAfterLoadTakeBackTheSameMapTexts) {
  CQORObjTree original;
  BuildRichTree(original);
  const Bytes bytes = SaveToMemory(original);
  CQORObjTree loaded;
  ASSERT_EQ(loaded.Load(bytes.data(), bytes.size()), 1);
  CIdList reportOriginal;
  CIdList reportLoaded;
  original.Delete(original.GetSimModelId("S", "A", "m1"), &reportOriginal);
  loaded.Delete(loaded.GetSimModelId("S", "A", "m1"), &reportLoaded);
  EXPECT_EQ(differential::IdsOf(reportLoaded), differential::IdsOf(reportOriginal));
  EXPECT_EQ(FullDump(loaded), FullDump(original));
}

// What a component's add filed under another spelling of its area's name, and
// its display text from before a renaming, survive the snapshot, and a
// snapshot of the loaded tree renamed again: the loaded trees' deletions take
// back exactly those texts, as the saved tree's would.
TEST(SnapshotRoundTrip, WhatAComponentFiledSurvivesAndIsTakenBackExactly) {
  CQORObjTree original;
  ASSERT_NE(original.AddSource("S", nullptr, QOR_ORIGIN_USER), 0u);
  ASSERT_NE(original.AddArea("S", "Area100", nullptr, QOR_ORIGIN_USER), 0u);
  const unsigned long spelt = original.AddTaComp("S", "area100", "P-101", "Feed pump", nullptr);
  const unsigned long renamed = original.AddTaComp("S", "Area100", "P-102", "Old name", nullptr);
  ASSERT_NE(original.AddTaComp("S", "Area100", "P-103", "New name", nullptr), 0u);
  ASSERT_EQ(original.SetDisplayName(renamed, "New name"), 1);
  const Bytes bytes = SaveToMemory(original);
  CQORObjTree loaded;
  ASSERT_EQ(loaded.Load(bytes.data(), bytes.size()), 1);
  // Renamed again once loaded, and saved again: what its add filed is still
  // the text its deletion takes back, not the name it was loaded with.
  CQORObjTree again;
  {
    CQORObjTree renamedAgain;
    ASSERT_EQ(renamedAgain.Load(bytes.data(), bytes.size()), 1);
    ASSERT_EQ(renamedAgain.SetDisplayName(renamed, "Newest name"), 1);
    const Bytes resaved = SaveToMemory(renamedAgain);
    ASSERT_EQ(again.Load(resaved.data(), resaved.size()), 1);
  }
  for (CQORObjTree* tree : {&original, &loaded, &again}) {
    ASSERT_EQ(tree->Delete(spelt), 1);
    ASSERT_EQ(tree->Delete(renamed), 1);
    CStrList shown;
    ASSERT_EQ(tree->GetCmpMap().GetOneList("area100", shown, 1), 1);
    EXPECT_EQ(shown.GetFirst(), nullptr);  // "Feed pump" went from its own key
    ASSERT_EQ(tree->GetCmpMap().GetOneList("Area100", shown, 1), 1);
    ASSERT_NE(shown.GetFirst(), nullptr);  // P-103's text stays; "Old name" went
    EXPECT_STREQ(CStrList::Text(shown.GetFirst()), "New name");
    EXPECT_EQ(shown.GetNext(shown.GetFirst()), nullptr);
  }
  EXPECT_EQ(FullDump(loaded), FullDump(original));
}

TEST(SnapshotRoundTrip, EmptyTreeRoundTrips) {
  CQORObjTree empty;
  const Bytes bytes = SaveToMemory(empty);
  CQORObjTree target;
  BuildRichTree(target);
  ASSERT_EQ(target.Load(bytes.data(), bytes.size()), 1);
  EXPECT_EQ(FullDump(target), FullDump(empty));
  EXPECT_EQ(NextIds(target), NextIds(empty));
}

// A tree whose snapshot takes some megabytes: 800 components with long
// display names and one with a config text of 1.5 MiB.
void BuildLargeTree(CQORObjTree& tree) {
  tree.AddSource("S", nullptr, QOR_ORIGIN_SIMULATOR);
  tree.AddArea("S", "A", nullptr, QOR_ORIGIN_SIMULATOR);
  const std::string wide(3001, 'w');
  for (int i = 0; i < 800; ++i) {
    const std::string name = "C" + std::to_string(i);
    ASSERT_NE(tree.AddTaComp("S", "A", name.c_str(), wide.c_str(), "m"), 0ul);
  }
  const unsigned long huge = tree.AddTaComp("S", "A", "huge", "h", nullptr);
  tree.GetNode(huge)->SetConfig(std::string((3u << 20) / 2, 'c').c_str());
}

class SnapshotFileTest : public ::testing::Test {
 protected:
  // Each test's files go into a directory of their own, so that what a save
  // leaves beside its target can be seen.
  void SetUp() override {
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    directory_ = test_directory::Of(std::string("qortree_") + test->name());
    std::filesystem::remove_all(directory_);
    std::filesystem::create_directories(directory_);
  }
  void TearDown() override { std::filesystem::remove_all(directory_); }

  std::string PathOf(const char* name) const { return (directory_ / name).string(); }
  // The names in the test's directory, sorted.
  std::vector<std::string> Entries() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(directory_)) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }
  static void WriteText(const std::string& path, const char* text) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    std::fputs(text, file);
    std::fclose(file);
  }
  static std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

 private:
  std::filesystem::path directory_;
};

// The new file takes the target's place and nothing else stays in the
// directory: over an older file, and under names that leave no room for the
// temporary name's suffix (one near the system's limit for a name, and on
// Windows a path near its limit for a whole path, MAX_PATH), where the
// temporary file takes a brief name of its own in the directory.
TEST_F(SnapshotFileTest, SaveReplacesTheFileAndLeavesNoTemporaryBehind) {
  CQORObjTree original;
  BuildRichTree(original);
  std::vector<std::string> names = {"project.qsnap", std::string(250, 'n')};
#ifdef _WIN32
  const std::string directory = PathOf("");
  ASSERT_LT(directory.size(), 200u);
  names.push_back(std::string(250 - directory.size(), 'w'));
#endif
  for (const std::string& name : names) {
    SCOPED_TRACE(name.size());
    const std::string path = PathOf(name.c_str());
    WriteText(path, "old content");
    ASSERT_EQ(original.Save(path.c_str()), 1);
    EXPECT_EQ(Entries(), std::vector<std::string>{name});
    CQORObjTree loaded;
    ASSERT_EQ(loaded.Load(path.c_str()), 1);
    EXPECT_EQ(FullDump(loaded), FullDump(original));
    std::filesystem::remove(path);
  }
}

// The temporary file is the save's own: whatever already lies beside the
// target under a name like it (another save's file, one a crash left, a link
// to some other file) is neither written through, nor truncated, nor taken
// away.
TEST_F(SnapshotFileTest, SaveTouchesNoFileButTheTargetAndItsOwnTemporary) {
  CQORObjTree tree;
  BuildRichTree(tree);
  const std::string path = PathOf("project.qsnap");
  const std::string other = PathOf("other.txt");
  WriteText(other, "someone else's");
  WriteText(path + ".tmp-0", "another save's bytes");
#ifndef _WIN32
  ASSERT_EQ(symlink(other.c_str(), (path + ".tmp").c_str()), 0);
#endif
  const std::vector<std::string> before = Entries();
  ASSERT_EQ(tree.Save(path.c_str()), 1);
  std::vector<std::string> expected = before;
  expected.push_back("project.qsnap");
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(Entries(), expected);
  EXPECT_EQ(ReadText(other), "someone else's");
  EXPECT_EQ(ReadText(path + ".tmp-0"), "another save's bytes");
  CQORObjTree loaded;
  ASSERT_EQ(loaded.Load(path.c_str()), 1);
  EXPECT_EQ(FullDump(loaded), FullDump(tree));
}

#ifndef _WIN32
// Two saves to one name at the same time (two windows of a host on one
// project, say): each writes a file of its own, so the name ends up holding
// one whole snapshot or the other, never a mixture that a save reported as
// written.
TEST_F(SnapshotFileTest, SavesToOneNameAtTheSameTimeLeaveOneWholeSnapshot) {
  CQORObjTree first;
  CQORObjTree second;
  BuildLargeTree(first);
  BuildRichTree(second);
  const std::string path = PathOf("project.qsnap");
  const auto saveRepeatedly = [&path](const CQORObjTree* tree, int* saved) {
    for (int round = 0; round < 8; ++round) *saved += tree->Save(path.c_str());
  };
  int savedFirst = 0;
  int savedSecond = 0;
  std::thread other(saveRepeatedly, &second, &savedSecond);
  saveRepeatedly(&first, &savedFirst);
  other.join();
  EXPECT_EQ(savedFirst, 8);
  EXPECT_EQ(savedSecond, 8);
  EXPECT_EQ(Entries(), std::vector<std::string>{"project.qsnap"});
  CQORObjTree loaded;
  ASSERT_EQ(loaded.Load(path.c_str()), 1);
  const std::string dump = FullDump(loaded);
  EXPECT_TRUE(dump == FullDump(first) || dump == FullDump(second));
}

// The new file takes the place of the old one with the old one's permission
// bits: a project kept private stays private.
TEST_F(SnapshotFileTest, SaveKeepsTheAccessModeOfTheFileItReplaces) {
  CQORObjTree tree;
  BuildRichTree(tree);
  const std::string path = PathOf("qortree_snapshot_mode_test.qsnap");
  for (const mode_t mode : {mode_t{0600}, mode_t{0640}}) {
    std::remove(path.c_str());
    std::FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    std::fclose(file);
    ASSERT_EQ(chmod(path.c_str(), mode), 0);
    ASSERT_EQ(tree.Save(path.c_str()), 1);
    struct stat saved {};
    ASSERT_EQ(stat(path.c_str(), &saved), 0);
    EXPECT_EQ(saved.st_mode & 07777, mode);
  }
  CQORObjTree loaded;
  EXPECT_EQ(loaded.Load(path.c_str()), 1);
  std::remove(path.c_str());
}

// A link at the name is replaced, and the new file's mode is not taken from
// whatever the link points to: the file replaced is the link.
TEST_F(SnapshotFileTest, SaveOverALinkTakesTheDefaultModeNotTheLinkedFilesMode) {
  CQORObjTree tree;
  BuildRichTree(tree);
  const std::string other = PathOf("private.txt");
  const std::string fresh = PathOf("fresh.txt");
  const std::string path = PathOf("project.qsnap");
  WriteText(other, "private");
  ASSERT_EQ(chmod(other.c_str(), 0600), 0);
  WriteText(fresh, "");  // shows the mode a new file gets here
  ASSERT_EQ(symlink(other.c_str(), path.c_str()), 0);
  ASSERT_EQ(tree.Save(path.c_str()), 1);
  struct stat saved {};
  struct stat defaults {};
  ASSERT_EQ(lstat(path.c_str(), &saved), 0);
  ASSERT_EQ(stat(fresh.c_str(), &defaults), 0);
  EXPECT_TRUE(S_ISREG(saved.st_mode));
  EXPECT_EQ(saved.st_mode & 07777, defaults.st_mode & 07777);
  EXPECT_EQ(ReadText(other), "private");
}

#endif

TEST_F(SnapshotFileTest, FilesThatCannotBeWrittenOrReadFailWithIo) {
  CQORObjTree tree;
  BuildRichTree(tree);
  const std::string before = FullDump(tree);
  const std::string missingDirectory = PathOf("no_such_directory_qortree/x.qsnap");
  EXPECT_EQ(tree.Save(missingDirectory.c_str()), 0);
  EXPECT_EQ(tree.LastFailure(), QOR_FAILURE_IO);
  EXPECT_EQ(tree.Save(static_cast<const char*>(nullptr)), 0);
  EXPECT_EQ(tree.LastFailure(), QOR_FAILURE_IO);
  EXPECT_EQ(tree.Save(""), 0);
  EXPECT_EQ(tree.LastFailure(), QOR_FAILURE_IO);
  // Shorter than any snapshot's header: no snapshot.
  WriteText(PathOf("short.qsnap"), "\x89QOR");
  EXPECT_EQ(tree.Load(PathOf("short.qsnap").c_str()), 0);
  EXPECT_EQ(tree.LastFailure(), QOR_FAILURE_BAD_SNAPSHOT);
  EXPECT_EQ(tree.Save([](const void*, std::size_t, void*) { return 0; }, nullptr), 0);
  EXPECT_EQ(tree.LastFailure(), QOR_FAILURE_IO);

  struct Case {
    const char* what;
    std::string path;
  };
  const Case unreadable[] = {
      {"a missing file", PathOf("qortree_no_such_snapshot.qsnap")},
      {"a missing directory", missingDirectory},
      {"a directory", ::testing::TempDir()},
  };
  for (const Case& c : unreadable) {
    EXPECT_EQ(tree.Load(c.path.c_str()), 0) << c.what;
    EXPECT_EQ(tree.LastFailure(), QOR_FAILURE_IO) << c.what;
  }
  EXPECT_EQ(tree.Load(static_cast<const char*>(nullptr)), 0);
  EXPECT_EQ(tree.LastFailure(), QOR_FAILURE_IO);
  EXPECT_EQ(FullDump(tree), before);
}

// A target that names no file Save may replace (a directory, a name that
// ends in a separator, "." or "..") is refused with nothing written; a name
// without a directory is saved in the working directory.
TEST_F(SnapshotFileTest, SaveRefusesTargetsThatNameNoFileAndTakesARelativeName) {
  CQORObjTree tree;
  BuildRichTree(tree);
  const std::string sub = PathOf("sub");
  std::filesystem::create_directories(sub);
  const std::string refused[] = {sub, sub + "/", sub + "/.", sub + "/.."};
  for (const std::string& target : refused) {
    EXPECT_EQ(tree.Save(target.c_str()), 0) << target;
    EXPECT_EQ(tree.LastFailure(), QOR_FAILURE_IO) << target;
    EXPECT_EQ(Entries(), std::vector<std::string>{"sub"}) << target;
    EXPECT_TRUE(std::filesystem::is_empty(sub)) << target;
  }
  const std::filesystem::path working = std::filesystem::current_path();
  std::filesystem::current_path(PathOf(""));
  const int saved = tree.Save("relative.qsnap");
  std::filesystem::current_path(working);
  EXPECT_EQ(saved, 1);
  EXPECT_EQ(Entries(), (std::vector<std::string>{"relative.qsnap", "sub"}));
  CQORObjTree loaded;
  ASSERT_EQ(loaded.Load(PathOf("relative.qsnap").c_str()), 1);
  EXPECT_EQ(FullDump(loaded), FullDump(tree));
}

// A host that places nodes straight into a held node's collections leaves a
// tree Validate rejects, and every Load would refuse its snapshot: Save must
// not report such a file as written. Nothing is written and an older file
// under the name stays as it was.
TEST_F(SnapshotFileTest, ATreeChangedBehindItsBackIsNotSaved) {
  struct Change {
    const char* what;
    void (*apply)(CQORObjTree& tree);
  };
  const Change changes[] = {
      {"a component placed among a container's components",
       [](CQORObjTree& tree) {
         tree.GetAreaContainerNode("S", "A", QOR_CONTAINER_TAVRIN_OBJECTS)
             ->AddChild(new CQORObjTreeNode("stranger", QOR_NODE_TAVRIN_COMP));
       }},
      {"a child under a component",
       [](CQORObjTree& tree) {
         tree.GetTaCompNode("S", "A", "TAVRIN_COMP_0001 pump")
             ->AddChild(new CQORObjTreeNode("below"));
       }},
      {"a stream under a component",
       [](CQORObjTree& tree) {
         tree.GetTaCompNode("S", "A", "TAVRIN_COMP_0001 pump")
             ->AddStream(new CQORObjTreeNode("s", QOR_NODE_PROCESS_STREAM));
       }},
      {"an area placed among an area's containers",
       [](CQORObjTree& tree) {
         tree.GetAreaNode("S", "A")->AddChild(new CQORObjTreeNode("x", QOR_NODE_AREA));
       }},
  };
  const std::string path = PathOf("refused.qsnap");
  for (const Change& change : changes) {
    CQORObjTree tree;
    BuildRichTree(tree);
    ASSERT_EQ(tree.Save(path.c_str()), 1) << change.what;
    const Bytes good = SaveToMemory(tree);
    change.apply(tree);
    ASSERT_EQ(tree.Validate(), 0) << change.what;

    Bytes written;
    EXPECT_EQ(tree.Save(AppendTo, &written), 0) << change.what;
    EXPECT_EQ(tree.LastFailure(), QOR_FAILURE_BAD_SNAPSHOT) << change.what;
    EXPECT_TRUE(written.empty()) << change.what;
    EXPECT_EQ(tree.Save(path.c_str()), 0) << change.what;
    EXPECT_EQ(tree.LastFailure(), QOR_FAILURE_BAD_SNAPSHOT) << change.what;
    EXPECT_EQ(Entries(), std::vector<std::string>{"refused.qsnap"}) << change.what;
    // The file saved before the change is still there and loads.
    CQORObjTree reloaded;
    ASSERT_EQ(reloaded.Load(path.c_str()), 1) << change.what;
    EXPECT_EQ(SaveToMemory(reloaded), good) << change.what;
  }
}

// ---- Load replaces content as assignment does -----------------------------------

class SnapshotCallbackTest : public ::testing::Test {
 protected:
  void SetUp() override { CallbackRecorder::current = &recorder; }
  void TearDown() override { CallbackRecorder::current = nullptr; }
  CallbackRecorder recorder;
};

TEST_F(SnapshotCallbackTest, LoadIsHeardAsTheDeletionOfAllSourcesAndNoAdd) {
  CQORObjTree saved;
  BuildRichTree(saved);
  const Bytes bytes = SaveToMemory(saved);

  // What assignment from a copy makes the target's callback hear.
  CQORObjTree assigned;
  BuildRichTree(assigned);
  assigned.AddSource("extra", nullptr, QOR_ORIGIN_USER);
  CQORObjTree target(assigned);
  assigned.SetCallBack(CallbackRecorder::Hook);
  assigned = saved;
  const std::vector<CallbackCall> heardByAssignment = recorder.calls;
  ASSERT_FALSE(heardByAssignment.empty());

  recorder.calls.clear();
  target.SetCallBack(CallbackRecorder::Hook);
  ASSERT_EQ(target.Load(bytes.data(), bytes.size()), 1);
  EXPECT_EQ(recorder.calls, heardByAssignment);
  EXPECT_EQ(FullDump(target), FullDump(assigned));

  // The tree keeps its own callback.
  recorder.calls.clear();
  const unsigned long id = target.AddSource("after", nullptr, QOR_ORIGIN_USER);
  EXPECT_EQ(recorder.calls, (std::vector<CallbackCall>{{id, QOR_REASON_SOURCE_ADDED}}));
}

TEST_F(SnapshotCallbackTest, LoadInsideADeletionCallbackIsRefusedAsLocked) {
  CQORObjTree saved;
  BuildRichTree(saved);
  const Bytes bytes = SaveToMemory(saved);
  CQORObjTree tree;
  BuildRichTree(tree);
  CQORObjTree expected(tree);
  expected.Delete(expected.GetSourceId("T"));
  tree.SetCallBack(CallbackRecorder::Hook);
  const std::string path = test_directory::Of("qortree_snapshot_locked.qsnap").string();
  ASSERT_EQ(saved.Save(path.c_str()), 1);
  int memoryResult = -1;
  int fileResult = -1;
  enumQORFailure memoryFailure = QOR_FAILURE_NONE;
  enumQORFailure fileFailure = QOR_FAILURE_NONE;
  recorder.onCall = [&](unsigned long, enumQORObjTreeReason) {
    if (memoryResult != -1) return;
    memoryResult = tree.Load(bytes.data(), bytes.size());
    memoryFailure = tree.LastFailure();
    fileResult = tree.Load(path.c_str());
    fileFailure = tree.LastFailure();
  };
  tree.Delete(tree.GetSourceId("T"));
  EXPECT_EQ(memoryResult, 0);
  EXPECT_EQ(memoryFailure, QOR_FAILURE_LOCKED);
  EXPECT_EQ(fileResult, 0);
  EXPECT_EQ(fileFailure, QOR_FAILURE_LOCKED);
  EXPECT_EQ(FullDump(tree), FullDump(expected));
  std::remove(path.c_str());
}

// A writer that changes the tree while it takes the pieces (a host that
// reacts to the save): the snapshot is complete before the first call, so
// it is the tree as Save found it, and Save still succeeds.
// The pieces go out while the tree is read: a writer may read the tree
// meanwhile (it must not change it), and gets a snapshot of it whole.
TEST(SnapshotWriter, AWriterThatReadsTheTreeMeanwhileGetsItWhole) {
  CQORObjTree tree;
  BuildLargeTree(tree);
  const std::string before = FullDump(tree);
  struct Sink {
    CQORObjTree* tree;
    Bytes bytes;
    int calls;
    int valid;
  } sink{&tree, {}, 0, 0};
  const auto write = [](const void* bytes, std::size_t size, void* context) {
    Sink& to = *static_cast<Sink*>(context);
    ++to.calls;
    to.valid += to.tree->Validate() == 1 && to.tree->GetSourceId("S") != 0;
    return AppendTo(bytes, size, &to.bytes);
  };
  ASSERT_EQ(tree.Save(write, &sink), 1);
  EXPECT_GT(sink.calls, 1);
  EXPECT_EQ(sink.valid, sink.calls);
  EXPECT_EQ(tree.LastFailure(), QOR_FAILURE_NONE);
  CQORObjTree loaded;
  ASSERT_EQ(loaded.Load(sink.bytes.data(), sink.bytes.size()), 1);
  EXPECT_EQ(FullDump(loaded), before);
}

// The writer is the host's: what it throws reaches the host as it was thrown,
// and the tree it was saving neither changes nor records the save.
TEST(SnapshotWriter, AnExceptionFromTheWriterPropagatesAndLeavesTheTreeAsItWas) {
  CQORObjTree tree;
  BuildLargeTree(tree);
  const std::string before = FullDump(tree);
  ASSERT_EQ(tree.Save(nullptr, nullptr), 0);
  int calls = 0;
  const auto write = [](const void*, std::size_t, void* context) -> int {
    if (++*static_cast<int*>(context) == 2) throw std::runtime_error("disk gone");
    return 1;
  };
  EXPECT_THROW(tree.Save(write, &calls), std::runtime_error);
  EXPECT_EQ(calls, 2);
  EXPECT_EQ(tree.LastFailure(), QOR_FAILURE_IO);
  EXPECT_EQ(FullDump(tree), before);
  CQORObjTree loaded;
  const Bytes bytes = SaveToMemory(tree);
  ASSERT_EQ(loaded.Load(bytes.data(), bytes.size()), 1);
  EXPECT_EQ(FullDump(loaded), before);
}

// ---- Files that are not valid snapshots ------------------------------------------

void ExpectRefused(CQORObjTree& tree, const Bytes& bytes, const std::string& before,
                   const std::string& what) {
  EXPECT_EQ(tree.Load(bytes.data(), bytes.size()), 0) << what;
  EXPECT_EQ(tree.LastFailure(), QOR_FAILURE_BAD_SNAPSHOT) << what;
  if (FullDump(tree) != before) ADD_FAILURE() << what << ": the tree changed";
}

// A small snapshot to cut and corrupt.
Bytes SmallSnapshot() {
  CQORObjTree small;
  small.AddSource("S", "s", QOR_ORIGIN_USER);
  small.AddArea("S", "A", nullptr, QOR_ORIGIN_USER);
  const unsigned long m = small.AddSimModel("S", "A", "m", nullptr, "x");
  small.AddMappedTaComp("S", "A", "TAVRIN_COMP_01", m, "d", nullptr);
  small.Delete(small.AddUserStream("S", "w", nullptr));
  small.AddUserStream("S", "v", nullptr);
  return SaveToMemory(small);
}

TEST(SnapshotRefusal, EveryTruncationAndEveryFlippedBitIsRefusedWithTheTreeUnchanged) {
  CQORObjTree tree;
  BuildRichTree(tree);
  tree.SetCallBack(CallbackRecorder::Hook);
  const std::string before = FullDump(tree);
  const Bytes bytes = SmallSnapshot();
  ASSERT_GT(bytes.size(), 32u);
  for (std::size_t length = 0; length < bytes.size(); ++length) {
    const Bytes cut(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(length));
    ExpectRefused(tree, cut, before, "cut to " + std::to_string(length) + " bytes");
  }
  Bytes longer = bytes;
  longer.push_back(0);
  ExpectRefused(tree, longer, before, "one byte more");
  for (std::size_t bit = 0; bit < bytes.size() * 8; ++bit) {
    Bytes flipped = bytes;
    flipped[bit / 8] ^= static_cast<unsigned char>(1u << (bit % 8));
    ExpectRefused(tree, flipped, before, "bit " + std::to_string(bit) + " flipped");
  }
  EXPECT_EQ(tree.Load(nullptr, 0), 0);
  EXPECT_EQ(tree.LastFailure(), QOR_FAILURE_BAD_SNAPSHOT);
}

// A file cut short anywhere (inside its header, its trailer or its content)
// is refused when loaded from the file, as from memory, the tree unchanged;
// the whole file loads.
TEST_F(SnapshotFileTest, FilesCutShortAreRefusedWithTheTreeUnchanged) {
  const Bytes whole = SmallSnapshot();
  CQORObjTree tree;
  BuildRichTree(tree);
  const std::string before = FullDump(tree);
  const std::string path = PathOf("cut.qsnap");
  for (std::size_t length = 0; length < whole.size(); ++length) {
    {
      std::ofstream out(path, std::ios::binary | std::ios::trunc);
      out.write(reinterpret_cast<const char*>(whole.data()), static_cast<std::streamsize>(length));
    }
    EXPECT_EQ(tree.Load(path.c_str()), 0) << length;
    EXPECT_EQ(tree.LastFailure(), QOR_FAILURE_BAD_SNAPSHOT) << length;
  }
  EXPECT_EQ(FullDump(tree), before);
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(whole.data()),
              static_cast<std::streamsize>(whole.size()));
  }
  EXPECT_EQ(tree.Load(path.c_str()), 1);
}

// ---- Crafted files ----------------------------------------------------------------
// Files written by hand from the format's description, each valid but for the
// one lie it tells, with a correct checksum: the loader's checks, not the
// checksum, must refuse them.

struct Writer {
  Bytes bytes;
  void U8(unsigned v) { bytes.push_back(static_cast<unsigned char>(v)); }
  void U32(std::uint32_t v) {
    for (int i = 0; i < 4; ++i) U8((v >> (8 * i)) & 0xFF);
  }
  void U64(std::uint64_t v) {
    for (int i = 0; i < 8; ++i) U8(static_cast<unsigned>((v >> (8 * i)) & 0xFF));
  }
  void Varint(std::uint64_t v) {
    for (; v >= 0x80; v >>= 7) U8(static_cast<unsigned>(v & 0x7F) | 0x80);
    U8(static_cast<unsigned>(v));
  }
  void Text(const std::string& text) {
    Varint(text.size());
    bytes.insert(bytes.end(), text.begin(), text.end());
  }
  void Section(unsigned tag, const Writer& payload) {
    U8(tag);
    Varint(payload.bytes.size());
    bytes.insert(bytes.end(), payload.bytes.begin(), payload.bytes.end());
  }
};

Bytes Signed(const Bytes& content, std::uint32_t version = 2) {
  Writer file;
  const unsigned char magic[8] = {0x89, 'Q', 'O', 'R', 'S', 'N', 'A', 'P'};
  file.bytes.assign(magic, magic + 8);
  file.U32(version);
  file.U32(0x000100);
  file.U64(content.size());
  file.U64(0);  // the checksum, once the content is there
  file.bytes.insert(file.bytes.end(), content.begin(), content.end());
  snapshot_checksums::Sign(file.bytes.data(), file.bytes.size(), version == 1);
  return file.bytes;
}

struct NodeRecord {
  unsigned kind;
  std::uint32_t id;
  std::uint64_t parent;  // place of the parent record + 1, 0 for none
  std::string name;
  std::uint64_t origin = 0;
};

// The parts of a crafted snapshot, as lists a case can change.
struct Crafted {
  std::vector<NodeRecord> nodes;
  std::uint64_t nodeCountExtra = 0;  // added to the true count
  std::vector<std::uint32_t> tops = std::vector<std::uint32_t>(8, 0);
  std::vector<std::vector<std::uint32_t>> free = std::vector<std::vector<std::uint32_t>>(8);
  std::vector<std::pair<std::uint32_t, std::uint32_t>> links;  // component, model
  std::vector<std::string> itemKeys;
  std::vector<unsigned> extraSections;
  std::vector<std::uint32_t> unfiled;      // components with a filing record "nothing filed"
  unsigned filingFlags = 1;                // of each filing record
  std::vector<std::string> filingTexts;    // after each record's flags
  std::vector<std::string> firstKeyTexts;  // the texts of the first item key
  unsigned lastSection = 5;                // the sections after it are left out
  unsigned cutSection = 0;                 // the section whose last bytes are left out
  std::size_t cutBytes = 0;                // how many
  Bytes afterNodes;                        // bytes after the records of section 1
  Bytes afterContent;                      // bytes after the content its header states
  Bytes afterSections;                     // bytes after the sections, inside the content

  Bytes Encode(std::uint32_t version = 2) const {
    Writer nodeSection;
    nodeSection.Varint(nodes.size() + nodeCountExtra);
    for (const NodeRecord& n : nodes) {
      nodeSection.U8(n.kind);
      nodeSection.U32(n.id);
      nodeSection.Varint(n.parent);
      nodeSection.Text(n.name);
      for (int i = 0; i < 4; ++i) nodeSection.Varint(0);
      nodeSection.Varint(n.origin);
      nodeSection.U64(0);
    }
    nodeSection.bytes.insert(nodeSection.bytes.end(), afterNodes.begin(), afterNodes.end());
    Writer tables;
    for (int i = 0; i < 8; ++i) {
      tables.U32(tops[i]);
      tables.Varint(free[i].size());
      for (std::uint32_t id : free[i]) tables.U32(id);
    }
    Writer linkSection;
    linkSection.Varint(links.size());
    for (const auto& [comp, model] : links) {
      linkSection.U32(comp);
      linkSection.U32(model);
    }
    Writer map;
    map.Varint(itemKeys.size());
    for (const std::string& key : itemKeys) {
      map.Text(key);
      const bool first = &key == &itemKeys.front();
      map.Varint(first ? firstKeyTexts.size() : 0);
      if (!first) continue;
      for (const std::string& text : firstKeyTexts) map.Text(text);
    }
    map.Varint(0);
    Writer content;
    const auto cut = [this](unsigned tag, Writer payload) {
      if (tag == cutSection) {
        payload.bytes.resize(payload.bytes.size() - std::min(cutBytes, payload.bytes.size()));
      }
      return payload;
    };
    const Writer* required[] = {&nodeSection, &tables, &linkSection, &map};
    for (unsigned tag = 1; tag <= 4 && tag <= lastSection; ++tag) {
      content.Section(tag, cut(tag, *required[tag - 1]));
    }
    if (!unfiled.empty() && lastSection >= 5) {
      Writer filings;
      filings.Varint(unfiled.size());
      for (const std::uint32_t id : unfiled) {
        filings.U32(id);
        filings.U8(filingFlags);
        for (const std::string& text : filingTexts) filings.Text(text);
      }
      content.Section(5, cut(5, filings));
    }
    for (unsigned tag : extraSections) content.Section(tag, Writer{});
    content.bytes.insert(content.bytes.end(), afterSections.begin(), afterSections.end());
    const std::size_t stated = content.bytes.size();
    content.bytes.insert(content.bytes.end(), afterContent.begin(), afterContent.end());
    Bytes file = Signed(content.bytes, version);
    if (afterContent.empty()) return file;
    // The header states the content without the bytes after it; the
    // checksum covers every byte, so that only the length tells.
    for (int b = 0; b < 8; ++b) file[16 + b] = static_cast<unsigned char>(stated >> (8 * b));
    snapshot_checksums::Sign(file.data(), file.size(), version == 1);
    return file;
  }
};

// Source S (10001) with area A (100001), its containers, model m (1000001),
// component c (10000001) mapped to m, user stream w (64000001), and one
// released component id (10000002).
Crafted ValidCrafted() {
  Crafted c;
  c.nodes = {{1, 10001, 0, "S"},
             {2, 100001, 1, "A"},
             {9, 0, 2, QOR_CONTAINER_SIMULATOR_OBJECTS},
             {3, 1000001, 3, "m"},
             {9, 0, 2, QOR_CONTAINER_TAVRIN_OBJECTS},
             {4, 10000001, 5, "c"},
             {8, 64000001, 1, "w"}};
  c.tops = {1, 1, 1, 2, 0, 0, 0, 1};
  c.free[3] = {10000002};
  c.links = {{10000001, 1000001}};
  c.itemKeys = {"A", "B"};
  c.unfiled = {10000001};
  return c;
}

// A snapshot with the records of what components filed beside their
// nodes: a key spelt otherwise than the area, a display text changed since.
Bytes FilingsSnapshot() {
  CQORObjTree tree;
  tree.AddSource("S", nullptr, QOR_ORIGIN_USER);
  tree.AddArea("S", "Area", nullptr, QOR_ORIGIN_USER);
  tree.AddTaComp("S", "AREA", "TAVRIN_COMP_01", "d", nullptr);
  const unsigned long shown = tree.AddTaComp("S", "Area", "TAVRIN_COMP_02", "e", nullptr);
  tree.SetDisplayName(shown, "f");
  return SaveToMemory(tree);
}

// A changed byte, a byte taken out and a byte put in, anywhere in the
// content, with the checksum made right again: the checksum no longer tells,
// so the reader's own checks must. Each such file is refused with the tree
// unchanged, or it loads a tree that Validate accepts (a changed text byte,
// say).
TEST(SnapshotRefusal, ResignedCorruptionsAreRefusedOrLoadAValidTree) {
  struct Format {
    const char* name;
    Bytes bytes;
    std::size_t contentBegin;
    std::size_t trailer;  // bytes after the content
    void (*sign)(Bytes& file);
  };
  const Format formats[] = {
      {"streamed (third) format", SmallSnapshot(), 16, 16,
       [](Bytes& file) { snapshot_checksums::SignStreamed(file.data(), file.size()); }},
      {"streamed format with filing records", FilingsSnapshot(), 16, 16,
       [](Bytes& file) { snapshot_checksums::SignStreamed(file.data(), file.size()); }},
      {"second format", ValidCrafted().Encode(), 32, 0,
       [](Bytes& file) {
         const std::uint64_t length = file.size() - 32;
         for (int b = 0; b < 8; ++b) file[16 + b] = static_cast<unsigned char>(length >> (8 * b));
         snapshot_checksums::Sign(file.data(), file.size(), false);
       }},
  };
  for (const Format& format : formats) {
    CQORObjTree tree;
    ASSERT_EQ(tree.Load(format.bytes.data(), format.bytes.size()), 1) << format.name;
    const Bytes before = SaveToMemory(tree);
    int loaded = 0;
    int refused = 0;
    auto attempt = [&](Bytes file, const std::string& what) {
      format.sign(file);
      if (tree.Load(file.data(), file.size()) == 0) {
        ++refused;
        EXPECT_EQ(tree.LastFailure(), QOR_FAILURE_BAD_SNAPSHOT) << format.name << ", " << what;
        if (SaveToMemory(tree) != before) ADD_FAILURE() << format.name << ", " << what;
        return;
      }
      ++loaded;
      CtaString why;
      EXPECT_EQ(tree.Validate(&why), 1) << format.name << ", " << what << ": " << why.Text();
      ASSERT_EQ(tree.Load(format.bytes.data(), format.bytes.size()), 1);
    };
    const std::size_t end = format.bytes.size() - format.trailer;
    for (std::size_t at = format.contentBegin; at < end; ++at) {
      const auto place = format.bytes.begin() + static_cast<std::ptrdiff_t>(at);
      for (const unsigned char value : {0x00, 0x01, 0x7F, 0x80, 0xFF}) {
        Bytes changed = format.bytes;
        if (changed[at] == value) continue;
        changed[at] = value;
        attempt(changed, "byte " + std::to_string(at) + " set to " + std::to_string(value));
      }
      Bytes shorter = format.bytes;
      shorter.erase(shorter.begin() + (place - format.bytes.begin()));
      attempt(shorter, "byte " + std::to_string(at) + " taken out");
      Bytes longer = format.bytes;
      longer.insert(longer.begin() + (place - format.bytes.begin()), 0x01);
      attempt(longer, "a byte put in at " + std::to_string(at));
      // A number too long for 64 bits, wherever one is read.
      Bytes overlong = format.bytes;
      overlong.insert(overlong.begin() + (place - format.bytes.begin()), 10, 0xFF);
      attempt(overlong, "ten bytes 0xFF put in at " + std::to_string(at));
      // One whose tenth byte fits in 64 bits but asks for an eleventh.
      Bytes continued = format.bytes;
      const auto into = continued.begin() + (place - format.bytes.begin());
      continued.insert(continued.insert(into, 9, 0xFF) + 9, 0x81);
      attempt(continued, "nine bytes 0xFF and 0x81 put in at " + std::to_string(at));
    }
    // Both verdicts occur: the reader is neither lax nor refusing all.
    EXPECT_GT(refused, 0) << format.name;
    EXPECT_GT(loaded, 0) << format.name;
  }
}

TEST(SnapshotRefusal, HandWrittenSnapshotFollowingTheFormatLoads) {
  CQORObjTree tree;
  const Bytes bytes = ValidCrafted().Encode();
  ASSERT_EQ(tree.Load(bytes.data(), bytes.size()), 1);
  EXPECT_EQ(tree.GetTaCompId("S", "A", "c"), 10000001ul);
  unsigned long model = 0;
  EXPECT_EQ(tree.GetTaCompSimParent(10000001, model), 1);
  EXPECT_EQ(model, 1000001ul);
  EXPECT_EQ(tree.GetStreamId("S", "w", 0), 64000001ul);
  EXPECT_EQ(tree.AddTaComp("S", "A", "d", nullptr, nullptr), 10000002ul);
  EXPECT_EQ(tree.AddTaComp("S", "A", "e", nullptr, nullptr), 10000003ul);
}

// The first format differs only in its checksum: its files, which hosts
// keep, still load; the same content under the other version's checksum
// does not.
TEST(SnapshotVersions, AFileOfTheFirstFormatVersionStillLoads) {
  CQORObjTree tree;
  const Bytes first = ValidCrafted().Encode(1);
  ASSERT_EQ(tree.Load(first.data(), first.size()), 1);
  EXPECT_EQ(tree.GetTaCompId("S", "A", "c"), 10000001ul);
  Bytes mislabelled = first;
  mislabelled[8] = 2;  // the version, with the first format's checksum left
  BuildRichTree(tree);
  const std::string before = FullDump(tree);
  ExpectRefused(tree, mislabelled, before, "a first-format checksum under version 2");
}

TEST(SnapshotVersions, SaveWritesTheCurrentVersionWithTheDocumentedChecksum) {
  CQORObjTree empty;
  CQORObjTree rich;
  BuildRichTree(rich);
  for (const CQORObjTree* tree : {&empty, &rich}) {
    const Bytes bytes = SaveToMemory(*tree);
    ASSERT_GT(bytes.size(), 36u);
    EXPECT_EQ(bytes[8], 3);
    EXPECT_EQ(bytes[9] | bytes[10] | bytes[11], 0);
    EXPECT_TRUE(snapshot_checksums::StreamedChecksumHolds(bytes.data(), bytes.size()));
  }
}

// A project whose snapshot is written in many pieces of every size, one text
// larger than any piece among them: the bytes handed to the writer, whatever
// their cut, carry the documented checksum and load back to the same tree.
TEST(SnapshotVersions, LargeSnapshotsKeepTheChecksumAndRoundTrip) {
  CQORObjTree tree;
  BuildLargeTree(tree);

  struct Calls {
    Bytes bytes;
    std::size_t count = 0;
  } calls;
  ASSERT_EQ(tree.Save(
                [](const void* bytes, std::size_t size, void* context) {
                  Calls& into = *static_cast<Calls*>(context);
                  ++into.count;
                  return AppendTo(bytes, size, &into.bytes);
                },
                &calls),
            1);
  EXPECT_GT(calls.count, 3u);
  EXPECT_TRUE(snapshot_checksums::StreamedChecksumHolds(calls.bytes.data(), calls.bytes.size()));

  CQORObjTree loaded;
  ASSERT_EQ(loaded.Load(calls.bytes.data(), calls.bytes.size()), 1);
  EXPECT_EQ(FullDump(loaded), FullDump(tree));
  EXPECT_EQ(SaveToMemory(loaded), calls.bytes);
}

// ValidCrafted with a second area B (100002) holding component `name`
// (10000003), also mapped to model m: m's links then come from two areas.
void AddSecondMappedArea(Crafted& c, const char* name) {
  c.nodes.push_back({2, 100002, 1, "B"});
  c.nodes.push_back({9, 0, 8, QOR_CONTAINER_SIMULATOR_OBJECTS});
  c.nodes.push_back({9, 0, 8, QOR_CONTAINER_TAVRIN_OBJECTS});
  c.nodes.push_back({4, 10000003, 10, name});
  c.tops[1] = 2;
  c.tops[3] = 3;
  c.links.push_back({10000003, 1000001});
}

// The links of one model come in the order of their components' records,
// which is not name order when they stand in several areas: the model's
// links are still filed in name order.
TEST(SnapshotRefusal, ModelLinkedFromTwoAreasLoadsWithItsLinksInNameOrder) {
  Crafted crafted = ValidCrafted();
  AddSecondMappedArea(crafted, "a");
  const Bytes bytes = crafted.Encode();
  CQORObjTree tree;
  ASSERT_EQ(tree.Load(bytes.data(), bytes.size()), 1);
  CIdList mapped;
  ASSERT_EQ(tree.GetSimModelMapIds(1000001, &mapped), 1);
  EXPECT_EQ(IdsOf(mapped), (std::vector<unsigned long>{10000003, 10000001}));
  EXPECT_EQ(tree.Validate(), 1);
}

TEST(SnapshotRefusal, CraftedLiesAreRefusedWithTheTreeUnchanged) {
  struct Case {
    const char* lie;
    void (*change)(Crafted&);
  };
  const Case cases[] = {
      {"newer format version", nullptr},
      {"more nodes than the file holds", [](Crafted& c) { c.nodeCountExtra = 1000000; }},
      {"a huge high-water mark", [](Crafted& c) { c.tops[3] = 40000000; }},
      {"a mark below the live ids", [](Crafted& c) { c.tops[3] = 1; }},
      {"a component id in the model range", [](Crafted& c) { c.nodes[5].id = 1000002; }},
      {"an id of no range", [](Crafted& c) { c.nodes[6].id = 62000005; }},
      {"a stream id of another class", [](Crafted& c) { c.nodes[6].id = 60000001; }},
      {"a container with an id", [](Crafted& c) { c.nodes[2].id = 10001; }},
      {"an id given twice",
       [](Crafted& c) {
         c.nodes.push_back({4, 10000001, 5, "c2"});
         c.free[3].clear();
       }},
      {"a free id that is live", [](Crafted& c) { c.free[3] = {10000001}; }},
      {"a free id given twice",
       [](Crafted& c) {
         c.tops[3] = 3;
         c.free[3] = {10000002, 10000002};
       }},
      {"a free id above the mark", [](Crafted& c) { c.free[3] = {10000005}; }},
      {"a link to a missing model", [](Crafted& c) { c.links[0].second = 1000002; }},
      {"a link to a missing component", [](Crafted& c) { c.links[0].first = 10000002; }},
      {"a component linked twice", [](Crafted& c) { c.links.push_back(c.links[0]); }},
      {"a component outside a container", [](Crafted& c) { c.nodes[5].parent = 2; }},
      {"a model in the component container", [](Crafted& c) { c.nodes[3].parent = 5; }},
      {"an area under an area", [](Crafted& c) { c.nodes[1].parent = 2; }},
      {"a parent that comes later", [](Crafted& c) { c.nodes[1].parent = 3; }},
      {"a stream under an area", [](Crafted& c) { c.nodes[6].parent = 2; }},
      {"a source under a source", [](Crafted& c) { c.nodes[0].parent = 1; }},
      {"an area without its component container",
       [](Crafted& c) {
         c.nodes.erase(c.nodes.begin() + 4, c.nodes.begin() + 6);
         c.nodes.back().parent = 1;
         c.tops[3] = 1;
         c.free[3].clear();
         c.links.clear();
       }},
      {"an area without its simulator container",
       [](Crafted& c) {
         c.nodes.erase(c.nodes.begin() + 2, c.nodes.begin() + 4);
         c.nodes[3].parent = 3;
         c.tops[2] = 0;
         c.links.clear();
       }},
      {"a component at the top", [](Crafted& c) { c.nodes[5].parent = 0; }},
      {"a stream at the top", [](Crafted& c) { c.nodes[6].parent = 0; }},
      {"a model in the place of its area's container", [](Crafted& c) { c.nodes[3].parent = 2; }},
      {"a container of a third name", [](Crafted& c) { c.nodes[2].name = "other"; }},
      {"a container name in other case",
       [](Crafted& c) { c.nodes[2].name = "__$$__container_simulator__objects__"; }},
      {"two sources differing in case",
       [](Crafted& c) {
         c.nodes.push_back({1, 10002, 0, "s"});
         c.tops[0] = 2;
       }},
      {"two streams of other classes with one name",
       [](Crafted& c) {
         c.nodes.push_back({5, 60000001, 1, "W"});
         c.tops[4] = 1;
       }},
      // Each collection is built from its records in one go: they must come
      // in ascending name order, as the format lays them out.
      {"sources out of name order",
       [](Crafted& c) {
         c.nodes.push_back({1, 10002, 0, "R"});
         c.tops[0] = 2;
       }},
      {"streams out of name order",
       [](Crafted& c) {
         c.nodes.push_back({8, 64000002, 1, "v"});
         c.tops[7] = 2;
       }},
      {"a kind of no node", [](Crafted& c) { c.nodes[6].kind = 10; }},
      {"an origin beyond 32 bits", [](Crafted& c) { c.nodes[0].origin = 0x100000000u; }},
      {"a last section's tag without its length", [](Crafted& c) { c.afterSections = {0x86}; }},
      {"a last section's length never ended",
       [](Crafted& c) {
         c.afterSections = {0x86, 0x80};
       }},
      {"a last section longer than the content",
       [](Crafted& c) {
         c.afterSections = {0x86, 0x05, 0x00};
       }},
      {"map keys out of order",
       [](Crafted& c) {
         c.itemKeys = {"B", "A"};
       }},
      {"a map key twice",
       [](Crafted& c) {
         c.itemKeys = {"A", "A"};
       }},
      {"an empty map key", [](Crafted& c) { c.itemKeys = {""}; }},
      {"an unknown required section", [](Crafted& c) { c.extraSections = {5}; }},
      {"the content ending after the nodes", [](Crafted& c) { c.lastSection = 1; }},
      {"the content ending after the id tables", [](Crafted& c) { c.lastSection = 2; }},
      {"a model linking two components of one name",
       [](Crafted& c) { AddSecondMappedArea(c, "C"); }},
      {"a filing record of a free component id", [](Crafted& c) { c.unfiled = {10000002}; }},
      {"a filing record of a model's id", [](Crafted& c) { c.unfiled = {1000001}; }},
      {"filing records out of id order",
       [](Crafted& c) {
         c.unfiled = {10000001, 10000001};
       }},
      {"a filing record with no flag", [](Crafted& c) { c.filingFlags = 0; }},
      {"a filing record with a flag of no meaning", [](Crafted& c) { c.filingFlags = 9; }},
      {"a filing record without the key it flags", [](Crafted& c) { c.filingFlags = 2; }},
      {"a filing record without the display it flags",
       [](Crafted& c) {
         c.filingFlags = 6;
         c.filingTexts = {"a"};
       }},
      {"a map text holding a line feed", [](Crafted& c) { c.firstKeyTexts = {"x\ny"}; }},
      {"an empty map text", [](Crafted& c) { c.firstKeyTexts = {""}; }},
      // A byte that would parse (a further, optional section; a node count
      // of zero) after what its container states.
      {"bytes after the content the header states",
       [](Crafted& c) {
         c.afterContent = {0x85, 0x00};
       }},
      {"bytes after the records of the nodes section", [](Crafted& c) { c.afterNodes = {0x00}; }},
      // What no add could make.
      {"a stream with an empty name", [](Crafted& c) { c.nodes[6].name = ""; }},
      {"streams under a source with an empty name", [](Crafted& c) { c.nodes[0].name = ""; }},
  };
  CQORObjTree tree;
  BuildRichTree(tree);
  const std::string before = FullDump(tree);
  for (const Case& c : cases) {
    Crafted crafted = ValidCrafted();
    Bytes bytes;
    if (c.change == nullptr) {
      Bytes content = crafted.Encode();
      content.erase(content.begin(), content.begin() + 32);
      bytes = Signed(content, 4);
    } else {
      c.change(crafted);
      bytes = crafted.Encode();
    }
    ExpectRefused(tree, bytes, before, c.lie);
  }
  // Each lie alone is what refused: the same file without it loads, with an
  // empty source name, its filing record and an unknown optional section.
  Crafted emptySource = ValidCrafted();
  emptySource.nodes[0].name = "";
  emptySource.nodes.pop_back();
  emptySource.tops[7] = 0;
  const Bytes loads = emptySource.Encode();
  CQORObjTree other;
  EXPECT_EQ(other.Load(loads.data(), loads.size()), 1);
  EXPECT_EQ(other.GetTaCompId("", "A", "c"), 10000001ul);
  Crafted filed = ValidCrafted();
  filed.filingFlags = 6;
  filed.filingTexts = {"a", "shown"};
  filed.firstKeyTexts = {"x", "y"};
  const Bytes filedBytes = filed.Encode();
  CQORObjTree withFilings;
  EXPECT_EQ(withFilings.Load(filedBytes.data(), filedBytes.size()), 1);
  EXPECT_EQ(withFilings.Validate(), 1);
  Crafted optional = ValidCrafted();
  optional.extraSections = {0x85};
  const Bytes bytes = optional.Encode();
  EXPECT_EQ(tree.Load(bytes.data(), bytes.size()), 1);
}

// Each section of a file with a record of every kind, cut short by any
// number of its last bytes (its stated length then the shorter one), is
// refused with the tree unchanged.
TEST(SnapshotRefusal, EverySectionCutShortIsRefused) {
  CQORObjTree tree;
  BuildRichTree(tree);
  const std::string before = FullDump(tree);
  for (unsigned section = 1; section <= 5; ++section) {
    for (std::size_t bytes = 1; bytes <= 40; ++bytes) {
      Crafted crafted = ValidCrafted();
      crafted.filingFlags = 6;
      crafted.filingTexts = {"a", "shown"};
      crafted.firstKeyTexts = {"x", "y"};
      crafted.cutSection = section;
      crafted.cutBytes = bytes;
      const Bytes file = crafted.Encode();
      ExpectRefused(tree, file, before,
                    "section " + std::to_string(section) + " cut by " + std::to_string(bytes));
    }
  }
}

#ifdef __linux__
// A high-water mark is bounded by the nodes and free ids the file holds
// before any table grows: a mark that claims the whole component range (a
// table of 40 million slots) in a file of a few hundred bytes costs no more
// memory than the file. Measured in a child process, whose peak resident
// size is its own.
TEST(SnapshotRefusal, AHighWaterMarkBeyondTheFileIsRefusedBeforeItCostsMemory) {
  Crafted crafted = ValidCrafted();
  crafted.tops[3] = 40000000;
  const Bytes bytes = crafted.Encode();
  ASSERT_LT(bytes.size(), 400u);
  const pid_t child = fork();
  if (child == 0) {
    CQORObjTree tree;
    rusage before{};
    getrusage(RUSAGE_SELF, &before);
    const int loaded = tree.Load(bytes.data(), bytes.size());
    rusage after{};
    getrusage(RUSAGE_SELF, &after);
    const long grownKiB = after.ru_maxrss - before.ru_maxrss;
    _exit(loaded == 0 && tree.LastFailure() == QOR_FAILURE_BAD_SNAPSHOT ? (grownKiB < 4096 ? 0 : 1)
                                                                        : 2);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "1: refused but grew by 4 MiB or more; 2: not refused";
}
#endif

// The third format's table of sections and trailer, each made to lie while
// the checksum is made to fit: every lie is refused, and nothing is read
// outside the file.
TEST(SnapshotRefusal, ATableOfSectionsThatDoesNotFitThePayloadsIsRefused) {
  CQORObjTree rich;
  BuildRichTree(rich);
  const Bytes saved = SaveToMemory(rich);
  const std::size_t countAt = saved.size() - 20;
  const std::uint32_t count = saved[countAt];
  ASSERT_GE(count, 4u);
  const std::size_t tableAt = countAt - 9 * count;
  struct Case {
    const char* lie;
    void (*change)(Bytes& file, std::size_t tableAt, std::size_t countAt);
  };
  const Case cases[] = {
      {"a section more than listed", [](Bytes& f, std::size_t, std::size_t at) { ++f[at]; }},
      {"a section less than listed", [](Bytes& f, std::size_t, std::size_t at) { --f[at]; }},
      {"a count beyond the file", [](Bytes& f, std::size_t, std::size_t at) { f[at + 3] = 0x7F; }},
      {"a first section one byte longer", [](Bytes& f, std::size_t t, std::size_t) { ++f[t + 1]; }},
      {"lengths shifted between two sections",
       [](Bytes& f, std::size_t t, std::size_t) {
         ++f[t + 1];
         --f[t + 10];
       }},
      {"a length beyond the file", [](Bytes& f, std::size_t t, std::size_t) { f[t + 8] = 0x80; }},
      {"the ids section tagged as links",
       [](Bytes& f, std::size_t t, std::size_t) { f[t + 9] = 3; }},
  };
  CQORObjTree tree;
  BuildRichTree(tree);
  const std::string before = FullDump(tree);
  for (const Case& c : cases) {
    Bytes file = saved;
    c.change(file, tableAt, countAt);
    snapshot_checksums::SignStreamed(file.data(), file.size());
    ExpectRefused(tree, file, before, c.lie);
  }
  // Only the first section kept, and listed alone: the sections read after
  // it are not there.
  std::uint64_t firstLength = 0;
  for (int b = 0; b < 8; ++b) firstLength |= std::uint64_t{saved[tableAt + 1 + b]} << (8 * b);
  Bytes cut(saved.begin(), saved.begin() + static_cast<std::ptrdiff_t>(16 + firstLength));
  cut.insert(cut.end(), saved.begin() + static_cast<std::ptrdiff_t>(tableAt),
             saved.begin() + static_cast<std::ptrdiff_t>(tableAt + 9));
  const std::uint64_t contentLength = cut.size() + 20 - 32;
  for (int b = 0; b < 4; ++b) cut.push_back(b == 0 ? 1 : 0);
  for (int b = 0; b < 8; ++b) cut.push_back(static_cast<unsigned char>(contentLength >> (8 * b)));
  cut.resize(cut.size() + 8);
  snapshot_checksums::SignStreamed(cut.data(), cut.size());
  ExpectRefused(tree, cut, before, "only the first section there");
  // Only the checksum made to fit: the file loads.
  Bytes resigned = saved;
  snapshot_checksums::SignStreamed(resigned.data(), resigned.size());
  ASSERT_EQ(resigned, saved);
  // A content length that does not state the rest of the file.
  Bytes longer = saved;
  longer[saved.size() - 16] ^= 1;
  const std::uint64_t hash = snapshot_checksums::LaneChecksum(longer.data(), longer.size() - 8);
  for (int b = 0; b < 8; ++b)
    longer[longer.size() - 8 + b] = static_cast<unsigned char>(hash >> (8 * b));
  ExpectRefused(tree, longer, before, "a content length off by one");
}

}  // namespace
