#include "platform/forms.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QFontDatabase>
#include <QKeyEvent>
#include <QMessageBox>
#include <QMimeData>
#include <QPainter>
#include <QSettings>
#include <QShortcut>
#include <QUrl>
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <utility>

#include "view/frame_view.h"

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
  return name.left(1) + name.mid(1).toLower();
}

QString FromStd(const std::string& Text) {
  return QString::fromStdString(Text);
}

// While the application object is made, Qt ends the process from a fatal message when it cannot
// open the display (an abort, exit code 134). This handler ends it with our own line and exit
// code 1 instead. Other messages of that time are held back and passed on once the display is
// open, so that the failure shows as that one line.
QtMessageHandler qtHandler = nullptr;
QString programName;
std::vector<std::pair<QtMsgType, QString>> heldMessages;

void NoDisplayHandler(QtMsgType Type, const QMessageLogContext&, const QString& Message) {
  if (Type == QtFatalMsg) {
    std::fprintf(stderr, "%s: cannot open the display\n", qPrintable(programName));
    std::fflush(stderr);
    _exit(1);
  }
  heldMessages.emplace_back(Type, Message);
}

int& WatchForNoDisplay(int& argc, char** argv) {
  programName = argc > 0 ? QFileInfo(QString::fromLocal8Bit(argv[0])).fileName() : "program";
  qtHandler = qInstallMessageHandler(NoDisplayHandler);
  return argc;
}

void DisplayOpened() {
  qInstallMessageHandler(qtHandler);
  for (const auto& [type, message] : heldMessages) {
    if (qtHandler != nullptr) {
      qtHandler(type, QMessageLogContext(), message);
    } else {
      std::fprintf(stderr, "%s\n", qPrintable(message));
    }
  }
  heldMessages.clear();
}

// Arrow keys would move the focus to the next or previous control; a form's short cuts for them
// come first, and otherwise they do nothing.
bool IsArrowKey(const QKeyEvent* Event) {
  switch (Event->key()) {
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down:
      return true;
    default:
      return false;
  }
}

