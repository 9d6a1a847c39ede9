// Whole-animation outputs of a shape file: every frame centred on the canvas of the largest
// width and height (CanvasOfFrames), as the viewer centres a frame in its area, written as one
// animated GIF; or every frame centred in its cell of one sprite sheet. The tool's gif and
// export --sheet commands and the web page call these, so both write the same bytes; the
// cursors of an animation are in cursor/animation_cursor.h.
//
// Plain C++ without files of its own, on one thread unless told otherwise: the same code runs in
// the WebAssembly build.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "imagefile/sheet.h"
#include "platform/bitmap.h"
#include "platform/color.h"
#include "shape/shape_file.h"
#include "view/frame_view.h"

// Raised when the animation does not fit the output; the message says why, as the user reads it
// ("the animation would be 70000 x 16 pixels; a GIF holds at most 65535 a side").
class AnimationError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Called for each frame that cannot be decoded, in order, with its index and why.
using DamagedFrameReport = std::function<void(int Index, std::string_view Reason)>;

// Called as the work goes on: `Done` of `Total` steps (a frame decoded, coded or written).
using ProgressReport = std::function<void(std::uint64_t Done, std::uint64_t Total)>;

// --- Animated GIF ---

inline constexpr std::string_view kGifExtension = ".gif";
inline constexpr std::string_view kGifMimeType = "image/gif";
inline constexpr int kMaxGifScale = 16;
inline constexpr int kMaxGifLoop = 65535;

// GIF counts delays in hundredths of a second: the nearest one to `Ms`, halves rounded up.
constexpr int GifDelayCentiseconds(int Ms) {
  return (Ms + 5) / 10;
}

struct GifOptions {
  int DelayCentiseconds = GifDelayCentiseconds(kFramePeriodMs);
  int Scale = 1;  // each canvas pixel as Scale x Scale pixels of the file (1 ... kMaxGifScale)
  int Loop = 0;   // as GIF stores it: 0 loops forever
  int Jobs = 1;   // threads for coding large frames; the bytes are the same for any number
};

// The GIF of every frame of `ShapeFile` (at least one) in the palette's exact colours. A frame
// that cannot be decoded shows palette entry 0 across the canvas and is reported. Throws
// AnimationError when the scaled canvas is larger than a GIF holds.
std::vector<std::uint8_t> AnimationGif(const FileImage& ShapeFile,
                                       std::span<const TColor, 256> Palette,
                                       const GifOptions& Options, const DamagedFrameReport& Report,
                                       const ProgressReport& Progress = {});

// --- Sprite sheets ---

// The cells of a sheet of every frame of `ShapeFile` in `Columns` columns (1 ... kMaxFrameCount):
// as large as the largest frame whose record is found; no pixels when no frame has any. Throws
// AnimationError when the sheet would be larger than a sheet may be.
SheetLayout SheetOfFrames(const FileImage& ShapeFile, int Columns);

// How PaintSheet decodes frames: on `Jobs` threads, the frames in flight holding at most
// `Budget` bytes; the sheet is the same for every number.
struct SheetRun {
  int Jobs = 1;
  std::uint64_t Budget = 64ull << 20;
};

// Every frame painted into its cell of `Sheet` (from SheetOfFrames), centred as the viewer
// centres it, the rest in palette entry 0; a frame that cannot be decoded is reported and its
// cell left empty. Frames are drawn and reported in order. Returns whether every frame painted.
bool PaintSheet(const FileImage& ShapeFile, const TColor* Palette, const SheetLayout& Sheet,
                TBitmap& Bitmap, const DamagedFrameReport& Report, const SheetRun& Run = {},
                const ProgressReport& Progress = {});
