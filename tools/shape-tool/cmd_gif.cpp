// shape-tool gif: the whole animation as one animated GIF whose colour table is the one the
// frames are painted with, so the picture is exact.

#include <algorithm>
#include <array>
#include <string>
#include <unordered_map>
#include <vector>

#include "imagefile/gif_writer.h"
#include "platform/bitmap.h"
#include "shape/frame_renderer.h"
#include "tools/shape-tool/cli.h"
#include "tools/shape-tool/commands.h"
#include "tools/shape-tool/data_files.h"

namespace {

constexpr OptionSpec kGifOptions[] = {
    {"--palette", true}, {"-o", true}, {"--delay-ms", true}, {"--scale", true}, {"--loop", true}};

constexpr int kMaxGifSide = 65535;
constexpr int kMaxDelayMs = 655350;  // 65535 hundredths of a second

// Canvas size: the largest width and the largest height among the frames' records (at least
// 1 x 1, which GIF readers need). A record that cannot be found adds nothing.
std::pair<int, int> CanvasSize(const FileImage& ShapeFile) {
  int width = 1, height = 1;
  for (int i = 0; i < GetFrameCount(&ShapeFile); ++i) {
    const FrameRecord record = LookUpFrame(ShapeFile, i);
    if (!record.Ok()) continue;
    width = std::max<int>(width, record.Width);
    height = std::max<int>(height, record.Height);
  }
  return {width, height};
}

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
  const std::string* delayText = args.Value("--delay-ms");
  const std::string* scaleText = args.Value("--scale");
  const std::string* loopText = args.Value("--loop");
  const int delayMs = delayText ? ParseIntInRange(*delayText, "--delay-ms", 0, kMaxDelayMs) : 100;
  const int scale = scaleText ? ParseIntInRange(*scaleText, "--scale", 1, 16) : 1;
  const int loop = loopText ? ParseIntInRange(*loopText, "--loop", 0, 65535) : 0;
  // GIF counts delays in hundredths of a second: the nearest one, halves rounded up.
  const int delayCentiseconds = (delayMs + 5) / 10;

  const PalettePtr palette = LoadPaletteFor(shapeName, paletteName);
  const FileImagePtr shapeFile = LoadShapeFileOrFail(shapeName);
  RequireFrames(*shapeFile, shapeName);

  const auto [width, height] = CanvasSize(*shapeFile);
  if (width * scale > kMaxGifSide || height * scale > kMaxGifSide) {
    throw DataError("the animation would be " + std::to_string(width * scale) + " x " +
                    std::to_string(height * scale) + " pixels; a GIF holds at most 65535 a side");
  }

  // Each colour goes back to the first palette index that paints it.
  const std::span<const TColor, 256> colors(palette.get(), 256);
  std::unordered_map<TColor, std::uint8_t> indexOf;
  for (int i = 0; i < 256; ++i)
    indexOf.emplace(colors[i], static_cast<std::uint8_t>(i));

  GifWriter writer(width, height, scale, colors, loop);
  std::vector<std::uint8_t> canvas(std::size_t(width) * height);
  TBitmap bitmap;
  bool allPainted = true;
  const int count = GetFrameCount(shapeFile.get());
  for (int i = 0; i < count; ++i) {
    DrawFrame(shapeFile.get(), palette.get(), i, &bitmap, [&](std::string_view Reason) {
      allPainted = false;
      PrintError(DamagedFrameMessage(i, Reason));
    });
    // Centred as the viewer centres a frame: half the size difference, rounded toward zero.
    // The rest of the canvas, and a frame that failed, show palette entry 0.
    std::fill(canvas.begin(), canvas.end(), 0);
    const int left = (width - bitmap.Width()) / 2, top = (height - bitmap.Height()) / 2;
    for (int y = 0; y < bitmap.Height(); ++y) {
      for (int x = 0; x < bitmap.Width(); ++x) {
        const auto found = indexOf.find(bitmap.Canvas()->GetPixel(x, y));
        canvas[std::size_t(top + y) * width + left + x] =
            found == indexOf.end() ? 0 : found->second;
      }
    }
    writer.AddFrame(canvas, delayCentiseconds);
  }
  try {
    SaveBytesToFile(*output, writer.Finish());
  } catch (const EFCreateError& error) {
    throw DataError(error.what());
  }
  return allPainted ? kExitSuccess : kExitDataError;
}
