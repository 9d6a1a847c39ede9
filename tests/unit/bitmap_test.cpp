// The bitmap: sizes, pixels and its BMP writer.
#include "platform/bitmap.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "imagefile/bmp_writer.h"
#include "imagefile/file_writer.h"
#include "tests/support/fixtures.h"

namespace {

namespace fs = std::filesystem;

// Starts at the highest byte and shifts down to the lowest, so 4E 00 00 00 gives 78. Size is at
// most 4, and at() throws if the field runs past the end of B.
std::uint32_t ReadLE(const Bytes& B, std::size_t At, int Size) {
  std::uint32_t v = 0;
  for (int i = Size - 1; i >= 0; --i)
    v = v << 8 | B.at(At + i);
  return v;
}

// A bitmap painted from rows of colour values.
TBitmap BitmapOf(const std::vector<std::vector<TColor>>& Rows) {
  TBitmap bitmap;
  // The first row sets the width, so Rows must hold at least one row, and the rows should be
  // equally long.
  bitmap.SetSize(int(Rows[0].size()), int(Rows.size()));
  for (std::size_t y = 0; y < Rows.size(); ++y)
    for (std::size_t x = 0; x < Rows[y].size(); ++x)
      bitmap.Canvas()->SetPixel(int(x), int(y), Rows[y][x]);
  return bitmap;
}

// Sizes asked for, one after another on the same bitmap, and the sizes they give: growing,
// shrinking, the same size again, and sizes that count as 0 x 0.
const struct ResizeCase {
  int Width, Height;
  // One side of zero or less empties both: 5 x 0 and -2 x 4 are each expected to give 0 x 0.
  int ExpectedWidth, ExpectedHeight;
} kResizes[] = {{3, 2, 3, 2}, {2, 3, 2, 3}, {3, 2, 3, 2}, {3, 2, 3, 2}, {1, 1, 1, 1},
                {4, 4, 4, 4}, {0, 0, 0, 0}, {5, 0, 0, 0}, {0, 5, 0, 0}, {-2, 4, 0, 0}};

TEST(BitmapTest, StartsEmpty) {
  TBitmap bitmap;
  EXPECT_EQ(bitmap.Width(), 0);
  EXPECT_EQ(bitmap.Height(), 0);
  EXPECT_TRUE(bitmap.Pixels().empty());
  // With no pixels the writer gives no bytes at all, not a file of headers alone.
  EXPECT_TRUE(SaveBitmapToBmpBytes(bitmap).empty());
}

// Resizes one bitmap through kResizes with `Resize`, checks the size each step gives, hands the
// bitmap to `Check`, then paints every pixel for the next step to deal with.
template <class ResizeFn, class CheckFn>
void ForEachResize(ResizeFn Resize, CheckFn Check) {
  TBitmap bitmap;
  for (const ResizeCase& c : kResizes) {
    SCOPED_TRACE(std::to_string(c.Width) + " x " + std::to_string(c.Height));
    Resize(bitmap, c.Width, c.Height);
    EXPECT_EQ(bitmap.Width(), c.ExpectedWidth);
    EXPECT_EQ(bitmap.Height(), c.ExpectedHeight);
    Check(bitmap);
    // Leaves a picture that is not white. Without it, a resize that forgot to clear old pixels
    // could pass on white ones left by the step before.
    for (int y = 0; y < bitmap.Height(); ++y)
      for (int x = 0; x < bitmap.Width(); ++x)
        bitmap.Canvas()->SetPixel(x, y, 0x123456);
  }
}

TEST(BitmapTest, ResizingWhitensEveryPixelAndDropsTheOldPicture) {
  ForEachResize([](TBitmap& B, int W, int H) { B.SetSize(W, H); },
                [](const TBitmap& B) {
                  // The list asks for 3 x 2 twice in a row, so this also covers whitening when the
                  // size does not change.
                  EXPECT_EQ(B.Pixels(),
                            std::vector<TColor>(std::size_t(B.Width()) * B.Height(), 0xFFFFFF));
                });
}

TEST(BitmapTest, SetsAndReadsSinglePixelsAndIgnoresPointsOutside) {
  TBitmap bitmap;
  bitmap.SetSize(3, 2);
  bitmap.Canvas()->SetPixel(2, 1, 0x0000FF);
  // Each point lies one step outside one edge. Without a range check, (3, 0) would land at index 0
  // * 3 + 3 = 3, the first pixel of row 1, and the comparison of the whole block below would show
  // it.
  for (auto [x, y] : std::vector<std::pair<int, int>>{{3, 0}, {0, 2}, {-1, 0}, {0, -1}})
    bitmap.Canvas()->SetPixel(x, y, 0x00FF00);
  // (2, 1) is index 1 * 3 + 2 = 5, the last of the six.
  EXPECT_EQ(bitmap.Pixels(),
            (std::vector<TColor>{0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0x0000FF}));
  EXPECT_EQ(bitmap.Canvas()->GetPixel(2, 1), 0x0000FFu);
  EXPECT_EQ(bitmap.Canvas()->GetPixel(0, 0), 0xFFFFFFu);
}

TEST(BitmapTest, RowsAreOneContiguousWritableBlock) {
  TBitmap bitmap;
  bitmap.SetSize(3, 2);
  const std::span<TColor> block = bitmap.MutablePixels();
  ASSERT_EQ(block.size(), 6u);
  // The writable and the read-only view must start at the same address, so that neither is a copy.
  EXPECT_EQ(block.data(), bitmap.Pixels().data());
  EXPECT_EQ(bitmap.ScanLine(0), block.data());
  EXPECT_EQ(bitmap.ScanLine(1), block.data() + 3);
  EXPECT_EQ(std::as_const(bitmap).ScanLine(1), block.data() + 3);
  // The rows just before the first and just after the last give a null pointer.
  for (int y : {-1, 2})
    EXPECT_EQ(bitmap.ScanLine(y), nullptr) << y;
  // One write goes through a row pointer and one through the block; both must show up in Pixels
  // and the first also through the canvas.
  bitmap.ScanLine(1)[2] = 0x0000FF;
  block[1] = 0x00FF00;
  EXPECT_EQ(bitmap.Pixels(),
            (std::vector<TColor>{0xFFFFFF, 0x00FF00, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0x0000FF}));
  EXPECT_EQ(bitmap.Canvas()->GetPixel(2, 1), 0x0000FFu);
}

TEST(BitmapTest, SizingForOverwriteGivesTheSizeAndTheBlockToPaint) {
  ForEachResize([](TBitmap& B, int W, int H) { B.SetSizeForOverwrite(W, H); },
                [](TBitmap& B) {
                  // Old contents are not compared here, because this way of sizing leaves the
                  // painting to the caller. The check writes a different value to each pixel and
                  // reads them all back in order.
                  const std::size_t n = std::size_t(B.Width()) * B.Height();
                  ASSERT_EQ(B.MutablePixels().size(), n);
                  std::vector<TColor> expected(n);
                  for (std::size_t i = 0; i < n; ++i)
                    B.MutablePixels()[i] = expected[i] = TColor(i);
                  EXPECT_EQ(B.Pixels(), expected);
                });
  TBitmap bitmap;
  // SetSize still whitens whatever was painted.
  bitmap.SetSizeForOverwrite(2, 2);
  // The size is the same as before, so only the whitening can change the pixels.
  bitmap.SetSize(2, 2);
  EXPECT_EQ(bitmap.Pixels(), std::vector<TColor>(4, 0xFFFFFF));
}

TEST(BitmapTest, MovingHandsThePixelsOverAndLeavesTheSourceEmpty) {
  TBitmap source = BitmapOf({{0x000001, 0x000002}, {0x000003, 0x000004}});
  // The address is taken before the first move. Finding it again at the end proves that the
  // storage was handed on through both moves and not copied.
  const TColor* block = source.Pixels().data();
  TBitmap moved(std::move(source));
  // The target already owns a 1 x 1 picture, so the assignment has to replace something.
  TBitmap assigned = BitmapOf({{0x000009}});
  assigned = std::move(moved);
  // Reading the two moved-from bitmaps is deliberate: being empty afterwards is part of what a
  // move promises here.
  for (const TBitmap* emptied : {&source, &moved}) {
    EXPECT_TRUE(emptied->Empty());
    EXPECT_TRUE(emptied->Pixels().empty());
  }
  EXPECT_EQ(assigned.Pixels().data(), block);
  EXPECT_EQ(assigned.Pixels(), (std::vector<TColor>{1, 2, 3, 4}));
  assigned.Canvas()->SetPixel(1, 1, 0x00FF00);  // the canvas paints its own bitmap
  EXPECT_EQ(assigned.Canvas()->GetPixel(1, 1), 0x00FF00u);
}

TEST(BitmapTest, EmptyingKeepsTheStorageForTheNextSize) {
  TBitmap bitmap;
  bitmap.SetSizeForOverwrite(3, 2);
  // 3 x 2 and 2 x 3 both need six pixels, so the block fits each later size and its address should
  // stay the same.
  const TColor* block = bitmap.Pixels().data();
  bitmap.SetSize(0, 0);
  EXPECT_TRUE(bitmap.Pixels().empty());
  bitmap.SetSizeForOverwrite(2, 3);
  EXPECT_EQ(bitmap.Pixels().data(), block);
  bitmap.SetSize(0, 0);
  bitmap.SetSize(3, 2);
  EXPECT_EQ(bitmap.Pixels().data(), block);
  EXPECT_EQ(bitmap.Pixels(), std::vector<TColor>(6, 0xFFFFFF));
  // Copy assignment must fill the storage already there: four pixels fit into the block of six, so
  // the address stays that of the target's old block.
  const TBitmap copied = BitmapOf({{1, 2}, {3, 4}});
  bitmap.SetSize(0, 0);
  bitmap = copied;
  EXPECT_EQ(bitmap.Pixels().data(), block);
  EXPECT_EQ(bitmap.Pixels(), (std::vector<TColor>{1, 2, 3, 4}));
}

TEST(BitmapTest, ARecycledBlockServesTheNextBitmapOfAboutItsSize) {
  // Sizes asked for after a 4 x 4 bitmap was recycled; a block too large or too small keeps
  // waiting for a later bitmap.
  const struct Case {
    int Width, Height;
    // The recycled block holds 16 pixels. Requests for 16 and 8 pixels take it, while 7 and 1 are
    // too small for it and 17 does not fit.
    bool Reused;
  } cases[] = {{4, 4, true}, {2, 4, true}, {7, 1, false}, {17, 1, false}, {1, 1, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.Width) + " x " + std::to_string(c.Height));
    TBitmap recycled;
    recycled.SetSize(4, 4);
    // A mark in the old picture, so that a reused block which was not whitened is noticed.
    recycled.Canvas()->SetPixel(0, 0, 0x123456);
    // Kept only to compare addresses; the block no longer belongs to this bitmap once it is
    // recycled.
    const TColor* block = recycled.Pixels().data();
    recycled.Recycle();
    EXPECT_TRUE(recycled.Empty());
    EXPECT_TRUE(recycled.Pixels().empty());

    // Both live to the end of the pass, so a block taken by the first cannot come back in time for
    // the second.
    TBitmap painted, whitened;
    painted.SetSizeForOverwrite(c.Width, c.Height);
    EXPECT_EQ(painted.Pixels().data() == block, c.Reused);
    EXPECT_EQ(painted.Pixels().size(), std::size_t(c.Width) * c.Height);
    // A block that was not taken is still there for the next bitmap; one that was is gone.
    whitened.SetSize(4, 4);
    // A 4 x 4 request fits the block exactly, so it gets the block just when the first bitmap did
    // not.
    EXPECT_EQ(whitened.Pixels().data() == block, !c.Reused);
    EXPECT_EQ(whitened.Pixels(), std::vector<TColor>(16, 0xFFFFFF));
  }
}

