// The file reading and writing of the Windows build, on what Windows names differently: UTF-8
// names through the wide calls, letter case, devices, the read-only attribute, files held open.
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <string>

#include "imagefile/file_writer.h"
#include "platform/windows_text.h"
#include "shape/shape_file.h"
#include "tests/support/fixtures.h"

namespace {

namespace fs = std::filesystem;

// `Name` (UTF-8) in `Dir`, as the code under test is given it.
std::string In(const TempDir& Dir, const std::string& Name) {
  // The code under test takes UTF-8 names, so the directory is converted from its wide form and
  // does not pass through the system's code page.
  return Utf8FromWide(Dir.Path().wstring()) + "\\" + Name;
}

fs::path Wide(const std::string& Utf8) {
  // The way back, for the test's own file access: the name is decoded as UTF-8 here instead of
  // leaving a narrow string to the path class to interpret.
  return fs::path(WideFromUtf8(Utf8));
}

std::string LoadError(const std::string& Name) {
  // If the load succeeds after all, the expectation below fails, the owner frees the image, and
  // the caller compares whatever is in the reason.
  std::string reason;
  FileImagePtr image(LoadFileImage(Name, &reason));
  EXPECT_FALSE(image) << Name;
  return reason;
}

std::string WriteError(const std::string& Name) {
  try {
    // When nothing stops it, this really writes the three bytes to the target, and the caller gets
    // "no error" to compare with the message it expected.
    SaveBytesToFile(Name, Bytes{1, 2, 3});
  } catch (const EFCreateError& error) {
    return error.what();
  }
  return "no error";
}

TEST(WindowsFilesTest, LoaderFailuresGiveTheWordsOfOtherSystems) {
  const TempDir dir;
  dir.Write("empty", {});
  fs::create_directory(dir.Path() / "adir");
  struct Case {
    const char* Name;
    const char* Reason;
  } const cases[] = {
      {"missing", "No such file or directory"},
      {"missing\\below", "No such file or directory"},
      {"empty", "empty file"},
      {"adir", "Is a directory"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(LoadError(In(dir, c.Name)), c.Reason) << c.Name;
}

TEST(WindowsFilesTest, NamesAreUtf8AndFoundWhateverTheirLetterCase) {
  const TempDir dir;
  const std::string name = In(dir, "M\xC3\xBCs \xE2\x82\xAC.SHP");  // "Müs €.SHP"
  WriteBytes(Wide(name), Bytes{7, 8});
  // Only ASCII letters change case between the three spellings. The bytes of ü and € are the same
  // in each.
  for (const std::string& asked :
       {name, In(dir, "m\xC3\xBCs \xE2\x82\xAC.shp"), In(dir, "M\xC3\xBCS \xE2\x82\xAC.Shp")}) {
    FileImagePtr image(LoadFileImage(asked));
    ASSERT_TRUE(image) << asked;
    EXPECT_EQ(Bytes(image->View().begin(), image->View().end()), (Bytes{7, 8}));
  }
  // Leaving out the euro sign makes it another name, so the caseless search must not settle for
  // something similar.
  EXPECT_EQ(LoadError(In(dir, "M\xC3\xBCs.SHP")), "No such file or directory");
}

TEST(WindowsFilesTest, WriterReplacesUnderUtf8NamesAndLeavesNoTemporaryFile) {
  const TempDir dir;
  const std::string name = In(dir, "\xC3\xA9t\xC3\xA9.bmp");  // "été.bmp"
  // Longer than the new content, so writing over the old file without cutting it would leave a
  // tail of x behind.
  WriteBytes(Wide(name), Bytes(100, 'x'));
  SaveBytesToFile(name, Bytes{1, 2, 3});
  EXPECT_EQ(ReadBytes(Wide(name)), (Bytes{1, 2, 3}));
  // One entry means just the target remains. A temporary file left in the folder would make it
  // two.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.Path()), fs::directory_iterator()), 1);
}

TEST(WindowsFilesTest, FilesCommittedTogether) {
  const TempDir dir;
  WriteBytes(Wide(In(dir, "old.shp")), Bytes{9});
  // One target exists already and the other does not, so the joint commit has to handle both
  // replacing and creating.
  FileReplacement shape(In(dir, "old.shp"));
  FileReplacement palette(In(dir, "new.pal"));
  shape.Write(Bytes{1});
  palette.Write(Bytes{2});
  // The list order differs from the order of construction, and both files must still end up with
  // their own content.
  FileReplacement* both[] = {&palette, &shape};
  CommitTogether(both);
  EXPECT_EQ(ReadBytes(Wide(In(dir, "old.shp"))), (Bytes{1}));
  EXPECT_EQ(ReadBytes(Wide(In(dir, "new.pal"))), (Bytes{2}));
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.Path()), fs::directory_iterator()), 2);
}

