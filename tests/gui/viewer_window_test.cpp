// The viewer window: start-up, Previous/Next, auto play, stretching, the image control's
// placement of the picture, and the failure box of a frame that cannot be painted.
#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QTest>
#include <stdexcept>

#include "platform/qt/control.h"
#include "tests/gui/gui_support.h"
#include "viewer/Main.h"

namespace {

// The message boxes on screen.
int OpenBoxes() {
  int open = 0;
  for (QWidget* window : QApplication::topLevelWidgets()) {
    if (qobject_cast<QMessageBox*>(window) != nullptr && window->isVisible()) ++open;
  }
  return open;
}

// What was on screen after a failure box had been left open for `Ticks` timer ticks.
struct LeftOpen {
  int Boxes = -1;
  bool WindowShown = false;
  BoxSeen Box;
};

// Waits in the next box that opens until `ticks` has grown by `Ticks`, records what is on screen,
// runs `Stop` and answers the box.
void LeaveNextBoxOpen(const int& ticks, int Ticks, std::function<void()> Stop, LeftOpen* Seen) {
  AnswerNextModal([&ticks, Ticks, Stop, Seen](QWidget* modal) {
    PollUntil([&ticks, until = ticks + Ticks, Stop, Seen, modal = QPointer<QWidget>(modal)] {
      if (modal.isNull()) return true;  // closed by the watchdog
      if (ticks < until) return false;
      Seen->Boxes = OpenBoxes();
      Seen->WindowShown = Form1 == nullptr || QtWidgetOf(Form1)->isVisible();
      Stop();
      Seen->Box = AnswerBox(modal);
      return true;
    });
  });
}

const std::vector<ShapeFrame> kThreeFrames = {PatternFrame(20, 10, 0), PatternFrame(31, 12, 50),
                                              PatternFrame(9, 40, 100)};

}  // namespace

class ViewerWindowTest : public QObject {
  Q_OBJECT

 private slots:
  void cleanup() {
    if (Form1 != nullptr) StopViewer();
  }

  void showsFrame0AfterStartUp() {
    DataDir dir;
    dir.WritePalette();
    dir.WriteShapes(kThreeFrames);
    StartViewer(dir);
    QCOMPARE(QtWidgetOf(Form1)->windowTitle(), QString("Quorvane Cursor Player"));
    QCOMPARE(LabelText(), QString("Frame: 0"));
    QCOMPARE(FrameIndex, 0);
    QVERIFY(!Form1->Timer1->Enabled());
    QCOMPARE(ShowsCentred(kThreeFrames[0]), QString());
  }

  void stepsAndWraps_data() {
    QTest::addColumn<int>("frameCount");
    QTest::addColumn<QString>("clicks");  // N = Next, P = Previous
    QTest::addColumn<QList<int>>("shown");
    QTest::newRow("3 frames, Next wraps to 0") << 3 << "NNNN" << QList<int>{1, 2, 0, 1};
    QTest::newRow("3 frames, Previous wraps to 2") << 3 << "PPPP" << QList<int>{2, 1, 0, 2};
    QTest::newRow("3 frames, back and forth") << 3 << "NPPN" << QList<int>{1, 0, 2, 0};
    QTest::newRow("1 frame, Next") << 1 << "NN" << QList<int>{0, 0};
    QTest::newRow("1 frame, Previous") << 1 << "PP" << QList<int>{0, 0};
  }

  void stepsAndWraps() {
    QFETCH(int, frameCount);
    QFETCH(QString, clicks);
    QFETCH(QList<int>, shown);
    const std::vector<ShapeFrame> frames(kThreeFrames.begin(), kThreeFrames.begin() + frameCount);
    DataDir dir;
    dir.WritePalette();
    dir.WriteShapes(frames);
    StartViewer(dir);
    for (qsizetype i = 0; i < clicks.size(); ++i) {
      Click(clicks[i] == 'N' ? Form1->Button2 : Form1->Button1);
      QCOMPARE(LabelText(), QString("Frame: %1").arg(shown[i]));
      QCOMPARE(FrameIndex, shown[i]);
      QCOMPARE(ShowsCentred(frames[shown[i]]), QString());
    }
  }

  void repaintsTheOnlyFrameOnEachStep() {
    const ShapeFrame frame = PatternFrame(20, 10, 0);
    DataDir dir;
    dir.WritePalette();
    dir.WriteShapes({frame});
    StartViewer(dir);
    for (TButton* button : {Form1->Button2, Form1->Button1}) {
      const int index = button == Form1->Button2 ? 17 : 33;
      for (int i = 0; i < 256; ++i)
        Palette[i] = TestColor(index);
      Click(button);
      QCOMPARE(
          ShowsCentred(PlainFrame(frame.Width, frame.Height, static_cast<std::uint8_t>(index))),
          QString());
    }
  }