TEST(BmpWriterTest, HeadersOfAnOddWidthPicture) {
  // 3 x 2: rows of 9 bytes, padded to 12.
  const Bytes bmp = SaveBitmapToBmpBytes(
      BitmapOf({{0x000001, 0x000002, 0x000003}, {0x000004, 0x000005, 0x000006}}));
  // 14 bytes of file header, 40 of information header and two rows of 12 make 78, the file size
  // expected below. The assertion stops the test before any field is read from a file of the wrong
  // length.
  ASSERT_EQ(bmp.size(), 14u + 40u + 2 * 12u);
  // Offsets count from the start of the file, and values are little-endian: 'B' is the low byte of
  // the signature because it comes first.
  const struct Field {
    const char* Name;
    std::size_t Offset;
    int Size;
    std::uint32_t Value;
  } fields[] = {
      {"signature", 0, 2, 'B' | 'M' << 8},
      {"file size", 2, 4, 78},
      {"reserved", 6, 4, 0},
      {"pixel data offset", 10, 4, 54},
      {"information header size", 14, 4, 40},
      {"width", 18, 4, 3},
      {"height (positive: bottom-up)", 22, 4, 2},
      {"planes", 26, 2, 1},
      {"bits per pixel", 28, 2, 24},
      {"compression (none)", 30, 4, 0},
      {"image size", 34, 4, 24},
      {"colours used (no colour table)", 46, 4, 0},
      {"important colours", 50, 4, 0},
  };
  for (const Field& f : fields)
    EXPECT_EQ(ReadLE(bmp, f.Offset, f.Size), f.Value) << f.Name;
}

