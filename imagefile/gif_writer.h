// Animated GIF output: frames of palette indices on one canvas, every frame shown exactly, in
// as few bytes as the following choices give:
// - the colour table holds only the colours the frames show, each once, in the smallest size a
//   GIF table can have; an entry left over is the transparent index;
// - the first frame covers the canvas; every later one covers only the rectangle where it
//   differs from what is on screen before it, and inside that rectangle a pixel that stays the
//   same may be coded as transparent or as its colour, whichever continues the LZW string;
// - after each frame, what follows is coded both against that frame and against what it
//   covered (disposal "restore previous"); each frame's pixels both with and without the
//   transparent index. The smallest coding wins.
// When the colours fill a table size exactly, the whole file is made both in that size and in
// the next one up (which leaves room for a transparent index), and the smaller is kept.
#pragma once

#include <array>
#include <bitset>
#include <cstdint>
#include <memory>
#include <span>
#include <stdexcept>
#include <vector>

#include "platform/color.h"

class GifLzwEncoder;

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

// Sets in `Shown` the palette indices that `Frame` shows on a canvas of CanvasWidth x
// CanvasHeight: those of its pixels, and 0 when it leaves part of the canvas uncovered.
void NoteShownIndices(const GifFrame& Frame, int CanvasWidth, int CanvasHeight,
                      std::bitset<256>& Shown);

class GifWriter {
 public:
  // A canvas of Width x Height pixels (at least 1 x 1), each shown as Scale x Scale pixels of
  // the file; the colours of `Colors` whose indices are in `Shown` (every frame's indices must
  // be among them, see NoteShownIndices); LoopCount as GIF stores it (0: loop forever).
  GifWriter(int Width, int Height, int Scale, std::span<const TColor, 256> Colors,
            const std::bitset<256>& Shown, int LoopCount);
  GifWriter(const GifWriter&) = delete;
  GifWriter& operator=(const GifWriter&) = delete;
  ~GifWriter();

  // Adds the next frame, shown for DelayCentiseconds (0 ... 65535).
  void AddFrame(const GifFrame& Frame, int DelayCentiseconds);

  // Ends the file and hands back its bytes; the writer is spent afterwards.
  std::vector<std::uint8_t> Finish();

 private:
  struct Picture;
  class Coding;

  int width_, height_;
  std::array<std::int16_t, 256> tableIndex_;  // palette index -> table entry, -1 if not shown
  std::uint8_t background_ = 0;               // the table entry of palette index 0
  std::vector<std::unique_ptr<Coding>> codings_;
  std::unique_ptr<GifLzwEncoder> encoder_;  // shared by the codings: one dictionary in memory
};
