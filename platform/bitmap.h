// The bitmap that frames are painted into, and its BMP writer. No GUI toolkit: the core and the
// command-line tool use it without a display.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/color.h"

inline constexpr TColor kNewBitmapColor = 0xFFFFFF;  // a newly sized bitmap is white

// Raised when a file cannot be created or written: "Cannot create file "PATH". REASON".
class EFCreateError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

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
  TBitmap& operator=(const TBitmap& Other) {
    width_ = Other.width_;
    height_ = Other.height_;
    pixels_ = Other.pixels_;
    return *this;
  }

  int Width() const { return width_; }
  int Height() const { return height_; }
  bool Empty() const { return width_ == 0 || height_ == 0; }

  // Resizes to Width x Height: every pixel white, nothing of the earlier picture kept.
  // Negative sizes count as 0. Throws std::bad_alloc when memory runs out, keeping the old
  // size and picture.
  void SetSize(int Width, int Height);

  TCanvas* Canvas() { return &canvas_; }

  // Row-major colour values, Width() * Height() of them.
  const std::vector<TColor>& Pixels() const { return pixels_; }

  // The picture as a Windows BMP: 14-byte file header, 40-byte information header, 24 bits a
  // pixel, rows bottom-up padded to 4 bytes, no colour table. An empty bitmap gives 0 bytes.
  std::vector<std::uint8_t> SaveToBytes() const;

  // Writes SaveToBytes() to a file, creating it or emptying an existing one. Throws
  // EFCreateError when the file cannot be created or any write, the last flush included, fails.
  void SaveToFile(const std::string& FileName) const;

 private:
  friend class TCanvas;
  int width_ = 0;
  int height_ = 0;
  std::vector<TColor> pixels_;
  TCanvas canvas_;
};

inline void TCanvas::SetPixel(int X, int Y, TColor Color) {
  if (static_cast<unsigned>(X) < static_cast<unsigned>(owner_->width_) &&
      static_cast<unsigned>(Y) < static_cast<unsigned>(owner_->height_)) {
    owner_->pixels_[static_cast<std::size_t>(Y) * owner_->width_ + X] = Color;
  }
}

inline TColor TCanvas::GetPixel(int X, int Y) const {
  if (static_cast<unsigned>(X) < static_cast<unsigned>(owner_->width_) &&
      static_cast<unsigned>(Y) < static_cast<unsigned>(owner_->height_)) {
    return owner_->pixels_[static_cast<std::size_t>(Y) * owner_->width_ + X];
  }
  return 0;
}