  void autoPlayFollowsTheBox() {
    DataDir dir;
    dir.WritePalette();
    dir.WriteShapes(kThreeFrames);
    StartViewer(dir);
    Watchdog watchdog;

    Click(Form1->CheckBox1);
    QVERIFY(Form1->CheckBox1->Checked());
    QVERIFY(Form1->Timer1->Enabled());
    QCOMPARE(Form1->Timer1->Interval(), 100);
    QTRY_COMPARE_WITH_TIMEOUT(LabelText(), QString("Frame: 1"), 10000);
    QCOMPARE(ShowsCentred(kThreeFrames[1]), QString());

    Click(Form1->CheckBox1);
    QVERIFY(!Form1->Timer1->Enabled());
    QCOMPARE(Form1->Timer1->Interval(), 100);

    // Ticked again after a Next, the animation goes on from where the counter is.
    Click(Form1->Button2);
    const int from = FrameIndex;
    Click(Form1->CheckBox1);
    QVERIFY(Form1->Timer1->Enabled());
    QTRY_COMPARE_WITH_TIMEOUT(FrameIndex, (from + 1) % 3, 10000);
    Click(Form1->CheckBox1);
    QVERIFY(!watchdog.Expired());
  }

  // The stretch setting belongs to the image control: it changes how the picture it holds is
  // shown, and paints no frame. The colour table is changed behind the viewer's back to show that
  // no frame is painted until Next.
  void stretchChangesOnlyTheDisplay() {
    const ShapeFrame frame = PatternFrame(20, 10, 0);
    DataDir dir;
    dir.WritePalette();
    dir.WriteShapes({frame});
    StartViewer(dir);
    const QImage picture = FrameImage(frame);
    for (int i = 0; i < 256; ++i)
      Palette[i] = TestColor(5);

    Click(Form1->CheckBox2);
    QVERIFY(Form1->Image1->Stretch());
    QCOMPARE(FirstDifference(GrabImageArea(), ExpectedArea(picture, {}, true)), QString());

    Click(Form1->CheckBox2);
    QVERIFY(!Form1->Image1->Stretch());
    QCOMPARE(ShowsCentred(frame), QString());

    Click(Form1->CheckBox2);
    Click(Form1->Button2);
    QCOMPARE(
        FirstDifference(GrabImageArea(), ExpectedArea(FrameImage(PlainFrame(20, 10, 5)), {}, true)),
        QString());
  }

  void placesThePicture_data() {
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<bool>("stretched");
    QTest::addColumn<QPoint>("origin");  // where the picture's pixel (0, 0) goes, not stretched
    QTest::newRow("smaller, odd differences") << 20 << 8 << false << QPoint(98, 100);
    QTest::newRow("smaller, even differences") << 17 << 9 << false << QPoint(100, 100);
    QTest::newRow("same size") << 217 << 209 << false << QPoint(0, 0);
    QTest::newRow("larger by 3: cut 1 left and top, 2 right and bottom")
        << 220 << 212 << false << QPoint(-1, -1);
    QTest::newRow("larger by 14 and 46: cut 7 and 23 each side")
        << 231 << 255 << false << QPoint(-7, -23);
    QTest::newRow("wider, lower") << 300 << 5 << false << QPoint(-41, 102);
    QTest::newRow("one pixel") << 1 << 1 << false << QPoint(108, 104);
    QTest::newRow("stretched, smaller") << 20 << 8 << true << QPoint();
    QTest::newRow("stretched, larger") << 260 << 240 << true << QPoint();
    QTest::newRow("stretched, same size") << 217 << 209 << true << QPoint();
    QTest::newRow("stretched, one pixel") << 1 << 1 << true << QPoint();
  }

  void placesThePicture() {
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(bool, stretched);
    QFETCH(QPoint, origin);
    const ShapeFrame frame = PatternFrame(width, height, 3);
    DataDir dir;
    dir.WritePalette();
    dir.WriteShapes({frame});
    StartViewer(dir);
    if (stretched) Click(Form1->CheckBox2);
    QCOMPARE(FirstDifference(GrabImageArea(), ExpectedArea(FrameImage(frame), origin, stretched)),
             QString());
  }

  void reportsADamagedFrame() {
    const std::vector<ShapeFrame> frames = {PatternFrame(20, 10, 0), PatternFrame(12, 12, 9)};
    DataDir dir;
    dir.WritePalette();
    dir.WriteShapeBytes(ShapeFileWithDamagedFrame(frames, 1));
    StartViewer(dir);
    Watchdog watchdog;
    std::vector<BoxSeen> boxes;
    QString labelDuringBox;
    AnswerNextModal([&](QWidget* modal) {
      labelDuringBox = LabelText();
      boxes.push_back(AnswerBox(modal));
    });
    Click(Form1->Button2);
    QVERIFY(!watchdog.Expired());
    QCOMPARE(boxes.size(), std::size_t{1});
    QCOMPARE(boxes[0].Title, QString("Error"));
    QCOMPARE(boxes[0].Text, QString("Exception! Error!"));
    QCOMPARE(boxes[0].Icon, QMessageBox::Critical);
    QCOMPARE(boxes[0].Buttons, QStringList{"OK"});
    QCOMPARE(boxes[0].DefaultButton, QString("OK"));
    QVERIFY(!boxes[0].ButtonsHaveIcons);
    QCOMPARE(labelDuringBox, QString("Frame: 1"));  // the label is set before the frame is painted
    QCOMPARE(ShowsNothing(), QString());

    Click(Form1->Button2);  // the program goes on
    QCOMPARE(LabelText(), QString("Frame: 0"));
    QCOMPARE(ShowsCentred(frames[0]), QString());
  }

