// shape-tool pack: pictures (PNG or BMP) back into a shape file, one frame each, mapped to a
// given palette or to one built from the pictures.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "imagefile/file_writer.h"
#include "imagefile/image_reader.h"
#include "shape/format.h"
#include "shape/frame_compressor.h"
#include "shape/pixel_stream.h"
#include "shape/shape_file.h"
#include "shape/shape_writer.h"
#include "tools/shape-tool/cli.h"
#include "tools/shape-tool/commands.h"
#include "tools/shape-tool/data_files.h"
#include "tools/shape-tool/palette_builder.h"
#include "parallel/parallel.h"

namespace {

constexpr OptionSpec kPackOptions[] = {
    {"-o", true}, {"--palette", true}, {"--write-palette", true}, kJobsOption, kJobsLongOption};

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

// The bytes that reading and packing a picture holds at once: its file, and when its header
// declares a size within the limits (a larger one is refused before anything is decoded), 6 a
// pixel: 4 as 8-bit RGBA, 1 as indices, 1 of room for its pixel stream (a stream longer than
// that is refused, unless the picture is tiny). Left out as small: libpng's two rows and the
// frame record (at most 64 KiB); and the compressor's workspace, about 2 MB a thread, kept from
// one frame to the next. 0 for a file not found under this exact name: ReadImage finds it
// under another letter case or reports it.
std::uint64_t PictureCost(const std::string& FileName) {
  const int fd = open(FileName.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return 0;
  struct stat st;
  std::array<std::uint8_t, kImageSizeBytes> start;
  const bool regular = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  const ssize_t read = regular ? pread(fd, start.data(), start.size(), 0) : -1;
  close(fd);
  if (!regular) return 0;
  std::uint64_t cost = static_cast<std::uint64_t>(st.st_size);
  const std::optional<ImageSize> size =
      read > 0 ? PeekImageSize(std::span(start).first(static_cast<std::size_t>(read)))
               : std::nullopt;
  if (size && size->Width > 0 && size->Width <= kMaxFrameWidth && size->Height > 0 &&
      size->Height <= kMaxFrameHeight) {
    cost += static_cast<std::uint64_t>(size->Width * size->Height) * (sizeof(RgbaPixel) + 2);
  }
  return cost;
}

// The built palette's background: the first picture's top-left pixel, unless it is
// transparent; then black.
Color6 BackgroundOf(const RgbaImage& First) {
  if (First.Pixels.empty() || First.Pixels.front().A == 0) return {};
  const RgbaPixel& p = First.Pixels.front();
  return {To6Bit(p.R), To6Bit(p.G), To6Bit(p.B)};
}

struct PictureColors {
  PaletteBuilder Colors;
  Color6 TopLeft;
};

// A palette built from the pictures: the colours of each, gathered on `Jobs` threads and joined
// in picture order.
std::array<TColor, 256> BuildPaletteOf(std::span<const std::string> Images, int Jobs) {
  PaletteBuilder colors;
  Color6 background;
  RunInOrder<PictureColors>(
      Images.size(), Jobs, kInFlightBudget, [&](std::size_t I) { return PictureCost(Images[I]); },
      [&](std::size_t I) {
        const RgbaImage image = ReadImage(Images[I]);
        PictureColors found;
        found.Colors.Add(image);
        found.TopLeft = BackgroundOf(image);
        return found;
      },
      [&](std::size_t I, PictureColors&& Found) {
        if (I == 0) background = Found.TopLeft;
        colors.Join(Found.Colors);
      });
  const std::array<Color6, 256> built = colors.Build(background);
  std::array<TColor, 256> table;
  for (int i = 0; i < 256; ++i)
    table[i] = MakeColor(built[i].R * 4, built[i].G * 4, built[i].B * 4);
  return table;
}

// One picture as a frame record. Transparent pixels are index 0; every other pixel takes the
// nearest colour, whatever its alpha.
std::vector<std::uint8_t> PackImage(const std::string& Name, std::size_t Index,
                                    const NearestColorIndex& Nearest) {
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
    if (SameOutputFile(*output, *newPaletteName)) {
      throw UsageError("-o and --write-palette name the same file '" + *output + "'");
    }
  }
  if (args.Positionals.size() > kMaxFrameCount) {
    throw DataError(std::to_string(args.Positionals.size()) +
                    " images: a shape file holds at most " + std::to_string(kMaxFrameCount) +
                    " frames");
  }

  const int jobs = JobsOption(args);
  const std::span<const std::string> images = args.Positionals;

  try {
    // Both outputs are complete before either replaces its file, and they replace them
    // together, so a failure leaves the old pair.
    std::optional<FileReplacement> paletteFile;
    if (newPaletteName) paletteFile.emplace(*newPaletteName);
    FileReplacement shapeFile(*output);

    std::array<TColor, 256> table;
    if (paletteName) {
      const PalettePtr palette = LoadPaletteOrFail(*paletteName);
      std::copy(palette.get(), palette.get() + 256, table.begin());
    } else {
      table = BuildPaletteOf(images, jobs);
    }

    // The frame records go to the file as they are done, in order, behind room for the frame
    // count and offset table, which are written last.
    const NearestColorIndex nearest(table);
    std::vector<std::uint64_t> sizes;
    sizes.reserve(images.size());
    shapeFile.Write(
        std::vector<std::uint8_t>(kShapeHeaderSize + kOffsetEntrySize * images.size(), 0));
    RunInOrder<std::vector<std::uint8_t>>(
        images.size(), jobs, kInFlightBudget, [&](std::size_t I) { return PictureCost(images[I]); },
        [&](std::size_t I) { return PackImage(images[I], I, nearest); },
        [&](std::size_t, std::vector<std::uint8_t>&& Record) {
          shapeFile.Write(Record);
          sizes.push_back(Record.size());
        });
    shapeFile.WriteAt(0, WriteShapeHeader(sizes));

    std::vector<FileReplacement*> outputs{&shapeFile};
    if (paletteFile) {
      paletteFile->Write(WritePaletteFile(table));
      outputs.insert(outputs.begin(), &*paletteFile);
    }
    CommitTogether(outputs);
  } catch (const ShapeLimitError& error) {
    throw DataError(std::string("cannot pack the images: ") + error.what());
  } catch (const EFCreateError& error) {
    throw DataError(error.what());
  }
  return kExitSuccess;
}
