// The application object and its message loop, and the form: the program's top-level windows.
// Also which command-line arguments are the toolkit's own, which the application object takes.
#pragma once

#include <exception>
#include <functional>
#include <initializer_list>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "platform/control.h"

// The files dropped on a form, as local paths.
using TDropFilesEvent = std::function<void(const std::vector<std::string>& FileNames)>;

class TForm;

// ---------------------------------------------------------------------------------------------
// The application object: owns the forms, runs the message loop, reports escaped failures.

class TApplication : public TComponent {
 public:
  // Sets `Application`. The title is derived from the executable's file name (see Title()).
  // When the display cannot be opened, writes "PROGRAM: cannot open the display" on standard
  // error and ends the process with exit code 1. Nothing of the toolkit's own settings (the file
  // dialogs' history) is read or written.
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
  const std::string& Title() const { return title_; }

  TForm* MainForm() const { return mainForm_; }

  // The application-wide handler of a failure that escaped an event handler: a modal box with
  // the stop icon, an "OK" button, the title as caption and the failure's text. While that box is
  // open, further failures are not shown.
  void ShowException(const std::exception& Failure);

  class Impl;  // the toolkit's side, defined by the implementation

 private:
  friend class TForm;
  void AddForm(TForm* Form);
  void RemoveForm(TForm* Form);
  // The destructor's work before the implementation's side goes: frees the forms, newest first,
  // and stops being the application object.
  void DestroyForms();
  // The implementation's modal box for ShowException: stop icon, "OK", the title as caption.
  void ShowFailureBox(const char* Text);

  std::unique_ptr<Impl> impl_;
  std::string title_;
  std::vector<TForm*> forms_;
  TForm* mainForm_ = nullptr;
  bool showingException_ = false;
};

extern TApplication* Application;

// How the application object reads a command-line argument that starts with '-' ("-style",
// "--style", "-style=fusion"): not as one of the toolkit's own options, as a whole option, or as
// an option whose value is the next argument.
enum class TToolkitOption { None, Whole, ValueFollows };
TToolkitOption ToolkitOption(std::string_view Argument);

// The usage text's part about the toolkit's own options: an empty line, then a line about them
// ending in a line break; empty where the toolkit takes none.
const char* ToolkitOptionsUsage();

// ---------------------------------------------------------------------------------------------
// The form: a top-level window of fixed client size with a single fixed border, a system menu
// and a minimise button only, the button-face background colour and the font "MS Sans Serif" at
// height -11 (8 point at 96 pixels per inch).

class TForm : public TControl {
 public:
  // The form belongs to the application object, which frees it (TApplication::CreateForm passes
  // itself as `Owner`).
  explicit TForm(TComponent* Owner);
  ~TForm() override;

  void SetCaption(const std::string& Caption);
  // Fixes the client area at Width x Height; the user cannot resize the window.
  void SetClientSize(int Width, int Height);
  // Sets the keyboard focus order of the form's controls: tab order 0, 1, 2, ...
  void SetTabOrder(std::initializer_list<TControl*> Controls);
  // Runs `Handler` when `Keys` ("Ctrl+Shift+S", "PgDown") are pressed while the form is the
  // active window, whichever of its controls has the focus.
  void AddShortCut(const std::string& Keys, TNotifyEvent Handler);
  // Closes the form as its close button does.
  void Close();

  // Set: files and folders dropped on the form reach it; failures go to the application-wide
  // handler.
  TDropFilesEvent OnDropFiles;
};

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
