#include <windows.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/windows_text.h"
#include "shape/file_system.h"

namespace {

HANDLE AsHandle(std::intptr_t Handle) {
  return reinterpret_cast<HANDLE>(Handle);
}

std::size_t LastSeparator(const std::string& Path) {
  return Path.find_last_of("/\\");
}

}  // namespace

InputFile::~InputFile() {
  if (handle_ != -1) CloseHandle(AsHandle(handle_));
}

bool InputFile::Open(const std::string& FileName, std::string* Reason, bool* NotFound) {
  // Others may go on reading, writing and even renaming or deleting the file meanwhile, as on
  // other systems; what is read is what is there at that moment.
  const HANDLE file = CreateFileW(WideFromUtf8(FileName).c_str(), GENERIC_READ,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    *NotFound = error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
    *Reason = SystemErrorText(error);
    return false;
  }
  if (handle_ != -1) CloseHandle(AsHandle(handle_));
  handle_ = reinterpret_cast<std::intptr_t>(file);
  return true;
}

bool InputFile::Describe(FileKind* Kind, std::uint64_t* Size, std::string* Reason) const {
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(AsHandle(handle_), &info)) {
    // A console or a pipe has no such information.
    *Kind = FileKind::Other;
    *Size = 0;
    return true;
  }
  const DWORD type = GetFileType(AsHandle(handle_));
  *Kind = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ? FileKind::Folder
          : type == FILE_TYPE_DISK                           ? FileKind::Regular
                                                             : FileKind::Other;
  LARGE_INTEGER size;
  if (*Kind == FileKind::Regular && !GetFileSizeEx(AsHandle(handle_), &size)) {
    *Reason = SystemErrorText(GetLastError());
    return false;
  }
  *Size = *Kind == FileKind::Regular ? static_cast<std::uint64_t>(size.QuadPart) : 0;
  return true;
}

std::int64_t InputFile::Read(std::uint8_t* Into, std::size_t Count, std::string* Reason) {
  DWORD done = 0;
  const auto part = static_cast<DWORD>(std::min<std::size_t>(Count, 1u << 30));
  if (!ReadFile(AsHandle(handle_), Into, part, &done, nullptr)) {
    const DWORD error = GetLastError();
    if (error == ERROR_HANDLE_EOF || error == ERROR_BROKEN_PIPE) return 0;
    *Reason = SystemErrorText(error);
    return -1;
  }
  return done;
}

bool LookUpFile(const std::string& FileName, FileKind* Kind, std::uint64_t* Size) {
  // Opened for no access at all, which needs no right to read it; through links, as a lookup
  // goes.
  const HANDLE file = CreateFileW(WideFromUtf8(FileName).c_str(), 0,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  // The handle's basic and size information: unlike GetFileInformationByHandle, they do not ask
  // the volume for its serial number, which Wine reports as refused on its Unix drives.
  FILE_BASIC_INFO basic;
  FILE_STANDARD_INFO standard;
  const bool described =
      GetFileInformationByHandleEx(file, FileBasicInfo, &basic, sizeof basic) &&
      GetFileInformationByHandleEx(file, FileStandardInfo, &standard, sizeof standard);
  if (described) {
    *Kind = (basic.FileAttributes & FILE_ATTRIBUTE_DIRECTORY) ? FileKind::Folder
            : GetFileType(file) == FILE_TYPE_DISK             ? FileKind::Regular
                                                              : FileKind::Other;
    *Size =
        *Kind == FileKind::Regular ? static_cast<std::uint64_t>(standard.EndOfFile.QuadPart) : 0;
  }
  CloseHandle(file);
  return described;
}

bool NameExists(const std::string& FileName) {
  return GetFileAttributesW(WideFromUtf8(FileName).c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::string FindCaseInsensitiveMatch(const std::string& FileName) {
  const std::size_t slash = LastSeparator(FileName);
  const std::string dir = slash == std::string::npos ? "" : FileName.substr(0, slash + 1);
  const std::wstring base =
      WideFromUtf8(slash == std::string::npos ? FileName : FileName.substr(slash + 1));
  if (base.empty()) return {};

  WIN32_FIND_DATAW entry;
  const HANDLE find = FindFirstFileExW(WideFromUtf8(dir + "*").c_str(), FindExInfoBasic, &entry,
                                       FindExSearchNameMatch, nullptr, 0);
  if (find == INVALID_HANDLE_VALUE) return {};
  std::vector<std::string> matches;
  do {
    // The comparison the file systems of Windows make: ordinal, ignoring case.
    if (CompareStringOrdinal(entry.cFileName, -1, base.c_str(), static_cast<int>(base.size()),
                             TRUE) == CSTR_EQUAL) {
      matches.push_back(Utf8FromWide(entry.cFileName));
    }
  } while (FindNextFileW(find, &entry));
  FindClose(find);
  if (matches.empty()) return {};
  return dir + *std::min_element(matches.begin(), matches.end());
}
