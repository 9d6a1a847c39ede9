// File images, the colour table and the shape file layout.
#include "shape/shape_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// Gives each test a directory of its own, named after the process id and the test, so test
// programs running at the same time do not see each other's files. The name lookup tests depend on
// this, because they list which spellings exist.
class ShapeFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("shape_file_test_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Files left by a run that ended early under the same process id would become extra candidates
    // for the caseless lookup, so the directory starts empty.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string Write(const std::string& Name, const Bytes& Content) {
    const fs::path path = dir_ / Name;
    // The temporary stream closes at the end of this statement, so the content is in the file
    // before the path is handed to a loader.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(Content.data()), Content.size());
    return path.string();
  }
  std::string Path(const std::string& Name) const { return (dir_ / Name).string(); }

  fs::path dir_;
};

FileImage ImageOf(const Bytes& Content) {
  // The array is exactly as long as the content, with no spare bytes behind it, so the size checks
  // are tested against the true end.
  FileImage image{std::make_unique<std::uint8_t[]>(Content.size()), Content.size()};
  std::copy(Content.begin(), Content.end(), image.Bytes.get());
  return image;
}

TEST_F(ShapeFileTest, PaletteScalesSixBitComponentsAndCutsToEightBits) {
  struct Case {
    std::uint8_t R, G, B;
    // Laid out as 0x00BBGGRR, each component times 4 and cut to 8 bits. For 255, 128, 2: 1020
    // leaves 0xFC, 512 leaves 0, and 8 stays 8, giving 0x0800FC.
    TColor Expected;
  } const cases[] = {
      {0, 0, 0, 0x000000},     {63, 63, 63, 0xFCFCFC},  // 252, not 255: no bit replication
      {63, 0, 0, 0x0000FC},                             // red in the low byte
      {0, 0, 63, 0xFC0000},    {64, 65, 1, 0x040400},   // 64 * 4 = 256 -> 0, 65 * 4 = 260 -> 4
      {255, 128, 2, 0x0800FC},
  };
  Bytes pal(kPaletteFileSize, 0);
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    pal[3 * i] = cases[i].R;
    pal[3 * i + 1] = cases[i].G;
    pal[3 * i + 2] = cases[i].B;
  }
  // Entry 255 takes bytes 765 to 767. Its blue of 1 becomes 4 in the third byte, 0x040000.
  pal[3 * 255 + 2] = 1;  // the last entry is read too
  PalettePtr table(LoadPalette(Write("Snow.Pal", pal)));
  ASSERT_TRUE(table);
  for (std::size_t i = 0; i < std::size(cases); ++i)
    EXPECT_EQ(table[i], cases[i].Expected) << i;
  EXPECT_EQ(table[255], 0x040000u);
}

TEST_F(ShapeFileTest, PaletteSizes) {
  struct Case {
    std::size_t Size;
    bool Loads;
  } const cases[] = {{0, false}, {1, false}, {767, false}, {768, true}, {769, true}, {4096, true}};
  for (const Case& c : cases) {
    Bytes pal(c.Size, 7);
    // With 769 bytes, a table taken from the end of the file would get 63 as its last blue, 252
    // after scaling, instead of the 28 that comes from 7 * 4.
    if (c.Size > 768) std::fill(pal.begin() + 768, pal.end(), 63);  // extra bytes play no part
    std::string reason;
    PalettePtr table(LoadPalette(Write("p" + std::to_string(c.Size), pal), &reason));
    EXPECT_EQ(bool(table), c.Loads) << c.Size << " bytes: " << reason;
    if (table) {
      EXPECT_EQ(table[255], MakeColor(28, 28, 28));
    }
  }
}

TEST_F(ShapeFileTest, LoaderReturnsTheWholeFileWithItsSize) {
  const Bytes content = {1, 2, 3, 0, 255};
  FileImagePtr image(LoadFileImage(Write("Mouse.SHP", content)));
  ASSERT_TRUE(image);
  EXPECT_EQ(Bytes(image->View().begin(), image->View().end()), content);
}

TEST_F(ShapeFileTest, LoaderFailures) {
  Write("empty", {});
  fs::create_directory(dir_ / "adir");
  // Opening a FIFO for reading normally blocks until a writer appears, so a loader that did not
  // guard against it would hang here rather than fail.
  ASSERT_EQ(mkfifo(Path("fifo").c_str(), 0600), 0);
  struct Case {
    const char* Name;
    const char* Reason;
  } const cases[] = {
      {"missing", "No such file or directory"},
      {"empty", "empty file"},
      {"adir", "Is a directory"},
      {"fifo", "not a regular file"},
      {"missing/below", "No such file or directory"},
  };
  for (const Case& c : cases) {
    // Declared inside the loop so that a reason left by the previous case cannot pass for this
    // one.
    std::string reason;
    EXPECT_EQ(LoadFileImage(Path(c.Name), &reason), nullptr) << c.Name;
    EXPECT_EQ(reason, c.Reason) << c.Name;
    EXPECT_EQ(LoadPalette(Path(c.Name)), nullptr) << c.Name;
  }
  FreeFileImage(nullptr);  // allowed, does nothing
  FreePalette(nullptr);
}

