/*
 * Converts text between UTF-8 and UTF-16 and puts system error codes into words. Each conversion
 * calls the system twice, first for the length and then to fill a string of that size.
 * SystemErrorText prefers the C library's words and otherwise fetches the system's wide message,
 * trims it and converts it to UTF-8.
 */
#include "platform/windows_text.h"

#include <windows.h>

#include <cerrno>
#include <cstring>

std::wstring WideFromUtf8(const std::string& Utf8) {
  // The system call rejects a length of zero, so empty text is answered here.
  if (Utf8.empty()) return {};
  const int size = static_cast<int>(Utf8.size());
  // Given an explicit size, the call counts no closing null: the three bytes of "aé" give a length
  // of 2.
  const int length = MultiByteToWideChar(CP_UTF8, 0, Utf8.data(), size, nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, Utf8.data(), size, wide.data(), length);
  return wide;
}

std::string Utf8FromWide(const std::wstring& Wide) {
  if (Wide.empty()) return {};
  const int size = static_cast<int>(Wide.size());
  const int length =
      WideCharToMultiByte(CP_UTF8, 0, Wide.data(), size, nullptr, 0, nullptr, nullptr);
  std::string utf8(static_cast<std::size_t>(length), '\0');
  WideCharToMultiByte(CP_UTF8, 0, Wide.data(), size, utf8.data(), length, nullptr, nullptr);
  return utf8;
}

// Several system codes share one errno value, so the result cannot be turned back into the code.
// No errno value is 0, which leaves 0 free to mean no match.
int ErrnoOfSystemError(unsigned long Code) {
  switch (Code) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
      return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_CURRENT_DIRECTORY:
    case ERROR_LOCK_VIOLATION:
      return EACCES;
    case ERROR_WRITE_PROTECT:
      return EROFS;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      return EEXIST;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return ENOSPC;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
      return ENOMEM;
    case ERROR_FILENAME_EXCED_RANGE:
      return ENAMETOOLONG;
    case ERROR_DIRECTORY:
      return ENOTDIR;
    case ERROR_INVALID_HANDLE:
      return EBADF;
    case ERROR_NOT_SAME_DEVICE:
      return EXDEV;
    case ERROR_BROKEN_PIPE:
    case ERROR_NO_DATA:
      return EPIPE;
    default:
      return 0;
  }
}

std::string SystemErrorText(unsigned long Code) {
  if (const int error = ErrnoOfSystemError(Code)) return std::strerror(error);
  wchar_t* text = nullptr;
  // The system allocates the text and stores its address through the fifth argument, hence the
  // cast; LocalFree has to release it. Ignoring inserts keeps marks like %1 as text, since no
  // arguments are passed for them.
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, Code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::wstring words = length ? std::wstring(text, length) : L"";
  LocalFree(text);
  // One line, without the full stop and line end the system's messages come with.
  while (!words.empty() && (words.back() == L'\n' || words.back() == L'\r' ||
                            words.back() == L' ' || words.back() == L'.')) {
    words.pop_back();
  }
  // Reached when the system has no message for the code, or when trimming left nothing of it.
  if (words.empty()) return "system error " + std::to_string(Code);
  return Utf8FromWide(words);
}
