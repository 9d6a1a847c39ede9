// Replacing a whole folder: made beside the old one, put in place whole or not at all, never
// through a link, and only where the caller's check allows.
#include "imagefile/folder_replacement.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>

namespace fs = std::filesystem;

namespace {

// Runs folder replacement against a real temporary directory and compares what is on disk
// afterwards with an expected listing. A typical test lays out old content with Put, constructs a
// FolderReplacement with Ours as the check, stages new content through Fill and commits with
// ReplaceFoldersTogether. The replacements live in an inner block, so their destructors have run
// before Tree takes its snapshot, and leftover working folders would show up there as extra
// entries.
class FolderReplacementTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp overwrites the X's in place, so the name has to be a writable array, not a pointer
    // to a literal.
    char name[] = "/tmp/folder-replacement-XXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    dir_ = name;
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string Path(const std::string& Relative) const { return dir_ + "/" + Relative; }

  void Put(const std::string& Relative, const std::string& Text) const {
    fs::create_directories(fs::path(Path(Relative)).parent_path());
    std::ofstream(Path(Relative), std::ios::binary) << Text;
  }

  // Every entry under `Relative`: files with their text, links with "-> TARGET", folders "/".
  std::map<std::string, std::string> Tree(const std::string& Relative) const {
    std::map<std::string, std::string> tree;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(Path(Relative))) {
      const std::string name = entry.path().lexically_relative(Path(Relative)).string();
      // Links are tested first because is_directory follows them: a link to a folder would
      // otherwise be listed as "/".
      if (entry.is_symlink()) {
        tree[name] = "-> " + fs::read_symlink(entry.path()).string();
      } else if (entry.is_directory()) {
        tree[name] = "/";
      } else {
        std::ifstream in(entry.path(), std::ios::binary);
        tree[name] = std::string(std::istreambuf_iterator<char>(in), {});
      }
    }
    return tree;
  }

  static void Fill(FolderReplacement& Folder, const std::string& Text) {
    Folder.MakeFolder("sub");
    const std::string bytes = Text;
    Folder.WriteFile("sub/file",
                     {reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
    // The target is relative to the link's own folder, so it still resolves once the folder stands
    // under its final name.
    Folder.MakeLink("link", "sub/file");
  }

  // An empty result allows the replacement; other text refuses it and ends up in the error
  // message. The lookup follows links, so a link to a folder holding "ours" is allowed.
  static std::string Ours(const std::string& Path) {
    return fs::exists(Path + "/ours") ? "" : "not ours";
  }

  std::string dir_;
};

const std::map<std::string, std::string> kNew = {
    {"sub", "/"}, {"sub/file", "new"}, {"link", "-> sub/file"}};

TEST_F(FolderReplacementTest, ANewFolderAndItsParents) {
  {
    FolderReplacement folder(Path("a/b"), "T", Ours);
    Fill(folder, "new");
    FolderReplacement* folders[] = {&folder};
    ReplaceFoldersTogether(folders);
  }
  EXPECT_EQ(Tree("a/b/T"), kNew);
  // The 1 is T itself, so four entries are expected: T, T/sub, T/sub/file and T/link.
  EXPECT_EQ(Tree("a/b").size(), 1 + kNew.size());  // no stray folder beside it
}

TEST_F(FolderReplacementTest, AFolderThatMayBeReplacedIsReplacedWhole) {
  Put("T/ours", "");
  Put("T/old/file", "old");
  {
    FolderReplacement folder(dir_, "T", Ours);
    Fill(folder, "new");
    FolderReplacement* folders[] = {&folder};
    ReplaceFoldersTogether(folders);
  }
  EXPECT_EQ(Tree("T"), kNew);
  EXPECT_EQ(Tree("").size(), 1 + kNew.size());
}

TEST_F(FolderReplacementTest, ALinkIsReplacedAndWhatItLeadsToKept) {
  Put("elsewhere/ours", "");
  Put("elsewhere/file", "kept");
  fs::create_directory_symlink("elsewhere", Path("T"));
  {
    FolderReplacement folder(dir_, "T", Ours);
    Fill(folder, "new");
    FolderReplacement* folders[] = {&folder};
    ReplaceFoldersTogether(folders);
  }
  // Checked separately because Tree("T") would also list the contents if T were still a link to a
  // folder.
  EXPECT_FALSE(fs::is_symlink(Path("T")));
  EXPECT_EQ(Tree("T"), kNew);
  EXPECT_EQ(Tree("elsewhere"),
            (std::map<std::string, std::string>{{"ours", ""}, {"file", "kept"}}));
}

TEST_F(FolderReplacementTest, RefusedTargetsAreKept) {
  Put("Theirs/file", "theirs");
  Put("File", "a file");
  // The target doesn't exist, so Ours finds no marker through this link and refuses it.
  fs::create_directory_symlink("nowhere", Path("Dangling"));
  for (const char* name : {"Theirs", "File", "Dangling"}) {
    // The refusal comes from the constructor, before content is staged.
    EXPECT_THROW(FolderReplacement(dir_, name, Ours), FolderError) << name;
  }
  EXPECT_EQ(Tree(""), (std::map<std::string, std::string>{{"Theirs", "/"},
                                                          {"Theirs/file", "theirs"},
                                                          {"File", "a file"},
                                                          {"Dangling", "-> nowhere"}}));
  try {
    FolderReplacement(dir_, "Theirs", Ours);
  } catch (const FolderError& error) {
    EXPECT_EQ(std::string(error.what()),
              "Cannot create folder \"" + Path("Theirs") + "\". not ours");
  }
}

TEST_F(FolderReplacementTest, AMarkerFileIsReadWithoutWaiting) {
  Put("T/file", "X-Made-By=shape-tool\n");
  // A plain blocking open for reading would hang here, since no process opens the FIFO for
  // writing.
  ASSERT_EQ(mkfifo(Path("T/fifo").c_str(), 0600), 0);
  const std::pair<const char*, const char*> cases[] = {
      {"T/file", "X-Made-By=shape-tool\n"}, {"T/fifo", ""}, {"T", ""}, {"T/none", ""}};
  for (const auto& [name, text] : cases)
    EXPECT_EQ(ReadSmallFile(Path(name), 100), text) << name;
  // The limit cuts the text to its first 4 bytes instead of failing.
  EXPECT_EQ(ReadSmallFile(Path("T/file"), 4), "X-Ma");
}

TEST_F(FolderReplacementTest, WhenOneFailsNoneIsReplaced) {
  Put("A/ours", "");
  Put("A/file", "old");
  {
    FolderReplacement a(dir_, "A", Ours), b(dir_, "B", Ours);
    Fill(a, "new");
    Fill(b, "new");
    // B was absent when its replacement was constructed, so the obstacle first matters at the
    // commit.
    Put("B", "made meanwhile");  // B may no longer be made
    // A comes first, so the failure at B must also leave A with its old content.
    FolderReplacement* folders[] = {&a, &b};
    EXPECT_THROW(ReplaceFoldersTogether(folders), FolderError);
  }
  EXPECT_EQ(Tree(""), (std::map<std::string, std::string>{
                          {"A", "/"}, {"A/ours", ""}, {"A/file", "old"}, {"B", "made meanwhile"}}));
}

TEST_F(FolderReplacementTest, AbandonedWorkLeavesNothing) {
  Put("T/ours", "");
  {
    FolderReplacement folder(dir_, "T", Ours);
    Fill(folder, "new");
  }
  // Without a commit the staged files vanish with the object, and the old T keeps its marker.
  EXPECT_EQ(Tree(""), (std::map<std::string, std::string>{{"T", "/"}, {"T/ours", ""}}));
}

}  // namespace
