#include "platform/bitmap.h"

#include <algorithm>
#include <array>
#include <utility>

#include "imagefile/bmp_writer.h"

namespace {

// White pixels to copy from: growing the pixels by copies of this block whitens them in one pass,
// where a resize would zero-fill them first.
constexpr std::array<TColor, 1024> kWhiteBlock = [] {
  std::array<TColor, 1024> block{};
  block.fill(kNewBitmapColor);
  return block;
}();

// Both sizes, or 0 x 0 when either is not positive.
std::pair<std::size_t, std::size_t> UsableSize(int Width, int Height) {
  if (Width <= 0 || Height <= 0) return {0, 0};
  return {static_cast<std::size_t>(Width), static_cast<std::size_t>(Height)};
}

}  // namespace

void TBitmap::SetSize(int Width, int Height) {
  const auto [width, height] = UsableSize(Width, Height);
  // Empty first: when the allocation fails the bitmap is left at 0 x 0, never with a size that
  // claims more pixels than it holds.
  width_ = height_ = 0;
  const std::size_t n = width * height;
  pixels_.clear();
  pixels_.reserve(n);
  while (pixels_.size() < n) {
    const std::size_t part = std::min(n - pixels_.size(), kWhiteBlock.size());
    pixels_.insert(pixels_.end(), kWhiteBlock.begin(), kWhiteBlock.begin() + part);
  }
  width_ = width;
  height_ = height;
}

void TBitmap::SetSizeForOverwrite(int Width, int Height) {
  const auto [width, height] = UsableSize(Width, Height);
  width_ = height_ = 0;
  // Pixels already there keep their values: nothing is written twice when the size stays.
  pixels_.resize(width * height);
  width_ = width;
  height_ = height;
}

std::vector<std::uint8_t> TBitmap::SaveToBytes() const {
  return EncodeBmp(pixels_, width_, height_);
}

void TBitmap::SaveToFile(const std::string& FileName) const {
  SaveBytesToFile(FileName, SaveToBytes());
}
