// shape-tool gif: the whole animation as one animated GIF in the palette's exact colours, each
// frame centred on a canvas of the largest width and height.

#include <string>
#include <string_view>

#include "imagefile/animation_files.h"
#include "imagefile/file_writer.h"  // EFCreateError
#include "tools/shape-tool/cli.h"
#include "tools/shape-tool/commands.h"
#include "tools/shape-tool/data_files.h"

namespace {

// Parses and range-checks the options first, then loads the palette and the shape file, and only
// then builds the animation and hands its bytes to the output. A damaged frame is reported through
// a callback while the animation is built; it does not stop the output but does change the exit
// status. Animation and file-creation errors leave as DataError, wrong options as UsageError.
constexpr OptionSpec kGifOptions[] = {{"--palette", true}, {"-o", true},     {"--delay-ms", true},
                                      {"--scale", true},   {"--loop", true}, {"-j", true},
                                      {"--jobs", true}};

// Most viewers show delays under 20 ms at 100 ms, so shorter ones are refused.
constexpr int kMinDelayMs = 20;
constexpr int kMaxDelayMs = 655350;  // 65535 hundredths of a second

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
  GifOptions options;
  // GIF keeps a delay as a 16-bit count of hundredths of a second, which is where the limit of
  // 65535 * 10 ms comes from.
  options.DelayCentiseconds = GifDelayCentiseconds(delayMs);
  options.Scale = scaleText ? ParseIntInRange(*scaleText, "--scale", 1, kMaxGifScale) : 1;
  options.Loop = loopText ? ParseIntInRange(*loopText, "--loop", 0, kMaxGifLoop) : 0;
  options.Jobs = JobsOption(args);

  // The palette comes first, so when both files are unreadable the user sees the palette's
  // message.
  const PalettePtr palette = LoadPaletteFor(shapeName, paletteName);
  const FileImagePtr shapeFile = LoadShapeFileOrFail(shapeName);
  RequireFrames(*shapeFile, shapeName);

  bool damaged = false;
  try {
    // The animation is complete before WriteOutput starts, so an AnimationError leaves an existing
    // output file untouched.
    WriteOutput(*output, AnimationGif(*shapeFile, std::span<const TColor, 256>(palette.get(), 256),
                                      options, [&](int Index, std::string_view Reason) {
                                        PrintError(DamagedFrameMessage(Index, Reason));
                                        damaged = true;
                                      }));
  } catch (const AnimationError& error) {
    throw DataError(error.what());
  } catch (const EFCreateError& error) {
    throw DataError(error.what());
  }
  // The GIF has been written by now; the error status only tells the caller that some frame was
  // damaged.
  return damaged ? kExitDataError : kExitSuccess;
}
