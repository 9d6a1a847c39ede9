// Test fixtures: shape files and palettes built in the test from readable parts.
#pragma once

#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "shape/shape_file.h"
#include "shape/shape_writer.h"

using Bytes = std::vector<std::uint8_t>;

// A frame from rows of palette indices, each row a string of decimal numbers separated by
// spaces: FrameFromRows({"3 7 7 3", "0 0 0 0"}) is 4 x 2. Rows of unequal length fail the test.
ShapeFrame FrameFromRows(std::initializer_list<std::string_view> Rows);

// A Width x Height frame of one index.
ShapeFrame FlatFrame(int Width, int Height, std::uint8_t Index);

// A complete shape file of these frames, as WriteShapeFile writes it.
Bytes ShapeFileOf(std::initializer_list<ShapeFrame> Frames);

// One frame record as it lies in the file: the header fields and the compressed data, which
// need not agree with each other.
struct RawRecord {
  int Width = 0;
  int Height = 0;
  int StreamLength = 0;
  Bytes Compressed;
};

// A record whose data expands to exactly `Stream`, compressed by our encoder.
RawRecord Packed(int Width, int Height, const Bytes& Stream);

// A shape file of these records: frame count, offset table, then the records one after another.
Bytes RecordFileOf(const std::vector<RawRecord>& Records);

// A file image holding a copy of the bytes, as LoadFileImage would hand it back.
FileImage FileImageOf(std::span<const std::uint8_t> Content);

// The palette file of 256 colours made by Color(i) for each index i.
template <typename ColorOf>
Bytes PaletteFileOf(ColorOf Color) {
  TColor colors[256];
  for (int i = 0; i < 256; ++i)
    colors[i] = Color(i);
  return WritePaletteFile(colors);
}

void WriteBytes(const std::filesystem::path& Path, std::span<const std::uint8_t> Content);
Bytes ReadBytes(const std::filesystem::path& Path);

// A fresh, empty directory under the system's temporary directory, removed with its contents
// when the object goes.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& Path() const { return path_; }
  std::string operator/(const std::string& Name) const { return (path_ / Name).string(); }
  // Writes a file of that name into the directory and returns its path.
  std::string Write(const std::string& Name, std::span<const std::uint8_t> Content) const;

 private:
  std::filesystem::path path_;
};
