// The file writer on Windows. The same promise as elsewhere: the new content goes to a temporary
// file beside the target, is flushed to disk (FlushFileBuffers), and only then takes the
// target's name (MoveFileExW with MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH). Names
// are UTF-8, passed to the wide calls. A device (NUL, CON, a console or pipe reached by name)
// gets the content once it is complete. Ctrl-C, Ctrl-Break and closing the console remove the
// temporary files of every unfinished replacement before the process ends. A folder that takes
// no temporary file is an error here: Windows has no folders that are closed to new files but
// whose files may be written.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <set>
#include <utility>
#include <vector>

#include "imagefile/file_writer.h"
#include "imagefile/file_writer_system.h"
#include "platform/windows_text.h"

using namespace file_writer_system;

namespace {

std::string::size_type LastSeparator(const std::string& Path) {
  return Path.find_last_of("/\\");
}

// The temporary files of unfinished replacements, for the console control handler to remove.
// The handler runs on a thread of its own, so a lock suffices; CommitTogether holds it through
// the renames, so that Ctrl-C waits until all files are in place or put back.
struct Temporaries {
  std::recursive_mutex Lock;
  std::set<std::wstring> Names;
};

Temporaries& TemporaryFiles() {
  static Temporaries* const temporaries = new Temporaries;
  return *temporaries;
}

BOOL WINAPI RemoveTemporariesAndEnd(DWORD Event) {
  if (Event != CTRL_C_EVENT && Event != CTRL_BREAK_EVENT && Event != CTRL_CLOSE_EVENT) {
    return FALSE;
  }
  // Held until the process ends: no writer goes on once the files are gone.
  TemporaryFiles().Lock.lock();
  for (const std::wstring& name : TemporaryFiles().Names)
    DeleteFileW(name.c_str());
  TemporaryFiles().Names.clear();
  return FALSE;  // the system's handler ends the process, as without this one
}

void InstallCleanupHandler() {
  static std::once_flag once;
  std::call_once(once, [] { SetConsoleCtrlHandler(RemoveTemporariesAndEnd, TRUE); });
}

void Forget(const std::string& Name) {
  const std::lock_guard<std::recursive_mutex> hold(TemporaryFiles().Lock);
  TemporaryFiles().Names.erase(WideFromUtf8(Name));
}

// A descriptor of the C library over `Handle`, which it then owns; -1 (the handle closed) on
// failure.
int DescriptorOf(HANDLE Handle) {
  const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(Handle), 0);
  if (fd < 0) CloseHandle(Handle);
  return fd;
}

HANDLE HandleOf(int Fd) {
  return reinterpret_cast<HANDLE>(_get_osfhandle(Fd));
}

// A new, empty file beside `Target` with a name no one else uses: ".NAME.XXXXXX", entered in the
// table of temporary files. -1 with the system's error (GetLastError) on failure.
int CreateTemporary(const std::string& Target, std::string* Name) {
  static std::atomic<unsigned> counter{0};
  InstallCleanupHandler();
  const auto slash = LastSeparator(Target);
  const std::string folder = slash == std::string::npos ? "" : Target.substr(0, slash + 1);
  std::string base = slash == std::string::npos ? Target : Target.substr(slash + 1);
  if (base.size() > 200) base.resize(200);  // room for the suffix within a name's 255 characters
  constexpr char kDigits[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  for (int attempt = 0; attempt < 100; ++attempt) {
    auto seed = static_cast<unsigned long long>(
        std::chrono::steady_clock::now().time_since_epoch().count() ^
        (static_cast<unsigned long long>(GetCurrentProcessId()) << 32) ^
        counter.fetch_add(1) * 0x9E3779B9u);
    std::string suffix(6, 'x');
    for (char& c : suffix) {
      c = kDigits[seed % 36];
      seed /= 36;
    }
    *Name = folder + "." + base + "." + suffix;
    const std::wstring wide = WideFromUtf8(*Name);
    const std::lock_guard<std::recursive_mutex> hold(TemporaryFiles().Lock);
    // Shared for deletion, so that Ctrl-C can remove it while it is open.
    const HANDLE file =
        CreateFileW(wide.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE,
                    nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
      if (GetLastError() == ERROR_FILE_EXISTS || GetLastError() == ERROR_ALREADY_EXISTS) continue;
      return -1;
    }
    TemporaryFiles().Names.insert(wide);
    const int fd = DescriptorOf(file);
    if (fd < 0) {
      DeleteFileW(wide.c_str());
      TemporaryFiles().Names.erase(wide);
      SetLastError(ERROR_TOO_MANY_OPEN_FILES);
    }
    return fd;
  }
  SetLastError(ERROR_FILE_EXISTS);
  return -1;
}

// The name a symbolic link (or other reparse point) opened as `File` leads to.
std::string FinalName(HANDLE File, const std::string& Otherwise) {
  std::wstring name(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length =
        GetFinalPathNameByHandleW(File, name.data(), static_cast<DWORD>(name.size()), 0);
    if (length == 0) return Otherwise;
    if (length < name.size()) {
      name.resize(length);
      return Utf8FromWide(name);
    }
    name.resize(length + 1);
  }
}

}  // namespace

