#include "platform/forms.h"

#include <windows.h>
// After windows.h, which they need.
#include <commctrl.h>
#include <shellapi.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <utility>

#include "platform/application_title.h"
#include "platform/win32/window.h"
#include "platform/windows_text.h"

namespace {

// A program of the GUI subsystem gets no console of its own. What it writes before its window
// opens (--help, --version, a mistake on the command line) goes to the console of the program
// that started it, when there is one; a standard handle that the starter redirected to a file
// or a pipe is kept as it is.
struct ParentConsole {
  ParentConsole() {
    const bool output = HasHandle(STD_OUTPUT_HANDLE), error = HasHandle(STD_ERROR_HANDLE);
    if ((output && error) || !AttachConsole(ATTACH_PARENT_PROCESS)) return;
    if (!output && std::freopen("CONOUT$", "w", stdout) != nullptr)
      setvbuf(stdout, nullptr, _IONBF, 0);
    if (!error) std::freopen("CONOUT$", "w", stderr);
  }
  static bool HasHandle(DWORD Which) {
    const HANDLE handle = GetStdHandle(Which);
    return handle != nullptr && handle != INVALID_HANDLE_VALUE &&
           GetFileType(handle) != FILE_TYPE_UNKNOWN;
  }
} parentConsole;

void ShowFailure(const std::exception& Failure) {
  if (Application != nullptr) Application->ShowException(Failure);
}

std::string ExecutablePath() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = GetModuleFileNameW(nullptr, path.data(), DWORD(path.size()));
    if (n < path.size()) {
      path.resize(n);
      return Utf8FromWide(path);
    }
    path.resize(path.size() * 2);
  }
}

// ---------------------------------------------------------------------------------------------
// Keyboard short cuts: "Ctrl+Shift+S", "PgDown", "F5".

struct ShortCut {
  UINT Key = 0;
  bool Ctrl = false, Shift = false, Alt = false;
  TNotifyEvent Handler;
};

std::optional<UINT> VirtualKeyOf(const std::string& Name) {
  static constexpr std::pair<const char*, UINT> kNamed[] = {
      {"Left", VK_LEFT},    {"Right", VK_RIGHT}, {"Up", VK_UP},      {"Down", VK_DOWN},
      {"PgUp", VK_PRIOR},   {"PgDown", VK_NEXT}, {"Home", VK_HOME},  {"End", VK_END},
      {"Ins", VK_INSERT},   {"Del", VK_DELETE},  {"Esc", VK_ESCAPE}, {"Return", VK_RETURN},
      {"Enter", VK_RETURN}, {"Space", VK_SPACE}, {"Tab", VK_TAB},    {"Backspace", VK_BACK},
  };
  for (const auto& [name, key] : kNamed) {
    if (Name == name) return key;
  }
  if (Name.size() == 1) {
    const char c = Name[0];
    if (c >= 'a' && c <= 'z') return UINT(c - 'a' + 'A');
    if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return UINT(c);
  }
  if (Name.size() >= 2 && Name[0] == 'F' &&
      Name.find_first_not_of("0123456789", 1) == std::string::npos) {
    const int n = std::stoi(Name.substr(1));
    if (n >= 1 && n <= 24) return UINT(VK_F1 + n - 1);
  }
  return std::nullopt;
}

// The short cut `Keys` names; nullopt for a name it does not know.
std::optional<ShortCut> ReadShortCut(const std::string& Keys) {
  ShortCut shortCut;
  std::size_t from = 0;
  for (;;) {
    // A '+' right after a '+' (or at the start) is the key itself: "Ctrl++".
    std::size_t plus = Keys.find('+', from + 1);
    const std::string part = Keys.substr(from, plus == std::string::npos ? plus : plus - from);
    if (plus == std::string::npos) {
      const std::optional<UINT> key = VirtualKeyOf(part);
      if (!key) return std::nullopt;
      shortCut.Key = *key;
      return shortCut;
    }
    if (part == "Ctrl") {
      shortCut.Ctrl = true;
    } else if (part == "Shift") {
      shortCut.Shift = true;
    } else if (part == "Alt") {
      shortCut.Alt = true;
    } else {
      return std::nullopt;
    }
    from = plus + 1;
  }
}

bool IsArrowKey(WPARAM Key) {
  return Key == VK_LEFT || Key == VK_RIGHT || Key == VK_UP || Key == VK_DOWN;
}

bool IsPushButton(HWND Window) {
  wchar_t kind[16] = {};
  GetClassNameW(Window, kind, 16);
  const LONG_PTR type = GetWindowLongPtrW(Window, GWL_STYLE) & BS_TYPEMASK;
  return lstrcmpiW(kind, WC_BUTTONW) == 0 && (type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON);
}

