// GifWriter and its LZW coding, read back by giflib's decoder and composited as a viewer shows
// the frames: every frame must show exactly its picture on the canvas.
#include "imagefile/gif_writer.h"

#include <gif_lib.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "imagefile/gif_blocks.h"
#include "imagefile/gif_lzw.h"
#include "shape/shape_file.h"

namespace {

// A frame to write: its place on the canvas and its palette indices.
struct Frame {
  // A default Frame is 0 x 0 with no indices; the animation cases use it as an empty frame, for
  // which the canvas shows nothing but background.
  int Left = 0, Top = 0, Width = 0, Height = 0;
  // Row-major, one index per pixel, so Width * Height of them for a frame that is to be accepted.
  std::vector<std::uint8_t> Indices;

  GifFrame View() const { return {Left, Top, Width, Height, Indices}; }
};

// 256 different colours; entry 0 is the canvas background.
std::array<TColor, 256> TestColors() {
  // Red is the index itself, so no two entries match even where i * 7 wraps past 255: entry 40 is
  // 40, 215, 24.
  std::array<TColor, 256> colors{};
  for (int i = 0; i < 256; ++i)
    colors[i] = MakeColor(static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(255 - i),
                          static_cast<std::uint8_t>(i * 7));
  return colors;
}

// Both the writer and Expected take their colours from here, so the tests compare colours shown
// and not the indices the writer stored.
const std::array<TColor, 256> kColors = TestColors();

// Width is widened before the multiplication, so the pixel count is computed in std::size_t. A
// width or height of 0 gives no indices.
Frame Filled(int Left, int Top, int Width, int Height, std::uint8_t Index) {
  return {Left, Top, Width, Height, std::vector<std::uint8_t>(std::size_t(Width) * Height, Index)};
}

// Indices drawn from `Palette` at random, seeded by the frame's size so cases are repeatable.
Frame Random(int Left, int Top, int Width, int Height, std::vector<std::uint8_t> Palette) {
  // The place is not part of the seed: two calls with the same size and palette give the same
  // picture. Cases that repeat a frame by repeating the call depend on this.
  std::mt19937 random(Width * 65536 + Height);
  Frame frame = Filled(Left, Top, Width, Height, 0);
  // Palette must not be empty, as its size is the divisor here.
  for (std::uint8_t& index : frame.Indices)
    index = Palette[random() % Palette.size()];
  return frame;
}

// Count may go up to 256; beyond that the cast to a byte would start again from 0.
std::vector<std::uint8_t> Range(int Count) {
  std::vector<std::uint8_t> indices(Count);
  for (int i = 0; i < Count; ++i)
    indices[i] = static_cast<std::uint8_t>(i);
  return indices;
}

// The colours of the canvas with `Frame` on it, row-major.
std::vector<TColor> Expected(const Frame& F, int Width, int Height, int Scale) {
  // Each call starts from bare background, so a frame is expected to show alone, with nothing left
  // of the frames before it.
  std::vector<TColor> canvas(std::size_t(Width) * Scale * Height * Scale, kColors[0]);
  for (int y = 0; y < F.Height * Scale; ++y) {
    for (int x = 0; x < F.Width * Scale; ++x) {
      // One index fills a block of Scale x Scale pixels. For a 3 x 3 frame at 3, 2 on a canvas 9
      // wide with Scale 3, the loop's x = 4, y = 7 lands at column 13, row 13 and takes index 2 *
      // 3 + 1 = 7.
      canvas[std::size_t(F.Top * Scale + y) * Width * Scale + F.Left * Scale + x] =
          kColors[F.Indices[std::size_t(y / Scale) * F.Width + x / Scale]];
    }
  }
  return canvas;
}

// The three vectors grow together in Decode, one entry per image in the file. A result with empty
// vectors also stands for a file that could not be opened.
struct Decoded {
  int TableSize = 0;
  // Each image's rectangle as stored in the file, in enlarged pixels; it can be smaller than the
  // frame handed to the writer.
  std::vector<GifImageDesc> Areas;
  std::vector<int> Delays;
  std::vector<std::vector<TColor>> Screens;  // what each frame shows, composited
};

// The giflib read callback. UserData points to a pair of the bytes and the position reached, which
// moves on with each call so that the next read continues there.
int ReadFromVector(GifFileType* Gif, GifByteType* Data, int Length) {
  auto* source =
      static_cast<std::pair<const std::vector<std::uint8_t>*, std::size_t>*>(Gif->UserData);
  // Near the end this is less than Length, and 0 once all bytes are used; giflib takes a short
  // count as a failed read.
  const int count =
      static_cast<int>(std::min<std::size_t>(Length, source->first->size() - source->second));
  std::copy_n(source->first->data() + source->second, count, Data);
  source->second += count;
  return count;
}

// Decodes with giflib and composites the frames: disposal 1 leaves a frame, 3 restores what it
// covered; transparent pixels keep what is below.
Decoded Decode(const std::vector<std::uint8_t>& Bytes) {
  // giflib keeps the address of this pair as UserData, so it has to live until the file is closed.
  std::pair<const std::vector<std::uint8_t>*, std::size_t> source{&Bytes, 0};
  int error = 0;
  GifFileType* gif = DGifOpen(&source, ReadFromVector, &error);
  EXPECT_NE(gif, nullptr) << GifErrorString(error);
  // EXPECT_NE does not stop the function, so a null handle has to leave here before it is used
  // below.
  if (!gif) return {};
  // Slurping reads all images with their extension blocks into SavedImages, which the loop then
  // walks.
  EXPECT_EQ(DGifSlurp(gif), GIF_OK) << GifErrorString(gif->Error);
  Decoded decoded;
  decoded.TableSize = gif->SColorMap ? gif->SColorMap->ColorCount : 0;
  // This differs from the background, entry 0 of the palette, so canvas pixels that no image
  // paints make the comparison with Expected fail.
  std::vector<TColor> screen(std::size_t(gif->SWidth) * gif->SHeight, 0xFF000000);
  std::vector<TColor> before;
  // Holds the disposal of the image before the current one, since a disposal takes effect when the
  // next image is about to be drawn.
  int disposal = DISPOSAL_UNSPECIFIED;
  for (int i = 0; i < gif->ImageCount; ++i) {
    // Undo the last image first, then save the screen. Saved the other way round, `before` would
    // still contain the image to be removed, and a second restoring image would bring it back.
    if (disposal == DISPOSE_PREVIOUS) screen = before;
    before = screen;
    const SavedImage& image = gif->SavedImages[i];
    GraphicsControlBlock control{};
    // Fails if an image has no graphic control block, so the writer has to put one before each
    // image, the first included.
    EXPECT_EQ(DGifSavedExtensionToGCB(gif, i, &control), GIF_OK);
    disposal = control.DisposalMode;
    EXPECT_TRUE(disposal == DISPOSE_DO_NOT || disposal == DISPOSE_PREVIOUS) << disposal;
    const GifImageDesc& area = image.ImageDesc;
    for (int y = 0; y < area.Height; ++y) {
      for (int x = 0; x < area.Width; ++x) {
        const int index = image.RasterBits[y * area.Width + x];
        // giflib gives -1 as the transparent index when there is none, and then no pixel matches.
        if (index == control.TransparentColor) continue;
        EXPECT_LT(index, decoded.TableSize);
        const GifColorType c = gif->SColorMap->Colors[index];
        screen[std::size_t(area.Top + y) * gif->SWidth + area.Left + x] =
            MakeColor(c.Red, c.Green, c.Blue);
      }
    }
    decoded.Areas.push_back(area);
    decoded.Delays.push_back(control.DelayTime);
    // A copy, taken after painting and before the next image's disposal: this is what a viewer
    // shows during the frame's delay.
    decoded.Screens.push_back(screen);
  }
  // This frees giflib's images and colour tables; from the copies in Areas the tests read just
  // place and size afterwards.
  DGifCloseFile(gif, &error);
  return decoded;
}

// Takes the two passes the writer needs: all frames are noted in a GifColorUse first, then the
// writer is built from it and gets the same frames in order. An index that was not noted would be
// refused by AddFrame.
std::vector<std::uint8_t> Write(const std::vector<Frame>& Frames, int Width, int Height,
                                int Scale = 1, int Jobs = 1) {
  GifColorUse use(Width, Height);
  for (const Frame& frame : Frames)
    use.Note(frame.View());
  GifWriter writer(Width, Height, Scale, kColors, use, 0, Jobs);
  // The delay is the frame's number plus 2, different for each frame, so ExpectExact can tell
  // frames that were swapped or lost.
  for (std::size_t i = 0; i < Frames.size(); ++i)
    writer.AddFrame(Frames[i].View(), static_cast<int>(i) + 2);
  return writer.Finish();
}

// Writes, decodes and compares with the canvas computed directly from the frames.
void ExpectExact(const std::vector<Frame>& Frames, int Width, int Height, int Scale = 1) {
  const Decoded decoded = Decode(Write(Frames, Width, Height, Scale));
  // The writer may not merge or drop frames: an unchanged or empty one needs its own image too.
  // ASSERT leaves before the loop would index past a shorter result.
  ASSERT_EQ(decoded.Screens.size(), Frames.size());
  for (std::size_t i = 0; i < Frames.size(); ++i) {
    EXPECT_EQ(decoded.Delays[i], static_cast<int>(i) + 2);
    EXPECT_TRUE(decoded.Screens[i] == Expected(Frames[i], Width, Height, Scale))
        << "frame " << i << " of " << Frames.size();
  }
}

// One frame covering the canvas: the LZW codes at every code width, across dictionary resets,
// in every table size.
TEST(GifWriter, OneFrameDecodesExactly) {
  // Each picture fills its canvas. Two colours still need 2-bit codes, the smallest size GIF has;
  // four fill a 2-bit table exactly. The 300 x 255 picture has 76,500 random pixels, far more than
  // the 4096 dictionary codes can take in without resets, while the run of one index builds ever
  // longer strings.
  struct Case {
    const char* What;
    Frame Picture;
  } cases[] = {
      {"one pixel", Filled(0, 0, 1, 1, 7)},
      {"two colours, 2-bit codes", Random(0, 0, 61, 17, {0, 9})},
      {"four colours: a full table", Random(0, 0, 100, 30, {0, 1, 2, 3})},
      {"five colours", Random(0, 0, 70, 70, Range(5))},
      {"a long run of one index", Filled(0, 0, 4000, 255, 3)},
      {"random 8-bit indices, many resets", Random(0, 0, 300, 255, Range(256))},
      {"random 7-bit indices", Random(0, 0, 257, 101, Range(128))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    ExpectExact({c.Picture}, c.Picture.Width, c.Picture.Height);
  }
}

// Frames differ in size and place, so going from one to the next has to bring background back
// where the earlier frame was larger.
TEST(GifWriter, AnimationsShowEveryFrameExactly) {
  // Index 0 is among them, so frames also contain pixels that look the same as the bare canvas
  // around them.
  const std::vector<std::uint8_t> few = {0, 1, 2, 5, 6};
  // Frame places and canvas sizes are in pixels before enlarging. Repeated calls of Random with
  // the same size and palette are the same picture, so the noisy 64 x 64 picture comes back
  // unchanged after the 3 x 3 frame, which itself shows on plain background. The case with 256
  // colours uses each palette entry, so no table entry is free for transparency.
  struct Case {
    const char* What;
    int Width, Height, Scale;
    std::vector<Frame> Frames;
  } cases[] = {
      {"frames of varied sizes",
       40,
       20,
       1,
       {Random(10, 5, 20, 10, few), Random(0, 0, 40, 20, few), Random(19, 9, 2, 2, few),
        Random(5, 0, 30, 20, few)}},
      {"the same frame again, then an empty one",
       16,
       16,
       1,
       {Random(0, 0, 16, 16, few), Random(0, 0, 16, 16, few), Frame{}, Frame{}}},
      {"a wide frame between small ones",
       600,
       50,
       1,
       {Random(295, 20, 10, 10, few), Random(0, 0, 600, 50, Range(40)), Random(296, 21, 8, 8, few),
        Random(295, 20, 10, 10, few)}},
      {"small changes on a noisy picture",
       64,
       64,
       1,
       {Random(0, 0, 64, 64, Range(200)), Random(0, 0, 64, 64, Range(200)),
        Random(30, 30, 3, 3, {7}), Random(0, 0, 64, 64, Range(200))}},
      {"enlarged",
       9,
       7,
       3,
       {Random(3, 2, 3, 3, few), Random(0, 0, 9, 7, few), Frame{}, Random(4, 3, 1, 1, few)}},
      {"all 256 colours",
       32,
       32,
       1,
       {Random(0, 0, 32, 32, Range(256)), Random(8, 8, 16, 16, Range(256)),
        Random(0, 0, 32, 32, Range(256))}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    ExpectExact(c.Frames, c.Width, c.Height, c.Scale);
  }
}

// Seeded random animations: frames of random sizes centred on the canvas, some repeating an
// earlier frame or changing a few pixels of the last, in 1 to 256 colours.
TEST(GifWriter, RandomAnimationsShowEveryFrameExactly) {
  for (unsigned seed = 1; seed <= 60; ++seed) {
    SCOPED_TRACE(seed);
    std::mt19937 random(seed);
    // Gives 0 to N - 1; N must be at least 1.
    const auto below = [&](int N) { return static_cast<int>(random() % N); };
    // below(3) / 2 is 0, 0 or 1, so about two thirds of the animations keep scale 1 and the others
    // are doubled.
    const int width = 1 + below(40), height = 1 + below(30), scale = 1 + below(3) / 2;
    const std::vector<std::uint8_t> palette = Range(1 + below(256));
    std::vector<Frame> frames;
    for (int count = 1 + below(12); count > 0; --count) {
      // Kinds 1 and 2 need an earlier frame, so the first one is always drawn anew.
      const int kind = frames.empty() ? 0 : below(4);
      if (kind == 1) {
        // Pushing an element of the vector into the same vector is fine: push_back has to work
        // even if it reallocates.
        frames.push_back(frames[below(static_cast<int>(frames.size()))]);
      } else if (kind == 2 && !frames.back().Indices.empty()) {
        // One to five pixels are drawn again. A draw may hit the same pixel twice or give it the
        // index it had, so this can also produce an unchanged frame.
        Frame changed = frames.back();
        for (int n = 1 + below(5); n > 0; --n)
          changed.Indices[below(static_cast<int>(changed.Indices.size()))] =
              palette[below(static_cast<int>(palette.size()))];
        frames.push_back(changed);
      } else {
        // The upper bounds are included and so is 0, which makes some frames empty and some as
        // large as the canvas.
        const int w = below(width + 1), h = below(height + 1);
        // An odd remainder is rounded towards the left and top: 4 pixels on a canvas 9 wide start
        // at 2.
        Frame frame = Filled((width - w) / 2, (height - h) / 2, w, h, 0);
        for (std::uint8_t& index : frame.Indices)
          index = palette[below(static_cast<int>(palette.size()))];
        frames.push_back(frame);
      }
    }
    ExpectExact(frames, width, height, scale);
  }
}

// Frames large enough that their codings are tried on several threads.
TEST(GifWriter, ThreadsGiveTheSameBytes) {
  Frame first = Random(0, 0, 700, 255, Range(40));
  Frame second = first;
  // Index 41 lies outside Range(40), so each third pixel, 59,500 of 178,500, surely differs from
  // the first frame.
  for (std::size_t i = 0; i < second.Indices.size(); i += 3)
    second.Indices[i] = 41;
  const std::vector<Frame> frames = {first, second, first, Random(100, 0, 500, 255, Range(9))};
  // Written with one job, this is the reference for the other counts.
  const std::vector<std::uint8_t> one = Write(frames, 700, 255);
  for (const int jobs : {2, 5}) {
    SCOPED_TRACE(jobs);
    EXPECT_TRUE(Write(frames, 700, 255, 1, jobs) == one);
  }
  // Equal bytes would not show that they are right, so the animation is decoded as well.
  ExpectExact(frames, 700, 255);
}

// The table is the smallest power of two that holds the colours shown, at least 2: three colours
// take 4 entries, 17 take 32 and 129 take 256.
TEST(GifWriter, TableHoldsOnlyTheColoursShown) {
  struct Case {
    std::vector<std::uint8_t> Indices;
    int TableSize;
  } cases[] = {
      {{0}, 2},        {{4, 9}, 2},       {{4, 9, 200}, 4}, {{1, 2, 3, 4, 5}, 8},
      {Range(17), 32}, {Range(129), 256},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Indices.size());
    // The canvas is just as large as the frame, so no background shows and index 0 is not counted:
    // {4, 9} needs 2 entries, where a third colour would make it 4.
    Frame frame{0, 0, static_cast<int>(c.Indices.size()), 1, c.Indices};
    EXPECT_EQ(Decode(Write({frame}, frame.Width, 1)).TableSize, c.TableSize);
  }
  // Indices of the same colour share one entry.
  std::array<TColor, 256> colors = kColors;
  // Indices 3, 5 and 8 now have two colours between them, so 2 entries are enough; counted by
  // index they would take 4.
  colors[5] = colors[3];
  GifColorUse use(3, 1);
  use.Note({0, 0, 3, 1, std::vector<std::uint8_t>{3, 5, 8}});
  GifWriter writer(3, 1, 1, colors, use, 0);
  writer.AddFrame({0, 0, 3, 1, std::vector<std::uint8_t>{3, 5, 8}}, 10);
  EXPECT_EQ(Decode(writer.Finish()).TableSize, 2);
}

TEST(GifWriter, LaterFramesCoverOnlyWhatChanges) {
  Frame first = Random(0, 0, 50, 40, Range(30));
  Frame second = first;
  // Index 31 is outside Range(30), so both pixels are certain to change. The place is row times
  // width plus column: 10 * 50 + 20 = 520.
  second.Indices[10 * 50 + 20] = 31;  // one pixel at 20, 10
  second.Indices[12 * 50 + 23] = 31;  // and one at 23, 12
  const Decoded decoded = Decode(Write({first, second, second}, 50, 40));
  ASSERT_EQ(decoded.Areas.size(), 3u);
  const auto area = [](const GifImageDesc& D) {
    return std::vector<int>{D.Left, D.Top, D.Width, D.Height};
  };
  EXPECT_EQ(area(decoded.Areas[0]), (std::vector<int>{0, 0, 50, 40}));
  // The smallest rectangle around both pixels: columns 20 to 23 and rows 10 to 12 make 4 x 3.
  EXPECT_EQ(area(decoded.Areas[1]), (std::vector<int>{20, 10, 4, 3}));
  // The unchanged frame still needs an image to carry its delay, so a single pixel is written.
  EXPECT_EQ(area(decoded.Areas[2]), (std::vector<int>{0, 0, 1, 1}));  // nothing changes
}

TEST(GifWriter, RefusesWhatDoesNotFit) {
  GifColorUse use(4, 4);
  use.Note({0, 0, 1, 1, std::vector<std::uint8_t>{1}});  // index 1, and 0 around it
  // A GIF stores its width in 16 bits, so 65535 is the largest.
  EXPECT_THROW(GifWriter(65536, 1, 1, kColors, use, 0), GifError);
  // The limit applies after enlarging: 4096 * 16 is 65536.
  EXPECT_THROW(GifWriter(4096, 1, 16, kColors, use, 0), GifError);
  GifWriter writer(4, 4, 1, kColors, use, 0);
  // Three reasons for refusal in turn: index 2 was never noted, columns 3 and 4 reach past a
  // canvas 4 wide, and two pixels come with one index.
  EXPECT_THROW(writer.AddFrame({0, 0, 1, 1, std::vector<std::uint8_t>{2}}, 1), GifError);
  EXPECT_THROW(writer.AddFrame({3, 0, 2, 1, std::vector<std::uint8_t>{1, 1}}, 1), GifError);
  EXPECT_THROW(writer.AddFrame({0, 0, 2, 1, std::vector<std::uint8_t>{1}}, 1), GifError);
}

// Enlarged frames, changing a little each time, over many threads: the same bytes.
TEST(GifWriter, EnlargedFramesGiveTheSameBytesOnThreads) {
  std::vector<Frame> frames = {Random(0, 0, 120, 90, Range(12))};
  for (int i = 1; i < 6; ++i) {
    Frame next = frames.back();
    // Start and stride change with i: the first pass touches pixels 1, 9, 17 and so on. The new
    // index 12 + i occurs in no earlier frame, so each touched pixel is a real change.
    for (std::size_t p = i; p < next.Indices.size(); p += 7 + i)
      next.Indices[p] = static_cast<std::uint8_t>(12 + i);
    frames.push_back(next);
  }
  const std::vector<std::uint8_t> one = Write(frames, 120, 90, 3);
  EXPECT_TRUE(Write(frames, 120, 90, 3, 4) == one);
  ExpectExact(frames, 120, 90, 3);
}

// The noting pass makes the same checks of place and index count as AddFrame, so a bad frame is
// refused before a writer exists.
TEST(GifColorUse, RefusesAFrameOutsideTheCanvas) {
  GifColorUse use(4, 4);
  EXPECT_THROW(use.Note({3, 0, 2, 1, std::vector<std::uint8_t>{1, 1}}), GifError);
  EXPECT_THROW(use.Note({0, 0, 2, 1, std::vector<std::uint8_t>{1}}), GifError);
}

// An encoder told to give up at a size it does not reach writes what it writes without one;
// one that reaches it stops there.
TEST(GifLzwEncoder, GivesUpOnlyAtTheSizeGiven) {
  const Frame picture = Random(0, 0, 200, 20, Range(16));
  // Returns the size reached if the encoder gave up, otherwise 0 with the result in Codes. After
  // giving up, Finish is not called and Codes stays as it was.
  const auto code = [&](std::size_t GiveUpAt, std::vector<std::uint8_t>& Codes) {
    GifLzwEncoder encoder;
    encoder.Start(4, GiveUpAt);
    // Rows go on being added after the encoder has given up, so Add has to accept that.
    for (int y = 0; y < picture.Height; ++y)
      encoder.Add(std::span(picture.Indices).subspan(y * picture.Width, picture.Width));
    if (encoder.GaveUp()) return encoder.Written();
    encoder.Finish(Codes);
    return std::size_t{0};
  };
  std::vector<std::uint8_t> full, bounded;
  // This call has to come first: the size of `full` sets the limits of the next two.
  EXPECT_EQ(code(SIZE_MAX, full), 0u);
  EXPECT_EQ(code(full.size() + 1, bounded), 0u);
  EXPECT_EQ(bounded, full);
  const std::size_t reached = code(full.size() / 2, bounded);
  // It stops at or after the limit but short of the full size, which shows that it did not code to
  // the end first.
  EXPECT_GE(reached, full.size() / 2);
  EXPECT_LT(reached, full.size());
}

// Renaming the single-index codes gives the codes of the renamed pixels, across dictionary
// resets and with alternatives.
TEST(GifLzwEncoder, RenamedCodesAreThoseOfRenamedPixels) {
  const Frame picture = Random(0, 0, 300, 255, Range(16));
  // The sides are swapped on purpose: the pixel count is the same 76,500, but the seed differs, so
  // the alternatives do not follow the picture.
  const Frame alternatives = Random(0, 0, 255, 300, {3, 9});
  // Reverses the 16 indices in use, 0 with 15 and 3 with 12, and leaves the others alone. It is
  // one to one, so different pixels stay different and the encoder finds the same strings.
  std::array<std::uint8_t, 256> rename{};
  for (int i = 0; i < 256; ++i)
    rename[i] = static_cast<std::uint8_t>(i < 16 ? 15 - i : i);
  const auto code = [&](bool Renamed) {
    std::vector<std::uint8_t> indices = picture.Indices, others = alternatives.Indices;
    if (Renamed) {
      for (std::uint8_t& index : indices)
        index = rename[index];
      for (std::uint8_t& index : others)
        index = rename[index];
    }
    GifLzwEncoder encoder;
    encoder.Start(4);
    // Both streams advance in step, 300 pixels at a time; 76,500 divides evenly into 255 such
    // pieces.
    for (std::size_t at = 0; at < indices.size(); at += 300)
      encoder.Add(std::span(indices).subspan(at, 300), std::span(others).subspan(at, 300));
    std::vector<std::uint8_t> codes;
    encoder.Finish(codes);
    return codes;
  };
  std::vector<std::uint8_t> renamed;
  // Codes for longer strings name dictionary places, which renaming does not move, so replacing
  // the single-index codes is enough.
  GifRenameIndices(code(false), 4, rename, renamed);
  EXPECT_TRUE(renamed == code(true));
}

// The blocks' bytes, field by field.
TEST(GifBlocks, LayOutTheirBytes) {
  using Bytes = std::vector<std::uint8_t>;
  const auto bytes = [](auto Append) {
    Bytes out;
    Append(out);
    return out;
  };
  // Numbers of two bytes are stored low byte first: 300 is 0x2C, 0x01. The screen's 0xA2 has the
  // table flag 0x80 and size field 2, for 2^3 = 8 entries. The control flags hold the disposal
  // shifted by two: 3 * 4 plus 1 for transparency is 0x0D, and 1 * 4 without it is 0x04.
  struct Case {
    const char* What;
    Bytes Written, Expected;
  } cases[] = {
      {"header", bytes([](Bytes& O) { AppendGifHeader(O); }), {'G', 'I', 'F', '8', '9', 'a'}},
      {"screen: 300 x 2, 8 entries, background 5",
       bytes([](Bytes& O) { AppendGifScreenDescriptor(O, 300, 2, 3, 5); }),
       {0x2C, 0x01, 2, 0, 0xA2, 5, 0}},
      {"table: 2 colours padded to 4",
       bytes([](Bytes& O) {
         const TColor table[] = {MakeColor(1, 2, 3), MakeColor(4, 5, 6)};
         // The last argument is the table's bit count: 2 bits mean 4 entries, so 12 bytes come out
         // and the two missing colours are zeros.
         AppendGifColorTable(O, table, 2);
       }),
       {1, 2, 3, 4, 5, 6, 0, 0, 0, 0, 0, 0}},
      {"loop 3 times",
       bytes([](Bytes& O) { AppendGifLoopExtension(O, 3); }),
       {0x21, 0xFF, 11, 'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0', 3, 1, 3, 0, 0}},
      {"control: restore, 2.5 s, transparent 7",
       bytes([](Bytes& O) { AppendGifGraphicControl(O, GifDisposal::RestorePrevious, 250, 7); }),
       {0x21, 0xF9, 4, 0x0D, 250, 0, 7, 0}},
      {"control: leave, no transparency",
       bytes([](Bytes& O) { AppendGifGraphicControl(O, GifDisposal::Leave, 10, -1); }),
       {0x21, 0xF9, 4, 0x04, 10, 0, 0, 0}},
      {"image at 1, 256, 3 x 4",
       bytes([](Bytes& O) { AppendGifImageDescriptor(O, 1, 256, 3, 4); }),
       {0x2C, 1, 0, 0, 1, 3, 0, 4, 0, 0}},
      {"trailer", bytes([](Bytes& O) { AppendGifTrailer(O); }), {0x3B}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    EXPECT_EQ(c.Written, c.Expected);
  }
  // Image data: the code size, then sub-blocks of at most 255 bytes, then an empty one.
  const Bytes codes(300, 9);
  Bytes data;
  AppendGifImageData(data, 3, codes);
  // Code size, a length and 255 bytes, a length and the remaining 45, then the empty block: 304
  // bytes.
  ASSERT_EQ(data.size(), 1 + 1 + 255 + 1 + 45 + 1u);
  EXPECT_EQ(data[0], 3);
  EXPECT_EQ(data[1], 255);
  // The second length byte comes after the code size, the first length and 255 data bytes: 1 + 1 +
  // 255 = 257.
  EXPECT_EQ(data[257], 45);
  EXPECT_EQ(data.back(), 0);
}

}  // namespace
