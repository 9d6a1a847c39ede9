// The viewer's command line, each case in a child process: what is answered before a display is
// opened (--help, --version, mistakes, no display at all), and which data files PATH [PALETTE]
// open, or which load box and line on standard error they give.
#include <QDir>
#include <QTest>

#include "tests/gui/gui_support.h"

namespace {

// Without a display: the X11 platform with nowhere to connect to.
const QStringList kNoDisplay = {"QT_QPA_PLATFORM=xcb", "DISPLAY=", "WAYLAND_DISPLAY="};

// The text is compared with the whole of standard error, so the final newline is part of it and
// one extra line would fail the row.
QString See(const QString& Line) {
  return "cursor-player: " + Line + " (see cursor-player --help)\n";
}

// Gives the colour as hex text without leading zeros, to match what the probe prints. A row adds
// the number its palette was written with to the index: Colour(1 + 3) is what index 1 should hold
// in the palette written with 3. The modulo wraps sums past 255, so 259 gives 3.
QString Colour(int Index) {
  return QString::number(TestColor(Index % 256), 16);
}

}  // namespace

// Each test slot runs once per row of the slot with the same name plus _data, and QFETCH reads the
// row's columns by name, so column names and fetched names must stay equal.
class CommandLineTest : public QObject {
  Q_OBJECT

