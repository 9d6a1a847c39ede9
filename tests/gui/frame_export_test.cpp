// Frame export in the viewer window: "Save frame" and "Save all", their dialogs, and files that
// cannot be written. The dialogs are answered by typing a name into their file name field.
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QTest>
#include <cerrno>
#include <cstring>

#include "shape/export_name.h"
#include "tests/gui/gui_support.h"
#include "viewer/Main.h"

namespace {

// Whether the BMP file at `Path` holds exactly the picture of `Frame`, as a BMP reader sees it;
// the difference as text otherwise.
QString HoldsFrame(const QString& Path, const ShapeFrame& Frame) {
  QImage file(Path, "BMP");
  if (file.isNull()) return Path + ": not a readable BMP";
  file = file.convertToFormat(QImage::Format_RGB32);
  const QImage expected = FrameImage(Frame);
  if (file.size() != expected.size()) {
    return QString("%1: %2x%3, expected %4x%5")
        .arg(Path)
        .arg(file.width())
        .arg(file.height())
        .arg(expected.width())
        .arg(expected.height());
  }
  for (int y = 0; y < file.height(); ++y) {
    for (int x = 0; x < file.width(); ++x) {
      if (file.pixel(x, y) != expected.pixel(x, y)) {
        return QString("%1: pixel (%2, %3) differs").arg(Path).arg(x).arg(y);
      }
    }
  }
  return {};
}

// What a save dialog offered when it opened.
struct DialogSeen {
  QString OfferedName;
  QString Directory;
  QStringList Filters;
  QString DefaultSuffix;
  bool Native = true;
  bool ConfirmsOverwrite = true;
  bool HasPreview = false;
};

DialogSeen DescribeDialog(QWidget* Modal) {
  DialogSeen seen;
  if (auto* dialog = qobject_cast<QFileDialog*>(Modal)) {
    if (auto* edit = dialog->findChild<QLineEdit*>("fileNameEdit")) seen.OfferedName = edit->text();
    seen.Directory = dialog->directory().absolutePath();
    seen.Filters = dialog->nameFilters();
    seen.DefaultSuffix = dialog->defaultSuffix();
    seen.Native = !dialog->testOption(QFileDialog::DontUseNativeDialog);
    seen.ConfirmsOverwrite = !dialog->testOption(QFileDialog::DontConfirmOverwrite);
    seen.HasPreview = dialog->findChild<QLabel*>("picturePreview") != nullptr;
  }
  return seen;
}

// Answers the next save dialog with `Name`, recording what it offered.
void AnswerDialog(const QString& Name, DialogSeen* Seen = nullptr) {
  AnswerNextModal([Name, Seen](QWidget* modal) {
    if (Seen != nullptr) *Seen = DescribeDialog(modal);
    TypeFileName(modal, Name);
  });
}

// Answers the next save dialog with `Name`, then the box that the save brings up.
void AnswerDialogThenBox(const QString& Name, std::vector<BoxSeen>* Boxes) {
  AnswerNextModal([Name, Boxes](QWidget* modal) {
    TypeFileName(modal, Name);
    AnswerNextModal([Boxes](QWidget* box) { Boxes->push_back(AnswerBox(box)); });
  });
}

QString SystemReason(int Error) {
  return QString::fromLocal8Bit(std::strerror(Error));
}

// Runs `Program` with `Arguments` in `Dir`; its standard output, or a failure as text.
QString Run(const QString& Program, const QStringList& Arguments, const QString& Dir) {
  QProcess process;
  process.setWorkingDirectory(Dir);
  process.start(Program, Arguments);
  if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit ||
      process.exitCode() != 0) {
    process.kill();
    return Program + " failed: " + QString::fromLocal8Bit(process.readAllStandardError());
  }
  return QString::fromLocal8Bit(process.readAllStandardOutput()).trimmed();
}

