#include "platform/bitmap.h"

#include <algorithm>
#include <array>

#include "imagefile/bmp_writer.h"

namespace {

// White pixels to copy from: growing the pixels by copies of this block whitens them in one pass,
// where a resize would zero-fill them first.
constexpr std::array<TColor, 1024> kWhiteBlock = [] {
  std::array<TColor, 1024> block{};
  block.fill(kNewBitmapColor);
  return block;
}();

}  // namespace

void TBitmap::SetSize(int Width, int Height) {
  const bool some = Width > 0 && Height > 0;
  const std::size_t width = some ? static_cast<std::size_t>(Width) : 0;
  const std::size_t height = some ? static_cast<std::size_t>(Height) : 0;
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

std::vector<std::uint8_t> TBitmap::SaveToBytes() const {
  return EncodeBmp(pixels_, width_, height_);
}

void TBitmap::SaveToFile(const std::string& FileName) const {
  SaveBytesToFile(FileName, SaveToBytes());
}
