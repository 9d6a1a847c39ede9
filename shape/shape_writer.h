// Writes shape files and palette files.
#pragma once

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
// height over 255, a pixel stream over 65535 bytes, or Indices of the wrong size).
class ShapeLimitError : public std::length_error {
 public:
  using std::length_error::length_error;
};

// A complete shape file: frame count, offset table, then one record a frame (Width, Height,
// StreamLength, compressed data; the fields no reader uses are 0).
std::vector<std::uint8_t> WriteShapeFile(std::span<const ShapeFrame> Frames);

// A palette file: 256 entries of (red, green, blue), 6 bits each (the 8-bit component / 4).
std::vector<std::uint8_t> WritePaletteFile(std::span<const TColor, 256> Colors);
