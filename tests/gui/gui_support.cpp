/*
 * Builds data files with predictable pixels, runs the viewer on them and compares what it paints
 * with a picture computed here. The palette files and the expected pictures both take their
 * colours from TestColor, so they agree by construction. A test fills a DataDir, calls
 * StartViewer, compares, and calls StopViewer while the DataDir still exists, since the working
 * directory lies inside it. A modal loop blocks its caller, so AnswerNextModal is called before
 * the action that opens the widget. RunProgram checks a separate process through its output
 * instead.
 */
#include "tests/gui/gui_support.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <array>
#include <memory>

#include "platform/qt/control.h"
#include "shape/shape_file.h"
#include "viewer/Main.h"

// The low six bits of Index drive red up and blue down, the top two set green: index 70 gives red
// 24, green 80, blue 228. Index must stay within 0..255, or green overflows its byte, so callers
// reduce modulo 256.
TColor TestColor(int Index) {
  return MakeColor(static_cast<std::uint8_t>((Index & 63) * 4),
                   static_cast<std::uint8_t>((Index >> 6) * 80),
                   static_cast<std::uint8_t>(252 - (Index & 63) * 4));
}

QRgb TestRgb(int Index) {
  // TColor keeps red in its lowest byte while QRgb keeps blue there, so the components are taken
  // apart and repacked.
  const TColor c = TestColor(Index);
  return qRgb(c & 0xFF, c >> 8 & 0xFF, c >> 16 & 0xFF);
}

ShapeFrame PatternFrame(int Width, int Height, int Seed) {
  ShapeFrame frame{Width, Height, {}};
  for (int y = 0; y < Height; ++y) {
    for (int x = 0; x < Width; ++x) {
      // Pixels are stored row by row. With Seed 0, pixel (2, 1) gets 1 + 9 = 10; a sum of 250
      // wraps back to 1, so index 0 does not occur for a Seed of zero or more.
      frame.Indices.push_back(static_cast<std::uint8_t>(1 + (x + 7 * y + Seed) % 250));
    }
  }
  return frame;
}

ShapeFrame PlainFrame(int Width, int Height, std::uint8_t Index) {
  return ShapeFrame{Width, Height,
                    std::vector<std::uint8_t>(static_cast<std::size_t>(Width) * Height, Index)};
}

QImage FrameImage(const ShapeFrame& Frame, int Shift) {
  QImage image(Frame.Width, Frame.Height, QImage::Format_RGB32);
  for (int y = 0; y < Frame.Height; ++y) {
    for (int x = 0; x < Frame.Width; ++x) {
      const int index = Frame.Indices[static_cast<std::size_t>(y) * Frame.Width + x];
      // Wraps as WritePalette does, so both must get the same Shift: index 250 moved by 10 takes
      // colour 4. A negative Shift could give a negative index.
      image.setPixel(x, y, TestRgb((index + Shift) % 256));
    }
  }
  return image;
}

// ---------------------------------------------------------------------------------------------

namespace {

void WriteBytes(const QString& Path, const std::vector<std::uint8_t>& Bytes) {
  // QFile does not create missing folders, so a name with a subfolder needs this first.
  QDir().mkpath(QFileInfo(Path).absolutePath());
  QFile file(Path);
  if (!file.open(QIODevice::WriteOnly) ||
      file.write(reinterpret_cast<const char*>(Bytes.data()), static_cast<qint64>(Bytes.size())) !=
          static_cast<qint64>(Bytes.size())) {
    // qFatal ends the whole test program, as no later result would mean anything without the
    // fixture.
    qFatal("cannot write the fixture %s", qPrintable(Path));
  }
}

}  // namespace

DataDir::DataDir() {
  if (!dir_.isValid()) qFatal("cannot make a temporary directory");
}

void DataDir::WritePalette(const QString& Name, int Shift) {
  std::array<TColor, 256> colors{};
  for (int i = 0; i < 256; ++i)
    colors[i] = TestColor((i + Shift) % 256);
  WriteBytes(FilePath(Name), WritePaletteFile(colors));
}