 private slots:
  // The exit codes tell the outcomes apart: 0 for an answered request, 2 for a mistake in the
  // arguments, 1 when the arguments are accepted but no display opens.
  void answersWithoutADisplay_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("output");  // the first line of standard output
    QTest::addColumn<QString>("errors");  // all of standard error
    const QString usage = "Usage: cursor-player [--choose] [PATH [PALETTE]]";
    QTest::newRow("--help") << QStringList{"--help"} << 0 << usage << "";
    QTest::newRow("--help after a path") << QStringList{"a.shp", "--help"} << 0 << usage << "";
    QTest::newRow("--version") << QStringList{"--version"} << 0 << "cursor-player " QCP_VERSION
                               << "";
    QTest::newRow("unknown option")
        << QStringList{"--bogus"} << 2 << "" << See("unknown option '--bogus'");
    QTest::newRow("unknown short option")
        << QStringList{"-x", "a.shp"} << 2 << "" << See("unknown option '-x'");
    QTest::newRow("a third argument")
        << QStringList{"a.shp", "b.pal", "c"} << 2 << "" << See("unexpected argument 'c'");
    QTest::newRow("a Qt option without its value")
        << QStringList{"a.shp", "-style"} << 2 << "" << See("option '-style' needs a value");
    QTest::newRow("no display") << QStringList{} << 1 << ""
                                << "cursor-player: cannot open the display\n";
    // Ending with the display error and status 1, not status 2, shows that none of these options
    // was refused as unknown.
    QTest::newRow("no display, Qt's options taken")
        << QStringList{"-style", "fusion", "--reverse", "-platformtheme=none", "a.shp"} << 1 << ""
        << "cursor-player: cannot open the display\n";
  }

  void answersWithoutADisplay() {
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, output);
    QFETCH(QString, errors);
    const ProbeRun run = RunProgram(QCP_VIEWER, QDir::tempPath(), arguments, kNoDisplay);
    QCOMPARE(run.Status, QProcess::NormalExit);
    QCOMPARE(run.ExitCode, exitCode);
    // value(0) yields an empty string when nothing was printed, which is what the rows with an
    // empty output expect.
    QCOMPARE(run.Output.value(0), output);
    QCOMPARE(run.Errors, errors);
  }

  // An empty box column selects which columns count: frames and colour are compared only when the
  // window opens, errors only when a load box is expected. The 0 and empty colour in the failure
  // rows are fillers.
  void opensTheDataFiles_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("box");     // the load box's text; empty: the window opens
    QTest::addColumn<int>("frames");      // of the shape file on show
    QTest::addColumn<QString>("colour");  // of palette index 1
    QTest::addColumn<QString>("errors");  // a line standard error holds; empty: no "cannot load"
    const QString mouse = "MOUSE.SHP load error!", snow = "SNOW.PAL load error!";
    QTest::newRow("no argument") << QStringList{} << "" << 2 << Colour(1) << "";
    QTest::newRow("a folder: its data files, any letter case")
        << QStringList{"pack"} << "" << 4 << Colour(1 + 3) << "";
    QTest::newRow("a file: the palette beside it")
        << QStringList{"units/Arrow.shp"} << "" << 3 << Colour(1 + 5) << "";
    QTest::newRow("a file and a palette")
        << QStringList{"units/Arrow.shp", "units/Blue.pal"} << "" << 3 << Colour(1 + 9) << "";
    QTest::newRow("Qt's options left to Qt")
        << QStringList{"-style", "fusion", "units/Arrow.shp"} << "" << 3 << Colour(1 + 5) << "";
    QTest::newRow("--choose with a path asks nothing")
        << QStringList{"--choose", "units/Arrow.shp"} << "" << 3 << Colour(1 + 5) << "";
    // The box names MOUSE.SHP whatever file was asked for; the real path is expected on standard
    // error.
    QTest::newRow("a missing file")
        << QStringList{"units/None.shp"} << mouse << 0 << ""
        << "cursor-player: cannot load \"units/None.shp\": No such file or directory";
    QTest::newRow("a missing palette")
        << QStringList{"units/Arrow.shp", "none.pal"} << snow << 0 << ""
        << "cursor-player: cannot load \"none.pal\": No such file or directory";
    // Both data files are missing here, and the palette is the one expected to be reported.
    QTest::newRow("a folder without data")
        << QStringList{"empty"} << snow << 0 << ""
        << "cursor-player: cannot load \"empty/Snow.Pal\": No such file or directory";
    QTest::newRow("a palette named as the shape file: its offset table does not fit")
        << QStringList{"art/Dusk.pal"} << mouse << 0 << ""
        << "cursor-player: cannot load \"art/Dusk.pal\": not a shape file: the offset table of "
           "15361 frames does not fit in its 768 bytes";
  }

  // Every row gets the same fresh tree. Frame counts (2, 4, 3) and palette numbers differ between
  // its folders, so the two values the probe reports reveal which files were opened.
  void opensTheDataFiles() {
    QFETCH(QStringList, arguments);
    QFETCH(QString, box);
    QFETCH(int, frames);
    QFETCH(QString, colour);
    QFETCH(QString, errors);
    DataDir dir;
    dir.WritePalette();
    dir.WriteShapes({PatternFrame(4, 4, 0), PatternFrame(5, 5, 1)});
    dir.WritePalette("pack/snow.pal", 3);
    dir.WriteShapes({PatternFrame(2, 2, 0), PatternFrame(2, 2, 1), PatternFrame(2, 2, 2),
                     PatternFrame(2, 2, 3)},
                    "pack/MOUSE.SHP");
    dir.WriteShapes({PatternFrame(3, 3, 0), PatternFrame(3, 3, 1), PatternFrame(3, 3, 2)},
                    "units/Arrow.shp");
    dir.WritePalette("units/SNOW.PAL", 5);
    dir.WritePalette("units/Blue.pal", 9);
    // Its first bytes read as 15361 frames.
    dir.WritePalette("art/Dusk.pal", 193);
    // A good palette beside Dusk.pal leaves the shape file as the one that fails; without it the
    // box could name SNOW.PAL instead.
    dir.WritePalette("art/Snow.Pal");
    QVERIFY(QDir(dir.Path()).mkdir("empty"));

    // The child starts in the data folder, so the relative paths in the rows resolve there.
    const ProbeRun run = RunProgram(QCP_STARTUP_PROBE, dir.Path(), arguments);
    QCOMPARE(run.Status, QProcess::NormalExit);
    // The probe exits with 0 in the load failure rows too; those are told apart by the box and
    // standard error.
    QCOMPARE(run.ExitCode, 0);
    if (box.isEmpty()) {
      QCOMPARE(run.Boxes, 0);
      QCOMPARE(run.Box["frames"], QString::number(frames));
      QCOMPARE(run.Box["colour 1"], colour);
      QVERIFY2(!run.Errors.contains("cannot load"), qPrintable(run.Errors));
    } else {
      QCOMPARE(run.Boxes, 1);
      QCOMPARE(run.Box["text"], box);
      QCOMPARE(run.Box["title"], QString("Error"));
      QVERIFY2(!run.Output.contains("window=created"), qPrintable(run.Output.join('|')));
      // One complete line has to match, while other lines on standard error are tolerated.
      QVERIFY2(run.Errors.split('\n').contains(errors), qPrintable(run.Errors));
    }
  }
};

// The test process itself creates no GUI application, so it needs no display of its own; windows
// belong to the child processes.
QTEST_GUILESS_MAIN(CommandLineTest)

#include "command_line_test.moc"
