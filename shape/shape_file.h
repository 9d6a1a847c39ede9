// Data files of the cursor: file images, the colour table and the shape file layout.
//
// Limits: a file image is at most 2 GiB - 1 bytes; a palette file has at least 768 bytes
// (256 entries of red, green, blue, 6 bits each); a shape file holds up to 65535 frames of
// up to 65535 x 255 pixels. Every reader here keeps its reads inside the file image.
// The layout itself and its limits are in shape/format.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "platform/color.h"
#include "shape/format.h"

inline constexpr std::int64_t kMaxFileImageSize = 0x7FFFFFFF;

// The complete content of one file in one heap block, with its size.
struct FileImage {
  std::unique_ptr<std::uint8_t[]> Bytes;
  std::size_t Size = 0;

  std::span<const std::uint8_t> View() const { return {Bytes.get(), Size}; }
};

// Reads a whole file. Returns null when the file does not exist, cannot be opened, is not a
// regular file, is empty, is 2 GiB or larger, or cannot be read in full. When `Reason` is
// given, it receives a short description of the failure ("No such file or directory").
//
// The last component of `FileName` is matched exactly first; when its directory holds no entry
// of that exact name, the first entry (in byte order) that matches it ignoring ASCII letter
// case is read instead, so "Snow.Pal" also finds "SNOW.PAL".
FileImage* LoadFileImage(const std::string& FileName, std::string* Reason = nullptr);

// Releases a file image; null is allowed.
void FreeFileImage(FileImage* Image);

struct FileImageDeleter {
  void operator()(FileImage* Image) const { FreeFileImage(Image); }
};
using FileImagePtr = std::unique_ptr<FileImage, FileImageDeleter>;

// Whether `A` equals `B` ignoring the letter case of ASCII letters: the rule by which data file
// names are matched.
bool EqualIgnoringAsciiCase(std::string_view A, std::string_view B);

// The name under which `FileName` is found: itself when it exists, else the case-insensitive
// match in its directory, else `FileName` unchanged.
std::string FindDataFile(const std::string& FileName);

// Builds the 256 colour values from the first 768 bytes of a palette file: each 6-bit
// component times 4, cut to 8 bits (63 -> 252, 64 -> 0).
void BuildColorTable(std::span<const std::uint8_t, kPaletteFileSize> PaletteBytes, TColor* Table);

// Reads a palette file into a new colour table of 256 entries (release with FreePalette).
// Returns null when the file cannot be loaded or is shorter than 768 bytes; bytes after the
// first 768 are ignored.
TColor* LoadPalette(const std::string& FileName, std::string* Reason = nullptr);

// Releases a colour table; null is allowed.
void FreePalette(TColor* Palette);

struct PaletteDeleter {
  void operator()(TColor* Palette) const { FreePalette(Palette); }
};
using PalettePtr = std::unique_ptr<TColor[], PaletteDeleter>;

// FrameCount, or 0 for a null image or one shorter than 2 bytes.
int GetFrameCount(const FileImage* ShapeFile);

// Whether the viewer can show this shape file: at least 2 bytes and at least one frame.
bool IsShowableShapeFile(const FileImage* ShapeFile);

// The bytes that FrameCount's offset table reaches to: 2 + 4 * FrameCount. A file shorter than
// that is no shape file at all (a palette, a picture), not one with damaged frames.
std::uint64_t OffsetTableEnd(const FileImage* ShapeFile);
bool HasWholeOffsetTable(const FileImage* ShapeFile);

enum class FrameLookupStatus : std::uint8_t {
  Ok,
  NoSuchFrame,          // the index is not 0 ... FrameCount - 1
  TableEntryOutside,    // the offset table entry lies past the end of the image
  RecordHeaderOutside,  // the 10-byte record header reaches past the end of the image
};

const char* DescribeFrameLookupStatus(FrameLookupStatus Status);

// One frame record as found through the offset table.
struct FrameRecord {
  FrameLookupStatus Status = FrameLookupStatus::NoSuchFrame;
  std::uint64_t Offset = 0;  // file offset of the record; valid unless the table entry is outside
  std::uint16_t Width = 0;
  std::uint8_t Height = 0;
  std::uint16_t StreamLength = 0;
  // The compressed data: from record offset 10 to the end of the image.
  std::span<const std::uint8_t> Data;

  bool Ok() const { return Status == FrameLookupStatus::Ok; }
};

// Finds frame `Index` (0 ... FrameCount - 1) and reads its header fields.
FrameRecord LookUpFrame(const FileImage& ShapeFile, int Index);

// The canvas that every frame of an animation stands on: the largest width and the largest
// height among the frames' records, at least 1 x 1 (which GIF readers and cursors need). A
// record that cannot be found adds nothing.
struct FrameCanvas {
  int Width = 1;
  int Height = 1;
};
FrameCanvas CanvasOfFrames(const FileImage& ShapeFile);
