#include "platform/image.h"

#include <QImage>
#include <QPainter>
#include <QWidget>
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "platform/qt/control.h"
#include "view/frame_view.h"

namespace {

// Pictures up to this size are taken to stay in the processor's caches between paints.
constexpr std::size_t kCachedPictureBytes = std::size_t{4} << 20;

// A colour value as the screen's pixel, 0xFFRRGGBB: red and blue change places. One byte swap
// does it (0x00BBGGRR -> 0xRRGGBB00), where unpacking the channels takes three times the work.
QRgb ScreenColor(TColor Color) {
  return __builtin_bswap32(Color) >> 8 | 0xFF000000u;
}

// Row[x] = the screen's colour of Source[Columns[x]] for x below Count; with `Prefetch`, the
// pixels Ahead[Columns[x]] are asked for as well.
template <bool Prefetch>
void ConvertRow(const TColor* Source, const TColor* Ahead, const int* Columns, int Count,
                QRgb* Row) {
  // Unrolled: otherwise the loop's own count and jump are a third of its instructions.
#pragma GCC unroll 8
  for (int x = 0; x < Count; ++x) {
    if constexpr (Prefetch) __builtin_prefetch(Ahead + Columns[x]);
    Row[x] = ScreenColor(Source[Columns[x]]);
  }
}

// The image control's widget: the part of the picture the control covers, converted for the
// screen.
class ImageWidget : public QWidget {
 public:
  ImageWidget(const TImage* Image, QWidget* Parent) : QWidget(Parent), image_(Image) {}

  // After a change of picture (`NewPicture`), size or setting: marks the control opaque where the
  // picture covers it, and asks for a repaint.
  void Changed(bool NewPicture) {
    if (NewPicture) viewCurrent_ = false;
    // Where the picture covers the whole control, nothing of the parent's background shows
    // through, and Qt need not paint it first.
    setAttribute(Qt::WA_OpaquePaintEvent, ShownArea() == rect());
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    if (!viewCurrent_ || !(CurrentLayout() == mapped_)) UpdateView();
    if (view_.isNull()) return;
    QPainter painter(this);
    painter.drawImage(viewAt_, view_);
  }

  void resizeEvent(QResizeEvent*) override { Changed(false); }

 private:
  // The layout of the shown part for the present picture size, control size and settings.
  struct Layout {
    QSize Picture, Area;
    bool Stretch = false, Center = false;
    bool operator==(const Layout&) const = default;
  };

  // The part of the control the picture covers; `Origin`, when given, receives where the
  // picture's pixel (0, 0) goes when it is not stretched.
  QRect ShownArea(QPoint* Origin = nullptr) const;
  Layout CurrentLayout() const;
  // Makes view_ show the picture as the settings place it, remaking the maps when the layout
  // changed.
  void UpdateView();

  const TImage* image_;
  QImage view_;               // Format_RGB32: the part of the control that the picture covers
  QPoint viewAt_;             // where view_ goes in the control
  bool viewCurrent_ = false;  // false from a new picture until view_ shows it
  Layout mapped_;             // the layout that columns_ and rows_ were made for
  std::vector<int> columns_, rows_;  // the picture's column and row for each of view_'s
};

QRect ImageWidget::ShownArea(QPoint* Origin) const {
  const TBitmap& picture = image_->Picture();
  if (picture.Empty()) return {};
  if (image_->Stretch()) return rect();
  const QPoint origin = image_->Center() ? QPoint(CentredOffset(width(), picture.Width()),
                                                  CentredOffset(height(), picture.Height()))
                                         : QPoint(0, 0);
  if (Origin != nullptr) *Origin = origin;
  return QRect(origin, QSize(picture.Width(), picture.Height())).intersected(rect());
}

ImageWidget::Layout ImageWidget::CurrentLayout() const {
  const TBitmap& picture = image_->Picture();
  return {QSize(picture.Width(), picture.Height()), size(), image_->Stretch(), image_->Center()};
}

void ImageWidget::UpdateView() {
  viewCurrent_ = true;
  const TBitmap& picture = image_->Picture();
  const Layout layout = CurrentLayout();
  if (picture.Empty()) {
    view_ = QImage();
    return;
  }
  if (!(layout == mapped_)) {
    mapped_ = layout;
    QPoint origin;
    viewAt_ = ShownArea(&origin).topLeft();
    if (image_->Stretch()) {
      columns_ = StretchedMap(width(), picture.Width());
      rows_ = StretchedMap(height(), picture.Height());
    } else {
      columns_ = CoveredMap(CoveredSpanOf(width(), picture.Width(), origin.x()));
      rows_ = CoveredMap(CoveredSpanOf(height(), picture.Height(), origin.y()));
    }
  }
  const int w = int(columns_.size()), h = int(rows_.size());
  if (w == 0 || h == 0) {
    view_ = QImage();
    return;
  }
  if (view_.size() != QSize(w, h)) view_ = QImage(w, h, QImage::Format_RGB32);
  uchar* const bits = view_.bits();
  const std::size_t stride = std::size_t(view_.bytesPerLine());
  const int* const columns = columns_.data();
  // A picture much larger than the caches is read one cache line a shown pixel when it is
  // scaled down: those reads are started a row early.
  const bool prefetch = picture.Pixels().size() * sizeof(TColor) > kCachedPictureBytes;
  for (int y = 0; y < h; ++y) {
    QRgb* const row = reinterpret_cast<QRgb*>(bits + std::size_t(y) * stride);
    if (y > 0 && rows_[std::size_t(y)] == rows_[std::size_t(y) - 1]) {
      // A row that the stretch repeats.
      std::memcpy(row, bits + std::size_t(y - 1) * stride, std::size_t(w) * sizeof(QRgb));
      continue;
    }
    const TColor* const source = picture.ScanLine(rows_[std::size_t(y)]);
    if (prefetch) {
      // The next row's pixels are asked for while this row's are converted.
      const TColor* const next = picture.ScanLine(rows_[std::size_t(std::min(y + 1, h - 1))]);
      ConvertRow<true>(source, next, columns, w, row);
    } else {
      ConvertRow<false>(source, nullptr, columns, w, row);
    }
  }
}

ImageWidget* WidgetOf(const TImage* Image) {
  return static_cast<ImageWidget*>(QtWidgetOf(Image));
}

}  // namespace

TImage::TImage(TComponent* Owner) : TControl(Owner) {
  SetImpl(std::make_unique<Impl>(new ImageWidget(this, ParentWidgetOf(Owner))));
}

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

void TImage::Changed(bool NewPicture) {
  WidgetOf(this)->Changed(NewPicture);
}
