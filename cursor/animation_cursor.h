// The cursors of a shape file's animation: every frame centred on the canvas of the largest
// width and height (CanvasOfFrames), as the viewer centres a frame in its area, as the pictures
// of one cursor file (an .ani of every frame, a .cur of one, an X cursor file). The tool's
// cursor command and the web page call these, so both write the same bytes.
//
// Plain C++ without files of its own: the same code runs in the WebAssembly build.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "cursor/cursor_writer.h"
#include "imagefile/animation_files.h"
#include "platform/color.h"
#include "shape/frame_pixels.h"
#include "shape/shape_file.h"
#include "view/frame_view.h"

// Writes the cursor file of pictures, all of one size, each shown for DelayMs.
using CursorWriter = std::vector<std::uint8_t> (*)(std::span<const CursorPicture> Frames,
                                                   CursorHotspot Hotspot, int DelayMs);

// A cursor file format: one row each (the Windows ones below; the tool adds the X cursor file).
struct CursorFormat {
  std::string_view Word;       // as the tool's --format takes it
  std::string_view Extension;  // with its dot, matched in any letter case; "" for none
  std::string_view Name;       // in messages
  std::string_view MimeType;   // for downloads
  int MaxSide;
  bool OneFrame;  // holds one frame only
  std::uint64_t MaxFileSize;
  std::uint64_t (*FileSize)(std::size_t Frames, int Width, int Height);
  CursorWriter Write;
};

// Each frame of an .ani shows for the jiffies nearest to DelayMs.
std::vector<std::uint8_t> AniOfPictures(std::span<const CursorPicture> Frames,
                                        CursorHotspot Hotspot, int DelayMs);
// A .cur of the first picture.
std::vector<std::uint8_t> CurOfPictures(std::span<const CursorPicture> Frames,
                                        CursorHotspot Hotspot, int DelayMs);
std::uint64_t CurSizeOfPictures(std::size_t Frames, int Width, int Height);

inline constexpr CursorFormat kAniCursorFormat = {.Word = "ani",
                                                  .Extension = ".ani",
                                                  .Name = "an .ani cursor",
                                                  .MimeType = "application/x-navi-animation",
                                                  .MaxSide = kMaxWindowsCursorSide,
                                                  .OneFrame = false,
                                                  .MaxFileSize = kMaxAniFileSize,
                                                  .FileSize = AniFileSize,
                                                  .Write = AniOfPictures};
inline constexpr CursorFormat kCurCursorFormat = {.Word = "cur",
                                                  .Extension = ".cur",
                                                  .Name = "a .cur cursor",
                                                  .MimeType = "image/x-icon",
                                                  .MaxSide = kMaxWindowsCursorSide,
                                                  .OneFrame = true,
                                                  .MaxFileSize = kMaxAniFileSize,
                                                  .FileSize = CurSizeOfPictures,
                                                  .Write = CurOfPictures};

// A frame's indices centred on the canvas as the viewer centres it, the picture a cursor file
// holds of it: index 0 and the canvas around the frame transparent, every other index opaque in
// its palette colour.
CursorPicture PictureOnCanvas(const FrameView& Frame, FrameCanvas Canvas, const TColor* Palette);

// The cursor file in `Format` of every frame of `ShapeFile` (at least one), or of frame `Frame`
// (any index, brought into range as the viewer does) for a format of one frame: index 0 and the
// canvas around a frame transparent, every other index opaque in its palette colour. Throws
// AnimationError, before anything is decoded, for frames larger than the format holds, a
// hotspot off the canvas or a file larger than the format can describe. Every damaged frame is
// reported; then there are no bytes (nullopt). Each frame shows for DelayMs.
std::optional<std::vector<std::uint8_t>> AnimationCursor(
    const FileImage& ShapeFile, const TColor* Palette, const CursorFormat& Format,
    std::int32_t Frame, CursorHotspot Hotspot, const DamagedFrameReport& Report,
    const ProgressReport& Progress = {}, int DelayMs = kFramePeriodMs);

// Throws AnimationError as AnimationCursor does before anything is decoded, for a file of every
// frame in `Format`.
void CheckCursorFits(const FileImage& ShapeFile, const CursorFormat& Format, CursorHotspot Hotspot);

// Every frame of `ShapeFile` centred on its canvas, as AnimationCursor makes them, for a writer
// of its own (a theme's). Every damaged frame is reported; then there are no pictures.
std::optional<std::vector<CursorPicture>> AnimationPictures(const FileImage& ShapeFile,
                                                            const TColor* Palette,
                                                            const DamagedFrameReport& Report);
