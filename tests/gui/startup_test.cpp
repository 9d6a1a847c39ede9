// Start-up and shut-down of the viewer, each in a child process (the start-up failures end the
// process from inside the window's create handler): the load error boxes, exit code 0, and the
// two trace lines.
#include <QTest>

#include "tests/gui/gui_support.h"

namespace {

ProbeRun RunProbe(const DataDir& Dir) {
  return RunProgram(QCP_STARTUP_PROBE, Dir.Path(), {});
}

// Going through iterators converts each int to a byte, so calls can list plain numbers; a value
// above 255 would keep only its low 8 bits.
std::vector<std::uint8_t> Bytes(std::initializer_list<int> Values) {
  return std::vector<std::uint8_t>(Values.begin(), Values.end());
}

}  // namespace

class StartupTest : public QObject {
  Q_OBJECT

 private slots:
  void refusesMissingData_data() {
    QTest::addColumn<bool>("palette");
    // The words are matched by the ifs in the test body; "absent" matches none of them, so no file
    // is written.
    QTest::addColumn<QByteArray>("shapeFile");  // "absent" for none
    QTest::addColumn<QString>("message");
    QTest::newRow("empty directory") << false << QByteArray("absent") << "SNOW.PAL load error!";
    // A good shape file does not change the message, so a missing palette is enough to stop the
    // start.
    QTest::newRow("no palette, with a shape file")
        << false << QByteArray("good") << "SNOW.PAL load error!";
    QTest::newRow("palette, no shape file")
        << true << QByteArray("absent") << "MOUSE.SHP load error!";
    QTest::newRow("empty shape file") << true << QByteArray("empty") << "MOUSE.SHP load error!";
    QTest::newRow("shape file of 1 byte")
        << true << QByteArray("1 byte") << "MOUSE.SHP load error!";
    QTest::newRow("shape file without frames")
        << true << QByteArray("0 frames") << "MOUSE.SHP load error!";
  }

  void refusesMissingData() {
    QFETCH(bool, palette);
    QFETCH(QByteArray, shapeFile);
    QFETCH(QString, message);
    DataDir dir;
    if (palette) dir.WritePalette();
    if (shapeFile == "good") dir.WriteShapes({PatternFrame(4, 4, 0)});
    // This file exists with length 0, a different case from "absent".
    if (shapeFile == "empty") dir.WriteShapeBytes({});
    if (shapeFile == "1 byte") dir.WriteShapeBytes(Bytes({1}));
    if (shapeFile == "0 frames") dir.WriteShapeBytes(Bytes({0, 0, 0, 0, 0, 0}));

    const ProbeRun run = RunProbe(dir);
    QCOMPARE(run.Status, QProcess::NormalExit);
    // A refused start still exits with 0, so only the box tells it apart from a normal run.
    QCOMPARE(run.ExitCode, 0);
    // With an empty directory both files are missing, yet only the palette is reported: the first
    // failure ends the process.
    QCOMPARE(run.Boxes, 1);
    QCOMPARE(run.Box["text"], message);
    QCOMPARE(run.Box["title"], QString("Error"));
    QCOMPARE(run.Box["icon"], QString("critical"));
    // The ampersand is Qt's marker for the shortcut letter and is part of the button's text.
    QCOMPARE(run.Box["buttons"], QString("&Yes"));
    QCOMPARE(run.Box["default"], QString("&Yes"));
    QCOMPARE(run.Box["button icons"], QString("no"));
    QCOMPARE(run.Box["centred"], QString("yes"));
    QCOMPARE(run.Box["other windows"], QString());  // the window is never shown
    // The probe prints this line once CreateForm has returned, so its absence shows that the
    // process ended before that.
    QVERIFY2(!run.Output.contains("window=created"), qPrintable(run.Output.join('|')));
    QVERIFY2(!run.Errors.contains("TForm1."), qPrintable(run.Errors));  // no trace, no shut-down
  }

  void startsAndShutsDown() {
    DataDir dir;
    dir.WritePalette();
    dir.WriteShapes({PatternFrame(4, 4, 0), PatternFrame(5, 5, 1)});
    const ProbeRun run = RunProbe(dir);
    QCOMPARE(run.Status, QProcess::NormalExit);
    QCOMPARE(run.ExitCode, 0);
    QCOMPARE(run.Boxes, 0);
    // The whole output is compared, so an extra line or another order fails too. The colour is
    // palette entry 1 in hexadecimal.
    QCOMPARE(run.Output,
             (QStringList{"window=created", "frames=2", "colour 1=f80004", "loop=ended"}));
    QStringList traces;
    // Other messages may share the error stream, so only lines with the form's prefix are kept, in
    // their order.
    for (const QString& line : run.Errors.split('\n')) {
      if (line.startsWith("TForm1.")) traces << line;
    }
    QCOMPARE(traces, (QStringList{"TForm1.FormCreate", "TForm1.FormDestroy"}));
  }
};

// This process opens no window itself, so it needs no GUI application object; the child creates
// its own.
QTEST_GUILESS_MAIN(StartupTest)

#include "startup_test.moc"
