#include "tools/shape-tool/file_output.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "platform/bitmap.h"

namespace {

[[noreturn]] void ThrowCreateError(const std::string& FileName, int Error) {
  std::error_code ec;
  const std::filesystem::path full = std::filesystem::absolute(FileName, ec);
  const std::string shown = ec ? FileName : full.lexically_normal().string();
  throw EFCreateError("Cannot create file \"" + shown + "\". " + std::strerror(Error));
}

}  // namespace

void WriteBytesToFile(const std::string& FileName, std::span<const std::uint8_t> Bytes) {
  const int fd = open(FileName.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) ThrowCreateError(FileName, errno);
  // Only a regular file is removed after a failed write, never a device such as /dev/full.
  struct stat st;
  const bool removable = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  const auto fail = [&](int Error) {
    if (removable) unlink(FileName.c_str());
    ThrowCreateError(FileName, Error);
  };
  std::size_t done = 0;
  while (done < Bytes.size()) {
    const ssize_t n = write(fd, Bytes.data() + done, Bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      const int error = n < 0 ? errno : EIO;
      close(fd);
      fail(error);
    }
    done += static_cast<std::size_t>(n);
  }
  // A failed write-back can show only at close (network file systems, quotas).
  if (close(fd) != 0) fail(errno);
}
