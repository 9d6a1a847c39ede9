// The folder replacement's system calls on Linux and other POSIX systems.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

#include "imagefile/file_writer_system.h"
#include "imagefile/folder_replacement_system.h"

namespace {

// Takes the errno value as an argument instead of reading errno itself, so a caller can save it
// before cleanup calls that may overwrite it.
std::string Words(int Error) {
  return std::generic_category().message(Error);
}

}  // namespace

folder_system::Found folder_system::WhatStands(const std::string& Path, std::string& Error) {
  struct stat st;
  if (lstat(Path.c_str(), &st) != 0) {
    // Nothing is returned for every lstat failure. Only ENOENT leaves Error untouched, so a caller
    // has to look at Error before taking Nothing to mean a free name.
    if (errno != ENOENT) Error = Words(errno);
    return Found::Nothing;
  }
  if (S_ISLNK(st.st_mode)) return Found::Link;
  return S_ISDIR(st.st_mode) ? Found::Folder : Found::Other;
}

std::string folder_system::MakeUniqueFolder(const std::string& Parent, const std::string& Name,
                                            std::string& Made) {
  std::string path = Parent + "/." + Name + ".XXXXXX";
  // mkdtemp writes the letters it chose over the six X's inside `path`, which therefore holds the
  // real name from here on.
  if (!mkdtemp(path.data())) return Words(errno);
  // mkdtemp makes it for its owner alone; a folder gets 0777 less the umask.
  const mode_t mask = umask(0);
  umask(mask);
  // With a umask of 022, 0777 & ~022 gives 0755.
  if (chmod(path.c_str(), 0777 & ~mask) != 0) {
    const int error = errno;
    rmdir(path.c_str());
    return Words(error);
  }
  Made = path;
  return {};
}

std::string folder_system::MakeFolder(const std::string& Path) {
  return mkdir(Path.c_str(), 0777) == 0 ? std::string() : Words(errno);
}

std::string folder_system::WriteNewFile(const std::string& Path,
                                        std::span<const std::uint8_t> Bytes) {
  // O_EXCL makes an existing name fail with EEXIST, even a link that leads nowhere, so nothing
  // already there is opened or cut short.
  const int fd = open(Path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) return Words(errno);
  const bool written = file_writer_system::WriteAll(fd, Bytes) && fsync(fd) == 0;
  // Kept before close, which may set errno anew. A failed close is reported only when writing and
  // flushing succeeded; otherwise the earlier error is the one returned.
  const int error = errno;
  if (close(fd) != 0 && written) return Words(errno);
  return written ? std::string() : Words(error);
}

std::string folder_system::MakeLink(const std::string& Path, const std::string& LeadsTo) {
  return symlink(LeadsTo.c_str(), Path.c_str()) == 0 ? std::string() : Words(errno);
}

void folder_system::Flush(const std::string& Folder) {
  file_writer_system::SyncFolder(Folder);
}

bool folder_system::Exchange(const std::string& A, const std::string& B, std::string& Error) {
  if (file_writer_system::RenameWith(A, B, file_writer_system::kExchange) == 0) return true;
  // False with Error left empty means there is no exchange here, and the caller may rename aside
  // instead. False with words in Error is a real failure.
  if (!file_writer_system::Unsupported(errno)) Error = Words(errno);
  return false;
}

std::string folder_system::RenameNoReplace(const std::string& From, const std::string& To) {
  if (file_writer_system::RenameWith(From, To, file_writer_system::kNoReplace) == 0) return {};
  if (!file_writer_system::Unsupported(errno)) return Words(errno);
  // No such rename here: asked first, then renamed (a folder would replace an empty folder).
  struct stat st;
  // lstat does not follow links, so a dangling link at `To` also counts as something standing
  // there.
  if (lstat(To.c_str(), &st) == 0) return Words(EEXIST);
  return rename(From.c_str(), To.c_str()) == 0 ? std::string() : Words(errno);
}

void folder_system::RemoveTree(const std::string& Path) noexcept {
  std::error_code ignored;
  // The error code form reports a failure without throwing; it is dropped, and what could not be
  // removed stays.
  std::filesystem::remove_all(Path, ignored);
}

std::FILE* folder_system::OpenToRead(const std::string& Path) {
  // Without waiting for a writer, should the name lead to a FIFO: a regular file only.
  const int fd = open(Path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return nullptr;
  struct stat st;
  // fstat asks about the descriptor already open, so the file checked is the one read. Once fdopen
  // succeeds the stream owns the descriptor, and it is closed below only when no stream was made.
  std::FILE* file = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) ? fdopen(fd, "rb") : nullptr;
  if (!file) close(fd);
  return file;
}

std::string folder_system::Shown(const std::string& Path) {
  return file_writer_system::ShownName(Path);
}