void DataDir::WriteShapes(const std::vector<ShapeFrame>& Frames, const QString& Name) {
  WriteShapeBytes(WriteShapeFile(Frames), Name);
}

void DataDir::WriteShapeBytes(const std::vector<std::uint8_t>& Bytes, const QString& Name) {
  WriteBytes(FilePath(Name), Bytes);
}

QStringList DataDir::Entries() const {
  return QDir(dir_.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name);
}

std::vector<std::uint8_t> ShapeFileWithDamagedFrame(const std::vector<ShapeFrame>& Frames,
                                                    int Damaged) {
  std::vector<std::uint8_t> bytes = WriteShapeFile(Frames);
  // The offset table follows the header directly, one entry per frame, so Damaged counts from 0
  // and must be below the number of frames.
  const std::size_t entry = kShapeHeaderSize + kOffsetEntrySize * static_cast<std::size_t>(Damaged);
  for (std::size_t i = 0; i < kOffsetEntrySize; ++i)
    bytes.at(entry + i) = 0xF0;
  return bytes;
}

// ---------------------------------------------------------------------------------------------

namespace {
QString viewerHome;
}

void StartViewer(const DataDir& Dir, const DataFiles& Files) {
  // Saved before the change of directory. A second start without StopViewer would save the first
  // data directory as home.
  viewerHome = QDir::currentPath();
  QDir::setCurrent(Dir.Path());
  // Set before the form is created, so the names are in place for whatever it loads while being
  // built.
  DataFileNames = Files;
  Application->CreateForm(Form1);
  QtWidgetOf(Form1)->show();
  if (!QTest::qWaitForWindowExposed(QtWidgetOf(Form1)))
    qWarning("the viewer window was not exposed");
}

void StopViewer() {
  // Deleting a null Form1 does nothing, so this also works when no viewer was started; viewerHome
  // is then empty and the directory stays.
  delete Form1;
  Form1 = nullptr;
  if (!viewerHome.isEmpty()) QDir::setCurrent(viewerHome);
}

QImage GrabImageArea() {
  // Grabs from the window rather than from Image1, so the background around the picture is
  // included. RGB32 matches the format of ExpectedArea.
  return QtWidgetOf(Form1)
      ->grab(QtWidgetOf(Form1->Image1)->geometry())
      .toImage()
      .convertToFormat(QImage::Format_RGB32);
}

QRgb Background() {
  return QtWidgetOf(Form1)->palette().color(QPalette::Window).rgb();
}

// The image area as it should look: the picture with its pixel (0, 0) at `Origin`, or stretched
// over the whole area; the rest in the window's background.
QImage ExpectedArea(const QImage& Picture, QPoint Origin, bool Stretched) {
  QImage area(kAreaWidth, kAreaHeight, QImage::Format_RGB32);
  area.fill(Background());
  for (int y = 0; y < kAreaHeight; ++y) {
    for (int x = 0; x < kAreaWidth; ++x) {
      if (Stretched) {
        // Nearest-pixel scaling, multiplied before dividing to keep precision: for a picture 100
        // wide, column 216 reads 216 * 100 / 217 = 99, its last column.
        area.setPixel(
            x, y,
            Picture.pixel(x * Picture.width() / kAreaWidth, y * Picture.height() / kAreaHeight));
      } else if (Picture.rect().contains(x - Origin.x(), y - Origin.y())) {
        area.setPixel(x, y, Picture.pixel(x - Origin.x(), y - Origin.y()));
      }
    }
  }
  return area;
}

QPoint CentredOrigin(const QImage& Picture) {
  // An odd remainder leaves the extra pixel on the right or bottom: width 100 gives 117 / 2 = 58.
  // A picture larger than the area gets a negative origin and is cropped.
  return {(kAreaWidth - Picture.width()) / 2, (kAreaHeight - Picture.height()) / 2};
}

