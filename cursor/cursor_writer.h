// Cursors for the desktop, as files of the two Windows formats, built in memory:
//
// .cur, one picture:
//   ICONDIR        reserved 0, type 2 (a cursor), 1 entry
//   ICONDIRENTRY   width and height (a byte each, 0 meaning 256), 0 colours, reserved 0, the
//                  hotspot's x and y (16 bits each), the image's size and its file offset
//   the image      BITMAPINFOHEADER (40 bytes: the width, twice the height for the colour rows
//                  and the mask together, 1 plane, 32 bits, uncompressed), the colour rows in
//                  blue, green, red, alpha, bottom-up, then the AND mask, 1 bit a pixel, set
//                  where the pixel is fully transparent, rows padded to 32 bits, bottom-up
//
// .ani, an animation (RIFF: each chunk a 4-byte id, a 32-bit size, the data, padded to even):
//   RIFF "ACON"
//     "anih"       36 bytes: its size, the frame count, the step count (the same), width,
//                  height, bit count and planes (0: each frame carries its own), the display
//                  rate in jiffies of 1/60 s, flags 1 (the frames are cursor files)
//     LIST "fram"  one "icon" chunk a frame, each a complete .cur
//   Every frame shows for the same rate, in order, so no "rate" or "seq " chunk is written.
//
// Limits: pictures of 1 x 1 to 256 x 256 pixels, all of one size, the hotspot inside them; an
// .ani file of at most kMaxAniFileSize bytes, as RIFF's 32-bit sizes can describe.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <vector>

#include "platform/color.h"

// The largest side of a picture in a .cur or .ani file.
inline constexpr int kMaxWindowsCursorSide = 256;

inline constexpr std::uint64_t kMaxAniFileSize = 0xFFFFFFFFu;

// An .ani file counts its display rate in jiffies of 1/60 s.
inline constexpr int kJiffiesPerSecond = 60;

// One picture of a cursor: Width x Height pixels, row-major from the top, each 0xAARRGGBB with
// straight (not premultiplied) alpha.
struct CursorPicture {
  int Width = 0;
  int Height = 0;
  std::vector<std::uint32_t> Pixels;
};

// The pixel of a cursor picture that shows `Color` fully opaque; 0 is fully transparent.
constexpr std::uint32_t OpaqueCursorPixel(TColor Color) {
  return 0xFF000000u | std::uint32_t{RedOf(Color)} << 16 | std::uint32_t{GreenOf(Color)} << 8 |
         BlueOf(Color);
}

// The point of a picture that the pointer's position names, in its pixels from the top left.
struct CursorHotspot {
  int X = 0;
  int Y = 0;
};

// Raised for pictures a cursor file cannot hold: none, of different sizes, larger than
// `MaxSide` a side, or a hotspot outside them.
class CursorError : public std::invalid_argument {
 public:
  using std::invalid_argument::invalid_argument;
};

// Throws CursorError unless `Frames` are at least one picture, all of one size from 1 x 1 to
// MaxSide x MaxSide, with `Hotspot` inside.
void CheckCursorPictures(std::span<const CursorPicture> Frames, CursorHotspot Hotspot, int MaxSide);

// The size of a .cur file of one Width x Height picture, and of an .ani file of `Frames` of
// them: what CurFileBytes and AniFileBytes return, known before any picture is made.
std::uint64_t CurFileSize(int Width, int Height);
std::uint64_t AniFileSize(std::size_t Frames, int Width, int Height);

// The bytes of a .cur file of `Picture`. Throws CursorError.
std::vector<std::uint8_t> CurFileBytes(const CursorPicture& Picture, CursorHotspot Hotspot);

// The bytes of an .ani file of `Frames` in order, each shown for `Jiffies` (at least 1).
// Throws CursorError, also for a file larger than kMaxAniFileSize.
std::vector<std::uint8_t> AniFileBytes(std::span<const CursorPicture> Frames, CursorHotspot Hotspot,
                                       int Jiffies);
