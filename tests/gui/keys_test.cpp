// The viewer's keys: they work whichever control has the focus, the arrow keys never move it,
// Return and Enter press a focused button, and while a box or dialog is open keys go to it.
#include <QApplication>
#include <QKeySequence>
#include <QTest>

#include "platform/qt/control.h"
#include "tests/gui/gui_support.h"
#include "viewer/Main.h"

namespace {

const std::vector<ShapeFrame> kFrames = {PatternFrame(20, 10, 0), PatternFrame(31, 12, 50),
                                         PatternFrame(9, 40, 100), PatternFrame(5, 5, 7),
                                         PatternFrame(12, 3, 9)};

// A control of the window by its designer name.
QWidget* Control(const QString& Name) {
  const QList<std::pair<QString, TControl*>> controls = {
      {"Button1", Form1->Button1},     {"Button2", Form1->Button2}, {"CheckBox1", Form1->CheckBox1},
      {"CheckBox2", Form1->CheckBox2}, {"Save", Form1->Save},       {"S", Form1->S}};
  for (const auto& [name, control] : controls) {
    if (name == Name) return QtWidgetOf(control);
  }
  return nullptr;
}

// Presses `Keys` ("Ctrl+Shift+S") in the active window where its focus is, as the keyboard
// would. The offscreen platform activates no window after a dialog closes; the viewer's then.
void Press(const QString& Keys) {
  if (QApplication::activeWindow() == nullptr) QApplication::setActiveWindow(QtWidgetOf(Form1));
  QWidget* window = QApplication::activeWindow();
  QWidget* target = window->focusWidget() != nullptr ? window->focusWidget() : window;
  const QKeyCombination key = QKeySequence(Keys)[0];
  QTest::keyClick(target, key.key(), key.keyboardModifiers());
}

// Starts the viewer on `Dir` with the focus on the control `Focus`.
void StartFocused(const DataDir& Dir, const QString& Focus) {
  StartViewer(Dir);
  QApplication::setActiveWindow(QtWidgetOf(Form1));
  Control(Focus)->setFocus(Qt::TabFocusReason);
}

// Answers the next save dialog with `Name`.
void AnswerDialog(const QString& Name) {
  AnswerNextModal([Name](QWidget* modal) { TypeFileName(modal, Name); });
}

}  // namespace

class KeysTest : public QObject {
  Q_OBJECT

 private slots:
  void cleanup() {
    if (Form1 != nullptr) StopViewer();
  }

  void keysStepThroughTheFrames_data() {
    QTest::addColumn<QString>("focus");
    QTest::addColumn<QStringList>("keys");
    QTest::addColumn<QList<int>>("shown");  // the frame after each key
    QTest::newRow("Right and Page Down: Next")
        << "Button1" << QStringList{"Right", "PgDown"} << QList<int>{1, 2};
    QTest::newRow("Left and Page Up: Previous, wrapping")
        << "S" << QStringList{"Left", "PgUp"} << QList<int>{4, 3};
    QTest::newRow("End and Home: the last frame and frame 0")
        << "CheckBox1" << QStringList{"End", "Home"} << QList<int>{4, 0};
    QTest::newRow("arrows on a check box")
        << "CheckBox2" << QStringList{"Right", "Left", "Left"} << QList<int>{1, 0, 4};
    QTest::newRow("Up and Down do nothing")
        << "Button2" << QStringList{"Up", "Down"} << QList<int>{0, 0};
    QTest::newRow("Return on Next presses it")
        << "Button2" << QStringList{"Return", "Return"} << QList<int>{1, 2};
    QTest::newRow("Enter on Previous presses it")
        << "Button1" << QStringList{"Enter"} << QList<int>{4};
    QTest::newRow("Space on Next presses it") << "Button2" << QStringList{"Space"} << QList<int>{1};
  }