std::string file_writer_system::ShownName(const std::string& FileName) {
  std::error_code ec;
  const std::filesystem::path full = std::filesystem::absolute(WideFromUtf8(FileName), ec);
  return ec ? FileName : Utf8FromWide(full.lexically_normal().wstring());
}

bool file_writer_system::WriteAll(int Fd, std::span<const std::uint8_t> Bytes,
                                  std::int64_t Offset) {
  if (Offset >= 0 && _lseeki64(Fd, Offset, SEEK_SET) < 0) return false;
  for (std::size_t done = 0; done < Bytes.size();) {
    const auto part = static_cast<unsigned>(std::min<std::size_t>(Bytes.size() - done, 1u << 30));
    const int n = _write(Fd, Bytes.data() + done, part);
    if (n <= 0) {
      if (n == 0) errno = EIO;
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  // Later writes append again.
  return Offset < 0 || _lseeki64(Fd, 0, SEEK_END) >= 0;
}

std::int64_t file_writer_system::ReadAt(int Fd, std::uint8_t* Into, std::size_t Count,
                                        std::uint64_t Offset) {
  if (_lseeki64(Fd, static_cast<__int64>(Offset), SEEK_SET) < 0) return -1;
  return _read(Fd, Into, static_cast<unsigned>(std::min<std::size_t>(Count, 1u << 30)));
}

int file_writer_system::CreateNamelessFile() {
  // Removed by the system once closed, whatever ends the process.
  static std::atomic<unsigned> counter{0};
  wchar_t folder[MAX_PATH + 1];
  const DWORD length = GetTempPathW(MAX_PATH + 1, folder);
  const std::wstring name = std::wstring(folder, length) + L"qcp-staging-" +
                            std::to_wstring(GetCurrentProcessId()) + L"-" +
                            std::to_wstring(counter.fetch_add(1)) + L".tmp";
  const HANDLE file =
      CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                  FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    const int error = ErrnoOfSystemError(GetLastError());
    errno = error ? error : EIO;
    return -1;
  }
  return DescriptorOf(file);
}

FileReplacement::FileReplacement(std::string FileName)
    : fileName_(std::move(FileName)), target_(fileName_) {
  const std::wstring wide = WideFromUtf8(fileName_);
  const DWORD attributes = GetFileAttributesW(wide.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
    ThrowCreateError(fileName_, EISDIR);
  }
  // A read-only file, which the system would not let us open for writing nor replace (also
  // where it would, as under Wine for the superuser).
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY)) {
    ThrowCreateError(fileName_, EACCES);
  }
  // Whether the target may be written at all, asked the way writing it would ask.
  const HANDLE direct = CreateFileW(wide.c_str(), GENERIC_WRITE,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (direct == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    if (error != ERROR_FILE_NOT_FOUND) ThrowCreateError(fileName_, SystemErrorText(error));
  } else if (GetFileType(direct) != FILE_TYPE_DISK) {
    // A device (NUL, CON, a console, a pipe): written as it is, once the content is complete.
    mode_ = Mode::Direct;
    fd_ = DescriptorOf(direct);
    if (fd_ < 0) ThrowCreateError(fileName_, errno);
    return;
  } else {
    // A regular file, replaced where a symbolic link leads, so that the link stays.
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) target_ = FinalName(direct, fileName_);
    CloseHandle(direct);
  }
  fd_ = CreateTemporary(target_, &temporary_);
  if (fd_ < 0) {
    temporary_.clear();
    ThrowCreateError(fileName_, SystemErrorText(GetLastError()));
  }
}

void FileReplacement::Abandon() {
  if (fd_ >= 0) _close(fd_);
  fd_ = -1;
  if (spill_ >= 0) _close(spill_);
  spill_ = -1;
  staged_ = {};
  if (!temporary_.empty()) {
    DeleteFileW(WideFromUtf8(temporary_).c_str());
    Forget(temporary_);
  }
  temporary_.clear();
}

void FileReplacement::Finish() {
  if (finished_) return;
  if (fd_ < 0) Fail(EBADF);
  // A device gets the content now, as one piece; it needs no flush to disk.
  if (mode_ == Mode::Direct && !CopyStaged(-1)) Fail(errno);
  if (mode_ == Mode::Replace && !FlushFileBuffers(HandleOf(fd_))) {
    Fail(SystemErrorText(GetLastError()));
  }
  const int fd = std::exchange(fd_, -1);
  if (_close(fd) != 0) Fail(errno);
  finished_ = true;
}