QByteArray FileBytes(const QString& Path) {
  QFile file(Path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("missing");
}

// Whether the PNG file at `Path` holds frame `Frame` of the shape file in `Dir`: byte for byte
// what `shape-tool export --format png` writes, and read by PIL as 8-bit RGB with the pixels of
// the tool's BMP of the frame.
QString HoldsPngOfFrame(const QString& Path, const DataDir& Dir, int Frame) {
  const QString png = Dir.FilePath("tool.png"), bmp = Dir.FilePath("tool.bmp");
  for (const auto& [format, name] : {std::pair{"png", png}, std::pair{"bmp", bmp}}) {
    const QString failed = Run(
        QCP_SHAPE_TOOL,
        {"export", "--frame", QString::number(Frame), "--format", format, "-o", name}, Dir.Path());
    if (!failed.isEmpty()) return failed;
  }
  if (FileBytes(Path) != FileBytes(png)) return Path + ": not the bytes shape-tool writes";
  const QString seen =
      Run(QCP_PYTHON3,
          {"-c",
           "import sys; from PIL import Image\n"
           "png, bmp = Image.open(sys.argv[1]), Image.open(sys.argv[2])\n"
           "print(png.format, png.mode, png.tobytes() == bmp.convert('RGB').tobytes())",
           Path, bmp},
          Dir.Path());
  QFile::remove(png);
  QFile::remove(bmp);
  return seen == "PNG RGB True" ? QString() : Path + ": PIL reads " + seen;
}

std::vector<ShapeFrame> Frames(int Count) {
  std::vector<ShapeFrame> frames;
  for (int i = 0; i < Count; ++i)
    frames.push_back(PatternFrame(6 + i, 3 + 2 * i, 11 * i));
  return frames;
}

}  // namespace

class FrameExportTest : public QObject {
  Q_OBJECT

 private slots:
  void cleanup() {
    if (Form1 != nullptr) StopViewer();
  }

  void saveFrameWritesTheFrameOnShow() {
    const std::vector<ShapeFrame> frames = Frames(3);
    DataDir dir;
    dir.WritePalette();
    dir.WriteShapes(frames);
    StartViewer(dir);
    Watchdog watchdog;
    const QImage display = GrabImageArea();

    DialogSeen first;
    AnswerDialog("first.bmp", &first);
    Click(Form1->Save);
    QVERIFY(!watchdog.Expired());
    QCOMPARE(HoldsFrame(dir.FilePath("first.bmp"), frames[0]), QString());
    QCOMPARE(FrameIndex, 0);
    QCOMPARE(GrabImageArea(), display);  // the save changes neither the counter nor the display
    QVERIFY(!first.Native);
    QVERIFY(!first.ConfirmsOverwrite);
    QVERIFY(first.HasPreview);
    QCOMPARE(first.Filters, (QStringList{"Bitmaps (*.bmp)", "PNG images (*.png)"}));
    QCOMPARE(first.DefaultSuffix, QString());
    QCOMPARE(Form1->SavePictureDialog1->FileName, dir.FilePath("first.bmp").toStdString());

    // After Next, frame 1; a name without an extension is written as it is.
    Click(Form1->Button2);
    DialogSeen second;
    AnswerDialog("second", &second);
    Click(Form1->Save);
    QCOMPARE(second.OfferedName, QString("first.bmp"));  // the previous choice is offered
    QCOMPARE(QDir(second.Directory), QDir(dir.Path()));
    QCOMPARE(HoldsFrame(dir.FilePath("second"), frames[1]), QString());
    QCOMPARE(LabelText(), QString("Frame: 1"));

    // An existing file is replaced without a question.
    Click(Form1->Button2);
    AnswerDialog("first.bmp");
    Click(Form1->Save);
    QCOMPARE(HoldsFrame(dir.FilePath("first.bmp"), frames[2]), QString());
    QVERIFY(!watchdog.Expired());
  }

