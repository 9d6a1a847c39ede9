// The Win32 side of the controls, and what the Win32 sources share: the window behind each
// control, the forms' font, and the GUI thread's callbacks for timers and for other threads'
// news. Nothing above the platform includes this.
#pragma once

#include <windows.h>

#include <functional>
#include <string>

#include "platform/control.h"

// A control's window. The control frees it with itself; a window its parent window destroyed
// first is not destroyed again.
class TControl::Impl {
 public:
  explicit Impl(HWND Made) : Window(Made) {}
  Impl(const Impl&) = delete;
  Impl& operator=(const Impl&) = delete;
  virtual ~Impl();

  // A notification of the control's window to its parent (WM_COMMAND's code).
  virtual void Command(WORD Code) { (void)Code; }

  const HWND Window;
};

inline HWND WindowOf(const TControl* Control) {
  return Control->GetImpl()->Window;
}

// The control whose window `Window` is (AttachControl); nullptr for another window.
TControl* ControlOfWindow(HWND Window);
void AttachControl(HWND Window, TControl* Control);

// The module's instance handle, which our window classes are registered for.
HINSTANCE ModuleInstance();

// Registers our window class `Name` once, with the button-face background and the program's
// main icon; `Proc` gets the control (ControlOfWindow) from the window.
void RegisterWindowClass(const wchar_t* Name, WNDPROC Proc);

// Makes the window of `Control`, owned by `Owner`: a visible child of the owner's window in its
// font when the owner is a control, otherwise a hidden window of its own. Throws
// std::runtime_error when the system refuses.
HWND MakeControlWindow(TControl* Control, const TComponent* Owner, const wchar_t* Class,
                       DWORD Style);

// The font the forms are designed with: "MS Sans Serif" at height -11.
HFONT DesignFont();

// A font of `Name` with characters `PixelHeight` pixels high; the caller deletes it.
HFONT MakeFont(const std::string& Name, int PixelHeight);

// The program's main icon (the resource "MAINICON"), or the system's application icon.
HICON MainIcon();

// ---------------------------------------------------------------------------------------------
// Callbacks that run on the GUI thread, in whichever message loop runs (a modal box's too).

using TCallback = std::function<void()>;

// A new callback; its id stays valid until RemoveCallback.
UINT_PTR AddCallback(TCallback Callback);
// After this, nothing runs the callback any more, however it was asked for.
void RemoveCallback(UINT_PTR Id);
// Runs the callback every `Milliseconds` from now on (a fresh period when it ran already);
// the ticks are the system's timer messages, so at most one waits at a time.
void StartTicks(UINT_PTR Id, unsigned Milliseconds);
void StopTicks(UINT_PTR Id);
// From any thread: runs the callback once, soon, on the GUI thread.
void PostCallback(UINT_PTR Id);
