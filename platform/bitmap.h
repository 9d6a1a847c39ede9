// The bitmap that frames are painted into. No GUI toolkit: the core and the command-line tool use
// it without a display. Its BMP and PNG files are written by the image-file library
// (imagefile/bmp_writer.h, imagefile/png_writer.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "platform/color.h"

inline constexpr TColor kNewBitmapColor = 0xFFFFFF;  // a newly sized bitmap is white

class TBitmap;

// The drawing surface of a TBitmap: one pixel at a time.
class TCanvas {
 public:
  explicit TCanvas(TBitmap& Owner) : owner_(&Owner) {}
  // Sets pixel (X, Y); a point outside the bitmap is ignored.
  inline void SetPixel(int X, int Y, TColor Color);
  inline TColor GetPixel(int X, int Y) const;

 private:
  TBitmap* owner_;
};

class TBitmap {
 public:
  TBitmap() : canvas_(*this) {}
  TBitmap(const TBitmap& Other)
      : width_(Other.width_), height_(Other.height_), pixels_(Other.pixels_), canvas_(*this) {}
  // Moving hands the pixels over without a copy and leaves `Other` 0 x 0.
  TBitmap(TBitmap&& Other) noexcept : canvas_(*this) { *this = std::move(Other); }
  TBitmap& operator=(const TBitmap& Other) {
    // Storage kept while empty takes the copy when it has room, which cannot fail then.
    if (pixels_.empty() && spare_.capacity() >= Other.pixels_.size()) pixels_.swap(spare_);
    pixels_ = Other.pixels_;  // first: if the copy fails, the old size still fits the pixels
    spare_ = {};
    width_ = Other.width_;
    height_ = Other.height_;
    return *this;
  }
  TBitmap& operator=(TBitmap&& Other) noexcept;

  int Width() const { return static_cast<int>(width_); }
  int Height() const { return static_cast<int>(height_); }
  bool Empty() const { return width_ == 0 || height_ == 0; }

  // Resizes to Width x Height: every pixel white, nothing of the earlier picture kept.
  // Negative sizes count as 0. Throws std::bad_alloc when memory runs out, leaving it 0 x 0.
  void SetSize(int Width, int Height);
  // Resizes like SetSize but leaves the pixels' values unspecified: for a painter that sets
  // every pixel itself and would only overwrite the white.
  void SetSizeForOverwrite(int Width, int Height);

  // Empties the bitmap and hands its storage to the next bitmap sized to about as many pixels, on
  // any thread: a window that shows one frame after another then paints each into the block of
  // the one before the last, instead of allocating, clearing and faulting in a fresh block.
  // One block waits at a time; a block that waited is freed when another takes its place.
  void Recycle();

  TCanvas* Canvas() { return &canvas_; }

  // Row-major colour values, Width() * Height() of them.
  const std::vector<TColor>& Pixels() const { return pixels_; }
  // The same values for writing: row Y starts Y * Width() values into the block.
  std::span<TColor> MutablePixels() { return pixels_; }
  // Row Y, Width() values; nullptr for a row outside the bitmap.
  TColor* ScanLine(int Y) { return Y >= 0 && Y < Height() ? pixels_.data() + Y * width_ : nullptr; }
  const TColor* ScanLine(int Y) const {
    return Y >= 0 && Y < Height() ? pixels_.data() + Y * width_ : nullptr;
  }

 private:
  friend class TCanvas;
  // Sizes in a type that a pixel store cannot alias, so that the painting loop keeps them in
  // registers instead of reloading them after every SetPixel.
  std::size_t width_ = 0;
  std::size_t height_ = 0;
  // Storage of at least N values, emptying the bitmap's own: that storage when large enough,
  // otherwise the recycled block when it holds N to 2 N values, otherwise none.
  std::vector<TColor> TakeStorage(std::size_t N);
  // SetSize (Whiten) and SetSizeForOverwrite.
  void Resize(int Width, int Height, bool Whiten);

  std::vector<TColor> pixels_;  // Width() * Height() values
  // Storage kept while the bitmap is 0 x 0, values of an earlier picture: DrawFrame empties the
  // bitmap before it sizes it to the frame, and a painter that sets every pixel should find the
  // old values there rather than a block to clear.
  std::vector<TColor> spare_;
  TCanvas canvas_;
};

inline void TCanvas::SetPixel(int X, int Y, TColor Color) {
  // Negative coordinates become huge unsigned values and fail the comparison too. A row outside
  // the bitmap has no columns, so each pixel costs one comparison, and in a loop along one row
  // the row test is made once. The fields are read unconditionally, so a loop of calls keeps
  // them in registers.
  const std::size_t x = static_cast<std::size_t>(X), y = static_cast<std::size_t>(Y);
  const std::size_t width = owner_->width_;
  const std::size_t columns = y < owner_->height_ ? width : 0;
  TColor* const pixels = owner_->pixels_.data();
  if (x < columns) pixels[y * width + x] = Color;
}

inline TColor TCanvas::GetPixel(int X, int Y) const {
  const std::size_t x = static_cast<unsigned>(X), y = static_cast<unsigned>(Y);
  if (x < owner_->width_ && y < owner_->height_) return owner_->pixels_[y * owner_->width_ + x];
  return 0;
}
