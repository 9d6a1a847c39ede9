#include "platform/forms.h"

#include <QCloseEvent>
#include <QFileInfo>
#include <QFontDatabase>
#include <QMessageBox>
#include <QPainter>
#include <algorithm>
#include <stdexcept>

TApplication* Application = nullptr;

namespace {

// Debian's fonts-wine ships "MS Sans Serif" in a place fontconfig does not search.
constexpr const char* kDesignFontFile = "/usr/share/wine/fonts/ms_sans_serif.ttf";
constexpr const char* kDesignFontFamily = "MS Sans Serif";
constexpr int kDesignFontPixels = 11;
constexpr const char* kMainIconResource = ":/MainIcon.xpm";

QString TitleFromExecutable(const QString& Path) {
  QString name = QFileInfo(Path).fileName();
  name.truncate(name.indexOf('.') < 0 ? name.size() : name.indexOf('.'));
  if (name.isEmpty()) return name;
  return name.left(1).toUpper() + name.mid(1).toLower();
}

QString FromStd(const std::string& Text) {
  return QString::fromStdString(Text);
}

}  // namespace

void CallHandler(const TNotifyEvent& Handler, TObject* Sender) {
  if (!Handler) return;
  try {
    Handler(Sender);
  } catch (const std::exception& Failure) {
    if (Application != nullptr) Application->ShowException(Failure);
  } catch (...) {
    // Nothing may pass through Qt's event dispatch.
    if (Application != nullptr) Application->ShowException(std::runtime_error("Unknown failure."));
  }
}

// ---------------------------------------------------------------------------------------------

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv) {
  Application = this;
  // The loop ends when the main form closes, not when some last window does (a message box
  // closing before the main form is shown must not end it).
  setQuitOnLastWindowClosed(false);
  title_ = TitleFromExecutable(applicationFilePath());
  if (QFileInfo::exists(kMainIconResource)) {
    icon_ = QIcon(kMainIconResource);
    setWindowIcon(icon_);
  }
  designFontFamily_ = QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
}

TApplication::~TApplication() {
  // Each form removes itself from forms_ as it is destroyed.
  while (!forms_.empty()) {
    delete forms_.back();
  }
  if (Application == this) Application = nullptr;
}

void TApplication::Initialize() {
  if (QFileInfo::exists(kDesignFontFile) &&
      QFontDatabase::addApplicationFont(kDesignFontFile) >= 0 &&
      QFontDatabase::hasFamily(kDesignFontFamily)) {
    designFontFamily_ = kDesignFontFamily;
  }
  // Debian's fonts-comic-neue is drawn in the same hand as the font the credit line asks for.
  QFont::insertSubstitution("Comic Sans MS", "Comic Neue");
}

int TApplication::Run() {
  if (mainForm_ == nullptr) return 0;
  mainForm_->show();
  return exec();
}

void TApplication::ShowException(const std::exception& Failure) {
  QMessageBox box(QMessageBox::Critical, title_, QString::fromLocal8Bit(Failure.what()));
  QPushButton* ok = box.addButton("OK", QMessageBox::AcceptRole);
  box.setDefaultButton(ok);
  box.setEscapeButton(ok);
  box.exec();
}

void TApplication::AddForm(TForm* Form) {
  forms_.push_back(Form);
  if (mainForm_ == nullptr) mainForm_ = Form;
}

void TApplication::RemoveForm(TForm* Form) {
  forms_.erase(std::remove(forms_.begin(), forms_.end(), Form), forms_.end());
  if (mainForm_ == Form) mainForm_ = nullptr;
}

// ---------------------------------------------------------------------------------------------

TForm::TForm(TComponent*)
    : QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                           Qt::WindowCloseButtonHint) {
  QPalette colors = palette();
  colors.setColor(QPalette::Window, colors.color(QPalette::Button));
  setPalette(colors);
  setAutoFillBackground(true);
  QFont designFont(Application != nullptr ? Application->DesignFontFamily() : QString());
  designFont.setPixelSize(kDesignFontPixels);
  setFont(designFont);
  if (Application != nullptr) {
    if (!Application->Icon().isNull()) setWindowIcon(Application->Icon());
    Application->AddForm(this);
  }
}

TForm::~TForm() {
  if (Application != nullptr) Application->RemoveForm(this);
}

void TForm::SetCaption(const std::string& Caption) {
  setWindowTitle(FromStd(Caption));
}

void TForm::SetClientSize(int Width, int Height) {
  setFixedSize(Width, Height);
}

void TForm::SetTabOrder(std::initializer_list<QWidget*> Controls) {
  QWidget* previous = nullptr;
  for (QWidget* control : Controls) {
    if (previous != nullptr) setTabOrder(previous, control);
    previous = control;
  }
}

