#include "shape/shape_writer.h"

// Placeholder: the writer is being written.
std::vector<std::uint8_t> WriteShapeFile(std::span<const ShapeFrame>) { return {0, 0}; }
std::vector<std::uint8_t> WritePaletteFile(std::span<const TColor, 256>) {
  return std::vector<std::uint8_t>(768, 0);
}
