// Animated GIF output: frames of palette indices on one canvas, every frame shown exactly, in
// as few bytes as the following choices give:
// - the colour table holds only the colours the frames show, each once, the most used first,
//   in the smallest size a GIF table can have, in an order that lets frames take few bits
//   (imagefile/gif_color_order.h); each frame's codes take as few bits as the highest entry
//   it uses needs;
// - each frame is coded over what is on screen before it in the fewest bytes among a few ways
//   (imagefile/gif_frame_coder.h).
// The bytes of each GIF block are laid out in imagefile/gif_blocks.h.
#pragma once

#include <array>
#include <bitset>
#include <cstdint>
#include <memory>
#include <span>
#include <stdexcept>
#include <vector>

#include "platform/color.h"

class GifFrameCoder;
struct GifPicture;
class GifSharedWork;

// Raised when frames do not fit the writer: a pixel whose index was not declared shown, a frame
// outside the canvas, a screen of more than 65535 pixels a side.
class GifError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// One frame's picture: Width x Height palette indices, row-major, placed at Left, Top of the
// canvas. The rest of the canvas shows palette index 0.
struct GifFrame {
  int Left = 0;
  int Top = 0;
  int Width = 0;
  int Height = 0;
  std::span<const std::uint8_t> Indices;
};

// What the frames change, gathered over all frames in order before they are written: the colour
// table holds the palette indices shown, ordered so that as many frames as possible change
// pixels only to colours early in the table, since a frame that uses only the first 2^k
// entries codes its pixels in k bits.
class GifColorUse {
 public:
  // The palette indices that the pixels changed by one frame show, and the size of the
  // rectangle around those pixels.
  struct Change {
    std::bitset<256> Indices;
    std::uint64_t Area = 0;
  };

  GifColorUse(int CanvasWidth, int CanvasHeight);

  // Notes the pixels that `Frame` changes on the canvas (on the first frame, every pixel),
  // palette index 0 showing where it leaves the canvas uncovered. GifError for a frame outside
  // the canvas.
  void Note(const GifFrame& Frame);

  const std::vector<Change>& Changes() const { return changes_; }
  // For each palette index, on how many pixels the frames change to it in all.
  const std::array<std::uint64_t, 256>& Pixels() const { return pixels_; }

 private:
  int width_, height_;
  std::shared_ptr<const GifPicture> last_;  // what the frames so far leave on screen
  std::vector<Change> changes_;
  std::array<std::uint64_t, 256> pixels_{};
};

class GifWriter {
 public:
  // A canvas of Width x Height pixels (at least 1 x 1), each shown as Scale x Scale pixels of
  // the file; the colours of `Colors` that `Use` counts (every frame's indices must be among
  // them); LoopCount as GIF stores it (0: loop forever). The ways of coding a large frame are
  // tried on up to Jobs threads; the bytes are the same for every Jobs.
  GifWriter(int Width, int Height, int Scale, std::span<const TColor, 256> Colors,
            const GifColorUse& Use, int LoopCount, int Jobs = 1);
  GifWriter(const GifWriter&) = delete;
  GifWriter& operator=(const GifWriter&) = delete;
  ~GifWriter();

  // Adds the next frame, shown for DelayCentiseconds (0 ... 65535).
  void AddFrame(const GifFrame& Frame, int DelayCentiseconds);

  // Ends the file and hands back its bytes; the writer is spent afterwards.
  std::vector<std::uint8_t> Finish();

 private:
  int width_, height_;
  std::array<std::int16_t, 256> entryOf_;  // palette index -> table entry, -1 if not shown
  std::uint8_t background_ = 0;            // the entry the canvas shows outside frames
  std::unique_ptr<GifSharedWork> shared_;  // shared by the coders, which code one by one
  std::vector<std::unique_ptr<GifFrameCoder>> coders_;  // one for each table order tried
};