void TForm::closeEvent(QCloseEvent* Event) {
  Event->accept();
  if (Application != nullptr && Application->MainForm() == this) Application->quit();
}

// ---------------------------------------------------------------------------------------------

TButton::TButton(QWidget* Parent) : QPushButton(Parent) {
  setAutoDefault(false);
  connect(this, &QPushButton::clicked, this, [this] { CallHandler(OnClick, this); });
}

void TButton::SetCaption(const std::string& Caption) {
  setText(FromStd(Caption));
}

TCheckBox::TCheckBox(QWidget* Parent) : QCheckBox(Parent) {
  connect(this, &QCheckBox::toggled, this, [this] { CallHandler(OnClick, this); });
}

void TCheckBox::SetCaption(const std::string& Caption) {
  setText(FromStd(Caption));
}

TLabel::TLabel(QWidget* Parent) : QLabel(Parent) {
  setAlignment(Qt::AlignLeft | Qt::AlignTop);
  setTextFormat(Qt::PlainText);
  setWordWrap(false);
}

void TLabel::SetCaption(const std::string& Caption) {
  setText(FromStd(Caption));
}

TBevel::TBevel(QWidget* Parent) : QWidget(Parent) {}

void TBevel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const int bottom = height() - 1;
  painter.setPen(palette().color(QPalette::Dark));
  painter.drawLine(0, bottom - 1, width() - 1, bottom - 1);
  painter.setPen(palette().color(QPalette::Light));
  painter.drawLine(0, bottom, width() - 1, bottom);
}

// ---------------------------------------------------------------------------------------------

TImage::TImage(QWidget* Parent) : QWidget(Parent) {}

void TImage::SetPicture(const TBitmap& Bitmap) {
  if (Bitmap.Empty()) {
    picture_ = QImage();
  } else {
    picture_ = QImage(Bitmap.Width(), Bitmap.Height(), QImage::Format_RGB32);
    const TColor* source = Bitmap.Pixels().data();
    for (int y = 0; y < Bitmap.Height(); ++y) {
      QRgb* row = reinterpret_cast<QRgb*>(picture_.scanLine(y));
      for (int x = 0; x < Bitmap.Width(); ++x, ++source) {
        row[x] = qRgb(*source & 0xFF, *source >> 8 & 0xFF, *source >> 16 & 0xFF);
      }
    }
  }
  update();
}

void TImage::SetStretch(bool Stretch) {
  if (stretch_ == Stretch) return;
  stretch_ = Stretch;
  update();
}

void TImage::SetCenter(bool Center) {
  if (center_ == Center) return;
  center_ = Center;
  update();
}

void TImage::paintEvent(QPaintEvent*) {
  if (picture_.isNull()) return;
  QPainter painter(this);
  if (stretch_) {
    const int w = width(), h = height();
    QImage scaled(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y) {
      const QRgb* source =
          reinterpret_cast<const QRgb*>(picture_.constScanLine(y * picture_.height() / h));
      QRgb* row = reinterpret_cast<QRgb*>(scaled.scanLine(y));
      for (int x = 0; x < w; ++x)
        row[x] = source[x * picture_.width() / w];
    }
    painter.drawImage(0, 0, scaled);
  } else if (center_) {
    // C++ division rounds toward zero, for negative differences too.
    painter.drawImage((width() - picture_.width()) / 2, (height() - picture_.height()) / 2,
                      picture_);
  } else {
    painter.drawImage(0, 0, picture_);
  }
}

// ---------------------------------------------------------------------------------------------

TTimer::TTimer(TComponent* Owner) : QObject(Owner) {
  timer_.setTimerType(Qt::PreciseTimer);
  // Qt does not fire a timer again while its own timeout is being handled, and a handler that
  // opens a modal box would stop the ticks until the box closes. So the tick is handed on as a
  // posted event, at most one at a time, and the timer is free to fire in the box's own loop.
  connect(&timer_, &QTimer::timeout, this, [this] {
    if (tickPending_) return;
    tickPending_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
          tickPending_ = false;
          if (enabled_) CallHandler(OnTimer, this);
        },
        Qt::QueuedConnection);
  });
  Update();
}

void TTimer::SetEnabled(bool Enabled) {
  if (enabled_ == Enabled) return;
  enabled_ = Enabled;
  Update();
}

void TTimer::SetInterval(int Milliseconds) {
  if (interval_ == Milliseconds) return;
  interval_ = Milliseconds;
  Update();
}

void TTimer::Update() {
  timer_.stop();
  if (enabled_ && interval_ > 0) timer_.start(interval_);
}
