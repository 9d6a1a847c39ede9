/*
 * Ties controls to their windows and runs callbacks from the message loop. A window property holds
 * the control's pointer, so a window procedure can get from its HWND to the control. Callbacks sit
 * in a map under ids that double as timer ids; ticks and posts both arrive as messages at one
 * hidden window, whose procedure looks up the id and runs what it finds.
 */
#include "platform/win32/window.h"

#include <map>
#include <stdexcept>
#include <utility>

#include "platform/windows_text.h"

namespace {

constexpr UINT kCallbackMessage = WM_APP + 1;

// The message-only window that timer messages and posted callbacks go to.
HWND CallbackWindow();

// The map has no lock, so adding, removing and running callbacks belong on one thread.
// PostCallback does not touch it, which is what lets other threads call that.
std::map<UINT_PTR, TCallback>& Callbacks() {
  static std::map<UINT_PTR, TCallback> callbacks;
  return callbacks;
}

void RunCallback(UINT_PTR Id) {
  const auto found = Callbacks().find(Id);
  // KillTimer does not take back a WM_TIMER already in the queue, and a posted message may also
  // outlive its callback. Such a late message finds no entry and ends here.
  if (found == Callbacks().end()) return;
  // A copy: the callback may remove itself, or its owner, while it runs.
  const TCallback callback = found->second;
  callback();
}

LRESULT CALLBACK CallbackProc(HWND Window, UINT Message, WPARAM WParam, LPARAM LParam) {
  if (Message == WM_TIMER || Message == kCallbackMessage) {
    // WParam is the callback's id in both messages: the system puts the timer's id there, and
    // PostCallback passes it itself.
    RunCallback(WParam);
    return 0;
  }
  return DefWindowProcW(Window, Message, WParam, LParam);
}

HWND CallbackWindow() {
  static const HWND window = [] {
    WNDCLASSEXW kind{};
    kind.cbSize = sizeof kind;
    kind.lpfnWndProc = CallbackProc;
    kind.hInstance = ModuleInstance();
    kind.lpszClassName = L"QcpCallbacks";
    RegisterClassExW(&kind);
    return CreateWindowExW(0, kind.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                           ModuleInstance(), nullptr);
  }();
  return window;
}

constexpr const wchar_t* kControlProperty = L"QcpControl";

}  // namespace

TControl::Impl::~Impl() {
  if (IsWindow(Window)) {
    // The property goes first, so messages sent while the window is being destroyed no longer lead
    // to a control that is going away.
    RemovePropW(Window, kControlProperty);
    DestroyWindow(Window);
  }
}

TControl* ControlOfWindow(HWND Window) {
  return Window != nullptr ? static_cast<TControl*>(GetPropW(Window, kControlProperty)) : nullptr;
}

void AttachControl(HWND Window, TControl* Control) {
  SetPropW(Window, kControlProperty, Control);
}

HINSTANCE ModuleInstance() {
  return GetModuleHandleW(nullptr);
}

void RegisterWindowClass(const wchar_t* Name, WNDPROC Proc) {
  WNDCLASSEXW kind{};
  // A name registered earlier keeps its first Proc; registering it again would fail.
  if (GetClassInfoExW(ModuleInstance(), Name, &kind)) return;
  kind.cbSize = sizeof kind;
  kind.style = CS_HREDRAW | CS_VREDRAW;
  kind.lpfnWndProc = Proc;
  kind.hInstance = ModuleInstance();
  kind.hIcon = MainIcon();
  kind.hIconSm = MainIcon();
  kind.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
  // A system colour stands in for a brush only as its index plus one, so that index 0 is not taken
  // for no brush.
  kind.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  kind.lpszClassName = Name;
  if (!RegisterClassExW(&kind)) throw std::runtime_error(SystemErrorText(GetLastError()));
}

HWND MakeControlWindow(TControl* Control, const TComponent* Owner, const wchar_t* Class,
                       DWORD Style) {
  const auto* parent = dynamic_cast<const TControl*>(Owner);
  const HWND parentWindow = parent != nullptr ? WindowOf(parent) : nullptr;
  const DWORD style = parentWindow != nullptr ? Style | WS_CHILD | WS_VISIBLE : Style | WS_POPUP;
  const HWND window = CreateWindowExW(0, Class, L"", style, 0, 0, 0, 0, parentWindow, nullptr,
                                      ModuleInstance(), nullptr);
  if (window == nullptr) throw std::runtime_error(SystemErrorText(GetLastError()));
  // Messages sent during CreateWindowExW, such as WM_CREATE, come before this, so window
  // procedures must expect ControlOfWindow to give nullptr then.
  AttachControl(window, Control);
  SendMessageW(window, WM_SETFONT, reinterpret_cast<WPARAM>(DesignFont()), FALSE);
  return window;
}

HFONT MakeFont(const std::string& Name, int PixelHeight) {
  LOGFONTW font{};
  // A negative height asks for the height of the characters; a positive one would mean the whole
  // cell, internal leading included.
  font.lfHeight = -PixelHeight;
  font.lfWeight = FW_NORMAL;
  font.lfCharSet = DEFAULT_CHARSET;
  font.lfQuality = DEFAULT_QUALITY;
  // lfFaceName has LF_FACESIZE (32) places, closing null included. At most 31 characters are
  // copied, and as copy writes no null, the zeroed structure supplies it.
  const std::wstring name = WideFromUtf8(Name).substr(0, LF_FACESIZE - 1);
  name.copy(font.lfFaceName, name.size());
  return CreateFontIndirectW(&font);
}

// One font shared by the controls and kept until the process ends; callers must not delete it.
HFONT DesignFont() {
  static const HFONT font = MakeFont("MS Sans Serif", 11);
  return font;
}

HICON MainIcon() {
  static const HICON icon = [] {
    const HICON own = static_cast<HICON>(
        LoadImageW(ModuleInstance(), L"MAINICON", IMAGE_ICON, 0, 0, LR_DEFAULTSIZE | LR_SHARED));
    return own != nullptr ? own : LoadIconW(nullptr, reinterpret_cast<LPCWSTR>(IDI_APPLICATION));
  }();
  return icon;
}

UINT_PTR AddCallback(TCallback Callback) {
  static UINT_PTR lastId = 0;
  CallbackWindow();  // made here, on the GUI thread, which it then belongs to
  // Ids count up from 1 and are not handed out again after removal, so a late message for a
  // removed callback cannot run a newer one.
  const UINT_PTR id = ++lastId;
  Callbacks().emplace(id, std::move(Callback));
  return id;
}

void RemoveCallback(UINT_PTR Id) {
  StopTicks(Id);
  Callbacks().erase(Id);
}

void StartTicks(UINT_PTR Id, unsigned Milliseconds) {
  SetTimer(CallbackWindow(), Id, Milliseconds, nullptr);
}

void StopTicks(UINT_PTR Id) {
  KillTimer(CallbackWindow(), Id);
}

void PostCallback(UINT_PTR Id) {
  PostMessageW(CallbackWindow(), kCallbackMessage, Id, 0);
}