  // A name that ends in ".png", in any letter case, is written as PNG, any other as BMP; with
  // the PNG filter chosen, a name typed without an extension gets ".png".
  void savesPng_data() {
    QTest::addColumn<bool>("saveAll");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("pngFilter");
    QTest::addColumn<QStringList>("written");  // for frame 1, or for every frame
    QTest::newRow("Save frame, .png") << false << "frame.png" << false << QStringList{"frame.png"};
    QTest::newRow("Save frame, .PNG") << false << "frame.PNG" << false << QStringList{"frame.PNG"};
    QTest::newRow("Save frame, PNG filter, no extension")
        << false << "frame" << true << QStringList{"frame.png"};
    QTest::newRow("Save frame, PNG filter, .bmp typed: BMP")
        << false << "frame.bmp" << true << QStringList{"frame.bmp"};
    QTest::newRow("Save all, .png")
        << true << "all.png" << false << QStringList{"all0.png", "all1.png", "all2.png"};
    QTest::newRow("Save all, PNG filter, no extension")
        << true << "all" << true << QStringList{"all0.png", "all1.png", "all2.png"};
  }

  void savesPng() {
    QFETCH(bool, saveAll);
    QFETCH(QString, typed);
    QFETCH(bool, pngFilter);
    QFETCH(QStringList, written);
    const std::vector<ShapeFrame> frames = Frames(3);
    DataDir dir;
    dir.WritePalette();
    dir.WriteShapes(frames);
    StartViewer(dir);
    Watchdog watchdog;
    Click(Form1->Button2);
    DialogSeen seen;
    AnswerNextModal([&](QWidget* modal) {
      seen = DescribeDialog(modal);
      auto* dialog = qobject_cast<QFileDialog*>(modal);
      if (pngFilter && dialog != nullptr) dialog->selectNameFilter("PNG images (*.png)");
      TypeFileName(modal, typed);
    });
    Click(saveAll ? Form1->S : Form1->Save);
    QVERIFY(!watchdog.Expired());
    QCOMPARE(seen.Filters, (QStringList{"Bitmaps (*.bmp)", "PNG images (*.png)"}));

    QStringList expected = QStringList{"Mouse.SHP", "Snow.Pal"} + written;
    expected.sort();
    QCOMPARE(dir.Entries(), expected);
    for (qsizetype i = 0; i < written.size(); ++i) {
      const int frame = saveAll ? int(i) : 1;
      const QString path = dir.FilePath(written[i]);
      if (written[i].endsWith(".bmp")) {
        QCOMPARE(HoldsFrame(path, frames[frame]), QString());
      } else {
        QCOMPARE(HoldsPngOfFrame(path, dir, frame), QString());
      }
    }
  }

  // A frame with no pixels gives an empty PNG file, as it gives an empty BMP file.
  void emptyFrameGivesAnEmptyPng() {
    DataDir dir;
    dir.WritePalette();
    dir.WriteShapes({PatternFrame(0, 4, 0)});
    StartViewer(dir);
    Watchdog watchdog;
    AnswerDialog("empty.png");
    Click(Form1->Save);
    QVERIFY(!watchdog.Expired());
    QCOMPARE(QFileInfo(dir.FilePath("empty.png")).size(), 0);
    QVERIFY(QFileInfo(dir.FilePath("empty.png")).isFile());
  }

  // Both dialogs open in the data folder at first, then in the last folder chosen in either.
  void dialogsOpenInTheDataFolderThenTheLastChosen() {
    DataDir dir;
    dir.WritePalette("data/Snow.Pal");
    dir.WriteShapes(Frames(2), "data/Mouse.SHP");
    QVERIFY(QDir(dir.Path()).mkdir("out"));
    StartViewer(dir, DataFilesFor(dir.FilePath("data").toStdString()));
    Watchdog watchdog;
    DialogSeen first, second;
    AnswerDialog(dir.FilePath("out/one.bmp"), &first);
    Click(Form1->Save);
    AnswerNextModal([&second](QWidget* modal) {
      second = DescribeDialog(modal);
      qobject_cast<QDialog*>(modal)->reject();
    });
    Click(Form1->S);
    QVERIFY(!watchdog.Expired());
    QCOMPARE(QDir(first.Directory), QDir(dir.FilePath("data")));
    QCOMPARE(QDir(second.Directory), QDir(dir.FilePath("out")));
    QVERIFY(QFileInfo(dir.FilePath("out/one.bmp")).isFile());
  }