  // Auto play reaches the damaged frame 1; while its box is open the next tick shows frame 2.
  void ticksWhileTheBoxIsOpen() {
    DataDir dir;
    dir.WritePalette();
    dir.WriteShapeBytes(ShapeFileWithDamagedFrame(kThreeFrames, 1));
    StartViewer(dir);
    Watchdog watchdog;
    BoxSeen box;
    QString frame2WhileOpen = "not seen";
    bool answered = false;
    AnswerNextModal([&](QWidget* modal) {
      PollUntil([&, modal = QPointer<QWidget>(modal)] {
        if (modal.isNull()) return true;  // closed by the watchdog
        if (FrameIndex != 2) return false;
        frame2WhileOpen = ShowsCentred(kThreeFrames[2]);
        Form1->CheckBox1->SetChecked(false);
        box = AnswerBox(modal);
        answered = true;
        return true;
      });
    });
    Click(Form1->CheckBox1);
    QTRY_VERIFY_WITH_TIMEOUT(answered, 20000);
    QVERIFY(!watchdog.Expired());
    QCOMPARE(box.Text, QString("Exception! Error!"));
    QCOMPARE(frame2WhileOpen, QString());
    QCOMPARE(LabelText(), QString("Frame: 2"));
    QVERIFY(!Form1->Timer1->Enabled());
  }

  // Auto play every millisecond over a damaged frame, its box left unanswered for 500 ticks: one
  // box, and the window goes on behind it. Once that box is closed, the next failure shows one.
  void oneFrameFailureBoxAtATime() {
    DataDir dir;
    dir.WritePalette();
    dir.WriteShapeBytes(
        ShapeFileWithDamagedFrame({PatternFrame(20, 10, 0), PatternFrame(9, 9, 3)}, 1));
    StartViewer(dir);
    Watchdog watchdog(120);
    int ticks = 0;
    const TNotifyEvent tick = Form1->Timer1->OnTimer;
    Form1->Timer1->OnTimer = [&ticks, tick](TObject* Sender) {
      ++ticks;
      tick(Sender);
    };
    LeftOpen seen;
    LeaveNextBoxOpen(
        ticks, 500, [] { Form1->CheckBox1->SetChecked(false); }, &seen);
    Click(Form1->CheckBox1);
    Form1->Timer1->SetInterval(1);
    QTRY_VERIFY_WITH_TIMEOUT(!seen.Box.Text.isEmpty(), 100000);
    QVERIFY(!watchdog.Expired());
    QCOMPARE(seen.Box.Text, QString("Exception! Error!"));
    QCOMPARE(seen.Boxes, 1);
    QVERIFY(seen.WindowShown);
    QCOMPARE(OpenBoxes(), 0);

    std::vector<BoxSeen> again;
    AnswerNextModal([&](QWidget* modal) { again.push_back(AnswerBox(modal)); });
    if (FrameIndex == 1) Click(Form1->Button2);
    Click(Form1->Button2);
    QCOMPARE(FrameIndex, 1);
    QCOMPARE(again.size(), std::size_t{1});
    QCOMPARE(again[0].Text, QString("Exception! Error!"));
  }

  // The application-wide box of a failure that escaped a handler does not nest either.
  void oneApplicationFailureBoxAtATime() {
    Watchdog watchdog(120);
    TTimer timer(nullptr);
    int ticks = 0;
    timer.OnTimer = [&ticks](TObject*) {
      ++ticks;
      throw std::runtime_error("Cannot create file \"/nowhere/x.bmp\". No such file or directory");
    };
    LeftOpen seen;
    LeaveNextBoxOpen(
        ticks, 500, [&timer] { timer.SetEnabled(false); }, &seen);
    timer.SetInterval(1);
    QTRY_VERIFY_WITH_TIMEOUT(!seen.Box.Text.isEmpty(), 100000);
    QVERIFY(!watchdog.Expired());
    QCOMPARE(seen.Boxes, 1);
    QCOMPARE(seen.Box.Icon, QMessageBox::Critical);
    QCOMPARE(OpenBoxes(), 0);

    std::vector<BoxSeen> again;
    AnswerNextModal([&](QWidget* modal) {
      timer.SetEnabled(false);
      again.push_back(AnswerBox(modal));
    });
    timer.SetEnabled(true);
    QTRY_COMPARE_WITH_TIMEOUT(again.size(), std::size_t{1}, 10000);
    QVERIFY(!watchdog.Expired());
  }
};

int main(int argc, char** argv) {
  TApplication application(argc, argv);
  Application->Initialize();
  ViewerWindowTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "viewer_window_test.moc"
