/*
 * Turns frames of a shape file into cursor pictures and passes them to a format's writer.
 * AnimationCursor settles which frame indices to use, has CheckFits refuse what the format cannot
 * hold, lets PicturesOnCanvas decode and centre the frames, and only then calls Format.Write.
 * CheckCursorFits runs the checks alone, and AnimationPictures runs the decoding alone, without
 * those checks. Limits are reported by throwing, damaged frames through the Report callback and an
 * empty result, so callers must handle both.
 */
#include "cursor/animation_cursor.h"

#include <string>

#include "shape/frame_pixels.h"
#include "view/frame_view.h"

namespace {

// Refuses, before anything is decoded, frames larger than the format holds, a hotspot off the
// canvas and a file larger than the format can describe.
void CheckFits(const FileImage& ShapeFile, const CursorFormat& Format, FrameCanvas Canvas,
               CursorHotspot Hotspot, std::size_t Frames) {
  // Every frame is checked, even for a format of one frame, because the canvas takes its sides
  // from the largest frames and each picture is a whole canvas.
  for (int i = 0; i < GetFrameCount(&ShapeFile); ++i) {
    const FrameRecord record = LookUpFrame(ShapeFile, i);
    // A record that is not Ok is passed over here, since its sizes mean nothing; damage is
    // reported during decoding.
    if (!record.Ok() || (record.Width <= Format.MaxSide && record.Height <= Format.MaxSide))
      continue;
    const std::string side = std::to_string(Format.MaxSide);
    throw AnimationError("frame " + std::to_string(i) + " is " + std::to_string(record.Width) +
                         " x " + std::to_string(record.Height) + " pixels; " +
                         std::string(Format.Name) + " holds at most " + side + " x " + side);
  }
  // Coordinates count from 0, so a canvas 32 wide takes X from 0 to 31 and refuses 32. A canvas
  // with a side of 0 refuses every hotspot.
  if (Hotspot.X < 0 || Hotspot.Y < 0 || Hotspot.X >= Canvas.Width || Hotspot.Y >= Canvas.Height) {
    throw AnimationError("the hotspot " + std::to_string(Hotspot.X) + "," +
                         std::to_string(Hotspot.Y) + " lies outside the canvas of " +
                         std::to_string(Canvas.Width) + " x " + std::to_string(Canvas.Height) +
                         " pixels (0,0 to " + std::to_string(Canvas.Width - 1) + "," +
                         std::to_string(Canvas.Height - 1) + ")");
  }
  // The size depends on the canvas, not on each frame's own size, because every picture written
  // fills the canvas.
  const std::uint64_t size = Format.FileSize(Frames, Canvas.Width, Canvas.Height);
  if (size > Format.MaxFileSize) {
    throw AnimationError("the cursor would take " + std::to_string(size) + " bytes; " +
                         std::string(Format.Name) + " holds at most " +
                         std::to_string(Format.MaxFileSize));
  }
}

}  // namespace

CursorPicture PictureOnCanvas(const FrameView& Frame, FrameCanvas Canvas, const TColor* Palette) {
  // The vector starts as all zeros, which is fully transparent, so only the frame's opaque pixels
  // need writing. The cast to size_t widens the product before it is computed.
  CursorPicture picture{Canvas.Width, Canvas.Height,
                        std::vector<std::uint32_t>(std::size_t(Canvas.Width) * Canvas.Height)};
  // The frame must be no larger than the canvas: nothing below clips, so a larger one would write
  // outside the picture.
  const int left = CentredOffset(Canvas.Width, Frame.Width);
  const int top = CentredOffset(Canvas.Height, Frame.Height);
  for (int y = 0; y < Frame.Height; ++y) {
    for (int x = 0; x < Frame.Width; ++x) {
      const std::uint8_t index = Frame.Bytes[std::size_t(y) * Frame.Width + x];
      // Index 0 is skipped before the palette is consulted, so whatever colour Palette[0] holds
      // never shows.
      if (index == 0) continue;
      picture.Pixels[std::size_t(top + y) * Canvas.Width + left + x] =
          OpaqueCursorPixel(Palette[index]);
    }
  }
  return picture;
}