  // The dialog previews the picture under the selected name, scaled down to fit its pane.
  void previewShowsTheSelectedPicture() {
    DataDir dir;
    dir.WritePalette();
    dir.WriteShapes({PatternFrame(250, 50, 0)});
    StartViewer(dir);
    Watchdog watchdog;
    AnswerDialog("wide.bmp");
    Click(Form1->Save);

    QSize room, shown;
    AnswerNextModal([&](QWidget* modal) {
      auto* preview = modal->findChild<QLabel*>("picturePreview");
      QElapsedTimer waited;
      waited.start();
      // The dialog reads the folder in the background; the previous choice is selected then.
      PollUntil([&, modal = QPointer<QWidget>(modal), preview, waited] {
        if (modal.isNull()) return true;
        if (preview == nullptr || (preview->pixmap().isNull() && waited.elapsed() < 20000)) {
          return false;
        }
        room = preview->contentsRect().size();
        shown = preview->pixmap().size();
        qobject_cast<QDialog*>(modal.data())->reject();
        return true;
      });
    });
    Click(Form1->Save);
    QVERIFY(!watchdog.Expired());
    QVERIFY(!shown.isEmpty());
    QCOMPARE(shown.width(), room.width());
    QCOMPARE(shown.height(), room.width() / 5);
  }

  void cancelWritesNothing() {
    DataDir dir;
    dir.WritePalette();
    dir.WriteShapes(Frames(2));
    StartViewer(dir);
    Watchdog watchdog;
    AnswerDialog("kept.bmp");
    Click(Form1->Save);
    QVERIFY(QFile::remove(dir.FilePath("kept.bmp")));
    const QStringList before = dir.Entries();

    for (TSavePictureDialog* dialog : {Form1->SavePictureDialog1, Form1->SavePictureDialog2}) {
      const std::string stored = dialog->FileName;
      AnswerNextModal([](QWidget* modal) {
        auto* edit = modal->findChild<QLineEdit*>("fileNameEdit");
        if (edit != nullptr) edit->setText("cancelled.bmp");
        qobject_cast<QDialog*>(modal)->reject();
      });
      Click(dialog == Form1->SavePictureDialog1 ? Form1->Save : Form1->S);
      QCOMPARE(dialog->FileName, stored);
    }
    QVERIFY(!watchdog.Expired());
    QCOMPARE(dir.Entries(), before);
  }

  void saveAllWritesNumberedFiles_data() {
    QTest::addColumn<int>("frameCount");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("pattern");  // %1 = frame number
    QTest::newRow("12 frames, cursor.bmp") << 12 << "cursor.bmp"
                                           << "cursor%1.bmp";
    QTest::newRow("another extension") << 2 << "cursor.pic"
                                       << "cursor%1.pic";
    QTest::newRow("no extension: the dialog adds .bmp") << 2 << "frame"
                                                        << "frame%1.bmp";
  }

  void saveAllWritesNumberedFiles() {
    QFETCH(int, frameCount);
    QFETCH(QString, typed);
    QFETCH(QString, pattern);
    const std::vector<ShapeFrame> frames = Frames(frameCount);
    DataDir dir;
    dir.WritePalette();
    dir.WriteShapes(frames);
    StartViewer(dir);
    Watchdog watchdog;
    Click(Form1->Button2);
    DialogSeen seen;
    AnswerDialog(typed, &seen);
    Click(Form1->S);
    QVERIFY(!watchdog.Expired());
    QCOMPARE(seen.DefaultSuffix, QString("bmp"));
    QCOMPARE(seen.Filters, (QStringList{"Bitmaps (*.bmp)", "PNG images (*.png)"}));

    QStringList expected{"Mouse.SHP", "Snow.Pal"};
    for (int i = 0; i < frameCount; ++i)
      expected << pattern.arg(i);
    expected.sort();
    QCOMPARE(dir.Entries(), expected);  // and not the chosen name itself
    for (int i = 0; i < frameCount; ++i) {
      QCOMPARE(HoldsFrame(dir.FilePath(pattern.arg(i)), frames[i]), QString());
    }
    QCOMPARE(FrameIndex, 1);
    QCOMPARE(LabelText(), QString("Frame: 1"));
  }