void CommitTogether(std::span<FileReplacement* const> Files) {
  using Mode = FileReplacement::Mode;
  for (FileReplacement* file : Files)
    file->Finish();
  const auto renamed = [](const FileReplacement* File) { return File->mode_ == Mode::Replace; };
  // Ctrl-C waits until all are in place or put back.
  const std::lock_guard<std::recursive_mutex> hold(TemporaryFiles().Lock);

  // Each rename but the last keeps the way back: an old file stays under a name of its own
  // (".NAME.XXXXXX.old") until all are in place; a new one is renamed back.
  struct Renamed {
    FileReplacement* File;
    std::wstring Backup;
    bool IsNew;
  };
  std::vector<Renamed> done;
  const auto putBack = [&done] {
    for (auto it = done.rbegin(); it != done.rend(); ++it) {
      const std::wstring target = WideFromUtf8(it->File->target_);
      if (!it->Backup.empty()) {
        MoveFileExW(it->Backup.c_str(), target.c_str(),
                    MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
      } else if (it->IsNew) {
        MoveFileExW(target.c_str(), WideFromUtf8(it->File->temporary_).c_str(),
                    MOVEFILE_WRITE_THROUGH);
      } else {
        Forget(it->File->temporary_);
        it->File->temporary_.clear();
      }
    }
  };
  const auto lastRename = std::find_if(Files.rbegin(), Files.rend(), renamed);
  for (FileReplacement* file : Files) {
    if (!renamed(file)) continue;
    const std::wstring from = WideFromUtf8(file->temporary_);
    const std::wstring to = WideFromUtf8(file->target_);
    Renamed step{file, {}, false};
    bool moved;
    if (file == *lastRename) {
      moved =
          MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
    } else if (GetFileAttributesW(to.c_str()) == INVALID_FILE_ATTRIBUTES) {
      step.IsNew = true;
      moved = MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_WRITE_THROUGH);
    } else {
      const std::wstring backup = from + L".old";
      moved = ReplaceFileW(to.c_str(), from.c_str(), backup.c_str(),
                           REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr);
      if (moved) {
        step.Backup = backup;
        TemporaryFiles().Names.insert(backup);
      }
    }
    if (!moved) {
      const DWORD error = GetLastError();
      putBack();
      file->Fail(SystemErrorText(error));
    }
    done.push_back(step);
  }

  // All in place: the old files kept for the way back go.
  for (const Renamed& step : done) {
    if (!step.Backup.empty()) {
      DeleteFileW(step.Backup.c_str());
      TemporaryFiles().Names.erase(step.Backup);
    }
    Forget(step.File->temporary_);
    step.File->temporary_.clear();
  }
  for (FileReplacement* file : Files) {
    file->Abandon();  // what is left: staging files
    file->committed_ = true;
  }
}

namespace {

// What writing to `Name` reaches: the volume and file index of an existing file, or the folder
// and the name (in capitals: names differ in case only on few Windows folders) of a new one.
struct OutputIdentity {
  DWORD Volume = 0;
  std::uint64_t Index = 0;
  std::wstring NewName;
  bool operator==(const OutputIdentity&) const = default;
};

bool FileIdentity(const std::wstring& Name, OutputIdentity* Identity) {
  const HANDLE file =
      CreateFileW(Name.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  BY_HANDLE_FILE_INFORMATION info;
  const bool known = GetFileInformationByHandle(file, &info);
  CloseHandle(file);
  if (!known) return false;
  Identity->Volume = info.dwVolumeSerialNumber;
  Identity->Index = (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow;
  return true;
}

OutputIdentity IdentityOf(const std::string& Name) {
  OutputIdentity identity;
  const std::wstring wide = WideFromUtf8(Name);
  if (FileIdentity(wide, &identity)) return identity;
  std::error_code ec;
  std::filesystem::path full = std::filesystem::absolute(wide, ec).lexically_normal();
  std::wstring name = full.filename().wstring();
  CharUpperBuffW(name.data(), static_cast<DWORD>(name.size()));
  if (FileIdentity(full.parent_path().wstring(), &identity)) {
    identity.NewName = name;
    return identity;
  }
  identity.NewName = full.wstring();
  CharUpperBuffW(identity.NewName.data(), static_cast<DWORD>(identity.NewName.size()));
  return identity;
}

}  // namespace

bool SameOutputFile(const std::string& A, const std::string& B) {
  return IdentityOf(A) == IdentityOf(B);
}
