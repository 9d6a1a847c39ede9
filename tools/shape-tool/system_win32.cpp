#include <windows.h>
// After windows.h, which it needs.
#include <fcntl.h>
#include <io.h>
#include <shellapi.h>

#include <algorithm>
#include <cstdio>

#include "platform/windows_text.h"
#include "tools/shape-tool/system.h"

namespace {

// The command shells of Windows pass wildcards on as typed: like the tools of other systems'
// shells, `cursor?.png` stands for the files it matches, in byte order of their names, or for
// itself when none does.
void AddExpanded(const std::wstring& Arg, std::vector<std::string>* Args) {
  const std::string arg = Utf8FromWide(Arg);
  if (Arg.find_first_of(L"*?") == std::wstring::npos) {
    Args->push_back(arg);
    return;
  }
  const std::size_t slash = arg.find_last_of("/\\");
  const std::string folder = slash == std::string::npos ? "" : arg.substr(0, slash + 1);
  std::vector<std::string> matches;
  WIN32_FIND_DATAW entry;
  const HANDLE find =
      FindFirstFileExW(Arg.c_str(), FindExInfoBasic, &entry, FindExSearchNameMatch, nullptr, 0);
  if (find != INVALID_HANDLE_VALUE) {
    do {
      const std::wstring name = entry.cFileName;
      if (name != L"." && name != L"..") matches.push_back(folder + Utf8FromWide(name));
    } while (FindNextFileW(find, &entry));
    FindClose(find);
  }
  if (matches.empty()) {
    Args->push_back(arg);
    return;
  }
  std::sort(matches.begin(), matches.end());
  Args->insert(Args->end(), matches.begin(), matches.end());
}

}  // namespace

std::vector<std::string> StartProcess(int, char**) {
  // The same bytes on standard output as on other systems: no "\n" turned into "\r\n" in
  // pictures written to "-" or in the text printed.
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
  // The arguments as typed, in UTF-8, rather than in the ANSI code page that main's are in.
  int count = 0;
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
  std::vector<std::string> args;
  for (int i = 1; wide && i < count; ++i)
    AddExpanded(wide[i], &args);
  LocalFree(wide);
  return args;
}
