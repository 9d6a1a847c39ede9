// Changing the data on show: files dropped on the window, and data files that change on disk
// (written in place, replaced by a rename, cut short, removed) or are read again with F5.
#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QMimeData>
#include <QPointer>
#include <QTemporaryFile>
#include <QTest>
#include <QUrl>

#include "platform/qt/control.h"
#include "tests/gui/gui_support.h"
#include "viewer/Main.h"

namespace {

std::vector<ShapeFrame> Frames(int Count, int Seed) {
  std::vector<ShapeFrame> frames;
  for (int i = 0; i < Count; ++i)
    frames.push_back(PatternFrame(8 + 3 * i, 6 + i, Seed + 13 * i));
  return frames;
}

const std::vector<ShapeFrame> kStart = Frames(3, 0);

// Drops `Names` (in `Dir`) on the window as a file manager does; whether the window took them.
bool Drop(const DataDir& Dir, const QStringList& Names) {
  QMimeData data;
  QList<QUrl> urls;
  for (const QString& name : Names)
    urls << QUrl::fromLocalFile(Dir.FilePath(name));
  data.setUrls(urls);
  const QPoint at = QtWidgetOf(Form1->Image1)->geometry().center();
  QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(QtWidgetOf(Form1), &enter);
  if (!enter.isAccepted()) return false;
  QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(QtWidgetOf(Form1), &drop);
  return drop.isAccepted();
}

// What the window shows, as text: the frame count, the label, and whether the picture is the
// frame on show painted with the palette moved by `Shift`.
QString Showing(const std::vector<ShapeFrame>& Frames, int Shift) {
  const QString picture = FrameIndex >= 0 && FrameIndex < static_cast<int>(Frames.size())
                              ? ShowsCentred(Frames[FrameIndex], Shift)
                              : "no such frame";
  return QString("%1 frames, %2, %3")
      .arg(GetFrameCount(ShapeFile))
      .arg(LabelText(), picture.isEmpty() ? "as expected" : picture);
}

QString Expect(const std::vector<ShapeFrame>& Frames, int Index) {
  return QString("%1 frames, Frame: %2, as expected").arg(Frames.size()).arg(Index);
}

void WriteFile(const QString& Path, const std::vector<std::uint8_t>& Bytes) {
  QFile file(Path);
  QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
  QCOMPARE(file.write(reinterpret_cast<const char*>(Bytes.data()), qint64(Bytes.size())),
           qint64(Bytes.size()));
}

// Writes a new file beside `Path` and renames it over `Path`, as editors and packers do.
void ReplaceFile(const QString& Path, const std::vector<std::uint8_t>& Bytes) {
  const QString temporary = Path + ".new";
  WriteFile(temporary, Bytes);
  QVERIFY(std::rename(qPrintable(temporary), qPrintable(Path)) == 0);
}

std::vector<std::uint8_t> PaletteBytes(int Shift) {
  std::array<TColor, 256> colors{};
  for (int i = 0; i < 256; ++i)
    colors[i] = TestColor((i + Shift) % 256);
  return WritePaletteFile(colors);
}

// Standard error, taken into a file for as long as the object lives.
class ErrorCapture {
 public:
  ErrorCapture() {
    file_.open();
    std::fflush(stderr);
    saved_ = dup(STDERR_FILENO);
    dup2(file_.handle(), STDERR_FILENO);
  }
  ~ErrorCapture() {
    std::fflush(stderr);
    dup2(saved_, STDERR_FILENO);
    close(saved_);
  }
  // The lines written so far that say a data file cannot be loaded.
  QStringList LoadFailures() {
    QFile read(file_.fileName());
    read.open(QIODevice::ReadOnly);
    QStringList lines;
    for (const QString& line : QString::fromLocal8Bit(read.readAll()).split('\n')) {
      if (line.startsWith("cursor-player: cannot load")) lines << line;
    }
    return lines;
  }

 private:
  QTemporaryFile file_;
  int saved_ = -1;
};

}  // namespace

class DataChangeTest : public QObject {
  Q_OBJECT

 private slots:
  void cleanup() {
    if (Form1 != nullptr) StopViewer();
  }

