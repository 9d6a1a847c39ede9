#include "pack/pack.h"

#include <algorithm>
#include <charconv>
#include <condition_variable>
#include <mutex>
#include <optional>

#include "imagefile/gif_reader.h"
#include "pack/palette_builder.h"
#include "parallel/parallel.h"
#include "shape/format.h"
#include "shape/pixel_stream.h"
#include "shape/shape_writer.h"

namespace {

// The bytes that reading and packing a frame of `Width` x `Height` pixels holds at once, 6 a
// pixel: 4 as 8-bit RGBA, 1 as indices, 1 of room for its pixel stream (a stream longer than
// that is refused, unless the picture is tiny). Left out as small: the PNG reader's two rows and
// the frame record (at most 64 KiB); and the compressor's workspace, about 2 MB a thread, kept
// from one frame to the next. 0 for a size outside the frame limits, which is refused before
// anything is decoded.
std::uint64_t FramePixelsCost(std::int64_t Width, std::int64_t Height) {
  if (Width <= 0 || Width > kMaxFrameWidth || Height <= 0 || Height > kMaxFrameHeight) return 0;
  return static_cast<std::uint64_t>(Width * Height) * (sizeof(RgbaPixel) + 2);
}

// A GIF's reader holds its canvas, what a frame covers for "restore to previous" and a frame's
// indices: 9 bytes a canvas pixel, and the file, from its first frame to its last.
constexpr std::uint64_t kGifReaderBytesPerPixel = 2 * sizeof(RgbaPixel) + 1;

// The frames of every source in order, as pictures, on any thread: the frames of one GIF are
// drawn one after another on its canvas, so each waits for the one before it, while the frames
// of other files, and the mapping and compressing of every frame, go on beside it. A GIF's
// reader and file live from its first frame to its last. One FramePass is one pass over the
// frames.
class FramePass {
 public:
  FramePass(std::span<const PackSource> Sources, const ImageLoader& Load)
      : sources_(Sources), load_(Load) {
    std::size_t first = 0;
    for (const PackSource& source : sources_) {
      first_.push_back(first);
      first += source.Frames;
      turns_.push_back(source.Type == PackSource::Kind::Gif ? std::make_unique<GifTurn>()
                                                            : nullptr);
    }
    count_ = first;
  }

  std::size_t Count() const { return count_; }
  std::uint64_t Cost(std::size_t Frame) const { return sources_[SourceOf(Frame)].FrameCost; }

  // How messages name the frame: image "walk.gif" frame 3, image "sheet.png" cell 3.
  std::string Label(std::size_t Frame) const {
    const std::size_t s = SourceOf(Frame);
    const PackSource& source = sources_[s];
    const std::string label = ImageLabel(source.Name);
    const std::string index = std::to_string(Frame - first_[s]);
    switch (source.Type) {
      case PackSource::Kind::Gif:
        return label + " frame " + index;
      case PackSource::Kind::Sheet:
        return label + " cell " + index;
      case PackSource::Kind::Picture:
        break;
    }
    return label;
  }

