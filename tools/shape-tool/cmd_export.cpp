// shape-tool export: paints frames with the renderer and writes them as the viewer's
// "Save frame" and "Save all" do, as BMP (the viewer's bytes) or PNG, or all of them into the
// cells of one sprite sheet.

#include <string>
#include <vector>

#include "imagefile/animation_files.h"
#include "imagefile/file_writer.h"
#include "imagefile/image_formats.h"
#include "parallel/parallel.h"
#include "platform/bitmap.h"
#include "shape/export_name.h"
#include "shape/frame_renderer.h"
#include "tools/shape-tool/cli.h"
#include "tools/shape-tool/commands.h"
#include "tools/shape-tool/data_files.h"
#include "view/frame_view.h"

namespace {

constexpr OptionSpec kExportOptions[] = {{"--palette", true}, {"--frame", true}, {"--all", false},
                                         {"--sheet", true},   {"-o", true},      {"--format", true},
                                         kJobsOption,         kJobsLongOption};

// The file image of a painted bitmap in the chosen format.
using BitmapEncoder = std::vector<std::uint8_t> (*)(const TBitmap&);

// --format when given, otherwise the format OUT's extension names (BMP for any other name).
BitmapEncoder ChooseEncoder(const std::string* Format, const std::string& Output) {
  if (!Format) return ImageFormatOfName(Output).Encode;
  if (const ImageFormat* format = FindImageFormat(*Format)) return format->Encode;
  throw UsageError("option --format: '" + *Format + "' is neither " + ImageFormatWords(" nor "));
}

// One frame painted and encoded, as the bitmap stood after painting, even when painting
// failed (0 bytes when it failed before the bitmap was sized).
struct PaintedFrame {
  int Index = 0;        // the frame painted, the index brought into range
  std::string Failure;  // why painting failed; empty when it did not
  std::vector<std::uint8_t> Bytes;
};

PaintedFrame PaintFrame(const FileImage& ShapeFile, const TColor* Palette, std::int32_t FrameIndex,
                        BitmapEncoder Encode) {
  PaintedFrame painted;
  painted.Index = BringFrameIndexIntoRange(FrameIndex, GetFrameCount(&ShapeFile));
  TBitmap bitmap;
  DrawFrame(&ShapeFile, Palette, FrameIndex, &bitmap,
            [&](std::string_view Reason) { painted.Failure = Reason; });
  painted.Bytes = Encode(bitmap);
  return painted;
}

// Reports a failed frame and writes the file ("-": standard output). Returns whether the frame
// painted; a write failure throws and stops the export.
bool WriteFrame(const PaintedFrame& Frame, const std::string& FileName) {
  if (!Frame.Failure.empty()) PrintError(DamagedFrameMessage(Frame.Index, Frame.Failure));
  WriteOutput(FileName, Frame.Bytes);
  return Frame.Failure.empty();
}

// The bytes painting and encoding a frame holds at once, 8 a pixel and its decode buffer: the
// painted bitmap (4 a pixel), and the file bytes: BMP's 3 a pixel, or PNG's rows of 3 a pixel
// and its compressed output, held within the fourth for the frames of a cursor.
std::uint64_t FrameCost(const FileImage& ShapeFile, int Index) {
  const FrameRecord record = LookUpFrame(ShapeFile, Index);
  if (!record.Ok()) return 0;
  return std::uint64_t{record.Width} * record.Height * (sizeof(TColor) + 4) + record.StreamLength;
}

}  // namespace

int RunExport(std::span<const char* const> Args) {
  const ParsedArgs args = ParseArgs(Args, kExportOptions);
  if (args.Help) {
    PrintUsage();
    return kExitSuccess;
  }
  const std::string shapeName = SingleFileArgument(args, kDefaultShapeFile);
  const std::string* paletteName = args.Value("--palette");
  const std::string* frameText = args.Value("--frame");
  const bool all = args.Has("--all");
  const std::string* sheetText = args.Value("--sheet");
  const std::string* output = args.Value("-o");
  if (int(frameText != nullptr) + int(all) + int(sheetText != nullptr) > 1) {
    throw UsageError("give one of --frame N, --all and --sheet COLS");
  }
  if (!frameText && !all && !sheetText) {
    throw UsageError("export needs --frame N, --all or --sheet COLS");
  }
  if (!output) throw UsageError("export needs -o OUT");
  CheckOutputName(*output, "-o", all ? "with --all" : nullptr);
  const std::int32_t frame = frameText ? ParseInt32(*frameText, "--frame") : 0;
  const int columns =
      sheetText ? ParseIntInRange(*sheetText, "--sheet", 1, static_cast<int>(kMaxFrameCount)) : 0;
  const BitmapEncoder encode = ChooseEncoder(args.Value("--format"), *output);
  const int jobs = JobsOption(args);

  // The viewer's order: palette first, then the shape file, which must have frames.
  const PalettePtr palette = LoadPaletteFor(shapeName, paletteName);
  const FileImagePtr shapeFile = LoadShapeFileOrFail(shapeName);
  RequireFrames(*shapeFile, shapeName);

  bool allPainted = true;
  try {
    if (all) {
      // Frames painted on `jobs` threads, reported and written in order.
      RunInOrder<PaintedFrame>(
          static_cast<std::size_t>(GetFrameCount(shapeFile.get())), jobs, kInFlightBudget,
          [&](std::size_t I) { return FrameCost(*shapeFile, static_cast<int>(I)); },
          [&](std::size_t I) {
            return PaintFrame(*shapeFile, palette.get(), static_cast<std::int32_t>(I), encode);
          },
          [&](std::size_t I, PaintedFrame&& Frame) {
            allPainted &= WriteFrame(Frame, NumberedFileName(*output, static_cast<int>(I)));
          });
    } else if (sheetText) {
      TBitmap bitmap;
      allPainted = PaintSheet(*shapeFile, palette.get(), SheetOfFrames(*shapeFile, columns), bitmap,
                              [](int Index, std::string_view Reason) {
                                PrintError(DamagedFrameMessage(Index, Reason));
                              },
                              {.Jobs = jobs, .Budget = kInFlightBudget});
      WriteOutput(*output, encode(bitmap));
    } else {
      allPainted = WriteFrame(PaintFrame(*shapeFile, palette.get(), frame, encode), *output);
    }
  } catch (const AnimationError& error) {
    throw DataError(error.what());
  } catch (const EFCreateError& error) {
    // Like "Save all": files written so far stay, the remaining frames are not written.
    throw DataError(error.what());
  }
  return allPainted ? kExitSuccess : kExitDataError;
}
