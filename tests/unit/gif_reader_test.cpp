// The GIF reader on GIFs built here byte by byte, where the exact bytes are the point: damaged
// files must give their reason, short data must leave the rest of the frame as it was. The
// composited frames of well-formed GIFs are compared with giflib and PIL in tests/gif/.
#include "imagefile/gif_reader.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes operator+(Bytes A, const Bytes& B) {
  A.insert(A.end(), B.begin(), B.end());
  return A;
}

Bytes Le16(int V) {
  return {std::uint8_t(V & 255), std::uint8_t(V >> 8)};
}

// The colour of entry i in the tables below.
RgbaPixel Color(int I) {
  return {std::uint8_t(40 * I), std::uint8_t(200 - 40 * I), std::uint8_t(10 + I), 255};
}
constexpr RgbaPixel kClear{0, 0, 0, 0};

// Signature and logical screen, with a global table of four colours.
Bytes Header(int Width, int Height) {
  Bytes out = Bytes{'G', 'I', 'F', '8', '9', 'a'} + Le16(Width) + Le16(Height) + Bytes{0x81, 0, 0};
  for (int i = 0; i < 4; ++i)
    out = out + Bytes{Color(i).R, Color(i).G, Color(i).B};
  return out;
}

// A graphic control extension: `Delay` hundredths of a second, no transparency.
Bytes Control(int Delay, int Disposal = 0) {
  return Bytes{0x21, 0xF9, 4, std::uint8_t(Disposal << 2)} + Le16(Delay) + Bytes{0, 0};
}

Bytes Descriptor(int Left, int Top, int Width, int Height) {
  return Bytes{0x2C} + Le16(Left) + Le16(Top) + Le16(Width) + Le16(Height) + Bytes{0};
}

// Minimum code size 2 (clear code 4, end code 5, codes of 3 bits until the dictionary reaches
// 8 entries), then the LZW bytes in one sub-block and the empty one.
Bytes Data(std::initializer_list<std::uint8_t> Lzw) {
  return Bytes{2, std::uint8_t(Lzw.size())} + Bytes(Lzw) + Bytes{0};
}

// Codes 4 0 1 2 | 3 5: clear, the four colours (the last after the width grew to 4 bits), end.
const Bytes kFourPixels = Data({0x44, 0x34, 0x05});
const Bytes kTrailer{0x3B};

// A 2 x 2 GIF of the four colours.
const Bytes kGood = Header(2, 2) + Descriptor(0, 0, 2, 2) + kFourPixels + kTrailer;

// The first `Size` bytes of `File`.
Bytes Cut(Bytes File, std::size_t Size) {
  File.resize(Size);
  return File;
}

std::vector<RgbaImage> Frames(const Bytes& File, int MaxWidth = 255, int MaxHeight = 255) {
  GifFrames reader(File, MaxWidth, MaxHeight);
  std::vector<RgbaImage> frames;
  RgbaImage frame;
  while (reader.Next(frame))
    frames.push_back(frame);
  return frames;
}

std::vector<std::uint32_t> Packed(const std::vector<RgbaPixel>& Pixels) {
  std::vector<std::uint32_t> out;
  for (const RgbaPixel& p : Pixels)
    out.push_back(std::uint32_t(p.R) << 24 | p.G << 16 | p.B << 8 | p.A);
  return out;
}

std::string ErrorOf(const Bytes& File, int MaxWidth = 255, int MaxHeight = 255) {
  try {
    Frames(File, MaxWidth, MaxHeight);
  } catch (const ImageError& e) {
    return e.what();
  }
  return "no error";
}

