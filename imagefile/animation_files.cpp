#include "imagefile/animation_files.h"

#include <algorithm>
#include <memory>
#include <string>

#include "imagefile/gif_writer.h"
#include "parallel/parallel.h"
#include "shape/frame_pixels.h"

namespace {

constexpr int kMaxGifSide = 65535;

// The frames of a shape file as pictures on the canvas, decoded one at a time.
class CanvasFrames {
 public:
  CanvasFrames(const FileImage& ShapeFile, FrameCanvas Canvas)
      : shapeFile_(ShapeFile), canvas_(Canvas) {}

  // Frame `Index` centred as the viewer centres it. A frame that cannot be decoded shows palette
  // entry 0 across the canvas and is reported when `Report` is given. Valid until the next call.
  GifFrame At(int Index, const DamagedFrameReport* Report) {
    const FrameView view = decoder_.Indices(shapeFile_, Index);
    if (!view.Ok()) {
      if (Report && *Report) (*Report)(Index, DescribeFrameFailure(view));
      return {};
    }
    return {CentredOffset(canvas_.Width, view.Width), CentredOffset(canvas_.Height, view.Height),
            view.Width, view.Height, view.Bytes};
  }

 private:
  const FileImage& shapeFile_;
  FrameCanvas canvas_;
  FrameDecoder decoder_;
};

void Tell(const ProgressReport& Progress, std::uint64_t Done, std::uint64_t Total) {
  if (Progress) Progress(Done, Total);
}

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

std::vector<std::uint8_t> AnimationGif(const FileImage& ShapeFile,
                                       std::span<const TColor, 256> Palette,
                                       const GifOptions& Options, const DamagedFrameReport& Report,
                                       const ProgressReport& Progress) {
  const FrameCanvas canvas = CanvasOfFrames(ShapeFile);
  const int width = canvas.Width, height = canvas.Height;
  const int scale = Options.Scale;
  if (width * scale > kMaxGifSide || height * scale > kMaxGifSide) {
    throw AnimationError("the animation would be " + std::to_string(width * scale) + " x " +
                         std::to_string(height * scale) +
                         " pixels; a GIF holds at most 65535 a side");
  }

  // Two passes: the colours the frames show make the colour table at the file's start, then
  // the frames are coded.
  const int count = GetFrameCount(&ShapeFile);
  const std::uint64_t steps = 2 * std::uint64_t(count);
  CanvasFrames frames(ShapeFile, canvas);
  const auto writer = [&] {
    GifColorUse use(width, height);  // holds a canvas: gone before the frames are coded
    for (int i = 0; i < count; ++i) {
      use.Note(frames.At(i, nullptr));
      Tell(Progress, i + 1, steps);
    }
    return std::make_unique<GifWriter>(width, height, scale, Palette, use, Options.Loop,
                                       Options.Jobs);
  }();
  for (int i = 0; i < count; ++i) {
    writer->AddFrame(frames.At(i, &Report), Options.DelayCentiseconds);
    Tell(Progress, std::uint64_t(count) + i + 1, steps);
  }
  return writer->Finish();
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
    Tell(Progress, i + 1, frames.size());
  }
  if (damaged) return std::nullopt;
  try {
    return Format.Write(pictures, Hotspot);
  } catch (const CursorError& error) {
    throw AnimationError(error.what());
  }
}

SheetLayout SheetOfFrames(const FileImage& ShapeFile, int Columns) {
  const int count = GetFrameCount(&ShapeFile);
  SheetLayout sheet{Columns, (count + Columns - 1) / Columns, 0, 0};
  for (int i = 0; i < count; ++i) {
    const FrameRecord record = LookUpFrame(ShapeFile, i);
    if (!record.Ok()) continue;
    sheet.CellWidth = std::max<int>(sheet.CellWidth, record.Width);
    sheet.CellHeight = std::max<int>(sheet.CellHeight, record.Height);
  }
  // Frames without pixels make an empty sheet.
  if (sheet.CellWidth == 0 || sheet.CellHeight == 0) sheet.CellWidth = sheet.CellHeight = 0;
  if (const std::string tooLarge = SheetTooLarge(sheet.Width(), sheet.Height());
      !tooLarge.empty()) {
    throw AnimationError("the frames would make " + tooLarge + " (" +
                         std::to_string(sheet.Columns) + " x " + std::to_string(sheet.Rows) +
                         " cells of " + std::to_string(sheet.CellWidth) + " x " +
                         std::to_string(sheet.CellHeight) + ")");
  }
  return sheet;
}

bool PaintSheet(const FileImage& ShapeFile, const TColor* Palette, const SheetLayout& Sheet,
                TBitmap& Bitmap, const DamagedFrameReport& Report, const SheetRun& Run,
                const ProgressReport& Progress) {
  Bitmap.SetSizeForOverwrite(static_cast<int>(Sheet.Width()), static_cast<int>(Sheet.Height()));
  std::fill(Bitmap.MutablePixels().begin(), Bitmap.MutablePixels().end(), Palette[0]);
  const std::size_t count = static_cast<std::size_t>(GetFrameCount(&ShapeFile));
  bool allPainted = true;
  RunInOrder<FrameBytes>(
      count, Run.Jobs, Run.Budget,
      [&](std::size_t I) {
        // The indices, in the decoder's buffer and copied out, and the decode buffer.
        const FrameRecord record = LookUpFrame(ShapeFile, static_cast<int>(I));
        return record.Ok() ? 2 * std::uint64_t{record.Width} * record.Height + record.StreamLength
                           : 0;
      },
      [&](std::size_t I) { return DecodeFrameIndices(ShapeFile, static_cast<std::int32_t>(I)); },
      [&](std::size_t I, FrameBytes&& Frame) {
        Tell(Progress, I + 1, count);
        if (!Frame.Ok()) {
          if (Report) Report(static_cast<int>(I), DescribeFrameFailure(Frame));
          allPainted = false;
          return;
        }
        const std::int64_t left = Sheet.CellLeft(I) + CentredOffset(Sheet.CellWidth, Frame.Width);
        const std::int64_t top = Sheet.CellTop(I) + CentredOffset(Sheet.CellHeight, Frame.Height);
        for (int y = 0; y < Frame.Height; ++y) {
          TColor* row = Bitmap.ScanLine(static_cast<int>(top + y)) + left;
          const std::uint8_t* indices = Frame.Bytes.data() + std::size_t(y) * Frame.Width;
          for (int x = 0; x < Frame.Width; ++x)
            row[x] = Palette[indices[x]];
        }
      });
  return allPainted;
}
