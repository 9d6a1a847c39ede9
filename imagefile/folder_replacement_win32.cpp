// The folder replacement's system calls on Windows, which has no exchange of two folders: the
// shared code renames the old one aside and the new one in. Names are UTF-8, passed to the wide
// calls.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <random>
#include <system_error>

#include "imagefile/file_writer_system.h"
#include "imagefile/folder_replacement_system.h"
#include "platform/windows_text.h"

namespace {

// Has to be called straight after the call that failed, since a later system call may replace the
// thread's error code.
std::string LastError() {
  return SystemErrorText(GetLastError());
}

}  // namespace

folder_system::Found folder_system::WhatStands(const std::string& Path, std::string& Error) {
  const DWORD attributes = GetFileAttributesW(WideFromUtf8(Path).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    const DWORD code = GetLastError();
    // The second code comes when a folder on the way to the name is missing, which also means
    // nothing stands there. Other failures return Nothing too, but with Error filled in.
    if (code != ERROR_FILE_NOT_FOUND && code != ERROR_PATH_NOT_FOUND) {
      Error = SystemErrorText(code);
    }
    return Found::Nothing;
  }
  // A symbolic link or junction is renamed and removed itself.
  if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) return Found::Link;
  return attributes & FILE_ATTRIBUTE_DIRECTORY ? Found::Folder : Found::Other;
}

std::string folder_system::MakeUniqueFolder(const std::string& Parent, const std::string& Name,
                                            std::string& Made) {
  static constexpr char kLetters[] =
      "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::random_device seed;
  std::mt19937 random(seed());
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string path = Parent + "/." + Name + ".";
    // sizeof counts the terminating zero of kLetters, so 1 is taken off: 63 - 1 = 62 letters to
    // pick from.
    for (int i = 0; i < 6; ++i)
      path += kLetters[random() % (sizeof kLetters - 1)];
    // CreateDirectoryW fails on a name that exists, so success proves that this call made the
    // folder.
    if (CreateDirectoryW(WideFromUtf8(path).c_str(), nullptr)) {
      Made = path;
      return {};
    }
    // Only a taken name is worth another draw; other errors, such as a denied access, would come
    // back on each attempt.
    if (GetLastError() != ERROR_ALREADY_EXISTS) return LastError();
  }
  return SystemErrorText(ERROR_ALREADY_EXISTS);
}

std::string folder_system::MakeFolder(const std::string& Path) {
  return CreateDirectoryW(WideFromUtf8(Path).c_str(), nullptr) ? std::string() : LastError();
}

std::string folder_system::WriteNewFile(const std::string& Path,
                                        std::span<const std::uint8_t> Bytes) {
  // CREATE_NEW fails when the name exists, and the share mode of 0 keeps others from opening the
  // file until the handle is closed.
  const HANDLE file = CreateFileW(WideFromUtf8(Path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return LastError();
  std::string error;
  for (std::size_t done = 0; done < Bytes.size() && error.empty();) {
    DWORD written = 0;
    // WriteFile takes a 32-bit length, so large contents go out in pieces of at most 1 GiB: 2.5
    // GiB becomes writes of 1, 1 and 0.5 GiB. `done` moves on by what was really written, so a
    // short write is continued from where it stopped.
    const auto part = static_cast<DWORD>(std::min<std::size_t>(Bytes.size() - done, 1u << 30));
    if (!WriteFile(file, Bytes.data() + done, part, &written, nullptr) || written == 0) {
      error = LastError();
    }
    done += written;
  }
  // Empty `Bytes` skip the loop and still reach this flush. After a failed write it is left out,
  // which keeps the first error.
  if (error.empty() && !FlushFileBuffers(file)) error = LastError();
  CloseHandle(file);
  return error;
}

std::string folder_system::MakeLink(const std::string& Path, const std::string&) {
  // A theme of links is an X theme, which the Windows build does not write.
  return "Windows folders hold no symbolic links here (" + Path + ")";
}

// Does nothing for folders: file contents are flushed in WriteNewFile, and RenameNoReplace asks
// for write-through itself.
void folder_system::Flush(const std::string&) {}

bool folder_system::Exchange(const std::string&, const std::string&, std::string&) {
  // Error stays untouched, which tells the caller that an exchange is not to be had, not that one
  // failed.
  return false;
}

std::string folder_system::RenameNoReplace(const std::string& From, const std::string& To) {
  // Without MOVEFILE_REPLACE_EXISTING the move fails when `To` exists, so the system does the
  // check and the rename in one call. Write-through makes it return only once the move is on disk.
  return MoveFileExW(WideFromUtf8(From).c_str(), WideFromUtf8(To).c_str(), MOVEFILE_WRITE_THROUGH)
             ? std::string()
             : LastError();
}

void folder_system::RemoveTree(const std::string& Path) noexcept {
  std::error_code ignored;
  // The wide string matters: a path built from a narrow one would be read in the system's code
  // page, not as UTF-8.
  std::filesystem::remove_all(WideFromUtf8(Path), ignored);
}

std::FILE* folder_system::OpenToRead(const std::string& Path) {
  // Binary mode keeps CR LF pairs and Ctrl-Z bytes as they are in the file.
  return _wfopen(WideFromUtf8(Path).c_str(), L"rb");
}

std::string folder_system::Shown(const std::string& Path) {
  return file_writer_system::ShownName(Path);
}