TEST(WindowsFilesTest, WriterFailuresKeepTheOldFile) {
  const TempDir dir;
  const std::string locked = In(dir, "locked.bmp");
  WriteBytes(Wide(locked), Bytes{5, 5});
  ASSERT_TRUE(SetFileAttributesW(WideFromUtf8(locked).c_str(), FILE_ATTRIBUTE_READONLY));
  EXPECT_EQ(WriteError(locked), "Cannot create file \"" + locked + "\". Permission denied");
  EXPECT_EQ(ReadBytes(Wide(locked)), (Bytes{5, 5}));
  // DeleteFileW refuses a read-only file, so the attribute is taken off again before the directory
  // is cleaned up.
  SetFileAttributesW(WideFromUtf8(locked).c_str(), FILE_ATTRIBUTE_NORMAL);

  const std::string missing = In(dir, "no such folder\\frame.bmp");
  EXPECT_EQ(WriteError(missing),
            "Cannot create file \"" + missing + "\". No such file or directory");
  EXPECT_EQ(WriteError(Utf8FromWide(dir.Path().wstring())),
            "Cannot create file \"" + Utf8FromWide(dir.Path().wstring()) + "\". Is a directory");
  // After three refused writes only locked.bmp is left: no temporary file, and no folder made for
  // the missing path.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.Path()), fs::directory_iterator()), 1);
}

// A file another program holds open without sharing it: neither read nor replaced, and kept.
TEST(WindowsFilesTest, FileOpenInAnotherProgramIsRefusedAndKept) {
  const TempDir dir;
  const std::string held = In(dir, "held.bmp");
  WriteBytes(Wide(held), Bytes{4, 4});
  // Share mode 0 refuses further opens for reading or writing, even from this process, so the test
  // can play the other program itself.
  const HANDLE other = CreateFileW(WideFromUtf8(held).c_str(), GENERIC_READ, 0, nullptr,
                                   OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(other, INVALID_HANDLE_VALUE);
  const std::string prefix = "Cannot create file \"" + held + "\". ";
  // Both attempts must happen while the handle is open. It is closed before the content is read
  // back, as that would be refused too.
  const std::string written = WriteError(held);
  const std::string read = LoadError(held);
  CloseHandle(other);
  // The wording is the system's, so it is not spelled out. Writer and loader are compared with
  // each other instead, and this check keeps two empty reasons from counting as agreement.
  EXPECT_FALSE(read.empty()) << "the system's reason";
  EXPECT_EQ(written, prefix + read);
  EXPECT_EQ(ReadBytes(Wide(held)), (Bytes{4, 4}));
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.Path()), fs::directory_iterator()), 1);
}

TEST(WindowsFilesTest, TheNullDeviceTakesTheContent) {
  const TempDir dir;
  // A device name stands for the device in any letter case. It has no file that could be replaced,
  // so the writer must not fail for lack of one.
  for (const char* name : {"NUL", "nul"})
    EXPECT_NO_THROW(SaveBytesToFile(name, Bytes{1, 2, 3})) << name;
}

TEST(WindowsFilesTest, NamesDifferingInCaseOnlyAreTheSameOutput) {
  const TempDir dir;
  WriteBytes(Wide(In(dir, "a.shp")), Bytes{1});
  EXPECT_TRUE(SameOutputFile(In(dir, "a.shp"), In(dir, "A.SHP")));
  // Neither file exists yet, so the names have to be recognised as equal without opening anything.
  EXPECT_TRUE(SameOutputFile(In(dir, "new.pal"), In(dir, "NEW.PAL")));
  EXPECT_FALSE(SameOutputFile(In(dir, "a.shp"), In(dir, "new.pal")));
}

}  // namespace