std::vector<std::string> LocalFiles(const QMimeData* Data) {
  std::vector<std::string> files;
  if (Data == nullptr) return files;
  for (const QUrl& url : Data->urls()) {
    if (url.isLocalFile()) files.push_back(url.toLocalFile().toStdString());
  }
  return files;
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

TApplication::TApplication(int& argc, char** argv)
    : QApplication(WatchForNoDisplay(argc, argv), argv) {
  DisplayOpened();
  Application = this;
  // The program keeps no state between runs. Qt's file dialogs would keep their history, last
  // folder and layout in the user's settings file "QtProject.conf", and open in that folder next
  // time: user settings are pointed at a path under a file, where no folder and so no file can
  // be made.
  for (QSettings::Format format : {QSettings::NativeFormat, QSettings::IniFormat})
    QSettings::setPath(format, QSettings::UserScope, "/dev/null/no-settings");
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
  // One box at a time: a failure while the box is open is not shown on top of it.
  if (showingException_) return;
  showingException_ = true;
  struct Closed {
    bool& Showing;
    ~Closed() { Showing = false; }
  } closed{showingException_};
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
  setAcceptDrops(true);  // taken only while OnDropFiles is set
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

void TForm::AddShortCut(const std::string& Keys, TNotifyEvent Handler) {
  auto* shortcut = new QShortcut(QKeySequence(FromStd(Keys)), this);
  shortcut->setContext(Qt::WindowShortcut);
  connect(shortcut, &QShortcut::activated, this,
          [this, Handler = std::move(Handler)] { CallHandler(Handler, this); });
}

void TForm::closeEvent(QCloseEvent* Event) {
  Event->accept();
  if (Application != nullptr && Application->MainForm() == this) Application->quit();
}

void TForm::dragEnterEvent(QDragEnterEvent* Event) {
  if (OnDropFiles && !LocalFiles(Event->mimeData()).empty()) Event->acceptProposedAction();
}

void TForm::dropEvent(QDropEvent* Event) {
  const std::vector<std::string> files = LocalFiles(Event->mimeData());
  if (!OnDropFiles || files.empty()) return;
  Event->acceptProposedAction();
  CallHandler([this, &files](TObject*) { OnDropFiles(files); }, this);
}

// ---------------------------------------------------------------------------------------------

TButton::TButton(QWidget* Parent) : QPushButton(Parent) {
  setAutoDefault(false);
  connect(this, &QPushButton::clicked, this, [this] { CallHandler(OnClick, this); });
}

void TButton::SetCaption(const std::string& Caption) {
  setText(FromStd(Caption));
}

void TButton::keyPressEvent(QKeyEvent* Event) {
  if ((Event->key() == Qt::Key_Return || Event->key() == Qt::Key_Enter) &&
      (Event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
    click();
  } else if (IsArrowKey(Event)) {
    Event->ignore();
  } else {
    QPushButton::keyPressEvent(Event);
  }
}

TCheckBox::TCheckBox(QWidget* Parent) : QCheckBox(Parent) {
  connect(this, &QCheckBox::toggled, this, [this] { CallHandler(OnClick, this); });
}

void TCheckBox::SetCaption(const std::string& Caption) {
  setText(FromStd(Caption));
}

void TCheckBox::keyPressEvent(QKeyEvent* Event) {
  if (IsArrowKey(Event)) {
    Event->ignore();
  } else {
    QCheckBox::keyPressEvent(Event);
  }
}

TLabel::TLabel(QWidget* Parent) : QLabel(Parent) {
  setAlignment(Qt::AlignLeft | Qt::AlignTop);
  setTextFormat(Qt::PlainText);
  setWordWrap(false);
}

void TLabel::SetCaption(const std::string& Caption) {
  setText(FromStd(Caption));
}

void TLabel::SetFont(const std::string& Name, int PixelHeight) {
  QFont font(FromStd(Name));
  font.setPixelSize(PixelHeight);
  setFont(font);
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
  picture_ = Bitmap;
  viewCurrent_ = false;
  Changed();
}

void TImage::SetPicture(TBitmap&& Bitmap) {
  picture_.Recycle();
  picture_ = std::move(Bitmap);
  viewCurrent_ = false;
  Changed();
}

void TImage::SetStretch(bool Stretch) {
  if (stretch_ == Stretch) return;
  stretch_ = Stretch;
  Changed();
}

void TImage::SetCenter(bool Center) {
  if (center_ == Center) return;
  center_ = Center;
  Changed();
}

void TImage::resizeEvent(QResizeEvent*) {
  Changed();
}

void TImage::Changed() {
  // Where the picture covers the whole control, nothing of the parent's background shows
  // through, and Qt need not paint it first.
  setAttribute(Qt::WA_OpaquePaintEvent, ShownArea() == rect());
  update();
}

QRect TImage::ShownArea(QPoint* Origin) const {
  if (picture_.Empty()) return {};
  if (stretch_) return rect();
  const QPoint origin = center_ ? QPoint(CentredOffset(width(), picture_.Width()),
                                         CentredOffset(height(), picture_.Height()))
                                : QPoint(0, 0);
  if (Origin != nullptr) *Origin = origin;
  return QRect(origin, QSize(picture_.Width(), picture_.Height())).intersected(rect());
}

TImage::Layout TImage::CurrentLayout() const {
  return {QSize(picture_.Width(), picture_.Height()), size(), stretch_, center_};
}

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

}  // namespace

void TImage::UpdateView() {
  viewCurrent_ = true;
  const Layout layout = CurrentLayout();
  if (picture_.Empty()) {
    view_ = QImage();
    return;
  }
  if (!(layout == mapped_)) {
    mapped_ = layout;
    QPoint origin;
    viewAt_ = ShownArea(&origin).topLeft();
    if (stretch_) {
      columns_ = StretchedMap(width(), picture_.Width());
      rows_ = StretchedMap(height(), picture_.Height());
    } else {
      columns_ = CoveredMap(CoveredSpanOf(width(), picture_.Width(), origin.x()));
      rows_ = CoveredMap(CoveredSpanOf(height(), picture_.Height(), origin.y()));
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
  const bool prefetch = picture_.Pixels().size() * sizeof(TColor) > kCachedPictureBytes;
  for (int y = 0; y < h; ++y) {
    QRgb* const row = reinterpret_cast<QRgb*>(bits + std::size_t(y) * stride);
    if (y > 0 && rows_[std::size_t(y)] == rows_[std::size_t(y) - 1]) {
      // A row that the stretch repeats.
      std::memcpy(row, bits + std::size_t(y - 1) * stride, std::size_t(w) * sizeof(QRgb));
      continue;
    }
    const TColor* const source = picture_.ScanLine(rows_[std::size_t(y)]);
    if (prefetch) {
      // The next row's pixels are asked for while this row's are converted.
      const TColor* const next = picture_.ScanLine(rows_[std::size_t(std::min(y + 1, h - 1))]);
      ConvertRow<true>(source, next, columns, w, row);
    } else {
      ConvertRow<false>(source, nullptr, columns, w, row);
    }
  }
}

void TImage::paintEvent(QPaintEvent*) {
  if (!viewCurrent_ || !(CurrentLayout() == mapped_)) UpdateView();
  if (view_.isNull()) return;
  QPainter painter(this);
  painter.drawImage(viewAt_, view_);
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

// ---------------------------------------------------------------------------------------------

namespace {

constexpr int kSettleMilliseconds = 100;
constexpr std::size_t kMostLinks = 40;  // followed for one name, as the kernel's lookups do

// The names a lookup of `FileName` goes through: the name itself, then the target of each
// symbolic link in turn, each as an absolute path in its canonical folder. The last one is what
// the name reaches now (it may not exist; after kMostLinks links it is still a link).
std::vector<std::string> LinkChain(const std::string& FileName) {
  namespace fs = std::filesystem;
  std::error_code error;
  std::vector<std::string> chain;
  fs::path name = fs::absolute(FileName, error);
  for (;;) {
    fs::path folder = fs::weakly_canonical(name.parent_path(), error);
    if (error) folder = name.parent_path().lexically_normal();
    name = folder / name.filename();
    chain.push_back(name.string());
    if (chain.size() > kMostLinks || !fs::is_symlink(fs::symlink_status(name, error))) break;
    const fs::path target = fs::read_symlink(name, error);
    if (error) break;
    name = name.parent_path() / target;  // a target that is absolute replaces the folder
  }
  return chain;
}

}  // namespace

TFileWatch::TFileWatch(TComponent* Owner) : QObject(Owner) {
  settle_.setSingleShot(true);
  settle_.setInterval(kSettleMilliseconds);
  connect(&settle_, &QTimer::timeout, this, [this] { Settled(); });
  connect(&watcher_, &QFileSystemWatcher::fileChanged, this, [this] { settle_.start(); });
  connect(&watcher_, &QFileSystemWatcher::directoryChanged, this, [this] { settle_.start(); });
}

void TFileWatch::SetFiles(const std::vector<std::string>& FileNames) {
  if (FileNames == files_) {
    Rewatch();
    return;
  }
  files_ = FileNames;
  const QStringList watched = watcher_.files() + watcher_.directories();
  if (!watched.isEmpty()) watcher_.removePaths(watched);
  Rewatch();
  stamps_ = StampFiles();
}

void TFileWatch::CheckAgain() {
  stamps_.clear();
  settle_.start();
}

// Each link on the way to a file is stamped too, so that a link pointed elsewhere is a change.
std::vector<TFileWatch::Stamp> TFileWatch::StampFiles() const {
  std::vector<Stamp> stamps;
  for (const std::string& file : files_) {
    for (const std::string& name : LinkChain(file)) {
      Stamp stamp;
      struct stat st {};
      if (lstat(name.c_str(), &st) == 0) {
        stamp = {true,
                 static_cast<unsigned long long>(st.st_dev),
                 static_cast<unsigned long long>(st.st_ino),
                 static_cast<unsigned long long>(st.st_size),
                 static_cast<long long>(st.st_mtim.tv_sec),
                 static_cast<long long>(st.st_mtim.tv_nsec)};
      }
      stamps.push_back(stamp);
    }
  }
  return stamps;
}

// The watch is on the file each name reaches now and on the folders its lookup goes through,
// where a rename or a link pointed elsewhere shows. A file replaced by a rename, or removed,
// drops out of the watcher; its folder's watch sees it come back, and it is watched again here.
// When a link is pointed elsewhere, the watch moves from the file it reached to the new one.
void TFileWatch::Rewatch() {
  QStringList folders, files;
  for (const std::string& file : files_) {
    const std::vector<std::string> chain = LinkChain(file);
    for (const std::string& name : chain)
      folders << FromStd(std::filesystem::path(name).parent_path().string());
    const QString reached = FromStd(chain.back());
    if (QFileInfo::exists(reached)) files << reached;
  }
  QStringList gone, added;
  for (const auto& [watched, wanted] :
       {std::pair{watcher_.directories(), folders}, std::pair{watcher_.files(), files}}) {
    for (const QString& path : watched)
      if (!wanted.contains(path)) gone << path;
    for (const QString& path : wanted)
      if (!watched.contains(path) && !added.contains(path)) added << path;
  }
  if (!gone.isEmpty()) watcher_.removePaths(gone);
  if (!added.isEmpty()) watcher_.addPaths(added);
}

void TFileWatch::Settled() {
  Rewatch();
  std::vector<Stamp> now = StampFiles();
  if (now == stamps_) return;
  stamps_ = std::move(now);
  CallHandler(OnChange, this);
}