  void numbersGoInFrontOfTheLastFourCharacters_data() {
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<int>("frame");
    QTest::addColumn<QString>("written");
    QTest::newRow("extension") << "C:\\out\\cursor.bmp" << 12 << "C:\\out\\cursor12.bmp";
    QTest::newRow("no extension") << "C:\\out\\frame" << 0 << "C:\\out\\f0rame";
    QTest::newRow("three characters") << "a.b" << 7 << "7a.b";
    QTest::newRow("empty") << "" << 3 << "3";
  }

  void numbersGoInFrontOfTheLastFourCharacters() {
    QFETCH(QString, chosen);
    QFETCH(int, frame);
    QFETCH(QString, written);
    QCOMPARE(QString::fromStdString(NumberedFileName(chosen.toStdString(), frame)), written);
  }

  // The fourth target is a directory: "Save all" stops there, keeps the first three files and
  // writes no later one; the application-wide handler shows the failure; the window goes on.
  void failedWriteStopsSaveAll() {
    const std::vector<ShapeFrame> frames = Frames(6);
    DataDir dir;
    dir.WritePalette();
    dir.WriteShapes(frames);
    QVERIFY(QDir(dir.Path()).mkdir("cursor3.bmp"));
    StartViewer(dir);
    Watchdog watchdog;
    std::vector<BoxSeen> boxes;
    AnswerDialogThenBox("cursor.bmp", &boxes);
    Click(Form1->S);
    QVERIFY(!watchdog.Expired());

    QCOMPARE(boxes.size(), std::size_t{1});
    QCOMPARE(boxes[0].Title, QString("frame_export_test"));  // from the executable's name
    QCOMPARE(boxes[0].Text, QString("Cannot create file \"%1\". %2")
                                .arg(dir.FilePath("cursor3.bmp"), SystemReason(EISDIR)));
    QCOMPARE(boxes[0].Icon, QMessageBox::Critical);
    QCOMPARE(boxes[0].Buttons, QStringList{"OK"});
    QCOMPARE(dir.Entries(), (QStringList{"Mouse.SHP", "Snow.Pal", "cursor0.bmp", "cursor1.bmp",
                                         "cursor2.bmp", "cursor3.bmp"}));
    for (int i = 0; i < 3; ++i) {
      QCOMPARE(HoldsFrame(dir.FilePath(QString("cursor%1.bmp").arg(i)), frames[i]), QString());
    }
    Click(Form1->Button2);
    QCOMPARE(LabelText(), QString("Frame: 1"));
  }

  void reportsAFileThatCannotBeWritten_data() {
    QTest::addColumn<bool>("saveAll");
    QTest::addColumn<QString>("typed");   // %1 = the data directory
    QTest::addColumn<QString>("failed");  // the file that cannot be written, %1 as above
    QTest::addColumn<int>("error");
    QTest::newRow("Save frame to a full disk") << false << "/dev/full"
                                               << "/dev/full" << ENOSPC;
    QTest::newRow("Save all into a missing folder") << true << "%1/missing/cursor.bmp"
                                                    << "%1/missing/cursor0.bmp" << ENOENT;
  }

