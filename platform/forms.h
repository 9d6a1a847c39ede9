// Our small GUI component library on Qt 6 Widgets: the application object and its message loop,
// the form, the standard controls, the image control, the timer, the save-picture dialog and the
// message dialog. Only what the viewer uses is here.
//
// Event handlers are plain callables taking the sending control. A std::exception that leaves a
// handler is reported by the application-wide handler (TApplication::ShowException) and the
// program goes on; no exception ever crosses Qt's event dispatch.
#pragma once

#include <QApplication>
#include <QCheckBox>
#include <QFileSystemWatcher>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QWidget>
#include <exception>
#include <functional>
#include <initializer_list>
#include <new>
#include <string>
#include <vector>

#include "platform/bitmap.h"

using TObject = QObject;
using TComponent = QObject;
using TNotifyEvent = std::function<void(TObject* Sender)>;
// The files dropped on a form, as local paths.
using TDropFilesEvent = std::function<void(const std::vector<std::string>& FileNames)>;

class TForm;

// Runs `Handler` (when set) for `Sender`; a failure that leaves it goes to the application-wide
// handler.
void CallHandler(const TNotifyEvent& Handler, TObject* Sender);

// ---------------------------------------------------------------------------------------------
// The application object: owns the forms, runs the message loop, reports escaped failures.

class TApplication : public QApplication {
 public:
  // Sets `Application`. The title is derived from the executable's file name (see Title()).
  // When the display cannot be opened, writes "PROGRAM: cannot open the display" on standard
  // error and ends the process with exit code 1. Nothing of Qt's own settings (the file dialogs'
  // history) is read or written.
  TApplication(int& argc, char** argv);
  // Destroys the forms still alive, newest first, while the GUI still exists.
  ~TApplication() override;

  // Loads the fonts the forms are designed with.
  void Initialize();

  // Creates a form of class `TFormClass` owned by the application. `Reference` refers to the new
  // form before its constructor runs, so the form's create handler already sees it there. The
  // first form created becomes the main form.
  template <class TFormClass>
  void CreateForm(TFormClass*& Reference);

  // Shows the main form and runs the message loop until the main form is closed.
  int Run();

  // The executable's file name without folder, cut at its first dot, every character after the
  // first in lower case ("Cursor-Player.bin" -> "Cursor-player").
  const QString& Title() const { return title_; }

  // The program's main icon: the resource ":/MainIcon.xpm" when the program carries one.
  const QIcon& Icon() const { return icon_; }

  TForm* MainForm() const { return mainForm_; }

  // The application-wide handler of a failure that escaped an event handler: a modal box with
  // the stop icon, an "OK" button, the title as caption and the failure's text. While that box is
  // open, further failures are not shown.
  void ShowException(const std::exception& Failure);

  // The family the forms use for "MS Sans Serif": that font when it could be loaded, otherwise
  // the default sans font.
  const QString& DesignFontFamily() const { return designFontFamily_; }

 private:
  friend class TForm;
  void AddForm(TForm* Form);
  void RemoveForm(TForm* Form);

  QString title_;
  QIcon icon_;
  QString designFontFamily_;
  std::vector<TForm*> forms_;
  TForm* mainForm_ = nullptr;
  bool showingException_ = false;
};

extern TApplication* Application;

// ---------------------------------------------------------------------------------------------
// The form: a top-level window of fixed client size with a single fixed border, a system menu
// and a minimise button only, the button-face background colour and the font "MS Sans Serif" at
// height -11 (8 point at 96 pixels per inch).

class TForm : public QWidget {
 public:
  explicit TForm(TComponent* Owner);
  ~TForm() override;

  void SetCaption(const std::string& Caption);
  // Fixes the client area at Width x Height; the user cannot resize the window.
  void SetClientSize(int Width, int Height);
  // Sets the keyboard focus order of the form's controls: tab order 0, 1, 2, ...
  void SetTabOrder(std::initializer_list<QWidget*> Controls);
  // Runs `Handler` when `Keys` ("Ctrl+Shift+S", "PgDown") are pressed while the form is the
  // active window, whichever of its controls has the focus.
  void AddShortCut(const std::string& Keys, TNotifyEvent Handler);
  // Closes the form as its close button does.
  void Close() { close(); }

  // Set: files and folders dropped on the form reach it; failures go to the application-wide
  // handler.
  TDropFilesEvent OnDropFiles;

 protected:
  void closeEvent(QCloseEvent* Event) override;
  void dragEnterEvent(QDragEnterEvent* Event) override;
  void dropEvent(QDropEvent* Event) override;
};

// ---------------------------------------------------------------------------------------------
// Controls. SetBounds takes left, top, width and height in the parent's client coordinates.
// The arrow keys never move the focus between them.

class TButton : public QPushButton {
 public:
  explicit TButton(QWidget* Parent);
  void SetBounds(int Left, int Top, int Width, int Height) {
    setGeometry(Left, Top, Width, Height);
  }
  void SetCaption(const std::string& Caption);