constexpr const wchar_t* kFormClass = L"QcpForm";
constexpr DWORD kFormStyle =
    WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPCHILDREN;
constexpr DWORD kFormExStyle = WS_EX_CONTROLPARENT;

LRESULT CALLBACK FormProc(HWND Window, UINT Message, WPARAM WParam, LPARAM LParam);

// The form's window, its short cuts and the control that had the focus when it was left.
class FormImpl : public TControl::Impl {
 public:
  explicit FormImpl(HWND Made) : Impl(Made) {}

  // Runs the short cut that the key message `Message` is, if it is one; true when it ran.
  bool RunShortCut(TForm* Form, const MSG& Message) const {
    const bool ctrl = GetKeyState(VK_CONTROL) < 0, shift = GetKeyState(VK_SHIFT) < 0,
               alt = GetKeyState(VK_MENU) < 0;
    for (const ShortCut& shortCut : ShortCuts) {
      if (shortCut.Key == Message.wParam && shortCut.Ctrl == ctrl && shortCut.Shift == shift &&
          shortCut.Alt == alt) {
        CallHandler(shortCut.Handler, Form);
        return true;
      }
    }
    return false;
  }

  // Gives the focus back to the control that had it, or to the first in the tab order.
  void RestoreFocus() const {
    HWND target = Focus != nullptr && IsWindow(Focus) && IsChild(Window, Focus)
                      ? Focus
                      : GetNextDlgTabItem(Window, nullptr, FALSE);
    if (target != nullptr) SetFocus(target);
  }

  std::vector<ShortCut> ShortCuts;
  HWND Focus = nullptr;
};

TForm* FormOfWindow(HWND Window) {
  return dynamic_cast<TForm*>(ControlOfWindow(Window));
}

std::vector<std::string> DroppedFiles(HDROP Drop) {
  std::vector<std::string> files;
  const UINT count = DragQueryFileW(Drop, 0xFFFFFFFF, nullptr, 0);
  for (UINT i = 0; i < count; ++i) {
    std::wstring name(DragQueryFileW(Drop, i, nullptr, 0) + 1, L'\0');
    name.resize(DragQueryFileW(Drop, i, name.data(), UINT(name.size())));
    if (!name.empty()) files.push_back(Utf8FromWide(name));
  }
  return files;
}

LRESULT CALLBACK FormProc(HWND Window, UINT Message, WPARAM WParam, LPARAM LParam) {
  TForm* const form = FormOfWindow(Window);
  if (form == nullptr) return DefWindowProcW(Window, Message, WParam, LParam);
  auto* const impl = static_cast<FormImpl*>(form->GetImpl());
  switch (Message) {
    case WM_COMMAND:
      if (TControl* control = ControlOfWindow(reinterpret_cast<HWND>(LParam))) {
        control->GetImpl()->Command(HIWORD(WParam));
      }
      return 0;
    case WM_CLOSE:
      ShowWindow(Window, SW_HIDE);
      if (Application != nullptr && Application->MainForm() == form) PostQuitMessage(0);
      return 0;
    case WM_ACTIVATE:
      if (LOWORD(WParam) == WA_INACTIVE) {
        const HWND focus = GetFocus();
        if (focus != nullptr && IsChild(Window, focus)) impl->Focus = focus;
      } else if (!HIWORD(WParam)) {
        impl->RestoreFocus();
      }
      return 0;
    case WM_SETFOCUS:
      impl->RestoreFocus();
      return 0;
    case WM_DROPFILES: {
      const auto drop = reinterpret_cast<HDROP>(WParam);
      const std::vector<std::string> files = DroppedFiles(drop);
      DragFinish(drop);
      if (form->OnDropFiles && !files.empty()) {
        CallHandler([form, &files](TObject*) { form->OnDropFiles(files); }, form);
      }
      return 0;
    }
    default:
      return DefWindowProcW(Window, Message, WParam, LParam);
  }
}

}  // namespace

// ---------------------------------------------------------------------------------------------

// Windows programs take no options of a toolkit's own.
TToolkitOption ToolkitOption(std::string_view) {
  return TToolkitOption::None;
}

const char* ToolkitOptionsUsage() {
  return "";
}

// ---------------------------------------------------------------------------------------------

