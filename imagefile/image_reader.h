// Reading pictures for pack: PNG through libpng, BMP by our own reader (uncompressed 1, 4, 8,
// 16, 24 and 32 bits a pixel, bit-field masks, bottom-up or top-down rows).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

struct RgbaPixel {
  std::uint8_t R = 0, G = 0, B = 0, A = 255;
};

struct RgbaImage {
  int Width = 0;
  int Height = 0;
  std::vector<RgbaPixel> Pixels;  // row-major, top row first
};

// Why a picture cannot be read: "not a PNG or BMP file", "300 pixels high, more than 255".
class ImageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The width and height that the start of a PNG or BMP file declares (at least its first
// kImageSizeBytes bytes), without decoding anything; nothing when it is neither, too short, or
// a PNG that does not start with its header chunk.
inline constexpr std::size_t kImageSizeBytes = 26;
struct ImageSize {
  std::int64_t Width = 0;
  std::int64_t Height = 0;
};
std::optional<ImageSize> PeekImageSize(std::span<const std::uint8_t> FileStart);

// Decodes a PNG or BMP file image. A picture wider than MaxWidth or higher than MaxHeight is
// refused before its pixels are allocated.
RgbaImage DecodeImage(std::span<const std::uint8_t> File, int MaxWidth, int MaxHeight);
