/*
 * Decodes the frames of a shape file into either one animated GIF or one bitmap of cells. The GIF
 * path goes through the frames twice in index order with a single decoder, so each frame is used
 * up before the next is asked for. The sheet path takes two calls: SheetOfFrames sizes the cells
 * from the frame records alone, and PaintSheet then decodes into that layout, which has to come
 * from the same file. A damaged frame stops neither path.
 */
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
  // Keeps a reference to the shape file, which must outlive this object; the canvas is copied.
  CanvasFrames(const FileImage& ShapeFile, FrameCanvas Canvas)
      : shapeFile_(ShapeFile), canvas_(Canvas) {}

  // Frame `Index` centred as the viewer centres it. A frame that cannot be decoded shows palette
  // entry 0 across the canvas and is reported when `Report` is given. Valid until the next call.
  GifFrame At(int Index, const DamagedFrameReport* Report) {
    const FrameView view = decoder_.Indices(shapeFile_, Index);
    if (!view.Ok()) {
      // Both a null pointer and an empty function mean no report; calling an empty std::function
      // would throw.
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

}  // namespace

std::vector<std::uint8_t> AnimationGif(const FileImage& ShapeFile,
                                       std::span<const TColor, 256> Palette,
                                       const GifOptions& Options, const DamagedFrameReport& Report,
                                       const ProgressReport& Progress) {
  const FrameCanvas canvas = CanvasOfFrames(ShapeFile);
  const int width = canvas.Width, height = canvas.Height;
  const int scale = Options.Scale;
  // Refused before any frame is decoded. At scale 16 a canvas 4095 wide gives 65520 and passes,
  // while 4096 gives 65536 and throws.
  if (width * scale > kMaxGifSide || height * scale > kMaxGifSide) {
    throw AnimationError("the animation would be " + std::to_string(width * scale) + " x " +
                         std::to_string(height * scale) +
                         " pixels; a GIF holds at most 65535 a side");
  }

  // Two passes: the colours the frames show make the colour table at the file's start, then
  // the frames are coded.
  const int count = GetFrameCount(&ShapeFile);
  // Each frame counts once per pass: with 3 frames the first pass reports steps 1 to 3 and the
  // second 4 to 6, of 6.
  const std::uint64_t steps = 2 * std::uint64_t(count);
  CanvasFrames frames(ShapeFile, canvas);
  const auto writer = [&] {
    GifColorUse use(width, height);  // holds a canvas: gone before the frames are coded
    for (int i = 0; i < count; ++i) {
      // No report in this pass, since the second one meets the same damaged frames and would
      // report them again.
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

SheetLayout SheetOfFrames(const FileImage& ShapeFile, int Columns) {
  const int count = GetFrameCount(&ShapeFile);
  // Rows are rounded up: 10 frames in 4 columns give (10 + 3) / 4 = 3 rows. Columns must be at
  // least 1, as it is the divisor.
  SheetLayout sheet{Columns, (count + Columns - 1) / Columns, 0, 0};
  for (int i = 0; i < count; ++i) {
    const FrameRecord record = LookUpFrame(ShapeFile, i);
    // A frame without a usable record adds nothing to the cell size but keeps its cell, because
    // rows come from the full count.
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
  // Margins, unused cells and the cells of damaged frames are never painted later, so they keep
  // this colour.
  std::fill(Bitmap.MutablePixels().begin(), Bitmap.MutablePixels().end(), Palette[0]);
  const std::size_t count = static_cast<std::size_t>(GetFrameCount(&ShapeFile));
  bool allPainted = true;
  RunInOrder<FrameBytes>(
      count, Run.Jobs, Run.Budget,
      [&](std::size_t I) {
        // The indices, in the decoder's buffer and copied out, and the decode buffer.
        const FrameRecord record = LookUpFrame(ShapeFile, static_cast<int>(I));
        // Widened to 64 bits before multiplying. A 100 x 50 frame with a 3000-byte stream counts
        // as 2 * 5000 + 3000 = 13000 bytes.
        return record.Ok() ? 2 * std::uint64_t{record.Width} * record.Height + record.StreamLength
                           : 0;
      },
      [&](std::size_t I) { return DecodeFrameIndices(ShapeFile, static_cast<std::int32_t>(I)); },
      [&](std::size_t I, FrameBytes&& Frame) {
        // Told before the check below, so damaged frames advance the progress too.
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
          // Rows of indices are packed without padding: in a frame 20 wide, row 3 starts at byte
          // 60.
          const std::uint8_t* indices = Frame.Bytes.data() + std::size_t(y) * Frame.Width;
          // An index can be any byte value, so Palette must point to 256 entries.
          for (int x = 0; x < Frame.Width; ++x)
            row[x] = Palette[indices[x]];
        }
      });
  return allPainted;
}