  void drops_data() {
    QTest::addColumn<QStringList>("dropped");
    QTest::addColumn<QString>("box");   // the load box's text; empty: none
    QTest::addColumn<int>("frameSet");  // 0: the frames at start, 2 or 4: the other files
    QTest::addColumn<int>("shift");     // of the palette on show
    QTest::addColumn<int>("index");     // FrameIndex afterwards (1 before the drop)
    QTest::newRow("a folder: its data files") << QStringList{"other"} << "" << 2 << 3 << 0;
    QTest::newRow("a shape file: the palette beside it")
        << QStringList{"units/Arrow.shp"} << "" << 4 << 5 << 0;
    QTest::newRow("a palette by its name, any letter case")
        << QStringList{"pals/snow.pal"} << "" << 0 << 7 << 1;
    QTest::newRow("a palette by its size") << QStringList{"pals/dusk.act"} << "" << 0 << 9 << 1;
    QTest::newRow("a shape file and a palette")
        << QStringList{"pals/dusk.act", "units/Arrow.shp"} << "" << 4 << 9 << 0;
    QTest::newRow("a folder without a palette")
        << QStringList{"lonely"} << "SNOW.PAL load error!" << 0 << 0 << 1;
    QTest::newRow("a palette cut short")
        << QStringList{"bad/Snow.Pal"} << "SNOW.PAL load error!" << 0 << 0 << 1;
    QTest::newRow("not a shape file: its offset table does not fit")
        << QStringList{"art/picture.bin"} << "MOUSE.SHP load error!" << 0 << 0 << 1;
    QTest::newRow("a missing shape file")
        << QStringList{"units/None.shp"} << "MOUSE.SHP load error!" << 0 << 0 << 1;
  }

  void drops() {
    QFETCH(QStringList, dropped);
    QFETCH(QString, box);
    QFETCH(int, frameSet);
    QFETCH(int, shift);
    QFETCH(int, index);
    DataDir dir;
    dir.WritePalette();
    dir.WriteShapes(kStart);
    dir.WriteShapes(Frames(2, 40), "other/MOUSE.SHP");
    dir.WritePalette("other/snow.pal", 3);
    dir.WriteShapes(Frames(4, 80), "units/Arrow.shp");
    dir.WritePalette("units/Snow.Pal", 5);
    dir.WritePalette("pals/snow.pal", 7);
    dir.WritePalette("pals/dusk.act", 9);
    dir.WriteShapes(Frames(2, 40), "lonely/Mouse.SHP");
    dir.WriteShapeBytes(std::vector<std::uint8_t>(100, 1), "bad/Snow.Pal");
    dir.WriteShapeBytes(std::vector<std::uint8_t>(1000, 0xFF), "art/picture.bin");
    dir.WritePalette("art/Snow.Pal");
    StartViewer(dir);
    Click(Form1->Button2);
    Watchdog watchdog(box.isEmpty() ? 10 : 30);
    std::vector<BoxSeen> boxes;
    if (!box.isEmpty()) AnswerNextModal([&](QWidget* modal) { boxes.push_back(AnswerBox(modal)); });

    QVERIFY(Drop(dir, dropped));
    QVERIFY(!watchdog.Expired());
    if (box.isEmpty()) {
      QCOMPARE(boxes.size(), std::size_t{0});
    } else {
      QCOMPARE(boxes.size(), std::size_t{1});
      QCOMPARE(boxes[0].Text, box);
      QCOMPARE(boxes[0].Buttons, QStringList{"&Yes"});
    }
    const std::vector<ShapeFrame> frames =
        frameSet == 0 ? kStart : Frames(frameSet, frameSet == 2 ? 40 : 80);
    QCOMPARE(Showing(frames, shift), Expect(frames, index));
    QVERIFY(QtWidgetOf(Form1)->isVisible());
  }

  void dropsOfNoFileAreRefused() {
    DataDir dir;
    dir.WritePalette();
    dir.WriteShapes(kStart);
    StartViewer(dir);
    QMimeData text;
    text.setText("Mouse.SHP");
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(QtWidgetOf(Form1), &enter);
    QVERIFY(!enter.isAccepted());
  }