  // The picture of frame `Frame`, with its transparent pixels (alpha 0). Throws PackError.
  RgbaImage Picture(std::size_t Frame) {
    const std::size_t s = SourceOf(Frame);
    const PackSource& source = sources_[s];
    const std::size_t index = Frame - first_[s];
    if (index == 0 && !source.Error.empty()) throw PackError(source.Error);
    try {
      switch (source.Type) {
        case PackSource::Kind::Picture:
          return DecodeImage(load_(s)->View(), kMaxFrameWidth, kMaxFrameHeight);
        case PackSource::Kind::Sheet:
          return CellOf(source, index);
        case PackSource::Kind::Gif:
          return GifFrame(s, *turns_[s], index);
      }
    } catch (const ImageError& error) {
      throw PackError(Label(Frame) + ": " + error.what());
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

  static RgbaImage CellOf(const PackSource& Sheet, std::size_t Index) {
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

  RgbaImage GifFrame(std::size_t Source, GifTurn& Turn, std::size_t Index) const {
    std::unique_lock<std::mutex> hold(Turn.Lock);
    Turn.Changed.wait(hold, [&] { return Turn.Next == Index || Turn.Failed; });
    // An earlier frame failed: its fault is the one reported, this one never is.
    if (Turn.Failed) throw PackError("an earlier frame failed");
    try {
      if (Index == 0) {
        Turn.File = load_(Source);
        Turn.Reader =
            std::make_unique<GifFrames>(Turn.File->View(), kMaxFrameWidth, kMaxFrameHeight);
      }
      RgbaImage frame;
      if (!Turn.Reader->Next(frame)) throw ImageError("its frames end early");
      if (++Turn.Next == sources_[Source].Frames) Turn.Reader.reset(), Turn.File.reset();
      Turn.Changed.notify_all();
      return frame;
    } catch (...) {
      Turn.Failed = true;
      Turn.Reader.reset(), Turn.File.reset();
      Turn.Changed.notify_all();
      throw;
    }
  }

  std::span<const PackSource> sources_;
  const ImageLoader& load_;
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

// What the palette's pass keeps of a frame: its colours are counted as it is read.
struct FrameLook {
  Color6 TopLeft;
  bool Transparent = false;
};

struct BuiltPalette {
  std::array<TColor, 256> Table;
  bool Transparent = false;  // a frame has a transparent pixel: index 0 is kept for it
};

// Runs one pass over the frames as `Run` says, `Produce` on any thread and `Consume` in order.
template <class Result, class ProduceFn, class ConsumeFn>
void RunPass(FramePass& Pass, const PackRun& Run, ProduceFn Produce, ConsumeFn Consume) {
  RunInOrder<Result>(
      Pass.Count(), Run.Jobs, Run.Budget, [&](std::size_t I) { return Pass.Cost(I); }, Produce,
      [&](std::size_t I, Result&& Done) {
        Consume(I, std::move(Done));
        if (Run.Progress) Run.Progress(I + 1, Pass.Count());
      });
}

// A palette built from the frames: the colours of each, counted on the jobs as it is read, give
// the palette of counting them in frame order. Index 0 is kept for transparency when any frame
// has a transparent pixel; otherwise it is the first frame's top-left colour.
BuiltPalette BuildPaletteOf(std::span<const PackSource> Sources, const ImageLoader& Load,
                            const PackRun& Run) {
  FramePass pass(Sources, Load);
  ColorCounts colors;
  Color6 background;
  bool transparent = false;
  RunPass<FrameLook>(
      pass, Run,
      [&](std::size_t I) {
        const RgbaImage image = pass.Picture(I);
        colors.Add(I, image);
        return FrameLook{BackgroundOf(image), HasTransparency(image)};
      },
      [&](std::size_t I, FrameLook&& Look) {
        if (I == 0) background = Look.TopLeft;
        transparent = transparent || Look.Transparent;
      });
  const PaletteBuilder built = colors.Palette();
  const std::array<Color6, 256> table =
      transparent ? built.BuildForTransparency() : built.Build(background);
  BuiltPalette palette;
  palette.Transparent = transparent;
  for (int i = 0; i < 256; ++i)
    palette.Table[i] = MakeColor(table[i].R * 4, table[i].G * 4, table[i].B * 4);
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
    throw PackError(Pass.Label(Index) + ": its pixel stream is " + std::to_string(streamLength) +
                    " bytes, more than " + std::to_string(kMaxStreamLength));
  }
  packed.Record = WriteFrameRecord(frame, Index);
  return packed;
}

// Raised while writing the frames when one frame has transparency and another mapped an opaque
// pixel to index 0: the frames are then written again, every opaque pixel kept off index 0.
struct IndexZeroTaken {};

// Writes every frame's record into `Shape` in order as they are done, behind room for the frame
// count and offset table, which are written last. Throws IndexZeroTaken (see there) unless
// `KeepZero`.
void WriteFrames(std::span<const PackSource> Sources, const ImageLoader& Load,
                 const ColorMapping& Nearest, bool KeepZero, ShapeSink& Shape, const PackRun& Run) {
  FramePass pass(Sources, Load);
  std::vector<std::uint64_t> sizes;
  sizes.reserve(pass.Count());
  Shape.Write(std::vector<std::uint8_t>(kShapeHeaderSize + kOffsetEntrySize * pass.Count(), 0));
  bool transparent = false, opaqueAtZero = false;
  RunPass<PackedFrame>(
      pass, Run, [&](std::size_t I) { return PackFrame(pass, I, Nearest, KeepZero); },
      [&](std::size_t, PackedFrame&& Frame) {
        transparent = transparent || Frame.Transparent;
        opaqueAtZero = opaqueAtZero || Frame.OpaqueAtZero;
        if (transparent && opaqueAtZero) throw IndexZeroTaken{};
        Shape.Write(Frame.Record);
        sizes.push_back(Frame.Record.size());
      });
  Shape.WriteAt(0, WriteShapeHeader(sizes));
}

// The shape file's bytes in memory.
class ShapeBytes : public ShapeSink {
 public:
  void Write(std::span<const std::uint8_t> Bytes) override {
    bytes_.insert(bytes_.end(), Bytes.begin(), Bytes.end());
  }
  void WriteAt(std::uint64_t Offset, std::span<const std::uint8_t> Bytes) override {
    std::copy(Bytes.begin(), Bytes.end(), bytes_.begin() + static_cast<std::ptrdiff_t>(Offset));
  }
  void Restart() override { bytes_.clear(); }
  std::vector<std::uint8_t> Take() { return std::move(bytes_); }

 private:
  std::vector<std::uint8_t> bytes_;
};

// The frames of `Sources`, their files held in `Pictures` (one each), packed into the files of
// PackedFiles.
PackedFiles PackHeldFiles(std::span<const PackSource> Sources,
                          std::span<const PictureFile> Pictures,
                          const std::array<TColor, 256>* Given, const PackRun& Run) {
  const ImageLoader load = [&](std::size_t Source) {
    const std::vector<std::uint8_t>& bytes = Pictures[Source].Bytes;
    FileImagePtr image(new FileImage{std::make_unique<std::uint8_t[]>(bytes.size()), bytes.size()});
    std::copy(bytes.begin(), bytes.end(), image->Bytes.get());
    return image;
  };
  ShapeBytes shape;
  const std::array<TColor, 256> table = PackFrames(Sources, load, Given, shape, Run);
  PackedFiles packed;
  packed.Shape = shape.Take();
  packed.Palette = WritePaletteFile(table);
  return packed;
}

}  // namespace

std::string ImageLabel(const std::string& FileName) {
  return "image \"" + FileName + "\"";
}

PackSource LookAtPicture(const std::string& FileName, std::span<const std::uint8_t> FileStart,
                         std::uint64_t FileSize) {
  PackSource source;
  source.Name = FileName;
  const std::optional<ImageSize> size =
      PeekImageSize(FileStart.first(std::min(FileStart.size(), kImageSizeBytes)));
  source.FrameCost = FileSize + (size ? FramePixelsCost(size->Width, size->Height) : 0);
  return source;
}

PackSource LookAtGif(const std::string& FileName, std::span<const std::uint8_t> File) {
  PackSource source;
  source.Name = FileName;
  source.Type = PackSource::Kind::Gif;
  try {
    const GifInfo info = ReadGifInfo(File);
    source.Frames = info.Frames;
    const std::uint64_t pixels = FramePixelsCost(info.Width, info.Height);
    source.FrameCost =
        File.size() +
        (pixels ? pixels + std::uint64_t(info.Width) * info.Height * kGifReaderBytesPerPixel : 0);
    // A GIF of one frame is a still picture: its delay means nothing.
    if (info.Frames > 1 && (info.MinDelayMs != kFrameDelayMs || info.MaxDelayMs != kFrameDelayMs)) {
      const std::string delays =
          info.MinDelayMs == info.MaxDelayMs
              ? std::to_string(info.MinDelayMs)
              : std::to_string(info.MinDelayMs) + "-" + std::to_string(info.MaxDelayMs);
      source.Note = ImageLabel(FileName) + ": frame delays of " + delays + " ms become " +
                    std::to_string(kFrameDelayMs) + " ms";
    }
  } catch (const ImageError& error) {
    source.Error = ImageLabel(FileName) + ": " + error.what();
  }
  return source;
}

PackSource LookAtSheet(const std::string& FileName, std::span<const std::uint8_t> File, int Columns,
                       int Rows, std::size_t Cells) {
  const std::string label = ImageLabel(FileName);
  if (IsGif(File)) throw PackError(label + ": --sheet takes a PNG or BMP picture, not a GIF");
  const std::optional<ImageSize> size =
      PeekImageSize(File.first(std::min(File.size(), kImageSizeBytes)));
  PackSource source;
  source.Name = FileName;
  source.Type = PackSource::Kind::Sheet;
  source.Frames = Cells;
  const bool sized = size && size->Width > 0 && size->Height > 0;
  if (sized) {
    const std::string sizes = std::to_string(size->Width) + " x " + std::to_string(size->Height);
    if (size->Width % Columns != 0 || size->Height % Rows != 0) {
      throw PackError(label + ": a sheet of " + sizes + " pixels does not divide into " +
                      std::to_string(Columns) + " x " + std::to_string(Rows) + " cells");
    }
    const std::int64_t cellWidth = size->Width / Columns, cellHeight = size->Height / Rows;
    if (cellWidth > kMaxFrameWidth || cellHeight > kMaxFrameHeight) {
      throw PackError(label + ": cells of " + std::to_string(cellWidth) + " x " +
                      std::to_string(cellHeight) + " pixels; a frame is at most " +
                      std::to_string(kMaxFrameWidth) + " x " + std::to_string(kMaxFrameHeight));
    }
    if (const std::string tooLarge = SheetTooLarge(size->Width, size->Height); !tooLarge.empty())
      throw PackError(label + ": " + tooLarge);
    source.Cells = {Columns, Rows, static_cast<int>(cellWidth), static_cast<int>(cellHeight)};
    source.FrameCost = FramePixelsCost(cellWidth, cellHeight);
  }
  try {
    // Without a size found the file is refused here, with the reason.
    source.Sheet = std::make_shared<const RgbaImage>(
        DecodeImage(File, sized ? static_cast<int>(size->Width) : kMaxFrameWidth,
                    sized ? static_cast<int>(size->Height) : kMaxFrameHeight));
  } catch (const ImageError& error) {
    throw PackError(label + ": " + error.what());
  }
  return source;
}

void CheckFrameCount(std::size_t Count, std::string_view What) {
  if (Count <= kMaxFrameCount) return;
  throw PackError(std::to_string(Count) + " " + std::string(What) +
                  ": a shape file holds at most " + std::to_string(kMaxFrameCount) + " frames");
}

std::array<TColor, 256> PackFrames(std::span<const PackSource> Sources, const ImageLoader& Load,
                                   const std::array<TColor, 256>* Given, ShapeSink& Shape,
                                   const PackRun& Run) {
  try {
    // With a built palette, whether any frame has transparency is known before the frames are
    // mapped. With a given one, frames without transparency map to every entry, until one
    // frame with transparency meets another that took index 0 for an opaque pixel; then all
    // are written again with entries 1-255.
    BuiltPalette palette;
    if (Given)
      palette.Table = *Given;
    else
      palette = BuildPaletteOf(Sources, Load, Run);
    const ColorMapping nearest(palette.Table);
    try {
      WriteFrames(Sources, Load, nearest, palette.Transparent, Shape, Run);
    } catch (const IndexZeroTaken&) {
      Shape.Restart();
      WriteFrames(Sources, Load, nearest, true, Shape, Run);
    }
    return palette.Table;
  } catch (const ShapeLimitError& error) {
    throw PackError(std::string("cannot pack the images: ") + error.what());
  }
}

PackedFiles PackPictureFiles(std::span<const PictureFile> Pictures,
                             const std::array<TColor, 256>* Given, const PackRun& Run) {
  CheckFrameCount(Pictures.size(), "images");
  PackedFiles packed;
  std::vector<PackSource> sources;
  std::size_t frames = 0;
  for (const PictureFile& picture : Pictures) {
    sources.push_back(IsGif(picture.Bytes)
                          ? LookAtGif(picture.Name, picture.Bytes)
                          : LookAtPicture(picture.Name, picture.Bytes, picture.Bytes.size()));
    if (!sources.back().Note.empty()) packed.Notes.push_back(sources.back().Note);
    frames += sources.back().Frames;
  }
  CheckFrameCount(frames, "frames in the images");
  std::vector<std::string> notes = std::move(packed.Notes);
  packed = PackHeldFiles(sources, Pictures, Given, Run);
  packed.Notes = std::move(notes);
  return packed;
}

SheetCells SheetCellsOf(std::size_t Pictures, std::string_view Grid) {
  if (Pictures != 1) throw SheetOptionError("--sheet takes exactly one IMAGE");
  const auto number = [&](std::string_view Part, int& Value) {
    const auto [end, error] = std::from_chars(Part.data(), Part.data() + Part.size(), Value);
    return error == std::errc() && end == Part.data() + Part.size() && Value >= 1 && Value <= 65535;
  };
  const std::size_t x = Grid.find('x');
  SheetCells sheet;
  if (x == Grid.npos || !number(Grid.substr(0, x), sheet.Columns) ||
      !number(Grid.substr(x + 1), sheet.Rows)) {
    throw SheetOptionError("option --sheet: '" + std::string(Grid) +
                           "' is not COLSxROWS, two whole numbers from 1 to 65535 (as 4x2)");
  }
  sheet.Cells = std::size_t(sheet.Columns) * std::size_t(sheet.Rows);
  return sheet;
}

SheetCells TakeSheetCells(SheetCells Sheet, std::int32_t Cells) {
  const std::int64_t all = std::int64_t{Sheet.Columns} * Sheet.Rows;
  const std::int64_t most = std::min<std::int64_t>(all, INT32_MAX);
  if (Cells < 1 || Cells > most) {
    throw SheetOptionError("option --cells: " + std::to_string(Cells) + " is not in 1 ... " +
                           std::to_string(most));
  }
  Sheet.Cells = static_cast<std::size_t>(Cells);
  return Sheet;
}

PackedFiles PackSheetFile(const PictureFile& Sheet, const SheetCells& Cells,
                          const std::array<TColor, 256>* Given, const PackRun& Run) {
  CheckFrameCount(Cells.Cells, "cells");
  const PackSource source =
      LookAtSheet(Sheet.Name, Sheet.Bytes, Cells.Columns, Cells.Rows, Cells.Cells);
  return PackHeldFiles({&source, 1}, {&Sheet, 1}, Given, Run);
}
