// The image control. It keeps its own copy of the picture and paints it by hand:
// - stretched: destination pixel (x, y) shows source pixel (x * w / W, y * h / H), integer
//   division, for a w x h picture in a W x H control (whole pixels, no smoothing);
// - centred: the picture is offset by half the size difference in each direction, rounded
//   toward zero, so a larger picture is cut equally on both sides;
// - otherwise the picture sits at the top left.
// The area the picture does not cover is left to the parent's background.
//
// What shows is converted for the screen once for each picture: only the part of the picture
// that the control covers, through maps from the control's columns and rows to the picture's
// that are made once for each size of picture and control. Repainting the same picture draws
// the converted part again.
#pragma once

#include "platform/bitmap.h"
#include "platform/control.h"

class TImage : public TControl {
 public:
  explicit TImage(TComponent* Owner);

  // Copies the bitmap's pixels; an empty bitmap clears the picture.
  void SetPicture(const TBitmap& Bitmap);
  // Takes the bitmap's pixels over without a copy and leaves the bitmap 0 x 0. The storage of
  // the picture before is recycled for the next bitmap (TBitmap::Recycle).
  void SetPicture(TBitmap&& Bitmap);
  const TBitmap& Picture() const { return picture_; }

  bool Stretch() const { return stretch_; }
  void SetStretch(bool Stretch);
  bool Center() const { return center_; }
  void SetCenter(bool Center);

 private:
  // After a change of the picture (`NewPicture`), or of the size or a setting: the screen's copy
  // is brought up to date at the next paint.
  void Changed(bool NewPicture);

  TBitmap picture_;
  bool stretch_ = false;
  bool center_ = false;
};
