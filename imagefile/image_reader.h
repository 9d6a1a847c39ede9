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

// The width and height that a PNG or BMP file declares, found in its first kImageSizeBytes
// bytes without decoding anything: a BMP's information header, a PNG's header chunk (IHDR)
// after any private chunks before it, as libpng skips them. Nothing when the file is neither,
// or when its size is not found there: too short, a PNG whose header chunk does not lie within
// those bytes or comes after a chunk libpng refuses there. Bytes past the first kImageSizeBytes
// are never looked at, so a caller may pass only those.
inline constexpr std::size_t kImageSizeBytes = 4096;
struct ImageSize {
  std::int64_t Width = 0;
  std::int64_t Height = 0;
};
std::optional<ImageSize> PeekImageSize(std::span<const std::uint8_t> FileStart);

// Decodes a PNG or BMP file image. Its size is the one PeekImageSize finds (a PNG whose size it
// does not find is refused), and a picture wider than MaxWidth or higher than MaxHeight is
// refused before anything is decoded.
RgbaImage DecodeImage(std::span<const std::uint8_t> File, int MaxWidth, int MaxHeight);