  // Written in place, then replaced by a rename twice: each shows, FrameIndex kept while it is
  // still a frame.
  void reloadsChangedFiles() {
    DataDir dir;
    dir.WritePalette();
    dir.WriteShapes(kStart);
    StartViewer(dir);
    Watchdog watchdog;
    Click(Form1->Button1);  // frame 2

    const std::vector<ShapeFrame> inPlace = Frames(4, 100);
    WriteFile(dir.FilePath("Mouse.SHP"), WriteShapeFile(inPlace));
    QTRY_COMPARE_WITH_TIMEOUT(Showing(inPlace, 0), Expect(inPlace, 2), 10000);

    const std::vector<ShapeFrame> renamed = Frames(2, 200);  // frame 2 is gone: frame 0
    ReplaceFile(dir.FilePath("Mouse.SHP"), WriteShapeFile(renamed));
    QTRY_COMPARE_WITH_TIMEOUT(Showing(renamed, 0), Expect(renamed, 0), 10000);

    Click(Form1->Button2);
    const std::vector<ShapeFrame> again = Frames(3, 300);
    ReplaceFile(dir.FilePath("Mouse.SHP"), WriteShapeFile(again));
    QTRY_COMPARE_WITH_TIMEOUT(Showing(again, 0), Expect(again, 1), 10000);

    ReplaceFile(dir.FilePath("Snow.Pal"), PaletteBytes(6));
    QTRY_COMPARE_WITH_TIMEOUT(Showing(again, 6), Expect(again, 1), 10000);
    WriteFile(dir.FilePath("Snow.Pal"), PaletteBytes(8));
    QTRY_COMPARE_WITH_TIMEOUT(Showing(again, 8), Expect(again, 1), 10000);
    QVERIFY(!watchdog.Expired());
  }

  // A file cut short, a file removed and a file rewritten in place with a pause before its last
  // bytes (its last frame does not decode meanwhile) keep the last good pair, with one line on
  // standard error each and no box; the next good file shows.
  void keepsTheLastGoodPair() {
    DataDir dir;
    dir.WritePalette();
    dir.WriteShapes(kStart);
    StartViewer(dir);
    Watchdog watchdog(20);  // closes a box, which would fail the test
    Click(Form1->Button2);
    ErrorCapture errors;

    const std::vector<ShapeFrame> next = Frames(6, 500);
    std::vector<std::uint8_t> bytes = WriteShapeFile(next);
    WriteFile(dir.FilePath("Mouse.SHP"),
              std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + bytes.size() / 2));
    QTRY_COMPARE_WITH_TIMEOUT(errors.LoadFailures().size(), 1, 10000);
    QCOMPARE(Showing(kStart, 0), Expect(kStart, 1));

    QVERIFY(QFile::remove(dir.FilePath("Mouse.SHP")));
    QTRY_COMPARE_WITH_TIMEOUT(errors.LoadFailures().size(), 2, 10000);
    QCOMPARE(Showing(kStart, 0), Expect(kStart, 1));

    ReplaceFile(dir.FilePath("Mouse.SHP"), bytes);
    QTRY_COMPARE_WITH_TIMEOUT(Showing(next, 0), Expect(next, 1), 10000);
    QCOMPARE(errors.LoadFailures().size(), 2);

