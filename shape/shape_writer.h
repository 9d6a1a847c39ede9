// Writes shape files and palette files.
//
// Limits: at most 65535 frames, each at most 65535 x 255 pixels with a pixel stream of at most
// 65535 bytes, and the whole file under 2 GiB (what LoadFileImage reads; the 32-bit offset
// table could reach 4 GiB).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/color.h"

// One frame to write: Width x Height palette indices, row-major.
struct ShapeFrame {
  int Width = 0;
  int Height = 0;
  std::vector<std::uint8_t> Indices;
};

// Raised when frames do not fit the format (more than 65535 frames, a width over 65535, a
// height over 255, a pixel stream over 65535 bytes, Indices of the wrong size, a file of 2 GiB
// or more). The message names the frame and the limit.
class ShapeLimitError : public std::length_error {
 public:
  using std::length_error::length_error;
};

// A complete shape file: frame count, offset table, then one record a frame in frame order
// (Width, Height, StreamLength, compressed data; the fields no reader uses are 0).
std::vector<std::uint8_t> WriteShapeFile(std::span<const ShapeFrame> Frames);

// The parts of WriteShapeFile, for writers that produce one frame at a time: the record of one
// frame (its 10-byte header and compressed data) and, once every record's size is known, the
// frame count and offset table that go before the records. Both throw ShapeLimitError as
// WriteShapeFile does; `Index` names the frame in the message.
std::vector<std::uint8_t> WriteFrameRecord(const ShapeFrame& Frame, std::size_t Index);
std::vector<std::uint8_t> WriteShapeHeader(std::span<const std::uint64_t> RecordSizes);

// The offset table for records of the given sizes (10-byte header plus compressed data each)
// laid out one after another behind the table: entry i is record i's file offset - 2.
// Throws ShapeLimitError for more than 65535 records or a file of 2 GiB or more.
std::vector<std::uint32_t> LayOutRecords(std::span<const std::uint64_t> RecordSizes);

// A palette file: 256 entries of (red, green, blue), 6 bits each (the 8-bit component / 4).
// For a colour table read by LoadPalette this gives back the file's bytes, each cut to 6 bits.
std::vector<std::uint8_t> WritePaletteFile(std::span<const TColor, 256> Colors);
