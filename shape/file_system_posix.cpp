/*
 * Opens, inspects, reads and looks up files through POSIX calls. InputFile keeps one descriptor,
 * negative while there is none: Open has to succeed before Describe and Read are of use, and the
 * destructor closes it. The other functions work on names alone and keep no state between calls.
 */
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "shape/file_system.h"
#include "shape/shape_file.h"

InputFile::~InputFile() {
  if (handle_ >= 0) close(static_cast<int>(handle_));
}

bool InputFile::Open(const std::string& FileName, std::string* Reason, bool* NotFound) {
  // O_NONBLOCK keeps a FIFO in place of the file from blocking the open; it has no effect on
  // the reads of a regular file.
  const int fd = open(FileName.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) {
    *NotFound = errno == ENOENT;
    *Reason = std::strerror(errno);
    return false;
  }
  // The earlier file is closed only once the new one is open, so a failed Open leaves it in use.
  if (handle_ >= 0) close(static_cast<int>(handle_));
  handle_ = fd;
  return true;
}

bool InputFile::Describe(FileKind* Kind, std::uint64_t* Size, std::string* Reason) const {
  struct stat st;
  // Asking the descriptor, not the name, describes the very file that Read delivers, even if the
  // name has since passed to another.
  if (fstat(static_cast<int>(handle_), &st) != 0) {
    *Reason = std::strerror(errno);
    return false;
  }
  *Kind = S_ISREG(st.st_mode)   ? FileKind::Regular
          : S_ISDIR(st.st_mode) ? FileKind::Folder
                                : FileKind::Other;
  *Size = st.st_size < 0 ? 0 : static_cast<std::uint64_t>(st.st_size);
  return true;
}

std::int64_t InputFile::Read(std::uint8_t* Into, std::size_t Count, std::string* Reason) {
  for (;;) {
    const ssize_t n = read(static_cast<int>(handle_), Into, Count);
    if (n >= 0) return n;
    // A signal came before any byte was read; that is no failure, so the read is tried again. A
    // count below `Count` is returned as it is, so callers read on until 0.
    if (errno == EINTR) continue;
    *Reason = std::strerror(errno);
    return -1;
  }
}

bool LookUpFile(const std::string& FileName, FileKind* Kind, std::uint64_t* Size) {
  struct stat st;
  if (stat(FileName.c_str(), &st) != 0) return false;
  *Kind = S_ISREG(st.st_mode)   ? FileKind::Regular
          : S_ISDIR(st.st_mode) ? FileKind::Folder
                                : FileKind::Other;
  *Size = *Kind == FileKind::Regular && st.st_size > 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
  return true;
}

bool NameExists(const std::string& FileName) {
  struct stat st;
  // lstat looks at the entry itself, where stat would follow a link and fail when its target is
  // gone.
  return lstat(FileName.c_str(), &st) == 0;
}

std::string FindCaseInsensitiveMatch(const std::string& FileName) {
  const auto slash = FileName.rfind('/');
  // The folder keeps its slash, so a match can be appended directly: "/data/A.shp" splits into
  // "/data/" and "A.shp", and "/A.shp" keeps "/" as its folder. The "." for a bare name is only
  // for opendir and stays out of the result.
  const std::string dir = slash == std::string::npos ? "." : FileName.substr(0, slash + 1);
  const std::string_view base = slash == std::string::npos
                                    ? std::string_view(FileName)
                                    : std::string_view(FileName).substr(slash + 1);
  // A name that is empty or ends in a slash has no last component to match.
  if (base.empty()) return {};

  DIR* d = opendir(dir.c_str());
  if (!d) return {};
  std::vector<std::string> matches;
  while (const dirent* entry = readdir(d)) {
    // The name is copied because the next readdir may overwrite the entry.
    if (EqualIgnoringAsciiCase(entry->d_name, base)) matches.emplace_back(entry->d_name);
  }
  closedir(d);
  if (matches.empty()) return {};
  // readdir promises no order, so the smallest name is picked to make the choice repeatable: of
  // "Cursor.shp" and "CURSOR.SHP" the second wins, as 'U' sorts before 'u'.
  const std::string& first = *std::min_element(matches.begin(), matches.end());
  return slash == std::string::npos ? first : dir + first;
}