namespace {

// `Frames` of the shape file centred on its canvas. Every damaged frame is reported; then there
// are no pictures.
std::optional<std::vector<CursorPicture>> PicturesOnCanvas(const FileImage& ShapeFile,
                                                           const TColor* Palette,
                                                           std::span<const std::int32_t> Frames,
                                                           const DamagedFrameReport& Report,
                                                           const ProgressReport& Progress) {
  const FrameCanvas canvas = CanvasOfFrames(ShapeFile);
  std::vector<CursorPicture> pictures;
  pictures.reserve(Frames.size());
  FrameDecoder decoder;
  bool damaged = false;
  // The loop runs on after a damaged frame so that each one gets reported, but it stops building
  // pictures, as the result will be dropped anyway.
  for (std::size_t i = 0; i < Frames.size(); ++i) {
    const FrameView view = decoder.Indices(ShapeFile, Frames[i]);
    if (!view.Ok()) {
      // Report may be empty; the damage still leads to nullopt.
      if (Report) Report(Frames[i], DescribeFrameFailure(view));
      damaged = true;
    } else if (!damaged) {
      pictures.push_back(PictureOnCanvas(view, canvas, Palette));
    }
    // Called for damaged frames too and counted from 1, so three frames give 1 of 3, 2 of 3 and 3
    // of 3.
    if (Progress) Progress(i + 1, Frames.size());
  }
  if (damaged) return std::nullopt;
  return pictures;
}

}  // namespace

std::vector<std::uint8_t> AniOfPictures(std::span<const CursorPicture> Frames,
                                        CursorHotspot Hotspot, int DelayMs) {
  // The .ani format counts time in jiffies of 1/60 s, so a delay of 100 ms becomes 6.
  return AniFileBytes(Frames, Hotspot, JiffiesOfMs(DelayMs));
}

std::vector<std::uint8_t> CurOfPictures(std::span<const CursorPicture> Frames,
                                        CursorHotspot Hotspot, int) {
  // Frames must not be empty, as front() on an empty span is undefined. The delay is left unnamed
  // because a still cursor has no use for it; the parameter remains to match CursorWriter.
  return CurFileBytes(Frames.front(), Hotspot);
}

std::uint64_t CurSizeOfPictures(std::size_t, int Width, int Height) {
  // The frame count is ignored because only one picture is written, whatever the shape file holds.
  return CurFileSize(Width, Height);
}

void CheckCursorFits(const FileImage& ShapeFile, const CursorFormat& Format,
                     CursorHotspot Hotspot) {
  CheckFits(ShapeFile, Format, CanvasOfFrames(ShapeFile), Hotspot,
            static_cast<std::size_t>(GetFrameCount(&ShapeFile)));
}

std::optional<std::vector<CursorPicture>> AnimationPictures(const FileImage& ShapeFile,
                                                            const TColor* Palette,
                                                            const DamagedFrameReport& Report) {
  std::vector<std::int32_t> frames(static_cast<std::size_t>(GetFrameCount(&ShapeFile)));
  for (std::size_t i = 0; i < frames.size(); ++i)
    frames[i] = static_cast<std::int32_t>(i);
  // The empty last argument means no progress is reported.
  return PicturesOnCanvas(ShapeFile, Palette, frames, Report, {});
}

std::optional<std::vector<std::uint8_t>> AnimationCursor(
    const FileImage& ShapeFile, const TColor* Palette, const CursorFormat& Format,
    std::int32_t Frame, CursorHotspot Hotspot, const DamagedFrameReport& Report,
    const ProgressReport& Progress, int DelayMs) {
  const int count = GetFrameCount(&ShapeFile);
  const FrameCanvas canvas = CanvasOfFrames(ShapeFile);
  // The frames the file holds: every one, or the one of `Frame`.
  std::vector<std::int32_t> frames;
  if (Format.OneFrame) {
    // Frame matters only on this path; a format of many frames ignores it.
    frames.push_back(BringFrameIndexIntoRange(Frame, count));
  } else {
    for (int i = 0; i < count; ++i)
      frames.push_back(i);
  }
  // Must come before PicturesOnCanvas, so that a refused cursor costs no decoding and sends no
  // damage reports.
  CheckFits(ShapeFile, Format, canvas, Hotspot, frames.size());
  const std::optional<std::vector<CursorPicture>> pictures =
      PicturesOnCanvas(ShapeFile, Palette, frames, Report, Progress);
  if (!pictures) return std::nullopt;
  // The writer's CursorError is rethrown as AnimationError with the same text, so callers need to
  // catch only one type for a refused cursor.
  try {
    return Format.Write(*pictures, Hotspot, DelayMs);
  } catch (const CursorError& error) {
    throw AnimationError(error.what());
  }
}