    const std::vector<ShapeFrame> later = Frames(4, 600);
    bytes = WriteShapeFile(later);
    const char* data = reinterpret_cast<const char*>(bytes.data());
    const qint64 head = qint64(bytes.size()) - 8;
    QFile file(dir.FilePath("Mouse.SHP"));
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered));
    QCOMPARE(file.write(data, head), head);
    QTRY_COMPARE_WITH_TIMEOUT(errors.LoadFailures().size(), 3, 10000);
    QVERIFY2(errors.LoadFailures()[2].contains("\": frame 3: "),
             qPrintable(errors.LoadFailures()[2]));
    QCOMPARE(Showing(next, 0), Expect(next, 1));
    QCOMPARE(file.write(data + head, 8), qint64(8));
    file.close();
    QTRY_COMPARE_WITH_TIMEOUT(Showing(later, 0), Expect(later, 1), 10000);

    QCOMPARE(errors.LoadFailures().size(), 3);
    for (const QString& line : errors.LoadFailures())
      QVERIFY2(line.startsWith("cursor-player: cannot load \"Mouse.SHP\": "), qPrintable(line));
    QVERIFY(!watchdog.Expired());
  }

  // The shape file as a symbolic link, repointed at a file in another folder: the change of the
  // link is taken, and so are later changes to the file it now reaches.
  void followsARepointedLink_data() {
    QTest::addColumn<bool>("byRename");
    QTest::newRow("a new link renamed over it") << true;
    QTest::newRow("removed and made again") << false;
  }

  void followsARepointedLink() {
    QFETCH(bool, byRename);
    const std::vector<ShapeFrame> second = Frames(2, 1000);
    DataDir dir;
    dir.WritePalette();
    dir.WriteShapes(kStart, "one/first.shp");
    dir.WriteShapes(second, "two/second.shp");
    const QString link = dir.FilePath("Mouse.SHP");
    QVERIFY(symlink("one/first.shp", qPrintable(link)) == 0);
    StartViewer(dir);
    Watchdog watchdog;

    const QString made = byRename ? link + ".new" : link;
    if (!byRename) QVERIFY(unlink(qPrintable(link)) == 0);
    QVERIFY(symlink("two/second.shp", qPrintable(made)) == 0);
    QVERIFY(std::rename(qPrintable(made), qPrintable(link)) == 0);
    QTRY_COMPARE_WITH_TIMEOUT(Showing(second, 0), Expect(second, 0), 10000);

    const std::vector<ShapeFrame> changed = Frames(4, 1100);
    WriteFile(dir.FilePath("two/second.shp"), WriteShapeFile(changed));
    QTRY_COMPARE_WITH_TIMEOUT(Showing(changed, 0), Expect(changed, 0), 10000);
    QVERIFY(!watchdog.Expired());
  }

  // A change while the failure box of a damaged frame is open is taken once the box closes: the
  // watch keeps coming back to it meanwhile, and nothing is swapped under the open box.
  void reloadsAfterTheFailureBox() {
    DataDir dir;
    dir.WritePalette();
    dir.WriteShapeBytes(ShapeFileWithDamagedFrame(kStart, 1));
    StartViewer(dir);
    Watchdog watchdog;
    int looks = 0;
    const TNotifyEvent change = Form1->FileWatch1->OnChange;
    Form1->FileWatch1->OnChange = [&looks, change](TObject* Sender) {
      ++looks;
      change(Sender);
    };
    const std::vector<ShapeFrame> next = Frames(4, 900);
    int framesWhileOpen = -1;
    AnswerNextModal([&](QWidget* modal) {
      ReplaceFile(dir.FilePath("Mouse.SHP"), WriteShapeFile(next));
      PollUntil([&, modal = QPointer<QWidget>(modal)] {
        if (modal.isNull()) return true;  // closed by the watchdog
        if (looks < 2) return false;
        framesWhileOpen = GetFrameCount(ShapeFile);
        AnswerBox(modal);
        return true;
      });
    });
    Click(Form1->Button2);
    QTRY_COMPARE_WITH_TIMEOUT(Showing(next, 0), Expect(next, 1), 10000);
    QVERIFY(!watchdog.Expired());
    QCOMPARE(framesWhileOpen, 3);
  }

  // F5 reads the files again at once.
  void f5Reloads() {
    DataDir dir;
    dir.WritePalette();
    dir.WriteShapes(kStart);
    StartViewer(dir);
    Click(Form1->Button2);
    const std::vector<ShapeFrame> next = Frames(2, 700);
    WriteFile(dir.FilePath("Mouse.SHP"), WriteShapeFile(next));
    WriteFile(dir.FilePath("Snow.Pal"), PaletteBytes(2));
    QApplication::setActiveWindow(QtWidgetOf(Form1));
    QTest::keyClick(QtWidgetOf(Form1->Button2), Qt::Key_F5);
    QCOMPARE(Showing(next, 2), Expect(next, 1));
  }
};

int main(int argc, char** argv) {
  TApplication application(argc, argv);
  Application->Initialize();
  DataChangeTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "data_change_test.moc"
