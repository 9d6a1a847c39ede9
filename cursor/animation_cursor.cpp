#include "cursor/animation_cursor.h"

#include <string>

#include "shape/frame_pixels.h"
#include "view/frame_view.h"

namespace {

// Refuses, before anything is decoded, frames larger than the format holds, a hotspot off the
// canvas and a file larger than the format can describe.
void CheckFits(const FileImage& ShapeFile, const CursorFormat& Format, FrameCanvas Canvas,
               CursorHotspot Hotspot, std::size_t Frames) {
  for (int i = 0; i < GetFrameCount(&ShapeFile); ++i) {
    const FrameRecord record = LookUpFrame(ShapeFile, i);
    if (!record.Ok() || (record.Width <= Format.MaxSide && record.Height <= Format.MaxSide))
      continue;
    const std::string side = std::to_string(Format.MaxSide);
    throw AnimationError("frame " + std::to_string(i) + " is " + std::to_string(record.Width) +
                         " x " + std::to_string(record.Height) + " pixels; " +
                         std::string(Format.Name) + " holds at most " + side + " x " + side);
  }
  if (Hotspot.X < 0 || Hotspot.Y < 0 || Hotspot.X >= Canvas.Width || Hotspot.Y >= Canvas.Height) {
    throw AnimationError("the hotspot " + std::to_string(Hotspot.X) + "," +
                         std::to_string(Hotspot.Y) + " lies outside the canvas of " +
                         std::to_string(Canvas.Width) + " x " + std::to_string(Canvas.Height) +
                         " pixels (0,0 to " + std::to_string(Canvas.Width - 1) + "," +
                         std::to_string(Canvas.Height - 1) + ")");
  }
  const std::uint64_t size = Format.FileSize(Frames, Canvas.Width, Canvas.Height);
  if (size > Format.MaxFileSize) {
    throw AnimationError("the cursor would take " + std::to_string(size) + " bytes; " +
                         std::string(Format.Name) + " holds at most " +
                         std::to_string(Format.MaxFileSize));
  }
}

constexpr int kAniJiffies = kFramePeriodMs * kJiffiesPerSecond / 1000;
static_assert(kFramePeriodMs * kJiffiesPerSecond % 1000 == 0, "a whole number of jiffies");

}  // namespace

CursorPicture PictureOnCanvas(const FrameView& Frame, FrameCanvas Canvas, const TColor* Palette) {
  CursorPicture picture{Canvas.Width, Canvas.Height,
                        std::vector<std::uint32_t>(std::size_t(Canvas.Width) * Canvas.Height)};
  const int left = CentredOffset(Canvas.Width, Frame.Width);
  const int top = CentredOffset(Canvas.Height, Frame.Height);
  for (int y = 0; y < Frame.Height; ++y) {
    for (int x = 0; x < Frame.Width; ++x) {
      const std::uint8_t index = Frame.Bytes[std::size_t(y) * Frame.Width + x];
      if (index == 0) continue;
      picture.Pixels[std::size_t(top + y) * Canvas.Width + left + x] =
          OpaqueCursorPixel(Palette[index]);
    }
  }
  return picture;
}

std::vector<std::uint8_t> AniOfPictures(std::span<const CursorPicture> Frames,
                                        CursorHotspot Hotspot) {
  return AniFileBytes(Frames, Hotspot, kAniJiffies);
}

std::vector<std::uint8_t> CurOfPictures(std::span<const CursorPicture> Frames,
                                        CursorHotspot Hotspot) {
  return CurFileBytes(Frames.front(), Hotspot);
}

std::uint64_t CurSizeOfPictures(std::size_t, int Width, int Height) {
  return CurFileSize(Width, Height);
}

std::optional<std::vector<std::uint8_t>> AnimationCursor(const FileImage& ShapeFile,
                                                         const TColor* Palette,
                                                         const CursorFormat& Format,
                                                         std::int32_t Frame, CursorHotspot Hotspot,
                                                         const DamagedFrameReport& Report,
                                                         const ProgressReport& Progress) {
  const int count = GetFrameCount(&ShapeFile);
  const FrameCanvas canvas = CanvasOfFrames(ShapeFile);
  // The frames the file holds: every one, or the one of `Frame`.
  std::vector<std::int32_t> frames;
  if (Format.OneFrame) {
    frames.push_back(BringFrameIndexIntoRange(Frame, count));
  } else {
    for (int i = 0; i < count; ++i)
      frames.push_back(i);
  }
  CheckFits(ShapeFile, Format, canvas, Hotspot, frames.size());

  // Every damaged frame is reported; then nothing is written.
  std::vector<CursorPicture> pictures;
  pictures.reserve(frames.size());
  FrameDecoder decoder;
  bool damaged = false;
  for (std::size_t i = 0; i < frames.size(); ++i) {
    const FrameView view = decoder.Indices(ShapeFile, frames[i]);
    if (!view.Ok()) {
      if (Report) Report(frames[i], DescribeFrameFailure(view));
      damaged = true;
    } else if (!damaged) {
      pictures.push_back(PictureOnCanvas(view, canvas, Palette));
    }
    if (Progress) Progress(i + 1, frames.size());
  }
  if (damaged) return std::nullopt;
  try {
    return Format.Write(pictures, Hotspot);
  } catch (const CursorError& error) {
    throw AnimationError(error.what());
  }
}