TEST(BmpWriterTest, PixelsBottomUpInBlueGreenRedOrderWithZeroPadding) {
  // Each byte of the picture has its own value, so a swapped channel, pixel or row shows. Red is
  // the low byte of a colour: 0x030201 is stored as 03 02 01, blue first.
  const Bytes bmp = SaveBitmapToBmpBytes(
      BitmapOf({{0x030201, 0x060504, 0x090807}, {0x0C0B0A, 0x0F0E0D, 0x121110}}));
  const Bytes pixels(bmp.begin() + 54, bmp.end());
  // The lower row of the picture comes first in the file.
  EXPECT_EQ(pixels, (Bytes{0x0C, 0x0B, 0x0A, 0x0F, 0x0E, 0x0D, 0x12, 0x11, 0x10, 0, 0, 0,  // row 1
                           0x03, 0x02, 0x01, 0x06, 0x05, 0x04, 0x09, 0x08, 0x07, 0, 0, 0}));
}

TEST(BmpWriterTest, RowsArePaddedToFourBytes) {
  const struct Case {
    int Width;
    // Three bytes a pixel, rounded up to a multiple of four: width 5 gives 15, then 16; width 4
    // gives 12 and needs no padding; width 65535 gives 196605, then 196608.
    std::size_t Stride;
  } cases[] = {{1, 4}, {2, 8}, {3, 12}, {4, 12}, {5, 16}, {65535, 196608}};
  for (const Case& c : cases) {
    TBitmap bitmap;
    bitmap.SetSize(c.Width, 2);
    const Bytes bmp = SaveBitmapToBmpBytes(bitmap);
    ASSERT_EQ(bmp.size(), 54 + 2 * c.Stride) << c.Width;
    EXPECT_EQ(ReadLE(bmp, 34, 4), 2 * c.Stride) << c.Width;
    // Starts just after the last pixel of each row. The size assertion above keeps these indexes
    // inside the file.
    for (std::size_t row = 0; row < 2; ++row)
      for (std::size_t i = 3 * std::size_t(c.Width); i < c.Stride; ++i)
        EXPECT_EQ(bmp[54 + row * c.Stride + i], 0) << c.Width << " padding byte " << i;
  }
}