  void keysStepThroughTheFrames() {
    QFETCH(QString, focus);
    QFETCH(QStringList, keys);
    QFETCH(QList<int>, shown);
    DataDir dir;
    dir.WritePalette();
    dir.WriteShapes(kFrames);
    StartFocused(dir, focus);
    QVERIFY(Control(focus)->hasFocus());
    for (qsizetype i = 0; i < keys.size(); ++i) {
      Press(keys[i]);
      QCOMPARE(FrameIndex, shown[i]);
      QCOMPARE(LabelText(), QString("Frame: %1").arg(shown[i]));
      QCOMPARE(ShowsCentred(kFrames[shown[i]]), QString());
      QVERIFY2(Control(focus)->hasFocus(), qPrintable(keys[i]));  // the focus stays
    }
    QVERIFY(!Form1->CheckBox1->Checked());
    QVERIFY(!Form1->CheckBox2->Checked());
  }

  void spaceTicksAFocusedCheckBox() {
    DataDir dir;
    dir.WritePalette();
    dir.WriteShapes(kFrames);
    StartFocused(dir, "CheckBox2");
    Press("Space");
    QVERIFY(Form1->CheckBox2->Checked());
    QVERIFY(Form1->Image1->Stretch());
    QCOMPARE(FrameIndex, 0);
  }

  // Ctrl+S saves the frame on show, Ctrl+Shift+S every frame, as the buttons do.
  void saveKeys() {
    DataDir dir;
    dir.WritePalette();
    dir.WriteShapes({kFrames[0], kFrames[1]});
    StartFocused(dir, "CheckBox1");
    Watchdog watchdog;
    Press("Right");
    AnswerDialog("one.bmp");
    Press("Ctrl+S");
    AnswerDialog("all.bmp");
    Press("Ctrl+Shift+S");
    QVERIFY(!watchdog.Expired());
    QCOMPARE(dir.Entries(),
             (QStringList{"Mouse.SHP", "Snow.Pal", "all0.bmp", "all1.bmp", "one.bmp"}));
    QCOMPARE(QImage(dir.FilePath("one.bmp")).convertToFormat(QImage::Format_RGB32),
             FrameImage(kFrames[1]));
    QCOMPARE(FrameIndex, 1);
  }

  void closeKeys_data() {
    QTest::addColumn<QString>("keys");
    QTest::newRow("Ctrl+Q") << "Ctrl+Q";
    QTest::newRow("Ctrl+W") << "Ctrl+W";
  }

  void closeKeys() {
    QFETCH(QString, keys);
    DataDir dir;
    dir.WritePalette();
    dir.WriteShapes(kFrames);
    StartFocused(dir, "Button2");
    Press(keys);
    QVERIFY(!QtWidgetOf(Form1)->isVisible());
  }

  // While the failure box of a damaged frame is open, Right goes to the box: the frame stays.
  void keysGoToAnOpenBox() {
    DataDir dir;
    dir.WritePalette();
    dir.WriteShapeBytes(ShapeFileWithDamagedFrame({kFrames[0], kFrames[1], kFrames[2]}, 1));
    StartFocused(dir, "Button2");
    Watchdog watchdog;
    int frameAfterKeys = -1;
    bool closedByReturn = false;
    AnswerNextModal([&](QWidget* modal) {
      QApplication::setActiveWindow(modal);
      for (const char* keys : {"Right", "End", "Ctrl+W"})
        Press(keys);
      frameAfterKeys = FrameIndex;
      Press("Return");
      closedByReturn = !modal->isVisible();
      if (!closedByReturn) AnswerBox(modal);
    });
    Press("Right");
    QVERIFY(!watchdog.Expired());
    QCOMPARE(frameAfterKeys, 1);
    QVERIFY(closedByReturn);
    QVERIFY(QtWidgetOf(Form1)->isVisible());
    QApplication::setActiveWindow(QtWidgetOf(Form1));
    Press("Right");
    QCOMPARE(FrameIndex, 2);
  }
};

int main(int argc, char** argv) {
  TApplication application(argc, argv);
  Application->Initialize();
  KeysTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "keys_test.moc"