  void reportsAFileThatCannotBeWritten() {
    QFETCH(bool, saveAll);
    QFETCH(QString, typed);
    QFETCH(QString, failed);
    QFETCH(int, error);
    if (typed == "/dev/full" && !QFileInfo(typed).exists()) QSKIP("no /dev/full here");
    DataDir dir;
    dir.WritePalette();
    dir.WriteShapes(Frames(2));
    StartViewer(dir);
    Watchdog watchdog;
    std::vector<BoxSeen> boxes;
    const auto inDir = [&dir](const QString& Name) {
      return Name.contains("%1") ? Name.arg(dir.Path()) : Name;
    };
    AnswerDialogThenBox(inDir(typed), &boxes);
    Click(saveAll ? Form1->S : Form1->Save);
    QVERIFY(!watchdog.Expired());
    QCOMPARE(boxes.size(), std::size_t{1});
    QCOMPARE(boxes[0].Text,
             QString("Cannot create file \"%1\". %2").arg(inDir(failed), SystemReason(error)));
    QCOMPARE(boxes[0].Title, QString::fromStdString(Application->Title()));
    QCOMPARE(boxes[0].Icon, QMessageBox::Critical);
    Click(Form1->Button2);
    QCOMPARE(LabelText(), QString("Frame: 1"));
  }

  // "Save frame" takes only a name in a folder that exists: the dialog says so and stays open.
  void saveFrameRefusesAMissingFolder() {
    const std::vector<ShapeFrame> frames = Frames(2);
    DataDir dir;
    dir.WritePalette();
    dir.WriteShapes(frames);
    StartViewer(dir);
    Watchdog watchdog;
    std::vector<BoxSeen> boxes;
    bool stayedOpen = false;
    AnswerNextModal([&](QWidget* dialog) {
      // The refusal opens a box inside the dialog's accept; it is answered from its own loop.
      AnswerNextModal([&](QWidget* box) { boxes.push_back(AnswerBox(box)); });
      TypeFileName(dialog, "missing/frame.bmp");
      stayedOpen = dialog->isVisible();
      TypeFileName(dialog, dir.FilePath("frame.bmp"));
    });
    Click(Form1->Save);
    QVERIFY(!watchdog.Expired());
    QCOMPARE(boxes.size(), std::size_t{1});
    QVERIFY2(boxes[0].Text.contains("missing"), qPrintable(boxes[0].Text));
    QVERIFY(stayedOpen);
    QCOMPARE(dir.Entries(), (QStringList{"Mouse.SHP", "Snow.Pal", "frame.bmp"}));
    QCOMPARE(HoldsFrame(dir.FilePath("frame.bmp"), frames[0]), QString());
  }

  // Auto play runs on while the dialog is open; "Save frame" saves the frame on show when it
  // closes (auto play is switched off just before, so that no later tick can move the counter).
  void autoPlayRunsWhileTheDialogIsOpen() {
    const std::vector<ShapeFrame> frames = Frames(5);
    DataDir dir;
    dir.WritePalette();
    dir.WriteShapes(frames);
    StartViewer(dir);
    Watchdog watchdog;
    Click(Form1->CheckBox1);
    int changes = 0;
    AnswerNextModal([&changes](QWidget* modal) {
      PollUntil([&changes, modal = QPointer<QWidget>(modal), last = FrameIndex]() mutable {
        if (modal.isNull()) return true;  // closed by the watchdog
        if (FrameIndex != last) ++changes;
        last = FrameIndex;
        if (changes < 2) return false;
        Form1->CheckBox1->SetChecked(false);  // holds the frame on show as the dialog closes
        TypeFileName(modal, "playing.bmp");
        return true;
      });
    });
    Click(Form1->Save);
    const int saved = FrameIndex;
    QVERIFY(!watchdog.Expired());
    QVERIFY(changes >= 2);
    QCOMPARE(HoldsFrame(dir.FilePath("playing.bmp"), frames[saved]), QString());
    QCOMPARE(LabelText(), QString("Frame: %1").arg(saved));
  }
};

int main(int argc, char** argv) {
  TApplication application(argc, argv);
  Application->Initialize();
  FrameExportTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "frame_export_test.moc"
