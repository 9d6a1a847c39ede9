// The image control's settings, the same for every implementation; TImage's constructor and
// Changed are the implementation's (qt/image.cpp, win32/image.cpp).
#include "platform/image.h"

#include <utility>

void TImage::SetPicture(const TBitmap& Bitmap) {
  picture_ = Bitmap;
  Changed(true);
}

void TImage::SetPicture(TBitmap&& Bitmap) {
  picture_.Recycle();
  picture_ = std::move(Bitmap);
  Changed(true);
}

void TImage::SetStretch(bool Stretch) {
  if (stretch_ == Stretch) return;
  stretch_ = Stretch;
  Changed(false);
}

void TImage::SetCenter(bool Center) {
  if (center_ == Center) return;
  center_ = Center;
  Changed(false);
}
