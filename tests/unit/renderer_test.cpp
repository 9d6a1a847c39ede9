// DrawFrame: the index rule, the pixel stream, the bitmap's states and the failure report.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <new>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/bitmap.h"
#include "shape/frame_compressor.h"
#include "shape/frame_renderer.h"
#include "shape/frame_renderer_impl.h"
#include "shape/shape_file.h"
#include "shape/shape_writer.h"
#include "tests/support/fixtures.h"

// Makes the next nothrow array allocation fail, as when no memory is left for a decode buffer.
static bool failNextNothrowArrayNew = false;

// Replaces the nothrow form of new[] for the whole test program, so it has to behave normally
// whenever the flag is off.
void* operator new[](std::size_t Size, const std::nothrow_t&) noexcept {
  if (failNextNothrowArrayNew) {
    // Cleared at once, so one allocation fails and the later ones succeed; a test can also see
    // from it that the allocation was asked for.
    failNextNothrowArrayNew = false;
    return nullptr;
  }
  // The function is noexcept, so an exception leaving it would end the program; it becomes the
  // null pointer that nothrow callers check for.
  try {
    return ::operator new[](Size);
  } catch (...) {
    return nullptr;
  }
}

namespace {

using Rows = std::vector<std::vector<int>>;  // palette indices; W: left white, -2: other

// Short so that the expected rows stay readable next to the palette indices.
constexpr int W = -1;

// Colour of palette index i: i in the red byte, a fixed green and blue, so no entry is white
// and every painted colour names its index.
constexpr TColor kTag = MakeColor(0, 0x40, 0x80);
std::vector<TColor> TestPalette() {
  std::vector<TColor> palette(kPaletteEntries);
  for (int i = 0; i < kPaletteEntries; ++i)
    palette[i] = kTag | TColor(i);
  return palette;
}

Rows RowsOf(const TBitmap& Bitmap) {
  Rows rows(Bitmap.Height(), std::vector<int>(Bitmap.Width()));
  for (int y = 0; y < Bitmap.Height(); ++y)
    for (int x = 0; x < Bitmap.Width(); ++x) {
      const TColor c = Bitmap.Pixels()[std::size_t(y) * Bitmap.Width() + x];
      // Turns a colour back into an index: with the low byte masked off, a painted colour equals
      // kTag, and the low byte is the index. White becomes W, and a colour that is neither becomes
      // -2, which no expected picture contains.
      rows[y][x] = c == kNewBitmapColor ? W : (c & ~TColor{0xFF}) == kTag ? int(c & 0xFF) : -2;
    }
  return rows;
}

// Paints with DrawFrame and records every report.
struct Painter {
  std::vector<TColor> Palette = TestPalette();
  std::vector<std::string> Reports;

  // The callback holds a pointer to this Painter, so it must not outlive it. The reason is copied
  // into a string, as the view need not stay valid after the call.
  FrameFailureReport Recorder() {
    return [this](std::string_view Reason) { Reports.emplace_back(Reason); };
  }
  // Reports add up over the calls, so a test that draws several frames sees the reports of all of
  // them.
  void Draw(const Bytes& File, std::int32_t Index, TBitmap& Bitmap) {
    const FileImage image = FileImageOf(File);
    DrawFrame(&image, Palette.data(), Index, &Bitmap, Recorder());
  }
};

// A 5 x 5 picture of index 9, to show what a call leaves of an earlier picture.
TBitmap PaintedBitmap() {
  TBitmap bitmap;
  bitmap.SetSize(5, 5);
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 5; ++x)
      bitmap.Canvas()->SetPixel(x, y, kTag | 9);
  return bitmap;
}

