// The image control's screen copy, shared by the platform's implementations: the part of a
// picture that a control covers, placed as platform/image.h says (through view/frame_view.h's
// maps) and converted once for each picture to the screen's 32-bit pixels, 0xFFRRGGBB, which
// the toolkits' 32-bit images and bitmaps without alpha take as they are.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/bitmap.h"

class PictureView {
 public:
  // Where the picture's covered part goes in a control of AreaWidth x AreaHeight, as Left, Top,
  // Width and Height; all 0 for an empty picture.
  struct Rect {
    int Left = 0, Top = 0, Width = 0, Height = 0;
    bool operator==(const Rect&) const = default;
  };
  static Rect ShownArea(const TBitmap& Picture, int AreaWidth, int AreaHeight, bool Stretch,
                        bool Center);

  // After a new picture: the next Update converts it again.
  void PictureChanged() { current_ = false; }
  // Brings the converted part up to date with `Picture` in a control of that size and those
  // settings, remaking the maps only when the layout changed.
  void Update(const TBitmap& Picture, int AreaWidth, int AreaHeight, bool Stretch, bool Center);

  // The converted part, Area().Width x Area().Height pixels, row-major; empty when nothing
  // shows.
  const std::vector<std::uint32_t>& Pixels() const { return pixels_; }
  const Rect& Area() const { return area_; }

 private:
  struct Layout {
    int PictureWidth = 0, PictureHeight = 0, AreaWidth = 0, AreaHeight = 0;
    bool Stretch = false, Center = false;
    bool operator==(const Layout&) const = default;
  };
  void Convert(const TBitmap& Picture);

  bool current_ = false;             // false from a new picture until pixels_ shows it
  Layout mapped_;                    // the layout that columns_ and rows_ were made for
  std::vector<int> columns_, rows_;  // the picture's column and row for each of pixels_'
  Rect area_;
  std::vector<std::uint32_t> pixels_;
};
