// Support for the Qt tests of the viewer: data directories built from readable frames, a viewer
// started in one, and answering modal boxes and dialogs from the test.
#pragma once

#include <QImage>
#include <QMap>
#include <QMessageBox>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/color.h"
#include "platform/control.h"
#include "shape/shape_writer.h"
#include "viewer/DataFiles.h"

// The colour of palette index i in every test palette: distinct for all 256 indices, and
// unchanged by the 6-bit palette file (every component a multiple of 4).
TColor TestColor(int Index);
// The same as the screen shows it.
QRgb TestRgb(int Index);

// A frame whose pixel (x, y) has index 1 + (x + 7 * y + Seed) % 250, so that a shift, a cut or a
// wrong frame shows in the pixels.
ShapeFrame PatternFrame(int Width, int Height, int Seed);
// A frame of one index.
ShapeFrame PlainFrame(int Width, int Height, std::uint8_t Index);

// The picture of a frame as the test palette, moved by `Shift` entries, paints it.
QImage FrameImage(const ShapeFrame& Frame, int Shift = 0);

// A fresh temporary directory holding the data files. Each file is optional; the shape file can
// be given as frames or as exact bytes. Names may lead into subfolders, which are made.
class DataDir {
 public:
  DataDir();
  // The test palette, its colours moved by `Shift` entries (index i gets TestColor(i + Shift)),
  // so that two palettes can be told apart on screen.
  void WritePalette(const QString& Name = "Snow.Pal", int Shift = 0);
  void WriteShapes(const std::vector<ShapeFrame>& Frames, const QString& Name = "Mouse.SHP");
  void WriteShapeBytes(const std::vector<std::uint8_t>& Bytes, const QString& Name = "Mouse.SHP");
  QString Path() const { return dir_.path(); }
  QString FilePath(const QString& Name) const { return dir_.filePath(Name); }
  // The names of the directory's entries, sorted.
  QStringList Entries() const;

 private:
  QTemporaryDir dir_;
};

// A shape file of `Frames` whose frame `Damaged` has its offset table entry pointing past the end
// of the file, so the frame cannot be painted.
std::vector<std::uint8_t> ShapeFileWithDamagedFrame(const std::vector<ShapeFrame>& Frames,
                                                    int Damaged);

// Starts the viewer (Form1, through the application object) in `Dir`, on `Files` (by default
// the data files there by their fixed names), and shows its window;
// StopViewer destroys it and returns to the earlier working directory.
void StartViewer(const DataDir& Dir, const DataFiles& Files = {});
void StopViewer();

// Clicks a control as a user would; on a check box its indicator, since the middle of the
// control may lie past its caption.
void Click(TControl* Control);

// The text of the viewer's frame label, Label2.
QString LabelText();

// The image area of the viewer window (Image1's 217 x 209 pixels, with the window background
// where the picture does not reach), as it is painted now.
QImage GrabImageArea();

inline constexpr int kAreaWidth = 217;
inline constexpr int kAreaHeight = 209;

// The window's background colour.
QRgb Background();
// The image area as it should look: the picture with its pixel (0, 0) at `Origin`, or stretched
// over the whole area; the rest in the window's background.
QImage ExpectedArea(const QImage& Picture, QPoint Origin, bool Stretched);
// Where a picture's pixel (0, 0) goes when it is centred in the image area.
QPoint CentredOrigin(const QImage& Picture);
// The first pixel where two pictures differ, as text, or empty when they are equal.
QString FirstDifference(const QImage& Seen, const QImage& Expected);
// Whether the image area shows `Frame` centred (painted with the palette moved by `Shift`): the
// first difference as text, or empty.
QString ShowsCentred(const ShapeFrame& Frame, int Shift = 0);
// Whether the image area shows no picture.
QString ShowsNothing();

// What a test saw of a message box.
struct BoxSeen {
  QString Title;
  QString Text;
  QStringList Buttons;  // in order, as captioned ("&Yes")
  QString DefaultButton;
  QMessageBox::Icon Icon = QMessageBox::NoIcon;
  bool ButtonsHaveIcons = false;
};
BoxSeen DescribeBox(const QMessageBox& Box);

// Runs `Answer` on the next modal widget that opens (other than the one already active when this
// is called), from a zero-delay timer, so that the test records what it sees and closes the
// widget before it compares anything. `Answer` must close the widget, at once or later.
void AnswerNextModal(std::function<void(QWidget* Modal)> Answer);
// Presses the default button of a message box and returns what it showed.
BoxSeen AnswerBox(QWidget* Modal);
// Types `Name` into a file dialog's file name field and presses Return.
void TypeFileName(QWidget* Modal, const QString& Name);
// Calls `Check` from a zero-delay timer until it returns true; used to wait inside a modal loop.
void PollUntil(std::function<bool()> Check);

// What a run of a program showed: the viewer itself, or startup_probe (which reports each box it
// answers as "title=...", "text=..." lines and the data its window holds).
struct ProbeRun {
  int ExitCode = -1;
  QProcess::ExitStatus Status = QProcess::CrashExit;
  QMap<QString, QString> Box;  // what the (last) box showed, and the other "key=value" lines
  int Boxes = 0;
  QStringList Output;  // standard output, line by line
  QString Errors;      // standard error
};

// Runs `Program` with `Arguments` in the folder `Dir`, on the offscreen platform unless
// `Environment` says otherwise ("NAME=value" sets, "NAME=" with nothing after removes).
ProbeRun RunProgram(const QString& Program, const QString& Dir, const QStringList& Arguments,
                    const QStringList& Environment = {});

// Closes every modal widget left open after `Seconds` and counts it, so that a failed test ends
// instead of hanging. Expired() tells whether it had to.
class Watchdog {
 public:
  explicit Watchdog(int Seconds = 30);
  ~Watchdog();
  bool Expired() const { return expired_; }

 private:
  QTimer timer_;
  bool expired_ = false;
};
