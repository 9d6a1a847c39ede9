#include "platform/bitmap.h"

#include <algorithm>
#include <array>
#include <mutex>
#include <utility>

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

// The one block a recycled bitmap leaves for the next bitmap to be sized.
struct RecycledBlock {
  std::mutex Lock;
  std::vector<TColor> Block;
};

RecycledBlock& Recycled() {
  static RecycledBlock recycled;
  return recycled;
}

}  // namespace

TBitmap& TBitmap::operator=(TBitmap&& Other) noexcept {
  if (this == &Other) return *this;
  pixels_ = std::exchange(Other.pixels_, {});
  spare_ = std::exchange(Other.spare_, {});
  width_ = std::exchange(Other.width_, 0);
  height_ = std::exchange(Other.height_, 0);
  return *this;
}

void TBitmap::Recycle() {
  width_ = height_ = 0;
  std::vector<TColor> block = std::exchange(pixels_.empty() ? spare_ : pixels_, {});
  pixels_.clear();
  spare_ = {};
  if (block.empty()) return;
  RecycledBlock& recycled = Recycled();
  {
    const std::lock_guard<std::mutex> hold(recycled.Lock);
    recycled.Block.swap(block);
  }
  // The block that waited before, if any, is freed here, outside the lock.
}

std::vector<TColor> TBitmap::TakeStorage(std::size_t N) {
  std::vector<TColor> own = std::exchange(pixels_.empty() ? spare_ : pixels_, {});
  pixels_.clear();
  spare_ = {};
  if (own.size() >= N) return own;
  // A recycled block serves a bitmap of at least half its size, so that a small picture never
  // holds on to a large block.
  std::vector<TColor> taken;
  {
    RecycledBlock& recycled = Recycled();
    const std::lock_guard<std::mutex> hold(recycled.Lock);
    const std::size_t n = recycled.Block.size();
    if (n >= N && n - N <= N) taken.swap(recycled.Block);
  }
  // The bitmap's own, too small storage is freed when it is not kept.
  return taken.empty() ? std::move(own) : std::move(taken);
}

void TBitmap::Resize(int Width, int Height, bool Whiten) {
  const auto [width, height] = UsableSize(Width, Height);
  // Empty first: when the allocation fails the bitmap is left at 0 x 0, never with a size that
  // claims more pixels than it holds.
  width_ = height_ = 0;
  const std::size_t n = width * height;
  std::vector<TColor> pixels = TakeStorage(n);
  if (n == 0) {
    spare_ = std::move(pixels);
    return;
  }
  if (Whiten) {
    // Values already there are whitened where they are; the rest are added white, in one pass
    // where a resize would zero-fill them first.
    pixels.resize(std::min(pixels.size(), n));
    std::fill(pixels.begin(), pixels.end(), kNewBitmapColor);
    pixels.reserve(n);
    while (pixels.size() < n) {
      const std::size_t part = std::min(n - pixels.size(), kWhiteBlock.size());
      pixels.insert(pixels.end(), kWhiteBlock.begin(), kWhiteBlock.begin() + part);
    }
  } else {
    // Values already there are kept as they are: nothing is written twice.
    pixels.resize(n);
  }
  pixels_ = std::move(pixels);
  width_ = width;
  height_ = height;
}

void TBitmap::SetSize(int Width, int Height) {
  Resize(Width, Height, true);
}

void TBitmap::SetSizeForOverwrite(int Width, int Height) {
  Resize(Width, Height, false);
}
