#include "platform/image.h"

#include <QImage>
#include <QPainter>
#include <QWidget>

#include "platform/picture_view.h"
#include "platform/qt/control.h"

namespace {

// The image control's widget: the part of the picture the control covers, converted for the
// screen.
class ImageWidget : public QWidget {
 public:
  ImageWidget(const TImage* Image, QWidget* Parent) : QWidget(Parent), image_(Image) {}

  // After a change of picture (`NewPicture`), size or setting: marks the control opaque where the
  // picture covers it, and asks for a repaint.
  void Changed(bool NewPicture) {
    if (NewPicture) view_.PictureChanged();
    // Where the picture covers the whole control, nothing of the parent's background shows
    // through, and Qt need not paint it first.
    const PictureView::Rect shown = PictureView::ShownArea(image_->Picture(), width(), height(),
                                                           image_->Stretch(), image_->Center());
    setAttribute(Qt::WA_OpaquePaintEvent, shown == PictureView::Rect{0, 0, width(), height()});
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    view_.Update(image_->Picture(), width(), height(), image_->Stretch(), image_->Center());
    const PictureView::Rect& area = view_.Area();
    if (view_.Pixels().empty()) return;
    const QImage shown(reinterpret_cast<const uchar*>(view_.Pixels().data()), area.Width,
                       area.Height, qsizetype(area.Width) * 4, QImage::Format_RGB32);
    QPainter painter(this);
    painter.drawImage(QPoint(area.Left, area.Top), shown);
  }

  void resizeEvent(QResizeEvent*) override { Changed(false); }

 private:
  const TImage* image_;
  PictureView view_;
};

ImageWidget* WidgetOf(const TImage* Image) {
  return static_cast<ImageWidget*>(QtWidgetOf(Image));
}

}  // namespace

TImage::TImage(TComponent* Owner) : TControl(Owner) {
  SetImpl(std::make_unique<Impl>(new ImageWidget(this, ParentWidgetOf(Owner))));
}

void TImage::Changed(bool NewPicture) {
  WidgetOf(this)->Changed(NewPicture);
}