TEST_F(ShapeFileTest, NamesFallBackToACaseInsensitiveMatch) {
  Write("SNOW.PAL", {1});
  Write("mouse.shp", {2});
  // A longer name with the same beginning: a match must cover the whole name, so this file answers
  // neither "Mouse.SHP" nor, like mouse.shp, the shorter "Mouse.SH".
  Write("Mouse.SHP.bak", {3});
  struct Case {
    const char* Asked;
    int FirstByte;  // -1: not found
  } const cases[] = {{"Snow.Pal", 1},  {"snow.pal", 1},  {"Mouse.SHP", 2},
                     {"MOUSE.SHP", 2}, {"Mouse.SH", -1}, {"Snow.Pal.bak", -1}};
  for (const Case& c : cases) {
    FileImagePtr image(LoadFileImage(Path(c.Asked)));
    if (c.FirstByte < 0) {
      EXPECT_FALSE(image) << c.Asked;
    } else {
      ASSERT_TRUE(image) << c.Asked;
      EXPECT_EQ(image->Bytes[0], c.FirstByte) << c.Asked;
    }
  }
}

TEST_F(ShapeFileTest, ExactNameWinsThenTheFirstMatchInByteOrder) {
  // These three names can exist side by side only where the file system tells letter case apart.
  // The expected winner is written second, so taking the first or the last file created would not
  // pass.
  Write("mOUSE.shp", {1});
  Write("MoUSE.SHP", {2});
  Write("Mouse.shp", {3});
  // No exact "Mouse.SHP": in byte order "MoUSE.SHP" < "Mouse.shp" < "mOUSE.shp".
  FileImagePtr image(LoadFileImage(Path("Mouse.SHP")));
  ASSERT_TRUE(image);
  EXPECT_EQ(image->Bytes[0], 2);
  // The result carries the spelling found on disk, not the one asked for.
  EXPECT_EQ(FindDataFile(Path("Mouse.SHP")), Path("MoUSE.SHP"));

  // "MoUSE.SHP" still sorts before this name, so reading 4 shows that the exact name is tried
  // before byte order counts.
  Write("Mouse.SHP", {4});
  image.reset(LoadFileImage(Path("Mouse.SHP")));
  ASSERT_TRUE(image);
  EXPECT_EQ(image->Bytes[0], 4);
}

TEST_F(ShapeFileTest, OnlyTheLastComponentIsMatchedWithoutCase) {
  fs::create_directory(dir_ / "Data");
  Write("Data/snow.pal", {1});
  EXPECT_TRUE(FileImagePtr(LoadFileImage(Path("Data/Snow.Pal"))));
  EXPECT_FALSE(FileImagePtr(LoadFileImage(Path("data/Snow.Pal"))));
}

TEST(FrameCountTest, CountsFromTheFirstTwoBytes) {
  // One byte cannot hold the two-byte count, so the count is 0 and not 7.
  const FileImage tiny = ImageOf({7});
  const FileImage none = ImageOf({0, 0});
  const FileImage many = ImageOf({0x34, 0x12, 0xFF});
  EXPECT_EQ(GetFrameCount(nullptr), 0);
  EXPECT_EQ(GetFrameCount(&tiny), 0);
  EXPECT_EQ(GetFrameCount(&none), 0);
  EXPECT_EQ(GetFrameCount(&many), 0x1234);
  EXPECT_FALSE(IsShowableShapeFile(nullptr));
  EXPECT_FALSE(IsShowableShapeFile(&tiny));
  EXPECT_FALSE(IsShowableShapeFile(&none));
  // Showable asks for less than a whole offset table: these 3 bytes claim 4660 frames and still
  // pass. HasWholeOffsetTable makes that check separately.
  EXPECT_TRUE(IsShowableShapeFile(&many));
}

TEST(FrameCountTest, OffsetTableMustFitInTheFile) {
  struct Case {
    Bytes Content;
    bool Whole;
  };
  const Case cases[] = {
      {{0, 0}, true},               // no frames: a table of 0 entries
      {{1, 0, 4, 0, 0}, false},     // one entry needs bytes 2-5; the file ends at 5
      {{1, 0, 4, 0, 0, 0}, true},   // exactly the table, nothing more
      {{0xFF, 0xFF, 1, 2}, false},  // a palette or picture read as a shape file
  };
  for (const Case& c : cases) {
    const FileImage image = ImageOf(c.Content);
    EXPECT_EQ(HasWholeOffsetTable(&image), c.Whole) << c.Content.size() << " bytes";
  }
  const FileImage huge = ImageOf({0xFF, 0xFF});
  // The end follows from the count alone, 262142 here, even though the image has only 2 bytes. It
  // needs more than 16 bits.
  EXPECT_EQ(OffsetTableEnd(&huge), 2u + 4u * 65535u);
  EXPECT_FALSE(HasWholeOffsetTable(nullptr));
}

