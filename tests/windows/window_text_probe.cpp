// Prints the texts of the top-level windows titled TITLE on this desktop and of all their
// child windows, which X does not show: a line "CLASS<tab>TEXT" a window, the top-level first,
// an empty line after each top-level window. Exit status 1 when no window has that title.
#include <windows.h>

#include <cstdio>
#include <string>

namespace {

struct Search {
  const wchar_t* Title;
  int Found = 0;
};

void PrintUtf8(const wchar_t* Text) {
  const int size = WideCharToMultiByte(CP_UTF8, 0, Text, -1, nullptr, 0, nullptr, nullptr);
  std::string bytes(static_cast<std::size_t>(size > 0 ? size : 1), '\0');
  WideCharToMultiByte(CP_UTF8, 0, Text, -1, bytes.data(), size, nullptr, nullptr);
  std::fputs(bytes.c_str(), stdout);
}

void PrintWindow(HWND Window) {
  wchar_t kind[64] = L"";
  GetClassNameW(Window, kind, 64);
  // WM_GETTEXT rather than GetWindowTextW, which does not ask windows of other processes.
  wchar_t text[512] = L"";
  SendMessageTimeoutW(Window, WM_GETTEXT, 512, reinterpret_cast<LPARAM>(text), SMTO_ABORTIFHUNG,
                      2000, nullptr);
  PrintUtf8(kind);
  std::fputs("\t", stdout);
  PrintUtf8(text);
  std::fputs("\n", stdout);
}

BOOL CALLBACK PrintChild(HWND Window, LPARAM) {
  PrintWindow(Window);
  return TRUE;
}

BOOL CALLBACK PrintIfTitled(HWND Window, LPARAM Data) {
  Search& search = *reinterpret_cast<Search*>(Data);
  wchar_t title[256] = L"";
  if (!IsWindowVisible(Window) || GetWindowTextW(Window, title, 256) == 0 ||
      wcscmp(title, search.Title) != 0)
    return TRUE;
  ++search.Found;
  PrintWindow(Window);
  EnumChildWindows(Window, PrintChild, 0);
  std::fputs("\n", stdout);
  return TRUE;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: window_text_probe TITLE\n");
    return 2;
  }
  Search search{argv[1]};
  EnumWindows(PrintIfTitled, reinterpret_cast<LPARAM>(&search));
  return search.Found > 0 ? 0 : 1;
}
