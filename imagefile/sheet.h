// Sprite sheets of pack --sheet and export --sheet: frames in cells of one size, left to right,
// then top to bottom.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// A sheet is held whole in memory (4 bytes a pixel as RGBA or as a painted bitmap), so it has
// at most this many pixels: 256 MiB as RGBA, four frames of the largest size.
inline constexpr std::int64_t kMaxSheetPixels = std::int64_t{1} << 26;

struct SheetLayout {
  int Columns = 1;
  int Rows = 1;
  int CellWidth = 0;
  int CellHeight = 0;

  std::int64_t Width() const { return std::int64_t{Columns} * CellWidth; }
  std::int64_t Height() const { return std::int64_t{Rows} * CellHeight; }
  std::int64_t Pixels() const { return Width() * Height(); }
  // The top-left corner of cell `Index`.
  std::int64_t CellLeft(std::size_t Index) const {
    return std::int64_t(Index % static_cast<std::size_t>(Columns)) * CellWidth;
  }
  std::int64_t CellTop(std::size_t Index) const {
    return std::int64_t(Index / static_cast<std::size_t>(Columns)) * CellHeight;
  }
};

// "a sheet of 70000 x 1200 pixels, more than 67108864", or empty when the sheet is not too
// large.
inline std::string SheetTooLarge(std::int64_t Width, std::int64_t Height) {
  if (Width * Height <= kMaxSheetPixels) return {};
  return "a sheet of " + std::to_string(Width) + " x " + std::to_string(Height) +
         " pixels, more than " + std::to_string(kMaxSheetPixels);
}
