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

// Writes the cursor file of pictures, all of one size.
using CursorWriter = std::vector<std::uint8_t> (*)(std::span<const CursorPicture> Frames,
                                                   CursorHotspot Hotspot);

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

// Each frame of an .ani shows as long as in the viewer's auto play.
std::vector<std::uint8_t> AniOfPictures(std::span<const CursorPicture> Frames,
                                        CursorHotspot Hotspot);
// A .cur of the first picture.
std::vector<std::uint8_t> CurOfPictures(std::span<const CursorPicture> Frames,
                                        CursorHotspot Hotspot);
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
// reported; then there are no bytes (nullopt).
std::optional<std::vector<std::uint8_t>> AnimationCursor(const FileImage& ShapeFile,
                                                         const TColor* Palette,
                                                         const CursorFormat& Format,
                                                         std::int32_t Frame, CursorHotspot Hotspot,
                                                         const DamagedFrameReport& Report,
                                                         const ProgressReport& Progress = {});
