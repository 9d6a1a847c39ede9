#include "imagefile/file_writer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <system_error>

namespace {

[[noreturn]] void ThrowCreateError(const std::string& FileName, int Error) {
  std::error_code ec;
  std::filesystem::path full = std::filesystem::absolute(FileName, ec);
  const std::string shown = ec ? FileName : full.lexically_normal().string();
  throw EFCreateError("Cannot create file \"" + shown + "\". " +
                      std::system_category().message(Error));
}

}  // namespace

void SaveBytesToFile(const std::string& FileName, std::span<const std::uint8_t> Bytes) {
  const int fd = open(FileName.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) ThrowCreateError(FileName, errno);
  // A file cut short by a failed write is removed rather than left as a damaged picture; only a
  // regular file, never a device such as /dev/full.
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
  // close() reports a failed write-back on some file systems (NFS, full quotas); check it too.
  if (close(fd) != 0) fail(errno);
}