class TApplication::Impl {
 public:
  // Short cuts first, whichever control of a form has the focus; then the keyboard's moves
  // between a form's controls (Tab, Space on a button), which the arrow keys do not make.
  static bool TranslateKeys(MSG& Message) {
    if (Message.hwnd == nullptr) return false;
    const HWND root = GetAncestor(Message.hwnd, GA_ROOT);
    TForm* const form = FormOfWindow(root);
    if (form == nullptr) return false;
    const UINT kind = Message.message;
    const bool keyDown = kind == WM_KEYDOWN || kind == WM_SYSKEYDOWN;
    if (keyDown && static_cast<FormImpl*>(form->GetImpl())->RunShortCut(form, Message)) {
      return true;
    }
    const bool key = keyDown || kind == WM_KEYUP || kind == WM_SYSKEYUP;
    if (key && IsArrowKey(Message.wParam)) return false;
    // Return and Enter press a focused button, as Space does.
    if (kind == WM_KEYDOWN && Message.wParam == VK_RETURN && IsPushButton(Message.hwnd)) {
      SendMessageW(Message.hwnd, BM_CLICK, 0, 0);
      return true;
    }
    return IsDialogMessageW(root, &Message);
  }
};

TApplication::TApplication(int&, char**) : TComponent(nullptr), impl_(std::make_unique<Impl>()) {
  Application = this;
  SetFailureHandler(ShowFailure);
  const std::string path = ExecutablePath();
  title_ = ApplicationTitle(path);
  const INITCOMMONCONTROLSEX controls{sizeof(INITCOMMONCONTROLSEX), ICC_STANDARD_CLASSES};
  InitCommonControlsEx(&controls);
  // Without a desktop to show windows on (Wine without an X display), no window can be made.
  const HWND probe = CreateWindowExW(0, WC_STATICW, L"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr,
                                     ModuleInstance(), nullptr);
  if (probe == nullptr) {
    const std::size_t slash = path.find_last_of("/\\");
    std::fprintf(stderr, "%s: cannot open the display\n",
                 path.substr(slash == std::string::npos ? 0 : slash + 1).c_str());
    std::fflush(stderr);
    ExitProcess(1);
  }
  DestroyWindow(probe);
}

TApplication::~TApplication() {
  DestroyForms();
}

void TApplication::Initialize() {
  DesignFont();
}

int TApplication::Run() {
  if (mainForm_ == nullptr) return 0;
  const HWND window = WindowOf(mainForm_);
  ShowWindow(window, SW_SHOWDEFAULT);
  UpdateWindow(window);
  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    if (Impl::TranslateKeys(message)) continue;
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  return 0;
}

void TApplication::ShowFailureBox(const char* Text) {
  const HWND owner = GetActiveWindow();
  MessageBoxW(owner, WideFromUtf8(Text).c_str(), WideFromUtf8(title_).c_str(),
              MB_OK | MB_ICONSTOP | (owner == nullptr ? MB_TASKMODAL : 0));
}

// ---------------------------------------------------------------------------------------------

TForm::TForm(TComponent*) : TControl(nullptr) {
  RegisterWindowClass(kFormClass, FormProc);
  const HWND window =
      CreateWindowExW(kFormExStyle, kFormClass, L"", kFormStyle, CW_USEDEFAULT, CW_USEDEFAULT,
                      CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr, ModuleInstance(), nullptr);
  if (window == nullptr) throw std::runtime_error(SystemErrorText(GetLastError()));
  SetImpl(std::make_unique<FormImpl>(window));
  AttachControl(window, this);
  SendMessageW(window, WM_SETFONT, reinterpret_cast<WPARAM>(DesignFont()), FALSE);
  DragAcceptFiles(window, TRUE);  // taken only while OnDropFiles is set
  if (Application != nullptr) Application->AddForm(this);
}

TForm::~TForm() {
  if (Application != nullptr) Application->RemoveForm(this);
}

void TForm::SetCaption(const std::string& Caption) {
  SetWindowTextW(WindowOf(this), WideFromUtf8(Caption).c_str());
}

void TForm::SetClientSize(int Width, int Height) {
  RECT frame{0, 0, Width, Height};
  AdjustWindowRectEx(&frame, kFormStyle, FALSE, kFormExStyle);
  SetWindowPos(WindowOf(this), nullptr, 0, 0, frame.right - frame.left, frame.bottom - frame.top,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void TForm::SetTabOrder(std::initializer_list<TControl*> Controls) {
  // The keyboard moves through the controls in the order of their windows.
  HWND previous = HWND_TOP;
  for (TControl* control : Controls) {
    SetWindowPos(WindowOf(control), previous, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    previous = WindowOf(control);
  }
}

void TForm::AddShortCut(const std::string& Keys, TNotifyEvent Handler) {
  std::optional<ShortCut> shortCut = ReadShortCut(Keys);
  if (!shortCut) return;
  shortCut->Handler = std::move(Handler);
  static_cast<FormImpl*>(GetImpl())->ShortCuts.push_back(std::move(*shortCut));
}

void TForm::Close() {
  SendMessageW(WindowOf(this), WM_CLOSE, 0, 0);
}