class BmpFileTest : public ::testing::Test {
 protected:
  // The text of the EFCreateError that saving `Bitmap` to `Name` raises, or "" when none.
  static std::string SaveError(const TBitmap& Bitmap, const std::string& Name) {
    // Other exception types are not caught, so they fail the test instead of passing for a
    // message.
    try {
      SaveBitmapToBmpFile(Bitmap, Name);
    } catch (const EFCreateError& error) {
      return error.what();
    }
    return "";
  }

  // The test framework makes a new fixture object for each test, so tests do not see one another's
  // files.
  TempDir dir_;
};

TEST_F(BmpFileTest, WritesTheBytesAndReplacesAnOlderLongerFile) {
  const fs::path path = dir_.Path() / "frame.bmp";
  // The temporary stream is closed at the end of this statement, before the save. The new file is
  // 54 + 12 = 66 bytes, so a save that did not truncate would leave old text behind it.
  std::ofstream(path) << std::string(500, 'x');
  const TBitmap bitmap = BitmapOf({{0x0000FF, 0x00FF00, 0xFF0000}});
  SaveBitmapToBmpFile(bitmap, path.string());
  EXPECT_EQ(ReadBytes(path), SaveBitmapToBmpBytes(bitmap));
}

TEST_F(BmpFileTest, AnEmptyBitmapGivesAnEmptyFile) {
  const fs::path path = dir_.Path() / "empty.bmp";
  std::ofstream(path) << "an earlier picture";
  SaveBitmapToBmpFile(TBitmap(), path.string());
  // Checked apart from the size: the old file must be emptied, not deleted.
  EXPECT_TRUE(fs::exists(path));
  EXPECT_EQ(fs::file_size(path), 0u);
}

TEST_F(BmpFileTest, FailuresNameTheFullPathAndTheSystemsReason) {
  const TBitmap bitmap = BitmapOf({{0x0000FF}});
  const std::string missing = (dir_.Path() / "no such folder" / "frame.bmp").string();
  EXPECT_EQ(SaveError(bitmap, missing),
            "Cannot create file \"" + missing + "\". No such file or directory");
  // On Windows (under Wine, which has the device) the full path has a drive letter.
  const std::string full = fs::absolute("/dev/full").lexically_normal().string();
  // This device can be opened but refuses data, so it tests a failure while writing, where the
  // missing folder tests one while opening.
  EXPECT_EQ(SaveError(bitmap, "/dev/full"),
            "Cannot create file \"" + full + "\". No space left on device");

  // The current directory belongs to the whole process, so it is put back before the result is
  // checked.
  const fs::path before = fs::current_path();
  fs::current_path(dir_.Path());
  // Asked for again because the system may report the directory under another spelling, for
  // example with links resolved.
  const fs::path here = fs::current_path();
  const std::string relative = SaveError(bitmap, "gone/frame.bmp");
  fs::current_path(before);
  EXPECT_EQ(relative, "Cannot create file \"" + (here / "gone" / "frame.bmp").string() +
                          "\". No such file or directory");
}

}  // namespace
