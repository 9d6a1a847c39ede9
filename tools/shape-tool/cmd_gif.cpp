// shape-tool gif: the whole animation as one animated GIF in the palette's exact colours, each
// frame centred on a canvas of the largest width and height.

#include <memory>
#include <string>

#include "imagefile/file_writer.h"  // EFCreateError
#include "imagefile/gif_writer.h"
#include "shape/frame_pixels.h"
#include "tools/shape-tool/cli.h"
#include "tools/shape-tool/commands.h"
#include "tools/shape-tool/data_files.h"
#include "view/frame_view.h"

namespace {

constexpr OptionSpec kGifOptions[] = {{"--palette", true}, {"-o", true},     {"--delay-ms", true},
                                      {"--scale", true},   {"--loop", true}, {"-j", true},
                                      {"--jobs", true}};

constexpr int kMaxGifSide = 65535;
// Most viewers show delays under 20 ms at 100 ms, so shorter ones are refused.
constexpr int kMinDelayMs = 20;
constexpr int kMaxDelayMs = 655350;  // 65535 hundredths of a second

// The frames of a shape file as pictures on the canvas, decoded one at a time.
class CanvasFrames {
 public:
  CanvasFrames(const FileImage& ShapeFile, int Width, int Height)
      : shapeFile_(ShapeFile), width_(Width), height_(Height) {}

  // Frame `Index` centred as the viewer centres it. A frame that cannot be decoded shows palette
  // entry 0 across the canvas and is reported when `Report` is set. Valid until the next call.
  GifFrame At(int Index, bool Report) {
    const FrameView view = decoder_.Indices(shapeFile_, Index);
    if (!view.Ok()) {
      if (Report) PrintError(DamagedFrameMessage(Index, DescribeFrameFailure(view)));
      damaged_ = damaged_ || Report;
      return {};
    }
    return {CentredOffset(width_, view.Width), CentredOffset(height_, view.Height), view.Width,
            view.Height, view.Bytes};
  }

  bool AnyReportedDamaged() const { return damaged_; }

 private:
  const FileImage& shapeFile_;
  int width_, height_;
  FrameDecoder decoder_;
  bool damaged_ = false;
};

}  // namespace

int RunGif(std::span<const char* const> Args) {
  const ParsedArgs args = ParseArgs(Args, kGifOptions);
  if (args.Help) {
    PrintUsage();
    return kExitSuccess;
  }
  const std::string shapeName = SingleFileArgument(args, kDefaultShapeFile);
  const std::string* paletteName = args.Value("--palette");
  const std::string* output = args.Value("-o");
  if (!output) throw UsageError("gif needs -o OUT.gif");
  CheckOutputName(*output, "-o");
  const std::string* delayText = args.Value("--delay-ms");
  const std::string* scaleText = args.Value("--scale");
  const std::string* loopText = args.Value("--loop");
  const int delayMs = delayText
                          ? ParseIntInRange(*delayText, "--delay-ms", kMinDelayMs, kMaxDelayMs)
                          : kFramePeriodMs;
  const int scale = scaleText ? ParseIntInRange(*scaleText, "--scale", 1, 16) : 1;
  const int loop = loopText ? ParseIntInRange(*loopText, "--loop", 0, 65535) : 0;
  const int jobs = JobsOption(args);
  // GIF counts delays in hundredths of a second: the nearest one, halves rounded up.
  const int delayCentiseconds = (delayMs + 5) / 10;

  const PalettePtr palette = LoadPaletteFor(shapeName, paletteName);
  const FileImagePtr shapeFile = LoadShapeFileOrFail(shapeName);
  RequireFrames(*shapeFile, shapeName);

  const FrameCanvas canvas = CanvasOfFrames(*shapeFile);
  const int width = canvas.Width, height = canvas.Height;  // captured below, so not bound
  if (width * scale > kMaxGifSide || height * scale > kMaxGifSide) {
    throw DataError("the animation would be " + std::to_string(width * scale) + " x " +
                    std::to_string(height * scale) + " pixels; a GIF holds at most 65535 a side");
  }

  // Two passes: the colours the frames show make the colour table at the file's start, then
  // the frames are coded.
  const int count = GetFrameCount(shapeFile.get());
  CanvasFrames frames(*shapeFile, width, height);
  const auto writer = [&] {
    GifColorUse use(width, height);  // holds a canvas: gone before the frames are coded
    for (int i = 0; i < count; ++i)
      use.Note(frames.At(i, false));
    return std::make_unique<GifWriter>(
        width, height, scale, std::span<const TColor, 256>(palette.get(), 256), use, loop, jobs);
  }();
  for (int i = 0; i < count; ++i)
    writer->AddFrame(frames.At(i, true), delayCentiseconds);
  try {
    WriteOutput(*output, writer->Finish());
  } catch (const EFCreateError& error) {
    throw DataError(error.what());
  }
  return frames.AnyReportedDamaged() ? kExitDataError : kExitSuccess;
}
