// shape-tool pack: pictures (PNG or BMP) back into a shape file, one frame each, mapped to a
// given palette or to one built from the pictures.

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "imagefile/file_writer.h"
#include "imagefile/image_reader.h"
#include "shape/format.h"
#include "shape/frame_compressor.h"
#include "shape/shape_file.h"
#include "shape/shape_writer.h"
#include "tools/shape-tool/cli.h"
#include "tools/shape-tool/commands.h"
#include "tools/shape-tool/data_files.h"
#include "tools/shape-tool/palette_builder.h"

namespace {

constexpr OptionSpec kPackOptions[] = {
    {"-o", true}, {"--palette", true}, {"--write-palette", true}};

RgbaImage ReadImage(const std::string& FileName) {
  std::string reason;
  const FileImagePtr file(LoadFileImage(FileName, &reason));
  if (!file) throw DataError("cannot read image \"" + FileName + "\": " + reason);
  try {
    return DecodeImage(file->View(), kMaxFrameWidth, kMaxFrameHeight);
  } catch (const ImageError& error) {
    throw DataError("image \"" + FileName + "\": " + error.what());
  }
}

// The built palette's background: the first picture's top-left pixel, unless it is
// transparent; then black.
Color6 BackgroundOf(const RgbaImage& First) {
  if (First.Pixels.empty() || First.Pixels.front().A == 0) return {};
  const RgbaPixel& p = First.Pixels.front();
  return {To6Bit(p.R), To6Bit(p.G), To6Bit(p.B)};
}

// A palette built from the pictures, read one at a time.
std::array<TColor, 256> BuildPaletteOf(std::span<const std::string> Images) {
  std::optional<PaletteBuilder> builder;
  for (const std::string& name : Images) {
    const RgbaImage image = ReadImage(name);
    if (!builder) builder.emplace(BackgroundOf(image));
    builder->Add(image);
  }
  const std::array<Color6, 256> built = builder->Build();
  std::array<TColor, 256> table;
  for (int i = 0; i < 256; ++i)
    table[i] = MakeColor(built[i].R * 4, built[i].G * 4, built[i].B * 4);
  return table;
}

// One picture as a frame record. Transparent pixels are index 0; every other pixel takes the
// nearest colour, whatever its alpha.
std::vector<std::uint8_t> PackImage(const std::string& Name, std::size_t Index,
                                    NearestColorIndex& Nearest) {
  const RgbaImage image = ReadImage(Name);
  ShapeFrame frame{image.Width, image.Height, {}};
  frame.Indices.reserve(image.Pixels.size());
  for (const RgbaPixel& pixel : image.Pixels)
    frame.Indices.push_back(pixel.A == 0 ? 0 : Nearest(pixel));
  const std::size_t streamLength = EncodePixelStream(frame.Indices).size();
  if (streamLength > kMaxStreamLength) {
    throw DataError("image \"" + Name + "\": its pixel stream is " + std::to_string(streamLength) +
                    " bytes, more than " + std::to_string(kMaxStreamLength));
  }
  return WriteFrameRecord(frame, Index);
}

// Whether two names lead to the same file, whether or not it exists yet.
bool SameFile(const std::string& A, const std::string& B) {
  const auto resolved = [](const std::string& Name) {
    std::error_code error;
    const std::filesystem::path path =
        std::filesystem::weakly_canonical(std::filesystem::absolute(Name, error), error);
    return error ? std::filesystem::path(Name) : path.lexically_normal();
  };
  return resolved(A) == resolved(B);
}

}  // namespace

int RunPack(std::span<const char* const> Args) {
  const ParsedArgs args = ParseArgs(Args, kPackOptions);
  if (args.Help) {
    PrintUsage();
    return kExitSuccess;
  }
  const std::string* output = args.Value("-o");
  const std::string* paletteName = args.Value("--palette");
  const std::string* newPaletteName = args.Value("--write-palette");
  if (args.Positionals.empty()) throw UsageError("pack needs at least one IMAGE");
  if (!output) throw UsageError("pack needs -o OUT.SHP");
  if (!paletteName == !newPaletteName) {
    throw UsageError("pack needs either --palette PAL or --write-palette PAL");
  }
  CheckOutputName(*output, "-o", "with pack");
  if (newPaletteName) {
    CheckOutputName(*newPaletteName, "--write-palette", "with pack");
    if (SameFile(*output, *newPaletteName)) {
      throw UsageError("-o and --write-palette name the same file '" + *output + "'");
    }
  }
  if (args.Positionals.size() > kMaxFrameCount) {
    throw DataError(std::to_string(args.Positionals.size()) +
                    " images: a shape file holds at most " + std::to_string(kMaxFrameCount) +
                    " frames");
  }

  // One picture in memory at a time: each is read, mapped and compressed before the next.
  std::array<TColor, 256> table;
  if (paletteName) {
    const PalettePtr palette = LoadPaletteOrFail(*paletteName);
    std::copy(palette.get(), palette.get() + 256, table.begin());
  } else {
    table = BuildPaletteOf(args.Positionals);
  }
  NearestColorIndex nearest(table);
  std::vector<std::vector<std::uint8_t>> records;
  std::vector<std::uint64_t> sizes;
  records.reserve(args.Positionals.size());
  sizes.reserve(args.Positionals.size());
  try {
    for (std::size_t i = 0; i < args.Positionals.size(); ++i) {
      records.push_back(PackImage(args.Positionals[i], i, nearest));
      sizes.push_back(records.back().size());
    }
    const std::vector<std::uint8_t> header = WriteShapeHeader(sizes);

    // Both files complete on disk before either replaces what was there, so a failure leaves
    // the old pair.
    std::optional<FileReplacement> paletteFile;
    if (newPaletteName) {
      paletteFile.emplace(*newPaletteName);
      paletteFile->Write(WritePaletteFile(table));
      paletteFile->Finish();
    }
    FileReplacement shapeFile(*output);
    shapeFile.Write(header);
    for (const std::vector<std::uint8_t>& record : records)
      shapeFile.Write(record);
    shapeFile.Finish();
    if (paletteFile) paletteFile->Commit();
    shapeFile.Commit();
  } catch (const ShapeLimitError& error) {
    throw DataError(std::string("cannot pack the images: ") + error.what());
  } catch (const EFCreateError& error) {
    throw DataError(error.what());
  }
  return kExitSuccess;
}