TEST(GifReaderTest, DamagedFilesGiveTheirReason) {
  const Bytes head = Header(2, 2) + Descriptor(0, 0, 2, 2);
  const struct {
    const char* Case;
    Bytes File;
    std::string Error;
  } cases[] = {
      {"no signature", Bytes{'G', 'I', 'F', '8', '8', 'a'} + Bytes(20, 0), "not a GIF file"},
      {"cut in the logical screen", Cut(Header(2, 2), 12), "GIF header cut short"},
      {"cut in the global table", Cut(Header(2, 2), 13 + 11), "GIF colour table cut short"},
      {"canvas of no pixels", Header(0, 5) + kTrailer, "GIF canvas has no pixels"},
      {"no frame", Header(2, 2) + kTrailer, "GIF has no frame"},
      {"no frame, no trailer", Header(2, 2), "GIF has no frame"},
      {"cut in an extension", Header(2, 2) + Bytes{0x21, 0xF9, 4, 0, 0}, "GIF extension cut short"},
      {"cut in the image descriptor", Header(2, 2) + Bytes{0x2C, 0, 0, 0, 0, 2},
       "GIF image descriptor cut short"},
      {"cut before the code size", head, "GIF image data cut short"},
      {"cut in the LZW data", head + Bytes{2, 3, 0x44, 0x34}, "GIF image data cut short"},
      {"no empty sub-block", head + Bytes{2, 3, 0x44, 0x34, 0x05}, "GIF image data cut short"},
      {"code size 0", head + Bytes{0, 1, 0, 0} + kTrailer, "GIF LZW code size 0 is outside 1 to 8"},
      {"code size 9", head + Bytes{9, 1, 0, 0} + kTrailer, "GIF LZW code size 9 is outside 1 to 8"},
      // Codes 4 0 7: the dictionary holds 0 to 5 and the entry being made, 6.
      {"a code past the dictionary", head + Data({0xC4, 0x01}) + kTrailer,
       "GIF image data has a code past the dictionary"},
      // Codes 4 6: after a clear code only a colour can come.
      {"an entry right after the clear code", head + Data({0x34}) + kTrailer,
       "GIF image data has a code past the dictionary"},
      {"canvas too wide", Header(256, 2) + Descriptor(0, 0, 2, 2) + kFourPixels + kTrailer,
       "256 pixels wide, more than 255"},
      {"canvas too high", Header(2, 256) + Descriptor(0, 0, 2, 2) + kFourPixels + kTrailer,
       "256 pixels high, more than 255"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ErrorOf(c.File), c.Error) << c.Case;
}

TEST(GifReaderTest, InfoWalksTheBlocksWithTheReadersRules) {
  const Bytes file = Header(3, 2) + Control(3) + Descriptor(0, 0, 2, 2) + kFourPixels +
                     Bytes{0x21, 0xFE, 2, 'h', 'i', 0} + Control(12) + Descriptor(1, 0, 2, 2) +
                     kFourPixels + Descriptor(0, 0, 2, 2) + kFourPixels + kTrailer;
  const GifInfo info = ReadGifInfo(file);
  EXPECT_EQ(info.Width, 3);
  EXPECT_EQ(info.Height, 2);
  EXPECT_EQ(info.Frames, 3u);
  EXPECT_EQ(info.MinDelayMs, 0);  // the third frame has no graphic control extension
  EXPECT_EQ(info.MaxDelayMs, 120);

  GifFrames reader(file, 3, 2);
  RgbaImage frame;
  std::vector<int> delays;
  while (reader.Next(frame))
    delays.push_back(reader.DelayMs());
  EXPECT_EQ(delays, (std::vector<int>{30, 120, 0}));

  for (const Bytes& damaged : {Header(2, 2) + kTrailer, Header(2, 2) + Descriptor(0, 0, 2, 2)})
    EXPECT_THROW(ReadGifInfo(damaged), ImageError);
}

TEST(GifReaderTest, ShortDataLeavesTheRestOfTheFrame) {
  const std::vector<RgbaPixel> all = {Color(0), Color(1), Color(2), Color(3)};
  const struct {
    const char* Case;
    Bytes File;
    std::vector<RgbaPixel> Pixels;  // of the last frame
  } cases[] = {
      {"whole", kGood, all},
      {"no trailer", Header(2, 2) + Descriptor(0, 0, 2, 2) + kFourPixels, all},
      {"garbage after the frame", kGood + Bytes{'x', 'y', 0x2C}, all},
      // Codes 4 0 1 5: the end code after two pixels.
      {"end code early",
       Header(2, 2) + Descriptor(0, 0, 2, 2) + Data({0x44, 0x0A}) + kTrailer,
       {Color(0), Color(1), kClear, kClear}},
      // Codes 4 0, and the sub-blocks end in the third code.
      {"data runs out",
       Header(2, 2) + Descriptor(0, 0, 2, 2) + Data({0x44}) + kTrailer,
       {Color(0), kClear, kClear, kClear}},
      {"no data at all",
       Header(2, 2) + Descriptor(0, 0, 2, 2) + Bytes{2, 0} + kTrailer,
       {kClear, kClear, kClear, kClear}},
      // Codes 4 2 1 5 over the four colours: the first frame stays where the second one ends.
      {"over an earlier frame",
       Header(2, 2) + Descriptor(0, 0, 2, 2) + kFourPixels + Descriptor(0, 0, 2, 2) +
           Data({0x54, 0x0A}) + kTrailer,
       {Color(2), Color(1), Color(2), Color(3)}},
  };
  for (const auto& c : cases) {
    const std::vector<RgbaImage> frames = Frames(c.File);
    ASSERT_FALSE(frames.empty()) << c.Case;
    EXPECT_EQ(frames.back().Width, 2) << c.Case;
    EXPECT_EQ(Packed(frames.back().Pixels), Packed(c.Pixels)) << c.Case;
  }
}

TEST(GifReaderTest, AFrameFarLargerThanTheCanvasIsClipped) {
  // A 65535 x 65535 frame whose data names one pixel (codes 4 2 5), on a 65535 x 2 canvas;
  // then the four colours with only their first on the canvas.
  const Bytes file = Header(65535, 2) + Descriptor(0, 0, 65535, 65535) + Data({0x54, 0x01}) +
                     Descriptor(65534, 1, 65535, 65535) + kFourPixels + kTrailer;
  const std::vector<RgbaImage> frames = Frames(file, 65535, 255);
  ASSERT_EQ(frames.size(), 2u);
  const std::vector<RgbaPixel>& last = frames[1].Pixels;
  ASSERT_EQ(last.size(), 2u * 65535);
  EXPECT_EQ(Packed({last[0], last[1], last[65535 + 65534]}), Packed({Color(2), kClear, Color(0)}));
}

TEST(GifReaderTest, RectanglesOffTheCanvasChangeNothing) {
  const Bytes first = Header(2, 2) + Descriptor(0, 0, 2, 2) + kFourPixels;
  for (int disposal : {1, 2, 3})
    for (const Bytes& off : {Descriptor(2, 0, 2, 2), Descriptor(0, 2, 2, 2), Descriptor(2, 2, 1, 1),
                             Descriptor(0, 0, 0, 2), Descriptor(1, 1, 2, 0)}) {
      const std::vector<RgbaImage> frames =
          Frames(first + Control(0, disposal) + off + kFourPixels + kTrailer);
      ASSERT_EQ(frames.size(), 2u);
      EXPECT_EQ(Packed(frames[1].Pixels), Packed(frames[0].Pixels)) << "disposal " << disposal;
    }
}

TEST(GifReaderTest, AfterAnErrorNextGivesFalse) {
  const Bytes file = Header(2, 2) + Descriptor(0, 0, 2, 2) + kFourPixels + Descriptor(0, 0, 2, 2) +
                     Data({0xC4, 0x01}) + kTrailer;
  GifFrames reader(file, 2, 2);
  RgbaImage frame;
  EXPECT_TRUE(reader.Next(frame));
  EXPECT_THROW(reader.Next(frame), ImageError);
  EXPECT_FALSE(reader.Next(frame));
}

}  // namespace
