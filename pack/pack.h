// Pictures (PNG or BMP, animated GIFs, or the cells of one sprite sheet) into a shape file, one
// frame each, mapped to a given palette or to one built from them: the pipeline of
// `shape-tool pack` and of the web page's Make. Files come in through a loader, so the tool
// reads them from disk and the page from memory; the frames run on any number of jobs and give
// the same bytes for every number.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "imagefile/image_reader.h"
#include "imagefile/sheet.h"
#include "platform/color.h"
#include "shape/shape_file.h"

// Why the pictures cannot be packed, with the picture named: `image "a.png": 300 pixels high,
// more than 255`.
class PackError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The shape file shows every frame for this long.
inline constexpr int kFrameDelayMs = 100;

// How messages name a picture: image "walk.gif".
std::string ImageLabel(const std::string& FileName);

// The bytes of the picture file of source `Source` (its index in the sources packed); throws,
// the reason named, when it cannot be read.
using ImageLoader = std::function<FileImagePtr(std::size_t Source)>;

// One picture and the frames it gives: a picture one, a GIF one for each of its frames, a sheet
// one for each cell taken.
struct PackSource {
  enum class Kind { Picture, Gif, Sheet };
  std::string Name;
  Kind Type = Kind::Picture;
  std::size_t Frames = 1;
  // What each of its frames holds in flight (see FramePixelsCost).
  std::uint64_t FrameCost = 0;
  // A fault found while looking at the file, raised by its first frame so that faults come in
  // frame order, the same for every number of jobs.
  std::string Error;
  // A remark to print once, before packing: a GIF's delays other than the shape file's.
  std::string Note;
  // A sheet: its cells and its pixels, decoded once for every pass.
  SheetLayout Cells;
  std::shared_ptr<const RgbaImage> Sheet;
};

// A PNG or BMP picture, from the first kImageSizeBytes bytes of its file (or fewer) and the
// file's size; its pixels are decoded when packed.
PackSource LookAtPicture(const std::string& FileName, std::span<const std::uint8_t> FileStart,
                         std::uint64_t FileSize);
// An animated (or still) GIF, from its whole file: its blocks are walked, not decoded.
PackSource LookAtGif(const std::string& FileName, std::span<const std::uint8_t> File);
// Options of a sheet that `shape-tool pack` refuses as wrong arguments, in its words ("option
// --sheet: '0x2' is not COLSxROWS, ...").
class SheetOptionError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The cells of `pack --sheet COLSxROWS [--cells N]`: the sheet's columns and rows, and how many
// cells are taken, left to right, then top to bottom.
struct SheetCells {
  int Columns = 1;
  int Rows = 1;
  std::size_t Cells = 1;
};

// From the options: the number of pictures given (exactly one) and the text of --sheet ("4x3",
// 1-65535 each); every cell taken. Throws SheetOptionError.
SheetCells SheetCellsOf(std::size_t Pictures, std::string_view Grid);
// --cells N: the first `Cells` (1 ... COLS x ROWS) of `Sheet`. Throws SheetOptionError.
SheetCells TakeSheetCells(SheetCells Sheet, std::int32_t Cells);

// A sheet of `Columns` x `Rows` cells, of which the first `Cells` are taken; its size is checked
// before anything of it is decoded. Throws PackError.
PackSource LookAtSheet(const std::string& FileName, std::span<const std::uint8_t> File, int Columns,
                       int Rows, std::size_t Cells);

// Refuses `Count` things that give a frame each, more than a shape file holds: "70000 images: a
// shape file holds at most 65535 frames" (What: "images"). Throws PackError.
void CheckFrameCount(std::size_t Count, std::string_view What);

// How the frames run: on `Jobs` threads (1: on the calling thread), the frames in flight
// holding at most `Budget` bytes; `Progress(done, count)` is called on the calling thread as
// each frame of a pass is finished (two or three passes: the palette, the frames, the frames
// once more when index 0 must be kept free). An exception from Progress stops the packing.
struct PackRun {
  int Jobs = 1;
  std::uint64_t Budget = 64ull << 20;
  std::function<void(std::size_t Done, std::size_t Count)> Progress;
};

// Where the shape file's bytes go, in order, with the header written last at offset 0.
// Restart drops what was written, for a second pass.
class ShapeSink {
 public:
  virtual ~ShapeSink() = default;
  virtual void Write(std::span<const std::uint8_t> Bytes) = 0;
  virtual void WriteAt(std::uint64_t Offset, std::span<const std::uint8_t> Bytes) = 0;
  virtual void Restart() = 0;
};

// Packs the frames of `Sources` into `Shape`, mapped to `Given` or, without it, to a palette
// built from them; returns the palette used. Throws PackError, and what `Load` and `Shape`
// throw.
std::array<TColor, 256> PackFrames(std::span<const PackSource> Sources, const ImageLoader& Load,
                                   const std::array<TColor, 256>* Given, ShapeSink& Shape,
                                   const PackRun& Run);

// Picture files held in memory, packed as `shape-tool pack FILES... --write-palette` (or
// `--palette` with `Given`) packs them: the shape file's bytes, the palette file's, and the
// notes the tool prints on the way. Throws PackError.
struct PictureFile {
  std::string Name;
  std::vector<std::uint8_t> Bytes;
};
struct PackedFiles {
  std::vector<std::uint8_t> Shape;
  std::vector<std::uint8_t> Palette;
  std::vector<std::string> Notes;
};
PackedFiles PackPictureFiles(std::span<const PictureFile> Pictures,
                             const std::array<TColor, 256>* Given, const PackRun& Run);
// The cells of one sheet held in memory, as `shape-tool pack --sheet COLSxROWS [--cells N]`
// packs them.
PackedFiles PackSheetFile(const PictureFile& Sheet, const SheetCells& Cells,
                          const std::array<TColor, 256>* Given, const PackRun& Run);