// One frame right behind its one-entry table: FrameOffsets[0] = 4 puts the record at offset 6.
Bytes OneFrameFile() {
  Bytes b = {1, 0, 4, 0, 0, 0};
  // Width is at bytes 3-4, height at 5, stream length at 8-9, and data from 10 on. The unread
  // bytes are 9 rather than 0, so a field read from the wrong place shows up. The whole file is 6
  // + 12 = 18 bytes.
  const Bytes record = {9, 9, 9, 0x34, 0x12, 200, 9, 9, 0x21, 0x43, 0xAA, 0xBB};
  b.insert(b.end(), record.begin(), record.end());
  return b;
}

TEST(LookUpFrameTest, ReadsTheRecordFields) {
  const FileImage image = ImageOf(OneFrameFile());
  const FrameRecord r = LookUpFrame(image, 0);
  ASSERT_TRUE(r.Ok());
  EXPECT_EQ(r.Offset, 6u);
  EXPECT_EQ(r.Width, 0x1234);
  EXPECT_EQ(r.Height, 200);
  EXPECT_EQ(r.StreamLength, 0x4321);
  // Data runs to the end of the image, 18 - 16 = 2 bytes, whatever StreamLength claims.
  ASSERT_EQ(r.Data.size(), 2u);
  EXPECT_EQ(r.Data[0], 0xAA);
}

TEST(LookUpFrameTest, ReadsStayInsideTheImage) {
  struct Case {
    const char* What;
    // The record starts at Entry + 2 and its header takes 10 bytes, so entry 4 needs 16 bytes. In
    // 32 bits 0xFFFFFFFE + 2 would wrap to 0, back inside the image, so the sum must be formed
    // without wrapping.
    std::uint32_t Entry;
    std::size_t Cut;  // bytes kept of OneFrameFile()
    FrameLookupStatus Expected;
  } const cases[] = {
      {"header ends at the last byte", 4, 16, FrameLookupStatus::Ok},
      {"header cut short", 4, 15, FrameLookupStatus::RecordHeaderOutside},
      {"record at the last byte", 15, 18, FrameLookupStatus::RecordHeaderOutside},
      {"record past the end", 100, 18, FrameLookupStatus::RecordHeaderOutside},
      {"entry 0xFFFFFFFE", 0xFFFFFFFE, 18, FrameLookupStatus::RecordHeaderOutside},
      {"entry 0xFFFFFFFF does not wrap to 1", 0xFFFFFFFF, 18,
       FrameLookupStatus::RecordHeaderOutside},
      {"table cut short", 4, 5, FrameLookupStatus::TableEntryOutside},
  };
  for (const Case& c : cases) {
    Bytes b = OneFrameFile();
    // Patched before the cut, since a file cut to 5 bytes no longer has room for the whole entry
    // at bytes 2-5.
    PutU32(b, 2, c.Entry);
    b.resize(c.Cut);
    const FileImage image = ImageOf(b);
    const FrameRecord r = LookUpFrame(image, 0);
    EXPECT_EQ(r.Status, c.Expected) << c.What;
    if (r.Ok()) {
      EXPECT_TRUE(r.Data.empty()) << c.What;
    }
  }
}

TEST(LookUpFrameTest, FrameCountLargerThanTheTable) {
  Bytes b = OneFrameFile();
  b[0] = 200;  // 200 frames claimed, the table holds room for about 4 entries
  const FileImage image = ImageOf(b);
  // A lookup needs only its own table entry to be inside the image, so early frames stay readable
  // under an inflated count.
  EXPECT_TRUE(LookUpFrame(image, 0).Ok());
  // Entry 4 would start at 2 + 4 * 4 = 18, the end of the file. An index below the claimed count
  // is reported as a missing entry, and one at or above it as no such frame.
  EXPECT_EQ(LookUpFrame(image, 4).Status, FrameLookupStatus::TableEntryOutside);
  EXPECT_EQ(LookUpFrame(image, 199).Status, FrameLookupStatus::TableEntryOutside);
  EXPECT_EQ(LookUpFrame(image, 200).Status, FrameLookupStatus::NoSuchFrame);
  EXPECT_EQ(LookUpFrame(image, -1).Status, FrameLookupStatus::NoSuchFrame);
}

TEST(LookUpFrameTest, DuplicateOffsetsNameTheSameRecord) {
  // Both entries hold 8, and 8 + 2 = 10 is just where the two-entry table ends.
  Bytes b = {2, 0, 8, 0, 0, 0, 8, 0, 0, 0};
  b.insert(b.end(), {0, 0, 0, 3, 0, 2, 0, 0, 5, 0, 0x80});
  const FileImage image = ImageOf(b);
  EXPECT_EQ(LookUpFrame(image, 0).Offset, 10u);
  EXPECT_EQ(LookUpFrame(image, 1).Offset, 10u);
  EXPECT_EQ(LookUpFrame(image, 1).Width, 3);
}

}  // namespace
