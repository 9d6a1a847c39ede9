// shape-tool pack: pictures (PNG or BMP, animated GIFs, or the cells of one sprite sheet) back
// into a shape file, one frame each, mapped to a given palette or to one built from them.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "imagefile/file_writer.h"
#include "imagefile/gif_reader.h"
#include "imagefile/image_reader.h"
#include "parallel/parallel.h"
#include "shape/format.h"
#include "shape/frame_compressor.h"
#include "shape/pixel_stream.h"
#include "shape/shape_file.h"
#include "shape/shape_writer.h"
#include "tools/shape-tool/cli.h"
#include "tools/shape-tool/commands.h"
#include "tools/shape-tool/data_files.h"
#include "tools/shape-tool/palette_builder.h"
#include "tools/shape-tool/sheet.h"

namespace {

constexpr OptionSpec kPackOptions[] = {
    {"-o", true},      {"--palette", true}, {"--write-palette", true},
    {"--sheet", true}, {"--cells", true},   kJobsOption,
    kJobsLongOption};

// The shape file shows every frame for this long.
constexpr int kFrameDelayMs = 100;

FileImagePtr LoadImageFile(const std::string& FileName) {
  std::string reason;
  FileImagePtr file(LoadFileImage(FileName, &reason));
  if (!file) throw DataError("cannot read image \"" + FileName + "\": " + reason);
  return file;
}

std::string ImageLabel(const std::string& FileName) {
  return "image \"" + FileName + "\"";
}

// One IMAGE of the command line and the frames it gives: a picture one, a GIF one for each of
// its frames, a sheet one for each cell taken.
struct Source {
  enum class Kind { Picture, Gif, Sheet };
  const std::string* Name = nullptr;  // the argument, which outlives the passes
  Kind Type = Kind::Picture;
  std::size_t Frames = 1;
  // What each of its frames holds in flight (see FramePixelsCost).
  std::uint64_t FrameCost = 0;
  // A fault found while looking at the file, raised by its first frame so that faults come in
  // frame order, the same for every number of jobs.
  std::string Error;
  // A sheet: its cells and its pixels, decoded once for every pass.
  SheetLayout Cells;
  std::shared_ptr<const RgbaImage> Sheet;
};

// The first kImageSizeBytes bytes of a file (found with the data files' letter-case rule) and
// its size; nothing for a file that is not a regular file or cannot be read. Opened without
// blocking, so that a FIFO given by mistake is not waited on.
struct FileStart {
  std::uint64_t Size = 0;
  std::vector<std::uint8_t> Bytes;
};

std::optional<FileStart> ReadFileStart(const std::string& FileName) {
  const int fd = open(FindDataFile(FileName).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  struct stat st;
  FileStart start;
  start.Bytes.resize(kImageSizeBytes);
  const bool regular = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  const ssize_t read = regular ? pread(fd, start.Bytes.data(), start.Bytes.size(), 0) : -1;
  close(fd);
  if (read < 0) return std::nullopt;
  start.Size = static_cast<std::uint64_t>(st.st_size);
  start.Bytes.resize(static_cast<std::size_t>(read));
  return start;
}

// The bytes that reading and packing a frame of `Width` x `Height` pixels holds at once, 6 a
// pixel: 4 as 8-bit RGBA, 1 as indices, 1 of room for its pixel stream (a stream longer than
// that is refused, unless the picture is tiny). Left out as small: libpng's two rows and the
// frame record (at most 64 KiB); and the compressor's workspace, about 2 MB a thread, kept from
// one frame to the next. 0 for a size outside the frame limits, which is refused before
// anything is decoded.
std::uint64_t FramePixelsCost(std::int64_t Width, std::int64_t Height) {
  if (Width <= 0 || Width > kMaxFrameWidth || Height <= 0 || Height > kMaxFrameHeight) return 0;
  return static_cast<std::uint64_t>(Width * Height) * (sizeof(RgbaPixel) + 2);
}

// A GIF's reader holds its canvas, what a frame covers for "restore to previous" and a frame's
// indices: 9 bytes a canvas pixel, and the file, from its first frame to its last.
constexpr std::uint64_t kGifReaderBytesPerPixel = 2 * sizeof(RgbaPixel) + 1;

// Looks at a picture or GIF without decoding its pixels: its frame count and what each frame
// costs in flight. A GIF's blocks are walked; its delays other than the shape file's are
// reported here, once.
Source LookAt(const std::string& FileName) {
  Source source;
  source.Name = &FileName;
  const std::optional<FileStart> start = ReadFileStart(FileName);
  if (!start) return source;  // read when packed, where the reason is reported
  if (!IsGif(start->Bytes)) {
    const std::optional<ImageSize> size = PeekImageSize(start->Bytes);
    source.FrameCost = start->Size + (size ? FramePixelsCost(size->Width, size->Height) : 0);
    return source;
  }
  source.Type = Source::Kind::Gif;
  try {
    const FileImagePtr file = LoadImageFile(FileName);
    const GifInfo info = ReadGifInfo(file->View());
    source.Frames = info.Frames;
    const std::uint64_t pixels = FramePixelsCost(info.Width, info.Height);
    source.FrameCost =
        file->Size +
        (pixels ? pixels + std::uint64_t(info.Width) * info.Height * kGifReaderBytesPerPixel : 0);
    // A GIF of one frame is a still picture: its delay means nothing.
    if (info.Frames > 1 && (info.MinDelayMs != kFrameDelayMs || info.MaxDelayMs != kFrameDelayMs)) {
      const std::string delays =
          info.MinDelayMs == info.MaxDelayMs
              ? std::to_string(info.MinDelayMs)
              : std::to_string(info.MinDelayMs) + "-" + std::to_string(info.MaxDelayMs);
      PrintError(ImageLabel(FileName) + ": frame delays of " + delays + " ms become " +
                 std::to_string(kFrameDelayMs) + " ms");
    }
  } catch (const DataError& error) {
    source.Error = error.what();
  } catch (const ImageError& error) {
    source.Error = ImageLabel(FileName) + ": " + error.what();
  }
  return source;
}

// Reads a sheet of `Columns` x `Rows` cells and takes the first `Cells`. The sheet's size is
// checked before anything of it is decoded.
Source LookAtSheet(const std::string& FileName, int Columns, int Rows, std::size_t Cells) {
  const FileImagePtr file = LoadImageFile(FileName);
  const std::span<const std::uint8_t> bytes = file->View();
  const std::string label = ImageLabel(FileName);
  if (IsGif(bytes)) throw DataError(label + ": --sheet takes a PNG or BMP picture, not a GIF");
  const std::optional<ImageSize> size =
      PeekImageSize(bytes.first(std::min(bytes.size(), kImageSizeBytes)));
  Source source;
  source.Name = &FileName;
  source.Type = Source::Kind::Sheet;
  source.Frames = Cells;
  const bool sized = size && size->Width > 0 && size->Height > 0;
  if (sized) {
    const std::string sizes = std::to_string(size->Width) + " x " + std::to_string(size->Height);
    if (size->Width % Columns != 0 || size->Height % Rows != 0) {
      throw DataError(label + ": a sheet of " + sizes + " pixels does not divide into " +
                      std::to_string(Columns) + " x " + std::to_string(Rows) + " cells");
    }
    const std::int64_t cellWidth = size->Width / Columns, cellHeight = size->Height / Rows;
    if (cellWidth > kMaxFrameWidth || cellHeight > kMaxFrameHeight) {
      throw DataError(label + ": cells of " + std::to_string(cellWidth) + " x " +
                      std::to_string(cellHeight) + " pixels; a frame is at most " +
                      std::to_string(kMaxFrameWidth) + " x " + std::to_string(kMaxFrameHeight));
    }
    if (const std::string tooLarge = SheetTooLarge(size->Width, size->Height); !tooLarge.empty())
      throw DataError(label + ": " + tooLarge);
    source.Cells = {Columns, Rows, static_cast<int>(cellWidth), static_cast<int>(cellHeight)};
    source.FrameCost = FramePixelsCost(cellWidth, cellHeight);
  }
  try {
    // Without a size found the file is refused here, with the reason.
    source.Sheet = std::make_shared<const RgbaImage>(
        DecodeImage(bytes, sized ? static_cast<int>(size->Width) : kMaxFrameWidth,
                    sized ? static_cast<int>(size->Height) : kMaxFrameHeight));
  } catch (const ImageError& error) {
    throw DataError(label + ": " + error.what());
  }
  return source;
}

// "4x3": columns and rows of --sheet, 1-65535 each.
std::pair<int, int> ParseSheetOption(const std::string& Text) {
  const auto number = [&](std::string_view Part, int& Value) {
    const auto [end, error] = std::from_chars(Part.data(), Part.data() + Part.size(), Value);
    return error == std::errc() && end == Part.data() + Part.size() && Value >= 1 && Value <= 65535;
  };
  const std::string_view text = Text;
  const std::size_t x = text.find('x');
  int columns = 0, rows = 0;
  if (x == text.npos || !number(text.substr(0, x), columns) || !number(text.substr(x + 1), rows)) {
    throw UsageError("option --sheet: '" + Text +
                     "' is not COLSxROWS, two whole numbers from 1 to 65535 (as 4x2)");
  }
  return {columns, rows};
}

// The frames of every source in order, as pictures, on any thread: the frames of one GIF are
// drawn one after another on its canvas, so each waits for the one before it, while the frames
// of other files, and the mapping and compressing of every frame, go on beside it. A GIF's
// reader and file live from its first frame to its last. One FramePass is one pass over the
// frames.
class FramePass {
 public:
  explicit FramePass(std::span<const Source> Sources) : sources_(Sources) {
    std::size_t first = 0;
    for (const Source& source : sources_) {
      first_.push_back(first);
      first += source.Frames;
      turns_.push_back(source.Type == Source::Kind::Gif ? std::make_unique<GifTurn>() : nullptr);
    }
    count_ = first;
  }

  std::size_t Count() const { return count_; }
  std::uint64_t Cost(std::size_t Frame) const { return sources_[SourceOf(Frame)].FrameCost; }

  // How messages name the frame: image "walk.gif" frame 3, image "sheet.png" cell 3.
  std::string Label(std::size_t Frame) const {
    const std::size_t s = SourceOf(Frame);
    const Source& source = sources_[s];
    const std::string label = ImageLabel(*source.Name);
    const std::string index = std::to_string(Frame - first_[s]);
    switch (source.Type) {
      case Source::Kind::Gif:
        return label + " frame " + index;
      case Source::Kind::Sheet:
        return label + " cell " + index;
      case Source::Kind::Picture:
        break;
    }
    return label;
  }

  // The picture of frame `Frame`, with its transparent pixels (alpha 0). Throws DataError.
  RgbaImage Picture(std::size_t Frame) {
    const std::size_t s = SourceOf(Frame);
    const Source& source = sources_[s];
    const std::size_t index = Frame - first_[s];
    if (index == 0 && !source.Error.empty()) throw DataError(source.Error);
    try {
      switch (source.Type) {
        case Source::Kind::Picture:
          return DecodeImage(LoadImageFile(*source.Name)->View(), kMaxFrameWidth, kMaxFrameHeight);
        case Source::Kind::Sheet:
          return CellOf(source, index);
        case Source::Kind::Gif:
          return GifFrame(source, *turns_[s], index);
      }
    } catch (const ImageError& error) {
      throw DataError(Label(Frame) + ": " + error.what());
    }
    return {};
  }

 private:
  struct GifTurn {
    std::mutex Lock;
    std::condition_variable Changed;
    std::size_t Next = 0;  // the frame drawn next
    bool Failed = false;
    FileImagePtr File;
    std::unique_ptr<GifFrames> Reader;
  };

  std::size_t SourceOf(std::size_t Frame) const {
    return static_cast<std::size_t>(std::upper_bound(first_.begin(), first_.end(), Frame) -
                                    first_.begin()) -
           1;
  }

  static RgbaImage CellOf(const Source& Sheet, std::size_t Index) {
    const SheetLayout& cells = Sheet.Cells;
    RgbaImage cell{cells.CellWidth, cells.CellHeight, {}};
    cell.Pixels.reserve(std::size_t(cells.CellWidth) * cells.CellHeight);
    const std::size_t left = static_cast<std::size_t>(cells.CellLeft(Index));
    const std::size_t top = static_cast<std::size_t>(cells.CellTop(Index));
    for (int y = 0; y < cells.CellHeight; ++y) {
      const auto row = Sheet.Sheet->Pixels.begin() +
                       static_cast<std::ptrdiff_t>((top + y) * Sheet.Sheet->Width + left);
      cell.Pixels.insert(cell.Pixels.end(), row, row + cells.CellWidth);
    }
    return cell;
  }

  static RgbaImage GifFrame(const Source& Gif, GifTurn& Turn, std::size_t Index) {
    std::unique_lock<std::mutex> hold(Turn.Lock);
    Turn.Changed.wait(hold, [&] { return Turn.Next == Index || Turn.Failed; });
    // An earlier frame failed: its fault is the one reported, this one never is.
    if (Turn.Failed) throw DataError("an earlier frame failed");
    try {
      if (Index == 0) {
        Turn.File = LoadImageFile(*Gif.Name);
        Turn.Reader =
            std::make_unique<GifFrames>(Turn.File->View(), kMaxFrameWidth, kMaxFrameHeight);
      }
      RgbaImage frame;
      if (!Turn.Reader->Next(frame)) throw ImageError("its frames end early");
      if (++Turn.Next == Gif.Frames) Turn.Reader.reset(), Turn.File.reset();
      Turn.Changed.notify_all();
      return frame;
    } catch (...) {
      Turn.Failed = true;
      Turn.Reader.reset(), Turn.File.reset();
      Turn.Changed.notify_all();
      throw;
    }
  }

  std::span<const Source> sources_;
  std::vector<std::size_t> first_;  // each source's first frame
  std::vector<std::unique_ptr<GifTurn>> turns_;
  std::size_t count_ = 0;
};

bool HasTransparency(const RgbaImage& Image) {
  return std::any_of(Image.Pixels.begin(), Image.Pixels.end(),
                     [](const RgbaPixel& P) { return P.A == 0; });
}

// The built palette's background: the first frame's top-left pixel, unless it is transparent;
// then black.
Color6 BackgroundOf(const RgbaImage& First) {
  if (First.Pixels.empty() || First.Pixels.front().A == 0) return {};
  const RgbaPixel& p = First.Pixels.front();
  return {To6Bit(p.R), To6Bit(p.G), To6Bit(p.B)};
}

struct FrameColors {
  PaletteBuilder Colors;
  Color6 TopLeft;
  bool Transparent = false;
};

struct BuiltPalette {
  std::array<TColor, 256> Table;
  bool Transparent = false;  // a frame has a transparent pixel: index 0 is kept for it
};

// A palette built from the frames: the colours of each, gathered on `Jobs` threads and joined
// in frame order. Index 0 is kept for transparency when any frame has a transparent pixel;
// otherwise it is the first frame's top-left colour.
BuiltPalette BuildPaletteOf(std::span<const Source> Sources, int Jobs) {
  FramePass pass(Sources);
  PaletteBuilder colors;
  Color6 background;
  bool transparent = false;
  RunInOrder<FrameColors>(
      pass.Count(), Jobs, kInFlightBudget, [&](std::size_t I) { return pass.Cost(I); },
      [&](std::size_t I) {
        const RgbaImage image = pass.Picture(I);
        FrameColors found;
        found.Colors.Add(image);
        found.TopLeft = BackgroundOf(image);
        found.Transparent = HasTransparency(image);
        return found;
      },
      [&](std::size_t I, FrameColors&& Found) {
        if (I == 0) background = Found.TopLeft;
        transparent = transparent || Found.Transparent;
        colors.Join(Found.Colors);
      });
  const std::array<Color6, 256> built =
      transparent ? colors.BuildForTransparency() : colors.Build(background);
  BuiltPalette palette;
  palette.Transparent = transparent;
  for (int i = 0; i < 256; ++i)
    palette.Table[i] = MakeColor(built[i].R * 4, built[i].G * 4, built[i].B * 4);
  return palette;
}

// The palette's nearest colours: over every entry, and over entries 1-255 for pictures with
// transparency, whose index 0 means transparent.
struct ColorMapping {
  explicit ColorMapping(std::span<const TColor, 256> Table) : Any(Table), Opaque(Table, 1) {}
  NearestColorIndex Any;
  NearestColorIndex Opaque;
};

struct PackedFrame {
  std::vector<std::uint8_t> Record;
  bool Transparent = false;   // the picture has a transparent pixel
  bool OpaqueAtZero = false;  // an opaque pixel took index 0
};

// One frame as a frame record. Transparent pixels are index 0; every other pixel takes the
// nearest colour, whatever its alpha: of entries 1-255 when the picture has a transparent pixel
// or `KeepZero` says another frame has, otherwise of every entry.
PackedFrame PackFrame(FramePass& Pass, std::size_t Index, const ColorMapping& Nearest,
                      bool KeepZero) {
  PackedFrame packed;
  const RgbaImage image = Pass.Picture(Index);
  packed.Transparent = HasTransparency(image);
  const NearestColorIndex& nearest = KeepZero || packed.Transparent ? Nearest.Opaque : Nearest.Any;
  ShapeFrame frame{image.Width, image.Height, {}};
  frame.Indices.reserve(image.Pixels.size());
  for (const RgbaPixel& pixel : image.Pixels)
    frame.Indices.push_back(pixel.A == 0 ? 0 : nearest(pixel));
  // Without transparency every index 0 is an opaque pixel's.
  packed.OpaqueAtZero =
      &nearest == &Nearest.Any &&
      std::find(frame.Indices.begin(), frame.Indices.end(), 0) != frame.Indices.end();
  const std::size_t streamLength = EncodePixelStream(frame.Indices).size();
  if (streamLength > kMaxStreamLength) {
    throw DataError(Pass.Label(Index) + ": its pixel stream is " + std::to_string(streamLength) +
                    " bytes, more than " + std::to_string(kMaxStreamLength));
  }
  packed.Record = WriteFrameRecord(frame, Index);
  return packed;
}

// Raised while writing the frames when one frame has transparency and another mapped an opaque
// pixel to index 0: the frames are then written again, every opaque pixel kept off index 0.
struct IndexZeroTaken {};

// Writes every frame's record into `ShapeFile` in order as they are done, behind room for the
// frame count and offset table, which are written last. Throws IndexZeroTaken (see there)
// unless `KeepZero`.
void WriteFrames(std::span<const Source> Sources, int Jobs, const ColorMapping& Nearest,
                 bool KeepZero, FileReplacement& ShapeFile) {
  FramePass pass(Sources);
  std::vector<std::uint64_t> sizes;
  sizes.reserve(pass.Count());
  ShapeFile.Write(std::vector<std::uint8_t>(kShapeHeaderSize + kOffsetEntrySize * pass.Count(), 0));
  bool transparent = false, opaqueAtZero = false;
  RunInOrder<PackedFrame>(
      pass.Count(), Jobs, kInFlightBudget, [&](std::size_t I) { return pass.Cost(I); },
      [&](std::size_t I) { return PackFrame(pass, I, Nearest, KeepZero); },
      [&](std::size_t, PackedFrame&& Frame) {
        transparent = transparent || Frame.Transparent;
        opaqueAtZero = opaqueAtZero || Frame.OpaqueAtZero;
        if (transparent && opaqueAtZero) throw IndexZeroTaken{};
        ShapeFile.Write(Frame.Record);
        sizes.push_back(Frame.Record.size());
      });
  ShapeFile.WriteAt(0, WriteShapeHeader(sizes));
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
  const std::string* sheetText = args.Value("--sheet");
  const std::string* cellsText = args.Value("--cells");
  if (args.Positionals.empty()) throw UsageError("pack needs at least one IMAGE");
  if (!output) throw UsageError("pack needs -o OUT.SHP");
  if (!paletteName == !newPaletteName) {
    throw UsageError("pack needs either --palette PAL or --write-palette PAL");
  }
  if (sheetText && args.Positionals.size() != 1) {
    throw UsageError("--sheet takes exactly one IMAGE");
  }
  if (cellsText && !sheetText) throw UsageError("--cells needs --sheet COLSxROWS");
  const std::pair<int, int> sheet = sheetText ? ParseSheetOption(*sheetText) : std::pair{1, 1};
  const std::int64_t sheetCells = std::int64_t{sheet.first} * sheet.second;
  const std::size_t cells = static_cast<std::size_t>(
      cellsText ? ParseIntInRange(
                      *cellsText, "--cells", 1,
                      static_cast<std::int32_t>(std::min<std::int64_t>(sheetCells, INT32_MAX)))
                : sheetCells);
  CheckOutputName(*output, "-o", "with pack");
  if (newPaletteName) {
    CheckOutputName(*newPaletteName, "--write-palette", "with pack");
    if (SameOutputFile(*output, *newPaletteName)) {
      throw UsageError("-o and --write-palette name the same file '" + *output + "'");
    }
  }
  // Every image gives at least one frame.
  if (args.Positionals.size() > kMaxFrameCount) {
    throw DataError(std::to_string(args.Positionals.size()) +
                    " images: a shape file holds at most " + std::to_string(kMaxFrameCount) +
                    " frames");
  }
  const std::string frameLimit =
      "a shape file holds at most " + std::to_string(kMaxFrameCount) + " frames";
  if (cells > kMaxFrameCount) throw DataError(std::to_string(cells) + " cells: " + frameLimit);

  const int jobs = JobsOption(args);

  try {
    // Both outputs are complete before either replaces its file, and they replace them
    // together, so a failure leaves the old pair.
    std::optional<FileReplacement> paletteFile;
    if (newPaletteName) paletteFile.emplace(*newPaletteName);
    std::optional<FileReplacement> shapeFile;
    shapeFile.emplace(*output);

    std::vector<Source> sources;
    if (sheetText) {
      sources.push_back(LookAtSheet(args.Positionals.front(), sheet.first, sheet.second, cells));
    } else {
      std::size_t frames = 0;
      for (const std::string& name : args.Positionals) {
        sources.push_back(LookAt(name));
        frames += sources.back().Frames;
      }
      if (frames > kMaxFrameCount) {
        throw DataError(std::to_string(frames) + " frames in the images: " + frameLimit);
      }
    }

    // With a built palette, whether any frame has transparency is known before the frames are
    // mapped. With a given one, frames without transparency map to every entry, until one
    // frame with transparency meets another that took index 0 for an opaque pixel; then all
    // are written again with entries 1-255.
    BuiltPalette palette;
    if (paletteName) {
      const PalettePtr given = LoadPaletteOrFail(*paletteName);
      std::copy(given.get(), given.get() + 256, palette.Table.begin());
    } else {
      palette = BuildPaletteOf(sources, jobs);
    }
    const std::array<TColor, 256>& table = palette.Table;
    const ColorMapping nearest(table);
    try {
      WriteFrames(sources, jobs, nearest, palette.Transparent, *shapeFile);
    } catch (const IndexZeroTaken&) {
      shapeFile.reset();
      shapeFile.emplace(*output);
      WriteFrames(sources, jobs, nearest, true, *shapeFile);
    }

    std::vector<FileReplacement*> outputs{&*shapeFile};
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