  TNotifyEvent OnClick;

 protected:
  // Return and Enter press a focused button, as Space does.
  void keyPressEvent(QKeyEvent* Event) override;
};

// OnClick runs whenever the checked state changes, by the user or by SetChecked.
class TCheckBox : public QCheckBox {
 public:
  explicit TCheckBox(QWidget* Parent);
  void SetBounds(int Left, int Top, int Width, int Height) {
    setGeometry(Left, Top, Width, Height);
  }
  void SetCaption(const std::string& Caption);
  bool Checked() const { return isChecked(); }
  void SetChecked(bool Checked) { setChecked(Checked); }

  TNotifyEvent OnClick;

 protected:
  void keyPressEvent(QKeyEvent* Event) override;
};

// Text on one line from the top left; a disabled label is drawn greyed.
class TLabel : public QLabel {
 public:
  explicit TLabel(QWidget* Parent);
  void SetBounds(int Left, int Top, int Width, int Height) {
    setGeometry(Left, Top, Width, Height);
  }
  void SetCaption(const std::string& Caption);
  std::string Caption() const { return text().toStdString(); }
  // The font of the text: a family name and a height in pixels (the family's nearest match
  // where the system lacks it).
  void SetFont(const std::string& Name, int PixelHeight);
  void SetEnabled(bool Enabled) { setEnabled(Enabled); }
};

// A single etched line along the bottom edge of its area.
class TBevel : public QWidget {
 public:
  explicit TBevel(QWidget* Parent);
  void SetBounds(int Left, int Top, int Width, int Height) {
    setGeometry(Left, Top, Width, Height);
  }

 protected:
  void paintEvent(QPaintEvent* Event) override;
};

// The image control. It keeps its own copy of the picture and paints it by hand:
// - stretched: destination pixel (x, y) shows source pixel (x * w / W, y * h / H), integer
//   division, for a w x h picture in a W x H control (whole pixels, no smoothing);
// - centred: the picture is offset by half the size difference in each direction, rounded
//   toward zero, so a larger picture is cut equally on both sides;
// - otherwise the picture sits at the top left.
// The area the picture does not cover is left to the parent's background.
//
// What shows is converted for the screen once for each picture: only the part of the picture
// that the control covers, through maps from the control's columns and rows to the picture's
// that are made once for each size of picture and control. Repainting the same picture draws
// the converted part again.
class TImage : public QWidget {
 public:
  explicit TImage(QWidget* Parent);
  void SetBounds(int Left, int Top, int Width, int Height) {
    setGeometry(Left, Top, Width, Height);
  }

  // Copies the bitmap's pixels; an empty bitmap clears the picture.
  void SetPicture(const TBitmap& Bitmap);
  // Takes the bitmap's pixels over without a copy and leaves the bitmap 0 x 0. The storage of
  // the picture before is recycled for the next bitmap (TBitmap::Recycle).
  void SetPicture(TBitmap&& Bitmap);
  const TBitmap& Picture() const { return picture_; }

  bool Stretch() const { return stretch_; }
  void SetStretch(bool Stretch);
  bool Center() const { return center_; }
  void SetCenter(bool Center);

 protected:
  void paintEvent(QPaintEvent* Event) override;
  void resizeEvent(QResizeEvent* Event) override;

 private:
  // After a change of picture, size or setting: marks the control opaque where the picture
  // covers it, and asks for a repaint.
  void Changed();
  // The part of the control the picture covers; `Origin`, when given, receives where the
  // picture's pixel (0, 0) goes when it is not stretched.
  QRect ShownArea(QPoint* Origin = nullptr) const;
  // The layout of the shown part for the present picture size, control size and settings.
  struct Layout {
    QSize Picture, Area;
    bool Stretch = false, Center = false;
    bool operator==(const Layout&) const = default;
  };
  Layout CurrentLayout() const;
  // Makes view_ show the picture as the settings place it, remaking the maps when the layout
  // changed.
  void UpdateView();

  TBitmap picture_;
  bool stretch_ = false;
  bool center_ = false;

  QImage view_;               // Format_RGB32: the part of the control that the picture covers
  QPoint viewAt_;             // where view_ goes in the control
  bool viewCurrent_ = false;  // false from a new picture until view_ shows it
  Layout mapped_;             // the layout that columns_ and rows_ were made for
  std::vector<int> columns_, rows_;  // the picture's column and row for each of view_'s
};

// ---------------------------------------------------------------------------------------------
// The timer: enabled with an interval of 1000 ms when created. Switching it on, or changing the
// interval while it runs, starts a fresh period. Ticks reach OnTimer as posted events, at most one
// waiting at a time, so they go on while a handler waits in a modal box; a tick still waiting
// when the timer is switched off is dropped.

class TTimer : public QObject {
 public:
  explicit TTimer(TComponent* Owner);

