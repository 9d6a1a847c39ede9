// shape-tool decode: the pixel stream of one frame, exactly as the decompressor produces it for
// the renderer.

#include "shape/frame_pixels.h"
#include "tools/shape-tool/cli.h"
#include "tools/shape-tool/commands.h"
#include "tools/shape-tool/data_files.h"

namespace {

constexpr OptionSpec kDecodeOptions[] = {{"--frame", true}, {"-o", true}};

}  // namespace

int RunDecode(std::span<const char* const> Args) {
  const ParsedArgs args = ParseArgs(Args, kDecodeOptions);
  if (args.Help) {
    PrintUsage();
    return kExitSuccess;
  }
  const std::string fileName = SingleFileArgument(args, kDefaultShapeFile);
  const std::string* frameText = args.Value("--frame");
  if (!frameText) throw UsageError("decode needs --frame N");
  const std::int32_t frame = ParseInt32(*frameText, "--frame");
  const std::string output = args.Has("-o") ? *args.Value("-o") : "-";
  CheckOutputName(output, "-o");

  const FileImagePtr shapeFile = LoadShapeFileOrFail(fileName);
  RequireFrames(*shapeFile, fileName);
  const int count = GetFrameCount(shapeFile.get());
  if (frame < 0 || frame >= count) {
    throw UsageError("frame " + std::to_string(frame) + " is not in 0 ... " +
                     std::to_string(count - 1));
  }

  const FrameBytes decoded = DecodeFrameStream(*shapeFile, frame);
  if (!decoded.Ok()) throw DataError(DamagedFrameMessage(frame, DescribeFrameFailure(decoded)));

  // Nothing is written until the frame has decoded, so damaged data leaves no file behind.
  WriteOutput(output, decoded.Bytes);
  return kExitSuccess;
}