// The stream rule: a byte other than 0 paints one pixel of that index, and a 0 takes the next byte
// as a count of pixels of index 0. Runs go on over row ends and are cut at the last pixel; what
// the stream leaves open becomes index 0.
TEST(PixelStreamTest, PaintsEachFrameAsItsStreamSays) {
  // In a RawRecord the numbers are width, height and stream length, which two cases set apart from
  // the real length. In the 5 x 3 case, 0 6 gives six zeros, then 9 9, five zeros and 4 4: 6 + 2 +
  // 5 + 2 = 15 pixels.
  struct Case {
    const char* Name;
    RawRecord Frame;
    Rows Expected;
  } const cases[] = {
      {"one pixel per byte, then a run of 4",
       Packed(4, 2, {3, 7, 7, 3, 0, 4}),
       {{3, 7, 7, 3}, {0, 0, 0, 0}}},
      {"runs go on across rows",
       Packed(5, 3, {0, 6, 9, 9, 0, 5, 4, 4}),
       {{0, 0, 0, 0, 0}, {0, 9, 9, 0, 0}, {0, 0, 0, 4, 4}}},
      {"counts 0 and 1 paint one pixel each",
       Packed(4, 2, {0, 0, 8, 0, 1, 8, 0, 4}),
       {{0, 8, 0, 8}, {0, 0, 0, 0}}},
      {"a run past the last pixel ends with the frame",
       Packed(3, 3, {5, 0, 200}),
       {{5, 0, 0}, {0, 0, 0}, {0, 0, 0}}},
      {"long stretches of single pixels, across rows and up to a 0",
       Packed(5, 2, {1, 2, 3, 4, 5, 6, 7, 0, 1, 8}),
       {{1, 2, 3, 4, 5}, {6, 7, 0, 8, 0}}},
      {"a run that finishes the frame", Packed(2, 2, {1, 0, 3}), {{1, 0}, {0, 0}}},
      {"bytes after the last pixel change nothing",
       Packed(2, 2, {1, 0, 3, 9, 9}),
       {{1, 0}, {0, 0}}},
      {"a longer stream than pixels", Packed(2, 2, {1, 2, 3, 4, 5, 6}), {{1, 2}, {3, 4}}},
      {"stream shorter than the frame", Packed(3, 2, {4, 5}), {{4, 5, 0}, {0, 0, 0}}},
      {"StreamLength past the data written",
       {3, 2, 4, CompressFrame(Bytes{4, 5})},
       {{4, 5, 0}, {0, 0, 0}}},
      {"StreamLength cuts the data",
       {3, 2, 2, CompressFrame(Bytes{4, 5, 6, 7, 8, 9})},
       {{4, 5, 0}, {0, 0, 0}}},
      {"trailing 0 at the end of the buffer", Packed(2, 1, {7, 0}), {{7, 0}}},
      {"trailing 0 inside the buffer", Packed(2, 2, {0, 1, 0}), {{0, 0}, {0, 0}}},
      {"a run of 255 then a pixel", Packed(16, 16, {0, 255, 6}),
       [] {
         // The run covers pixels 0 to 254, so the 6 lands on pixel 255, the last of 16 x 16.
         Rows rows(16, std::vector<int>(16, 0));
         rows[15][15] = 6;
         return rows;
       }()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    Painter painter;
    TBitmap bitmap;
    painter.Draw(RecordFileOf({c.Frame}), 0, bitmap);
    EXPECT_TRUE(painter.Reports.empty());
    EXPECT_EQ(RowsOf(bitmap), c.Expected);
  }
}

TEST(PixelStreamTest, FramesFromOurEncoderComeBackPixelForPixel) {
  // Random frames, mostly index 0 so that runs cross rows and reach the frame's end.
  std::mt19937 random(7);
  std::vector<ShapeFrame> frames;
  // 300 x 2 has rows longer than the 255 that a count byte can hold, and 255 is also the height of
  // the largest frame tested in this file.
  for (const auto& [width, height] :
       std::vector<std::pair<int, int>>{{1, 1}, {7, 3}, {48, 48}, {300, 2}, {1, 255}, {33, 17}}) {
    ShapeFrame frame{width, height, Bytes(std::size_t(width) * height)};
    // About one pixel in four gets a random byte, which may itself be 0.
    for (std::uint8_t& index : frame.Indices)
      index = random() % 4 == 0 ? std::uint8_t(random()) : 0;
    frames.push_back(frame);
  }
  const Bytes file = WriteShapeFile(frames);
  const FileImage image = FileImageOf(file);
  Painter painter;
  TBitmap bitmap;
  FrameDecoder decoder;  // kept from frame to frame, as the window keeps it
  for (std::size_t i = 0; i < frames.size(); ++i) {
    Rows expected(frames[i].Height, std::vector<int>(frames[i].Width));
    for (int y = 0; y < frames[i].Height; ++y)
      for (int x = 0; x < frames[i].Width; ++x)
        expected[y][x] = frames[i].Indices[std::size_t(y) * frames[i].Width + x];
    // The bitmap is used again for all frames, so each one must also replace the size and pixels
    // of the last.
    painter.Draw(file, std::int32_t(i), bitmap);
    EXPECT_EQ(RowsOf(bitmap), expected) << "frame " << i;
    // The same frame again with the kept decoder. Going from 48 x 48 to 300 x 2 the pixel count
    // falls from 2304 to 600, so leftovers of a larger frame would show here.
    DrawFrame(&image, painter.Palette.data(), std::int32_t(i), &bitmap, painter.Recorder(),
              decoder);
    EXPECT_EQ(RowsOf(bitmap), expected) << "frame " << i << ", decoder kept";
  }
  EXPECT_TRUE(painter.Reports.empty());
}

// This is not a modulo: any index past the end gives frame 0 and any negative one the last. Of
// three frames, 7 selects 0 and not 1, and -3 selects 2 and not 0.
TEST(FrameIndexTest, OutOfRangeIndicesSelectTheFirstOrLastFrame) {
  // Frame i is (i + 1) x 1 pixels of index i + 1, so the bitmap names the frame painted.
  const Bytes file = ShapeFileOf({FlatFrame(1, 1, 1), FlatFrame(2, 1, 2), FlatFrame(3, 1, 3)});
  constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
  constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
  const struct Case {
    std::int32_t Index;
    int Frame;
  } cases[] = {{0, 0},  {1, 1},  {2, 2},  {3, 0},    {7, 0},
               {-1, 2}, {-3, 2}, {-4, 2}, {kMax, 0}, {kMin, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Index);
    EXPECT_EQ(BringFrameIndexIntoRange(c.Index, 3), c.Frame);
    Painter painter;
    TBitmap bitmap;
    painter.Draw(file, c.Index, bitmap);
    // Frame 2 is expected as one row of three pixels of index 3.
    EXPECT_EQ(RowsOf(bitmap), Rows(1, std::vector<int>(c.Frame + 1, c.Frame + 1)));
  }
}

// The same rule with a count of 0: past the end gives 0, and negative gives the last index, 0 - 1
// = -1. Neither names a frame, so callers must still check the result.
TEST(FrameIndexTest, WithoutFramesNoIndexNamesOne) {
  const struct Case {
    std::int32_t Index;
    std::int32_t Expected;
  } cases[] = {{0, 0},
               {5, 0},
               {std::numeric_limits<std::int32_t>::max(), 0},
               {-1, -1},
               {std::numeric_limits<std::int32_t>::min(), -1}};
  for (const Case& c : cases)
    EXPECT_EQ(BringFrameIndexIntoRange(c.Index, 0), c.Expected) << c.Index;
}

TEST(DrawFrameTest, NullInputsLeaveThePictureAsItWas) {
  const FileImage image = FileImageOf(RecordFileOf({Packed(1, 1, {1})}));
  const std::vector<TColor> palette = TestPalette();
  const struct Case {
    const char* Name;
    const FileImage* Shape;
    const TColor* Palette;
  } cases[] = {{"no shape file", nullptr, palette.data()},
               {"no colour table", &image, nullptr},
               {"neither", nullptr, nullptr}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TBitmap bitmap = PaintedBitmap();
    int reports = 0;
    // Missing inputs have to be noticed before the bitmap is reset to 0 x 0, or the old picture
    // would be lost.
    DrawFrame(c.Shape, c.Palette, 0, &bitmap, [&](std::string_view) { ++reports; });
    EXPECT_EQ(RowsOf(bitmap), RowsOf(PaintedBitmap()));
    EXPECT_EQ(reports, 0);
  }
}

// The bitmap starts larger than the frame, so pixels of the old 5 x 5 picture would show if it
// were not resized.
TEST(DrawFrameTest, AReusedBitmapHoldsOnlyTheNewFrame) {
  Painter painter;
  TBitmap bitmap = PaintedBitmap();
  painter.Draw(ShapeFileOf({FrameFromRows({"1 2", "3 4"})}), 0, bitmap);
  EXPECT_EQ(RowsOf(bitmap), (Rows{{1, 2}, {3, 4}}));
  EXPECT_TRUE(painter.Reports.empty());
}

// Compressed data that the decompressor refuses, for frames that must not get that far.
const Bytes kBackCopyBeforeOutput = {0x00, 0x05, 0x80};

// An empty picture is a valid result here, unlike a damaged record: the bitmap shrinks to 0 x 0
// and nothing is reported. The compressed data of the two frames without pixels would cause a
// report if it were decompressed, so silence shows that it was left alone.
TEST(DrawFrameTest, EmptyPicturesWithoutAReport) {
  const struct Case {
    const char* Name;
    Bytes File;
  } cases[] = {
      {"width 0 (data never decompressed)", RecordFileOf({{0, 3, 3, kBackCopyBeforeOutput}})},
      {"height 0 (data never decompressed)", RecordFileOf({{3, 0, 3, kBackCopyBeforeOutput}})},
      {"no frames", {0, 0}},
      {"no frames, bytes after the count", {0, 0, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9}},
      {"too short for a frame count", {1}},
  };
  for (const Case& c : cases) {
    // With one frame all three indices select it; with none, 0 and 1 become 0, and -1 stays -1.
    for (std::int32_t index : {0, -1, 1}) {
      SCOPED_TRACE(std::string(c.Name) + ", index " + std::to_string(index));
      Painter painter;
      TBitmap bitmap = PaintedBitmap();
      painter.Draw(c.File, index, bitmap);
      EXPECT_EQ(bitmap.Width(), 0);
      EXPECT_EQ(bitmap.Height(), 0);
      EXPECT_TRUE(painter.Reports.empty());
    }
  }
}

TEST(DrawFrameTest, FramesThatCannotBeReadAreReportedOnceWithAnEmptyPicture) {
  Bytes entryOutside = RecordFileOf({Packed(1, 1, {1})});
  PutU16(entryOutside, 0, 2);  // two frames, but the table holds one entry before the record
  entryOutside.resize(kShapeHeaderSize + kOffsetEntrySize + 3);  // second entry cut short

  // Builds a valid file with one frame, then overwrites its offset table entry.
  auto withOffset = [](std::uint32_t Offset) {
    Bytes file = RecordFileOf({Packed(1, 1, {1})});
    PutU32(file, kShapeHeaderSize, Offset);
    return file;
  };
  const Bytes good = RecordFileOf({Packed(1, 1, {1})});
  // Offsets count from the end of the file header, so both sizes are taken off. This offset puts
  // the record header exactly at the end of the file, and one more cuts off its last byte.
  const std::uint32_t lastHeader =
      std::uint32_t(good.size() - kShapeHeaderSize - kRecordHeaderSize);

  // The offset 0xFFFFFFFF would wrap round to a place inside the file if the header size were
  // added in 32 bits. The last four cases pass the lookup and fail in decompression; for them any
  // text will do, as long as there is one.
  const struct Case {
    const char* Name;
    Bytes File;
    std::int32_t Index;
    std::string Reason;  // empty: any reason
  } cases[] = {
      {"offset table entry past the end", entryOutside, 1,
       DescribeFrameLookupStatus(FrameLookupStatus::TableEntryOutside)},
      {"record offset 0xFFFFFFFF", withOffset(0xFFFFFFFF), 0,
       DescribeFrameLookupStatus(FrameLookupStatus::RecordHeaderOutside)},
      {"record offset past the end", withOffset(std::uint32_t(good.size())), 0,
       DescribeFrameLookupStatus(FrameLookupStatus::RecordHeaderOutside)},
      {"record header cut by the end", withOffset(lastHeader + 1), 0,
       DescribeFrameLookupStatus(FrameLookupStatus::RecordHeaderOutside)},
      {"compressed data starts at the end", RecordFileOf({{3, 1, 3, {}}}), 0, ""},
      {"literal run past the end of the data", RecordFileOf({{3, 1, 3, {0x83, 1, 2}}}), 0, ""},
      {"back copy before the output", RecordFileOf({{3, 1, 3, kBackCopyBeforeOutput}}), 0, ""},
      {"copy from past the limit", RecordFileOf({{3, 1, 3, {0xC0, 0x10, 0x00, 0x80}}}), 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    Painter painter;
    TBitmap bitmap = PaintedBitmap();
    painter.Draw(c.File, c.Index, bitmap);
    EXPECT_EQ(bitmap.Width(), 0);
    EXPECT_EQ(bitmap.Height(), 0);
    // Exactly one report, checked with ASSERT because the lines below read the first entry.
    ASSERT_EQ(painter.Reports.size(), 1u);
    if (!c.Reason.empty())
      EXPECT_EQ(painter.Reports[0], c.Reason);
    else
      EXPECT_FALSE(painter.Reports[0].empty());
  }
}

TEST(DrawFrameTest, NoMemoryForTheDecodeBufferIsReportedWithAnEmptyPicture) {
  Painter painter;
  TBitmap bitmap = PaintedBitmap();
  // Set after the painter and bitmap are built, so that their allocations cannot use up the single
  // failure.
  failNextNothrowArrayNew = true;
  painter.Draw(RecordFileOf({Packed(2, 2, {1, 2, 3, 4})}), 0, bitmap);
  EXPECT_FALSE(failNextNothrowArrayNew);  // the buffer was asked for
  EXPECT_EQ(painter.Reports, std::vector<std::string>{"no memory for the decode buffer"});
  EXPECT_EQ(bitmap.Width(), 0);
  EXPECT_EQ(bitmap.Height(), 0);
}

// A bitmap whose resize or pixel calls fail on purpose, painted through DrawFrameInto.
struct FailingBitmap {
  // Stands in for the canvas: DrawFrameInto reaches it through Canvas()->SetPixel, as it would
  // reach a TBitmap's.
  struct Surface {
    FailingBitmap* Owner;
    void SetPixel(int X, int Y, TColor Color) {
      // Counts first and throws before painting, so a failure at call 5 leaves four pixels
      // painted. The count starts at 1, so a FailAtPixel of 0 never matches.
      if (++Owner->PixelCalls == Owner->FailAtPixel) throw std::runtime_error("canvas failed");
      Owner->Picture.Canvas()->SetPixel(X, Y, Color);
    }
  };

  void SetSize(int Width, int Height) {
    // Throws before the picture is touched, so a failed resize leaves its size and pixels as they
    // were.
    if (++SizeCalls == FailAtSize) throw std::bad_alloc();
    Picture.SetSize(Width, Height);
  }
  Surface* Canvas() { return &surface; }

  int FailAtSize = 0;  // 1: the reset to 0 x 0, 2: the resize to the frame
  // The number of the SetPixel call that throws, counted from 1; 0 for none.
  int FailAtPixel = 0;
  int SizeCalls = 0;
  int PixelCalls = 0;
  TBitmap Picture = PaintedBitmap();
  // Holds the address of its own FailingBitmap; a copy of the struct would still paint into the
  // original, so it must not be copied.
  Surface surface{this};
};

// Once the bitmap has been emptied, an exception from it ends in one report and does not reach the
// caller. Pixels painted before it stay.
TEST(DrawFrameTest, BitmapFailuresAreReportedOnceAndLeaveThePictureAsTheyFoundIt) {
  const struct Case {
    const char* Name;
    int FailAtSize;
    int FailAtPixel;
    // Painting goes row by row, so failing at the fifth pixel leaves 1, 2, 3 and 4 and the rest
    // white. If the second resize fails, the bitmap keeps the 0 x 0 of the reset.
    Rows Expected;
  } cases[] = {
      {"fifth pixel", 0, 5, {{1, 2, 3}, {4, W, W}, {W, W, W}}},
      {"first pixel", 0, 1, {{W, W, W}, {W, W, W}, {W, W, W}}},
      {"resize to the frame", 2, 0, {}},
  };
  const FileImage image = FileImageOf(RecordFileOf({Packed(3, 3, {1, 2, 3, 4, 5, 6, 7, 8, 9})}));
  const std::vector<TColor> palette = TestPalette();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    FailingBitmap bitmap;
    bitmap.FailAtSize = c.FailAtSize;
    bitmap.FailAtPixel = c.FailAtPixel;
    std::vector<std::string> reports;
    DrawFrameInto(&image, palette.data(), 0, bitmap,
                  [&](std::string_view Reason) { reports.emplace_back(Reason); });
    EXPECT_EQ(reports.size(), 1u);
    EXPECT_EQ(RowsOf(bitmap.Picture), c.Expected);
  }
}

// The reset to 0 x 0 lies outside the part whose failures are reported: its exception goes on to
// the caller unchanged, without a report, and the old picture is still there.
TEST(DrawFrameTest, AFailureToEmptyTheBitmapPassesToTheCaller) {
  const FileImage image = FileImageOf(RecordFileOf({Packed(1, 1, {1})}));
  const std::vector<TColor> palette = TestPalette();
  FailingBitmap bitmap;
  bitmap.FailAtSize = 1;
  int reports = 0;
  EXPECT_THROW(
      DrawFrameInto(&image, palette.data(), 0, bitmap, [&](std::string_view) { ++reports; }),
      std::bad_alloc);
  EXPECT_EQ(reports, 0);
  EXPECT_EQ(RowsOf(bitmap.Picture), RowsOf(PaintedBitmap()));
}

TEST(DrawFrameTest, TheLargestFrameIsPaintedWhole) {
  // 65535 x 255 from four stream bytes: index 7, a run of 255, index 9, and past the stream's
  // end index 0 to the last pixel. No pixel stays white.
  Painter painter;
  TBitmap bitmap;
  painter.Draw(RecordFileOf({Packed(65535, 255, {7, 0, 255, 9})}), 0, bitmap);
  // Sizes are checked with ASSERT first, as the fixed places read below exist only in a bitmap of
  // this size.
  ASSERT_EQ(bitmap.Width(), 65535);
  ASSERT_EQ(bitmap.Height(), 255);
  EXPECT_TRUE(painter.Reports.empty());
  const std::vector<TColor>& pixels = bitmap.Pixels();
  EXPECT_EQ(pixels[0], kTag | 7);
  // One pixel of index 7 and a run of 255 come before it: 1 + 255 = 256.
  EXPECT_EQ(pixels[256], kTag | 9);
  // All but those two pixels, 16,711,423 of 16,711,425, have the colour of index 0; one left white
  // would lower the count.
  EXPECT_EQ(std::count(pixels.begin(), pixels.end(), kTag | 0), std::ptrdiff_t(pixels.size() - 2));
}

}  // namespace