  bool Enabled() const { return enabled_; }
  void SetEnabled(bool Enabled);
  int Interval() const { return interval_; }
  void SetInterval(int Milliseconds);

  TNotifyEvent OnTimer;

 private:
  void Update();

  QTimer timer_;
  bool tickPending_ = false;
  bool enabled_ = true;
  int interval_ = 1000;
};

// ---------------------------------------------------------------------------------------------
// A watch over files on disk: OnChange runs once a burst of changes to any of them has been
// quiet for 100 ms: written in place, replaced by a rename, created or removed. A name that is a
// symbolic link is watched on the file it reaches now; pointing the link elsewhere is a change.
// Changes to other files of their folders are ignored.

class TFileWatch : public QObject {
 public:
  explicit TFileWatch(TComponent* Owner);

  // Watches these files (and their folders, which a rename replaces them in) from now on. For new
  // names, what they hold now is the state later changes are measured against; for the names
  // already watched, the state seen when OnChange last ran stays it, so that a change made while
  // OnChange was reading the files still counts.
  void SetFiles(const std::vector<std::string>& FileNames);
  // Runs OnChange again in 100 ms, as after a change: for a change that could not be taken yet.
  void CheckAgain();

  TNotifyEvent OnChange;

 private:
  struct Stamp {
    bool Exists = false;
    unsigned long long Device = 0, Inode = 0, Size = 0;
    long long ModifiedSeconds = 0, ModifiedNanoseconds = 0;
    bool operator==(const Stamp&) const = default;
  };
  std::vector<Stamp> StampFiles() const;
  void Rewatch();
  void Settled();

  QFileSystemWatcher watcher_;
  QTimer settle_;
  std::vector<std::string> files_;
  std::vector<Stamp> stamps_;
};

// ---------------------------------------------------------------------------------------------
// The file dialogs. The save-picture dialog is Qt's own save-file dialog with a preview of the
// selected picture at its right; it never asks before replacing a file.

enum TOpenOption : unsigned {
  ofHideReadOnly = 1u << 0,   // no read-only check box (Qt's dialog never has one)
  ofPathMustExist = 1u << 1,  // a name in a folder that does not exist is refused in the dialog
  ofEnableSizing = 1u << 2,   // the dialog is resizable
};

class TSavePictureDialog : public QObject {
 public:
  explicit TSavePictureDialog(TComponent* Owner);

  // Shows the dialog modally, offering FileName. Confirmed: FileName becomes the full name the
  // dialog returns and the result is true. Cancelled: FileName is kept and the result is false.
  bool Execute();

  // Entries "Description|Pattern[;Pattern...]|Description|...".
  std::string Filter;
  // Appended by the dialog to a name typed without an extension while the first filter is chosen
  // (empty: nothing is appended); while a later filter of one pattern "*.EXT" is chosen, EXT is.
  std::string DefaultExt;
  std::string FileName;
  // The folder the dialog opens in, offering the name part of FileName; empty: FileName's folder,
  // or the current one when FileName is empty.
  std::string InitialDir;
  unsigned Options = ofHideReadOnly | ofEnableSizing;
};

// The open dialog: Qt's own open-file dialog, for an existing file.
class TOpenDialog : public QObject {
 public:
  explicit TOpenDialog(TComponent* Owner);

  // Shows the dialog modally. Confirmed: FileName becomes the full name of the chosen file and
  // the result is true. Cancelled: false.
  bool Execute();

  std::string Title;
  // As TSavePictureDialog's; patterns match names in any letter case.
  std::string Filter;
  std::string FileName;
  std::string InitialDir;  // empty: the current folder
};

// The dialog's name filters from a Filter string: "Bitmaps (*.bmp)|*.bmp" -> {"Bitmaps (*.bmp)"}.
QStringList ToNameFilters(const std::string& Filter);

// ---------------------------------------------------------------------------------------------
// The message dialog.

enum class TMsgDlgType { mtError };
enum TMsgDlgBtn { mbYes, mbOK };

inline constexpr int mrOk = 1;
inline constexpr int mrYes = 6;

// Shows a modal box centred on the screen: for mtError the title "Error" and the system's error
// icon; exactly the buttons given ("&Yes", "OK"), the first of them the default. Returns the
// modal result of the button pressed, or 0 when the box was closed otherwise.
int MessageDlg(const std::string& Msg, TMsgDlgType DlgType,
               std::initializer_list<TMsgDlgBtn> Buttons, int HelpCtx);

// ---------------------------------------------------------------------------------------------

template <class TFormClass>
void TApplication::CreateForm(TFormClass*& Reference) {
  void* memory = ::operator new(sizeof(TFormClass));
  Reference = static_cast<TFormClass*>(memory);
  try {
    new (memory) TFormClass(this);
  } catch (...) {
    Reference = nullptr;
    ::operator delete(memory);
    throw;
  }
}