// The first pixel where two pictures differ, as text, or empty when they are equal.
QString FirstDifference(const QImage& Seen, const QImage& Expected) {
  // Sizes come first, because the loop below reads both pictures at the same coordinates.
  if (Seen.size() != Expected.size()) {
    return QString("size %1x%2, expected %3x%4")
        .arg(Seen.width())
        .arg(Seen.height())
        .arg(Expected.width())
        .arg(Expected.height());
  }
  for (int y = 0; y < Seen.height(); ++y) {
    for (int x = 0; x < Seen.width(); ++x) {
      if (Seen.pixel(x, y) != Expected.pixel(x, y)) {
        return QString("pixel (%1, %2) is #%3, expected #%4")
            .arg(x)
            .arg(y)
            .arg(Seen.pixel(x, y) & 0xFFFFFF, 6, 16, QChar('0'))
            .arg(Expected.pixel(x, y) & 0xFFFFFF, 6, 16, QChar('0'));
      }
    }
  }
  return {};
}

QString ShowsCentred(const ShapeFrame& Frame, int Shift) {
  const QImage picture = FrameImage(Frame, Shift);
  return FirstDifference(GrabImageArea(), ExpectedArea(picture, CentredOrigin(picture), false));
}

QString ShowsNothing() {
  // A null picture's rectangle contains no point, so the expected area is background throughout.
  return FirstDifference(GrabImageArea(), ExpectedArea(QImage(), {}, false));
}

// ---------------------------------------------------------------------------------------------

BoxSeen DescribeBox(const QMessageBox& Box) {
  BoxSeen seen;
  seen.Title = Box.windowTitle();
  seen.Text = Box.text();
  seen.Icon = Box.icon();
  for (QAbstractButton* button : Box.buttons()) {
    seen.Buttons << button->text();
    seen.ButtonsHaveIcons = seen.ButtonsHaveIcons || !button->icon().isNull();
  }
  if (Box.defaultButton() != nullptr) seen.DefaultButton = Box.defaultButton()->text();
  return seen;
}

void AnswerNextModal(std::function<void(QWidget* Modal)> Answer) {
  // A QPointer turns null if that widget is destroyed, so a new one at the same address is not
  // mistaken for it.
  QPointer<QWidget> already = QApplication::activeModalWidget();
  auto* poll = new QTimer(qApp);
  poll->setInterval(0);
  QObject::connect(poll, &QTimer::timeout, poll, [poll, already, Answer = std::move(Answer)] {
    QWidget* modal = QApplication::activeModalWidget();
    if (modal == nullptr || modal == already.data() || !modal->isVisible()) return;
    // Stopped before Answer runs, since Answer may leave the widget open for a while and must not
    // be called on it again. deleteLater is needed because the timer is still emitting and its
    // connection owns this lambda.
    poll->stop();
    poll->deleteLater();
    Answer(modal);
  });
  poll->start();
}

BoxSeen AnswerBox(QWidget* Modal) {
  auto* box = qobject_cast<QMessageBox*>(Modal);
  if (box == nullptr) {
    qWarning("expected a message box, found %s", Modal->metaObject()->className());
    // Rejecting lets the modal loop end, so a wrong dialog gives a warning and an empty result
    // instead of a hang.
    if (auto* dialog = qobject_cast<QDialog*>(Modal)) dialog->reject();
    return {};
  }
  // Recorded before the click, which closes the box.
  BoxSeen seen = DescribeBox(*box);
  QAbstractButton* press = box->defaultButton();
  if (press == nullptr && !box->buttons().isEmpty()) press = box->buttons().first();
  if (press != nullptr) {
    press->click();
  } else {
    box->reject();
  }
  return seen;
}

