// The cursor writers: a .cur's exact bytes, an .ani's chunks, the sizes the tool checks before
// it writes, the pictures refused, and X cursor files read back by libXcursor's own reader.
#include "cursor/cursor_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "cursor/xcursor_writer.h"
#include "shape/format.h"

#ifdef QCP_HAVE_XCURSOR
#include <X11/Xcursor/Xcursor.h>
#endif

namespace {

using Bytes = std::vector<std::uint8_t>;

// Pixels are 32-bit words with alpha in the top byte, then red, green and blue. 0xFFFF0000 is
// therefore opaque red, and the .cur test expects it as the bytes 0, 0, 255, 255.
constexpr std::uint32_t kRed = 0xFFFF0000, kGreen = 0xFF00FF00, kBlue = 0xFF0000FF;

// Width is widened before the multiplication, so the product is computed in size_t. A side of 0
// gives a picture without pixels, which the refusal test relies on.
CursorPicture Filled(int Width, int Height, std::uint32_t Pixel) {
  return {Width, Height, std::vector<std::uint32_t>(std::size_t(Width) * Height, Pixel)};
}

// Joins the parts in the order given, so a test can list a file's fields in the order they lie on
// disk.
Bytes Cat(std::initializer_list<Bytes> Parts) {
  Bytes out;
  for (const Bytes& part : Parts)
    out.insert(out.end(), part.begin(), part.end());
  return out;
}

// Wraps the appending helper to return its bytes, so that a field can stand as one part in a Cat
// list.
Bytes U16(std::uint32_t V) {
  Bytes out;
  AppendU16(out, V);
  return out;
}

Bytes U32(std::uint32_t V) {
  Bytes out;
  AppendU32(out, V);
  return out;
}

// The whole file is compared at once, so a wrong field, a misplaced row or a missing pad byte all
// fail here.
TEST(CurFile, BytesOfATwoByTwoPicture) {
  // Top row: red, transparent; bottom row: green, blue.
  const CursorPicture picture{2, 2, {kRed, 0, kGreen, kBlue}};
  // ICONDIR: a cursor, one entry. The entry: 2 x 2, hotspot 1,0, an image of 64 bytes at 22.
  const Bytes iconDir = Cat({U16(0), U16(2), U16(1)});
  // The image's 64 bytes are 40 of header, 16 of colour and 8 of mask. It starts at 22, after 6
  // bytes of directory and this one 16-byte entry.
  const Bytes entry = Cat({{2, 2, 0, 0}, U16(1), U16(0), U32(64), U32(22)});
  // BITMAPINFOHEADER: the height doubled, 32 bits, 16 bytes of colour and 8 of mask.
  const Bytes info = Cat(
      {U32(40), U32(2), U32(4), U16(1), U16(32), U32(0), U32(24), U32(0), U32(0), U32(0), U32(0)});
  // Bottom row first, blue green red alpha: green, blue; then red, transparent.
  const Bytes colours = {0, 255, 0, 255, 255, 0, 0, 255, 0, 0, 255, 255, 0, 0, 0, 0};
  // The mask, bottom row first: nothing shows through; then the second pixel does.
  const Bytes mask = {0x00, 0, 0, 0, 0x40, 0, 0, 0};
  // The mask's leftmost pixel is the top bit of its row, so 0x40 marks the second pixel. That is
  // the transparent one of the top row, which comes last because rows run bottom up.
  const Bytes expected = Cat({iconDir, entry, info, colours, mask});
  EXPECT_EQ(CurFileBytes(picture, {1, 0}), expected);
}

// A side is stored in one byte, which cannot hold 256, so 0 stands for it. The hotspot has 16 bits
// for each coordinate, and 255 is the last position inside the picture.
TEST(CurFile, AFullSizePictureStoresItsSideAsZero) {
  const Bytes bytes = CurFileBytes(Filled(256, 256, kRed), {255, 255});
  EXPECT_EQ(bytes[6], 0);
  EXPECT_EQ(bytes[7], 0);
  EXPECT_EQ(ReadU16(&bytes[10]), 255u);
  EXPECT_EQ(ReadU16(&bytes[12]), 255u);
}

// The offsets follow from the chunk sizes: 12 bytes of RIFF header, 8 + 36 of anih, then the LIST
// at 56 and its first icon at 68. A 3 x 2 .cur takes 22 + 40 + 24 + 8 = 94 bytes, an even number,
// so the icon chunks need no padding.
TEST(AniFile, ChunksOfTwoFrames) {
  const CursorPicture frames[] = {Filled(3, 2, kRed), Filled(3, 2, kBlue)};
  const Bytes bytes = AniFileBytes(frames, {2, 1}, 6);
  const std::size_t cur = CurFileSize(3, 2);
  // This must hold before the checks below, which index the bytes at fixed offsets.
  ASSERT_EQ(bytes.size(), AniFileSize(2, 3, 2));
  // Reads the four characters of a chunk or form name at the given offset.
  const auto id = [&](std::size_t At) {
    return std::string(bytes.begin() + At, bytes.begin() + At + 4);
  };
  EXPECT_EQ(id(0), "RIFF");
  // A RIFF length leaves out the name and the length field itself, hence 8 less than the file.
  // Here that is 272 - 8 = 264.
  EXPECT_EQ(ReadU32(&bytes[4]), bytes.size() - 8);
  EXPECT_EQ(id(8), "ACON");
  EXPECT_EQ(id(12), "anih");
  EXPECT_EQ(ReadU32(&bytes[16]), 36u);
  // In order: the header's own size, the frames, the steps, four fields left at zero, the rate in
  // jiffies and the flags.
  const std::uint32_t header[9] = {36, 2, 2, 0, 0, 0, 0, 6, 1};  // .., rate 6, frames are icons
  for (int i = 0; i < 9; ++i)
    EXPECT_EQ(ReadU32(&bytes[20 + 4 * i]), header[i]) << "anih field " << i;
  EXPECT_EQ(id(56), "LIST");
  // The list's length covers the 4 bytes of "fram" and, for both icons, an 8-byte chunk header and
  // a .cur: 4 + 2 * (8 + 94) = 208.
  EXPECT_EQ(ReadU32(&bytes[60]), 4 + 2 * (8 + cur));
  EXPECT_EQ(id(64), "fram");
  for (std::size_t n = 0, at = 68; n < 2; ++n, at += 8 + cur) {
    EXPECT_EQ(id(at), "icon");
    EXPECT_EQ(ReadU32(&bytes[at + 4]), cur);
    // A frame in the .ani must be byte for byte the .cur that the single-picture writer makes of
    // it, with the same hotspot.
    EXPECT_EQ(Bytes(bytes.begin() + at + 8, bytes.begin() + at + 8 + cur),
              CurFileBytes(frames[n], {2, 1}));
  }
}

// The size functions must agree with the writers to the byte, since a size is worked out before
// anything is written. Widths 31 and 32 take 4-byte mask rows, and 33 takes 8.
TEST(CursorSizes, AreWhatTheWritersReturn) {
  // Mask rows pad to 32 bits: widths on both sides of a multiple of 32.
  for (const auto& [width, height] : {std::pair{1, 1}, {31, 2}, {32, 3}, {33, 255}, {256, 256}}) {
    const std::vector<CursorPicture> frames(3, Filled(width, height, kGreen));
    EXPECT_EQ(CurFileBytes(frames[0], {}).size(), CurFileSize(width, height)) << width;
    EXPECT_EQ(AniFileBytes(frames, {}, 1).size(), AniFileSize(3, width, height)) << width;
    // A build without the Xcursor writer skips this comparison but still checks the two Windows
    // formats.
    if (XcursorWriterAvailable()) {
      EXPECT_EQ(XcursorFileBytes(frames, {}, 100).size(), XcursorFileSize(3, width, height));
    }
  }
}

// Apart from the empty list, a case breaks one rule, so that the check for that rule has to be the
// one that throws.
TEST(CursorPictures, RefusedPictures) {
  struct Case {
    const char* What;
    std::vector<CursorPicture> Frames;
    CursorHotspot Hotspot;
  };
  const Case cases[] = {
      {"no picture", {}, {}},
      {"no pixels", {Filled(0, 0, 0)}, {}},
      {"wider than the limit", {Filled(257, 1, 0)}, {}},
      {"higher than the limit", {Filled(1, 257, 0)}, {}},
      {"two sizes", {Filled(2, 2, 0), Filled(2, 1, 0)}, {}},
      {"too few pixels", {{2, 2, {0, 0, 0}}}, {}},
      {"hotspot left of the picture", {Filled(2, 2, 0)}, {-1, 0}},
      {"hotspot right of it", {Filled(2, 2, 0)}, {2, 0}},
      {"hotspot below it", {Filled(2, 2, 0)}, {0, 2}},
  };
  for (const Case& c : cases) {
    // The check is called directly and again through a writer, which shows that the writer does
    // not skip it. The rate of 6 passed below is valid, so the pictures must be the cause of the
    // error.
    EXPECT_THROW(CheckCursorPictures(c.Frames, c.Hotspot, kMaxWindowsCursorSide), CursorError)
        << c.What;
    EXPECT_THROW(AniFileBytes(c.Frames, c.Hotspot, 6), CursorError) << c.What;
  }
  // The largest side and the last pixel as hotspot are still accepted, which pins the limits from
  // the inside.
  EXPECT_NO_THROW(
      CheckCursorPictures(std::vector{Filled(256, 256, 0)}, {255, 255}, kMaxWindowsCursorSide));
  // The picture is fine here and the rate of 0 jiffies is what gets refused.
  EXPECT_THROW(AniFileBytes(std::vector{Filled(1, 1, 0)}, {}, 0), CursorError);
}

TEST(CurFile, OneEntryASize) {
  // Sizes 2 x 1 and 4 x 2, each image after the last, its hotspot its own.
  const SizedPicture sizes[] = {{Filled(2, 1, kRed), {1, 0}},
                                {EnlargedPicture(Filled(2, 1, kRed), 2), {2, 1}}};
  const Bytes bytes = CurFileBytes(sizes);
  ASSERT_EQ(ReadU16(&bytes[4]), 2u);
  // Taking off the 22 bytes of directory and single entry leaves the image: 40 + 8 + 4 = 52 bytes
  // for 2 x 1 and 40 + 32 + 8 = 80 for 4 x 2.
  const std::uint32_t first = CurFileSize(2, 1) - 22, second = CurFileSize(4, 2) - 22;
  ASSERT_EQ(bytes.size(), 6 + 2 * 16 + first + second);
  // A row holds width, height, hotspot x, hotspot y, image size and image offset. The first image
  // begins after the directory and both entries, 6 + 2 * 16 = 38, and the second at 38 + 52 = 90.
  const std::uint32_t entries[2][6] = {{2, 1, 1, 0, first, 38}, {4, 2, 2, 1, second, 38 + first}};
  for (int n = 0; n < 2; ++n) {
    const std::uint8_t* entry = &bytes[6 + 16 * n];
    EXPECT_EQ(
        (std::vector<std::uint32_t>{entry[0], entry[1], ReadU16(entry + 4), ReadU16(entry + 6),
                                    ReadU32(entry + 8), ReadU32(entry + 12)}),
        std::vector<std::uint32_t>(entries[n], entries[n] + 6))
        << "entry " << n;
  }
  // Each image is the one a .cur of that size alone holds.
  for (int n = 0; n < 2; ++n) {
    const Bytes alone = CurFileBytes(sizes[n].Picture, sizes[n].Hotspot);
    // The offset is read from the entry itself, so this follows the path a reader of the file
    // would take.
    const std::size_t at = ReadU32(&bytes[6 + 16 * n + 12]);
    EXPECT_EQ(Bytes(bytes.begin() + at, bytes.begin() + at + alone.size() - 22),
              Bytes(alone.begin() + 22, alone.end()))
        << "image " << n;
  }
}

// The anih header has room for one rate, so differing delays need a rate chunk with one value per
// frame. When the delays agree the header is enough and the LIST follows directly.
TEST(AniFile, ARateChunkOnlyWhereTheFramesDiffer) {
  const std::vector<CursorFrame> frames = {{{Filled(1, 1, kRed), {}}}, {{Filled(1, 1, kBlue), {}}}};
  struct Case {
    std::vector<int> Jiffies;
    bool Rates;
  };
  for (const Case& c : {Case{{6, 6}, false}, Case{{4, 24}, true}}) {
    const Bytes bytes = AniFileBytes(frames, c.Jiffies);
    EXPECT_EQ(ReadU32(&bytes[20 + 4 * 7]), std::uint32_t(c.Jiffies[0])) << "anih rate";
    // Offset 56 is just past the anih chunk: 12 + 8 + 36.
    const std::string next(bytes.begin() + 56, bytes.begin() + 60);
    EXPECT_EQ(next, c.Rates ? "rate" : "LIST");
    if (c.Rates) {
      // Two frames give two 32-bit rates, 8 bytes, which moves the LIST from 56 to 72.
      EXPECT_EQ(ReadU32(&bytes[60]), 8u);
      EXPECT_EQ(ReadU32(&bytes[64]), 4u);
      EXPECT_EQ(ReadU32(&bytes[68]), 24u);
      EXPECT_EQ(std::string(bytes.begin() + 72, bytes.begin() + 76), "LIST");
    }
    EXPECT_EQ(ReadU32(&bytes[4]), bytes.size() - 8);
  }
  // There must be as many delays as frames, and a single zero among them is enough for refusal.
  EXPECT_THROW(AniFileBytes(frames, std::vector<int>{6}), CursorError);
  EXPECT_THROW(AniFileBytes(frames, std::vector<int>{6, 0}), CursorError);
  // Every frame has the same sizes.
  const std::vector<CursorFrame> uneven = {{{Filled(1, 1, 0), {}}, {Filled(2, 2, 0), {}}},
                                           {{Filled(1, 1, 0), {}}}};
  EXPECT_THROW(AniFileBytes(uneven, std::vector<int>{6, 6}), CursorError);
}

// A factor of 3 turns a pixel into a 3 x 3 block, with no blending between red and blue. The three
// output rows are therefore the same.
TEST(CursorPictures, EnlargedByWholePixels) {
  const CursorPicture picture{2, 1, {kRed, kBlue}};
  const CursorPicture big = EnlargedPicture(picture, 3);
  EXPECT_EQ((std::pair{big.Width, big.Height}), (std::pair{6, 3}));
  for (int y = 0; y < 3; ++y)
    EXPECT_EQ(
        std::vector<std::uint32_t>(big.Pixels.begin() + 6 * y, big.Pixels.begin() + 6 * y + 6),
        (std::vector<std::uint32_t>{kRed, kRed, kRed, kBlue, kBlue, kBlue}));
  EXPECT_EQ(EnlargedPicture(picture, 1).Pixels, picture.Pixels);
}

// A jiffy is 1/60 s. 25 ms is 1.5 jiffies and rounds up to 2, shown for 33 ms, while 1 ms would
// round to 0 and is raised to 1, since a delay of 0 is refused.
TEST(AniDelays, WholeJiffiesNearestHalvesUp) {
  // ms -> jiffies -> the ms they show for.
  const int cases[][3] = {{1, 1, 17},  {8, 1, 17},  {9, 1, 17},    {17, 1, 17},         {25, 2, 33},
                          {70, 4, 67}, {75, 5, 83}, {100, 6, 100}, {60000, 3600, 60000}};
  for (const auto& [ms, jiffies, shown] : cases) {
    EXPECT_EQ(JiffiesOfMs(ms), jiffies) << ms;
    EXPECT_EQ(MsOfJiffies(jiffies), shown) << jiffies;
  }
  // These are exactly 6, 3 and 60 jiffies, so no delay is altered by rounding.
  EXPECT_EQ(AniDelayChange(std::vector<int>{100, 50, 1000}), "");
  // 80 ms is 4.8 jiffies and 90 ms is 5.4, so both become 5, or 83 ms. The list keeps a value per
  // frame here, but equal delays, as in the next check, are named once.
  EXPECT_EQ(AniDelayChange(std::vector<int>{70, 80, 90}),
            "delays of 70, 80, 90 ms become 67, 83, 83 ms (whole 1/60 s)");
  EXPECT_EQ(AniDelayChange(std::vector<int>{70, 70}),
            "delays of 70 ms become 67 ms (whole 1/60 s)");
}

#ifdef QCP_HAVE_XCURSOR

// libXcursor's reader over bytes in memory.
struct MemoryReader {
  XcursorFile File;
  // Borrowed, not owned: the bytes must outlive the reader.
  const Bytes* Data;
  // Stays between 0 and the size of the data, which ReadMemory's subtraction depends on.
  std::size_t At = 0;
};

// Hands over what is left when less than Length remains, and returns 0 at the end of the data, as
// a file read does.
int ReadMemory(XcursorFile* File, unsigned char* Buffer, int Length) {
  MemoryReader& reader = *static_cast<MemoryReader*>(File->closure);
  const std::size_t count = std::min<std::size_t>(Length, reader.Data->size() - reader.At);
  std::copy_n(reader.Data->begin() + static_cast<std::ptrdiff_t>(reader.At), count, Buffer);
  reader.At += count;
  return static_cast<int>(count);
}

// Supports absolute seeks within the data, its end included. Other requests return EOF and leave
// the position as it was.
int SeekMemory(XcursorFile* File, long Offset, int Whence) {
  MemoryReader& reader = *static_cast<MemoryReader*>(File->closure);
  if (Whence != SEEK_SET || Offset < 0 || std::size_t(Offset) > reader.Data->size()) return EOF;
  reader.At = static_cast<std::size_t>(Offset);
  return 0;
}

// Fills the write slot of XcursorFile, and reports that nothing was written.
int WriteNothing(XcursorFile*, unsigned char*, int) {
  return 0;
}

TEST(XcursorFile, ReadBackByLibXcursor) {
  // A half transparent pixel is stored premultiplied.
  const CursorPicture frames[] = {{3, 2, {kRed, 0, kGreen, kBlue, 0x80FF8000, kRed}},
                                  Filled(3, 2, kBlue)};
  const Bytes bytes = XcursorFileBytes(frames, {2, 1}, 100);
  // XcursorFile takes its closure first, then the read, write and seek functions. The closure is
  // set on the next line to the reader itself, so the reader must stay where it is while the
  // library uses it.
  MemoryReader reader{{nullptr, ReadMemory, WriteNothing, SeekMemory}, &bytes};
  reader.File.closure = &reader;
  XcursorImages* images = XcursorXcFileLoadAllImages(&reader.File);
  ASSERT_NE(images, nullptr);
  ASSERT_EQ(images->nimage, 2);
  // With alpha 0x80, red 0xFF scales to 0x80 and green 0x80 to 0x40, so 0x80FF8000 is stored as
  // 0x80804000. Opaque and fully transparent pixels stay the same.
  const std::vector<std::uint32_t> stored[] = {{kRed, 0, kGreen, kBlue, 0x80804000, kRed},
                                               frames[1].Pixels};
  for (int n = 0; n < 2; ++n) {
    const XcursorImage& image = *images->images[n];
    // The nominal size is the picture's width here, the longer of its two sides.
    EXPECT_EQ(image.size, 3u);
    EXPECT_EQ(image.width, 3u);
    EXPECT_EQ(image.height, 2u);
    EXPECT_EQ(image.xhot, 2u);
    EXPECT_EQ(image.yhot, 1u);
    EXPECT_EQ(image.delay, 100u);
    EXPECT_EQ(std::vector<std::uint32_t>(image.pixels, image.pixels + 6), stored[n]) << n;
  }
  // The loaded images belong to the caller and are released with the library's own function.
  XcursorImagesDestroy(images);
}

TEST(XcursorFile, EverySizeOfEveryFrameWithItsDelay) {
  const std::vector<CursorFrame> frames = {
      {{Filled(2, 1, kRed), {1, 0}}, {Filled(4, 2, kRed), {2, 1}}},
      {{Filled(2, 1, kBlue), {1, 0}}, {Filled(4, 2, kBlue), {2, 1}}}};
  const Bytes bytes = XcursorFileBytes(frames, std::vector<int>{100, 400});
  MemoryReader reader{{nullptr, ReadMemory, WriteNothing, SeekMemory}, &bytes};
  reader.File.closure = &reader;
  XcursorImages* images = XcursorXcFileLoadAllImages(&reader.File);
  ASSERT_NE(images, nullptr);
  // Two sizes of two frames make four images.
  ASSERT_EQ(images->nimage, 4);
  // Size by size, frames in order: size, width, hotspot x, delay, the pixel.
  const std::uint32_t expected[4][5] = {
      {2, 2, 1, 100, kRed}, {2, 2, 1, 400, kBlue}, {4, 4, 2, 100, kRed}, {4, 4, 2, 400, kBlue}};
  for (int n = 0; n < 4; ++n) {
    const XcursorImage& image = *images->images[n];
    // One pixel is enough to tell the frames apart, because the pictures are filled with a single
    // colour.
    EXPECT_EQ((std::vector<std::uint32_t>{image.size, image.width, image.xhot, image.delay,
                                          image.pixels[0]}),
              std::vector<std::uint32_t>(expected[n], expected[n] + 5))
        << n;
  }
  XcursorImagesDestroy(images);
  // One delay for two frames is refused, as in the .ani writer.
  EXPECT_THROW(XcursorFileBytes(frames, std::vector<int>{100}), CursorError);
}

TEST(XcursorFile, RefusesWhatLibXcursorCannotHold) {
  // One past the limit in width with a height of 1, so the refusal comes from the side and the
  // picture stays small.
  EXPECT_THROW(XcursorFileBytes(std::vector{Filled(kMaxXcursorSide + 1, 1, 0)}, {}, 100),
               CursorError);
  // Rows are 0 and 1, so a hotspot y of 2 is the first position outside.
  EXPECT_THROW(XcursorFileBytes(std::vector{Filled(2, 2, 0)}, {0, 2}, 100), CursorError);
}

#endif

}  // namespace
