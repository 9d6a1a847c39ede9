// Cursors for the desktop, as files of the two Windows formats, built in memory:
//
// .cur, one picture at one or more sizes (a reader takes the size it needs):
//   ICONDIR        reserved 0, type 2 (a cursor), the number of entries
//   ICONDIRENTRY   one a size: width and height (a byte each, 0 meaning 256), 0 colours,
//                  reserved 0, the hotspot's x and y (16 bits each), the image's size and its
//                  file offset
//   the images     each: BITMAPINFOHEADER (40 bytes: the width, twice the height for the colour
//   rows
//                  and the mask together, 1 plane, 32 bits, uncompressed), the colour rows in
//                  blue, green, red, alpha, bottom-up, then the AND mask, 1 bit a pixel, set
//                  where the pixel is fully transparent, rows padded to 32 bits, bottom-up
//
// .ani, an animation (RIFF: each chunk a 4-byte id, a 32-bit size, the data, padded to even):
//   RIFF "ACON"
//     "anih"       36 bytes: its size, the frame count, the step count (the same), width,
//                  height, bit count and planes (0: each frame carries its own), the display
//                  rate in jiffies of 1/60 s, flags 1 (the frames are cursor files)
//     "rate"       only where the frames show for different times: one 32-bit count of jiffies
//                  a frame
//     LIST "fram"  one "icon" chunk a frame, each a complete .cur
//   The frames show in order, so no "seq " chunk is written.
//
// Limits: pictures of 1 x 1 to 256 x 256 pixels, the hotspot inside them, every frame with the
// same sizes; an .ani file of at most kMaxAniFileSize bytes, as RIFF's 32-bit sizes can
// describe.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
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

// One size of a cursor's picture: the pixels and the hotspot in them.
struct SizedPicture {
  CursorPicture Picture;
  CursorHotspot Hotspot;
};

// A frame of a cursor at each of its sizes: the same sizes in the same order in every frame.
using CursorFrame = std::vector<SizedPicture>;

// `Picture` with each pixel as Scale x Scale pixels (Scale >= 1).
CursorPicture EnlargedPicture(const CursorPicture& Picture, int Scale);

// The jiffies nearest to `Ms` milliseconds, halves up, at least 1; and the milliseconds nearest
// to `Jiffies`, halves up.
constexpr int JiffiesOfMs(int Ms) {
  const int jiffies = (Ms * kJiffiesPerSecond + 500) / 1000;
  return jiffies < 1 ? 1 : jiffies;
}
constexpr int MsOfJiffies(int Jiffies) {
  return (Jiffies * 1000 + kJiffiesPerSecond / 2) / kJiffiesPerSecond;
}

// What whole jiffies make of `DelaysMs` (one a frame), for the user: "delays of 70, 80, 90 ms
// become 67, 83, 83 ms (whole 1/60 s)" (one number where all are the same), or "" when they
// stay as they are.
std::string AniDelayChange(std::span<const int> DelaysMs);

// Raised for pictures a cursor file cannot hold: none, of different sizes, larger than
// `MaxSide` a side, or a hotspot outside them.
class CursorError : public std::invalid_argument {
 public:
  using std::invalid_argument::invalid_argument;
};

// Throws CursorError unless `Frames` are at least one picture, all of one size from 1 x 1 to
// MaxSide x MaxSide, with `Hotspot` inside.
void CheckCursorPictures(std::span<const CursorPicture> Frames, CursorHotspot Hotspot, int MaxSide);

// Throws CursorError unless `Frames` are at least one, each of the same number of sizes (at least
// one), size K of every frame as wide and high as in the first, at most MaxSide a side, each
// hotspot inside its picture.
void CheckCursorFrames(std::span<const CursorFrame> Frames, int MaxSide);

// The size of a .cur file of one Width x Height picture, and of an .ani file of `Frames` of
// them: what CurFileBytes and AniFileBytes return, known before any picture is made.
std::uint64_t CurFileSize(int Width, int Height);
std::uint64_t AniFileSize(std::size_t Frames, int Width, int Height);

// The bytes of a .cur file of `Picture`. Throws CursorError.
std::vector<std::uint8_t> CurFileBytes(const CursorPicture& Picture, CursorHotspot Hotspot);

// The bytes of a .cur file of one frame at each of its sizes. Throws CursorError.
std::vector<std::uint8_t> CurFileBytes(std::span<const SizedPicture> Sizes);

// The bytes of an .ani file of `Frames` in order, each shown for `Jiffies` (at least 1).
// Throws CursorError, also for a file larger than kMaxAniFileSize.
std::vector<std::uint8_t> AniFileBytes(std::span<const CursorPicture> Frames, CursorHotspot Hotspot,
                                       int Jiffies);

// The bytes of an .ani file of `Frames` (each at every size) in order, frame I shown for
// Jiffies[I] (at least 1; one count a frame). Throws CursorError, also for a file larger than
// kMaxAniFileSize.
std::vector<std::uint8_t> AniFileBytes(std::span<const CursorFrame> Frames,
                                       std::span<const int> Jiffies);
