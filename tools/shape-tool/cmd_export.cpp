// shape-tool export: paints frames with the renderer and writes them as the viewer's
// "Save frame" and "Save all" do, as BMP (the viewer's bytes) or PNG.

#include <string>
#include <vector>

#include "imagefile/png_writer.h"
#include "platform/bitmap.h"
#include "shape/export_name.h"
#include "shape/frame_renderer.h"
#include "tools/shape-tool/cli.h"
#include "tools/shape-tool/commands.h"
#include "tools/shape-tool/data_files.h"

namespace {

constexpr OptionSpec kExportOptions[] = {
    {"--palette", true}, {"--frame", true}, {"--all", false}, {"-o", true}, {"--format", true}};

// The file image of a painted bitmap in the chosen format.
using BitmapEncoder = std::vector<std::uint8_t> (*)(const TBitmap&);

std::vector<std::uint8_t> EncodeBitmapAsBmp(const TBitmap& Bitmap) {
  return Bitmap.SaveToBytes();
}

BitmapEncoder ChooseEncoder(const std::string* Format) {
  if (!Format || *Format == "bmp") return EncodeBitmapAsBmp;
  if (*Format == "png") return SaveBitmapToPngBytes;
  throw UsageError("option --format: '" + *Format + "' is neither bmp nor png");
}

// Paints one frame into `Bitmap` and writes it to `FileName` ("-": standard output) as the
// bitmap then stands, even when painting failed (0 bytes when it failed before the bitmap was
// sized). Returns whether the frame painted; a write failure throws and stops the export.
bool ExportFrame(const FileImage& ShapeFile, const TColor* Palette, std::int32_t FrameIndex,
                 TBitmap& Bitmap, BitmapEncoder Encode, const std::string& FileName) {
  bool painted = true;
  const int shownIndex = BringFrameIndexIntoRange(FrameIndex, GetFrameCount(&ShapeFile));
  DrawFrame(&ShapeFile, Palette, FrameIndex, &Bitmap, [&](std::string_view Reason) {
    painted = false;
    PrintError(DamagedFrameMessage(shownIndex, Reason));
  });
  WriteOutput(FileName, Encode(Bitmap));
  return painted;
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
  const std::string* output = args.Value("-o");
  if (frameText && all) throw UsageError("give either --frame N or --all, not both");
  if (!frameText && !all) throw UsageError("export needs --frame N or --all");
  if (!output) throw UsageError("export needs -o OUT");
  CheckOutputName(*output, "-o", all ? "with --all" : nullptr);
  const std::int32_t frame = frameText ? ParseInt32(*frameText, "--frame") : 0;
  const BitmapEncoder encode = ChooseEncoder(args.Value("--format"));

  // The viewer's order: palette first, then the shape file, which must have frames.
  const PalettePtr palette = LoadPaletteFor(shapeName, paletteName);
  const FileImagePtr shapeFile = LoadShapeFileOrFail(shapeName);
  RequireFrames(*shapeFile, shapeName);

  TBitmap bitmap;
  bool allPainted = true;
  try {
    if (all) {
      // One bitmap for every frame, as "Save all" does.
      const int count = GetFrameCount(shapeFile.get());
      for (int i = 0; i < count; ++i) {
        allPainted &=
            ExportFrame(*shapeFile, palette.get(), i, bitmap, encode, NumberedFileName(*output, i));
      }
    } else {
      allPainted = ExportFrame(*shapeFile, palette.get(), frame, bitmap, encode, *output);
    }
  } catch (const EFCreateError& error) {
    // Like "Save all": files written so far stay, the remaining frames are not written.
    throw DataError(error.what());
  }
  return allPainted ? kExitSuccess : kExitDataError;
}
