// The floor of the start-up benchmark under Wine, and the window the Wine window harness is
// proved with: the least a Win32 program does to put a window of the viewer's size on screen
// with a line of text in it (a STATIC control, so that fonts are set up as in every real
// window). It loads no data. The window's style is the viewer's: fixed size, system menu and
// minimise button. It ends when its window is closed.

#include <windows.h>

namespace {

constexpr DWORD kStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;

LRESULT CALLBACK WindowProc(HWND Window, UINT Message, WPARAM WParam, LPARAM LParam) {
  if (Message == WM_DESTROY) {
    PostQuitMessage(0);
    return 0;
  }
  return DefWindowProcW(Window, Message, WParam, LParam);
}

}  // namespace

int WINAPI wWinMain(HINSTANCE Instance, HINSTANCE, PWSTR, int Show) {
  WNDCLASSW kind{};
  kind.lpfnWndProc = WindowProc;
  kind.hInstance = Instance;
  kind.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  kind.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  kind.lpszClassName = L"MinimalWindow";
  if (RegisterClassW(&kind) == 0) return 1;

  RECT frame{0, 0, 466, 271};
  AdjustWindowRect(&frame, kStyle, FALSE);
  const HWND window = CreateWindowW(kind.lpszClassName, L"Minimal Window", kStyle, CW_USEDEFAULT,
                                    CW_USEDEFAULT, frame.right - frame.left,
                                    frame.bottom - frame.top, nullptr, nullptr, Instance, nullptr);
  if (window == nullptr) return 1;
  const HWND label = CreateWindowW(L"STATIC", L"Frame: 0", WS_CHILD | WS_VISIBLE, 360, 24, 97, 25,
                                   window, nullptr, Instance, nullptr);
  SendMessageW(label, WM_SETFONT, reinterpret_cast<WPARAM>(GetStockObject(DEFAULT_GUI_FONT)),
               FALSE);
  ShowWindow(window, Show);
  UpdateWindow(window);

  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  return static_cast<int>(message.wParam);
}