void TypeFileName(QWidget* Modal, const QString& Name) {
  // This is the object name inside Qt's own file dialog; a native dialog has no such child.
  auto* edit = Modal->findChild<QLineEdit*>("fileNameEdit");
  if (edit == nullptr) {
    qWarning("expected a file dialog, found %s", Modal->metaObject()->className());
    if (auto* dialog = qobject_cast<QDialog*>(Modal)) dialog->reject();
    return;
  }
  // As a user's typing does, with the field focused: the dialog then drops the list's selection
  // (the previous choice) in favour of the typed name.
  QApplication::setActiveWindow(Modal);
  edit->setFocus(Qt::OtherFocusReason);
  if (!edit->hasFocus()) qWarning("the file name field did not get the focus");
  edit->setText(Name);
  QTest::keyClick(edit, Qt::Key_Return);
}

void PollUntil(std::function<bool()> Check) {
  // Returns at once and polls from the event loop, so whatever Check captures by reference must
  // outlive the polling.
  auto* poll = new QTimer(qApp);
  poll->setInterval(0);
  QObject::connect(poll, &QTimer::timeout, poll, [poll, Check = std::move(Check)] {
    if (!Check()) return;
    poll->stop();
    poll->deleteLater();
  });
  poll->start();
}

Watchdog::Watchdog(int Seconds) {
  timer_.setInterval(Seconds * 1000);
  QObject::connect(&timer_, &QTimer::timeout, [this] {
    // Set on timeout even when no modal widget is open.
    expired_ = true;
    while (QWidget* modal = QApplication::activeModalWidget()) {
      if (auto* dialog = qobject_cast<QDialog*>(modal)) {
        dialog->done(0);
      } else {
        modal->close();
      }
      QApplication::processEvents();
      // A widget that refuses to close would keep this loop going forever. Otherwise the next pass
      // takes the modal widget beneath.
      if (QApplication::activeModalWidget() == modal) break;
    }
  });
  timer_.start();
}

Watchdog::~Watchdog() {
  timer_.stop();
}

void Click(TControl* Control) {
  QWidget* const widget = QtWidgetOf(Control);
  const bool checkBox = qobject_cast<QCheckBox*>(widget) != nullptr;
  QTest::mouseClick(widget, Qt::LeftButton, {},
                    checkBox ? QPoint(6, widget->height() / 2) : widget->rect().center());
}

QString LabelText() {
  return QString::fromStdString(Form1->Label2->Caption());
}

ProbeRun RunProgram(const QString& Program, const QString& Dir, const QStringList& Arguments,
                    const QStringList& Environment) {
  QProcess probe;
  probe.setWorkingDirectory(Dir);
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert("QT_QPA_PLATFORM", "offscreen");
  // Applied last, so the caller can replace or remove the offscreen platform. Only the first '='
  // splits, so "A=b=c" sets A to "b=c".
  for (const QString& setting : Environment) {
    const qsizetype at = setting.indexOf('=');
    if (at + 1 == setting.size()) {
      environment.remove(setting.left(at));
    } else {
      environment.insert(setting.left(at), setting.mid(at + 1));
    }
  }
  probe.setProcessEnvironment(environment);
  probe.start(Program, Arguments);
  ProbeRun run;
  // Also false when the program cannot start. Either way the run keeps its defaults, exit code -1
  // and CrashExit, so it cannot pass for a success.
  if (!probe.waitForFinished(60000)) {
    probe.kill();
    probe.waitForFinished();
    return run;
  }
  run.ExitCode = probe.exitCode();
  run.Status = probe.exitStatus();
  run.Errors = QString::fromLocal8Bit(probe.readAllStandardError());
  run.Output =
      QString::fromLocal8Bit(probe.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
  for (const QString& line : run.Output) {
    const qsizetype at = line.indexOf('=');
    if (at < 0) continue;
    const QString key = line.left(at);
    // Each "title" line counts one box, while later values overwrite earlier ones under the same
    // key; Output still holds them all.
    if (key == "title") ++run.Boxes;
    run.Box[key] = line.mid(at + 1);
  }
  return run;
}
