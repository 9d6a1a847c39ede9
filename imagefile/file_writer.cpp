#include "imagefile/file_writer.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <utility>

namespace {

[[noreturn]] void ThrowCreateError(const std::string& FileName, const std::string& Reason) {
  std::error_code ec;
  std::filesystem::path full = std::filesystem::absolute(FileName, ec);
  const std::string shown = ec ? FileName : full.lexically_normal().string();
  throw EFCreateError("Cannot create file \"" + shown + "\". " + Reason);
}

[[noreturn]] void ThrowCreateError(const std::string& FileName, int Error) {
  ThrowCreateError(FileName, std::system_category().message(Error));
}

std::string FolderOf(const std::string& Path) {
  const std::string::size_type slash = Path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : Path.substr(0, slash);
}

// The file that writing to `FileName` reaches: symbolic links followed, as open() would follow
// them, so that the link itself stays. A name that is no link comes back unchanged.
std::string FollowLinks(const std::string& FileName, int* Error) {
  std::string path = FileName;
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st;
    if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
    char link[PATH_MAX];
    const ssize_t n = readlink(path.c_str(), link, sizeof link);
    if (n < 0 || n == static_cast<ssize_t>(sizeof link)) {
      *Error = n < 0 ? errno : ENAMETOOLONG;
      return path;
    }
    const std::string to(link, static_cast<std::size_t>(n));
    path = to.starts_with('/') ? to : FolderOf(path) + "/" + to;
  }
  *Error = ELOOP;
  return path;
}

// A new, empty file beside `Target` with a name no one else uses: ".NAME.XXXXXX".
int CreateTemporary(const std::string& Target, mode_t Mode, std::string* Name) {
  static std::atomic<unsigned> counter{0};
  const std::string folder = FolderOf(Target);
  std::string base = Target.substr(Target.rfind('/') + 1);
  if (base.size() > 200) base.resize(200);  // room for the suffix within a name's 255 bytes
  constexpr char kDigits[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  for (int attempt = 0; attempt < 100; ++attempt) {
    auto seed = static_cast<unsigned long long>(
        std::chrono::steady_clock::now().time_since_epoch().count() ^
        (static_cast<unsigned long long>(getpid()) << 32) ^ counter.fetch_add(1) * 0x9E3779B9u);
    std::string suffix(6, 'x');
    for (char& c : suffix) {
      c = kDigits[seed % 36];
      seed /= 36;
    }
    *Name = folder + "/." + base + "." + suffix;
    const int fd = open(Name->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, Mode);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  errno = EEXIST;
  return -1;
}

// Writes all of `Bytes`; false with errno set when the system takes no more.
bool WriteAll(int Fd, std::span<const std::uint8_t> Bytes) {
  std::size_t done = 0;
  while (done < Bytes.size()) {
    const ssize_t n = write(Fd, Bytes.data() + done, Bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = EIO;
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  return true;
}

void SyncFolder(const std::string& Folder) {
  // Makes the rename itself durable; a folder that cannot be synced leaves that to the system.
  const int fd = open(Folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  fsync(fd);
  close(fd);
}

}  // namespace

FileReplacement::FileReplacement(std::string FileName) : fileName_(std::move(FileName)) {
  // What the name leads to is asked through the name itself, so that links the kernel makes up
  // (/dev/stdout to a pipe) are classed by what they reach.
  int error = 0;
  struct stat st;
  if (stat(fileName_.c_str(), &st) != 0) {
    if (errno != ENOENT) ThrowCreateError(fileName_, errno);
    // A new file, perhaps where a dangling link points: created with the usual permissions,
    // 0666 less the umask.
    target_ = FollowLinks(fileName_, &error);
    if (error) ThrowCreateError(fileName_, error);
    fd_ = CreateTemporary(target_, 0666, &temporary_);
    if (fd_ < 0) ThrowCreateError(fileName_, errno);
    return;
  }
  if (S_ISDIR(st.st_mode)) ThrowCreateError(fileName_, EISDIR);
  if (S_ISFIFO(st.st_mode)) ThrowCreateError(fileName_, "Is a named pipe");
  if (S_ISSOCK(st.st_mode)) ThrowCreateError(fileName_, "Is a socket");

  // Whether the target may be written at all, asked the way writing it would ask; without
  // blocking, should a FIFO have taken its place since.
  const int direct = open(fileName_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
  if (direct < 0) ThrowCreateError(fileName_, errno);
  const auto giveUp = [&](int Error) {
    close(direct);
    ThrowCreateError(fileName_, Error);
  };
  struct stat opened;
  if (fstat(direct, &opened) != 0) giveUp(errno);
  if (!S_ISREG(opened.st_mode)) {
    if (S_ISFIFO(opened.st_mode) || S_ISSOCK(opened.st_mode)) {
      close(direct);
      ThrowCreateError(fileName_, S_ISFIFO(opened.st_mode) ? "Is a named pipe" : "Is a socket");
    }
    // A device: written as it is, blocking as writes to it normally do.
    fcntl(direct, F_SETFL, fcntl(direct, F_GETFL) & ~O_NONBLOCK);
    mode_ = Mode::Direct;
    fd_ = direct;
    return;
  }
  // A regular file: replaced where the links lead, so that they stay.
  target_ = FollowLinks(fileName_, &error);
  if (error) giveUp(error);

  fd_ = CreateTemporary(target_, 0600, &temporary_);
  if (fd_ < 0) {
    const int createError = errno;
    if (createError != EACCES && createError != EPERM && createError != EROFS) {
      giveUp(createError);
    }
    // The folder is closed to new files, the file itself is not: write it in place.
    if (ftruncate(direct, 0) != 0) giveUp(errno);
    mode_ = Mode::InPlace;
    fd_ = direct;
    return;
  }
  close(direct);
  // The replaced file's owner where we may set it (as root), then its permission bits.
  if (opened.st_uid != geteuid() || opened.st_gid != getegid()) {
    if (fchown(fd_, opened.st_uid, opened.st_gid) != 0) {
      // Not ours to give away: the new file stays ours, in the old file's group if we can.
      (void)!fchown(fd_, static_cast<uid_t>(-1), opened.st_gid);
    }
  }
  if (fchmod(fd_, opened.st_mode & 07777) != 0) Fail(errno);
}

FileReplacement::~FileReplacement() {
  if (!committed_) Abandon();
}

void FileReplacement::Abandon() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
  if (!temporary_.empty()) unlink(temporary_.c_str());
  temporary_.clear();
}

void FileReplacement::Fail(int Error) {
  if (mode_ == Mode::InPlace) {
    // As before, a file cut short is removed rather than left as a damaged picture (where the
    // folder allows it).
    unlink(target_.c_str());
  }
  Abandon();
  ThrowCreateError(fileName_, Error);
}

void FileReplacement::Write(std::span<const std::uint8_t> Bytes) {
  if (fd_ < 0 || finished_) Fail(EBADF);
  if (!WriteAll(fd_, Bytes)) Fail(errno);
}

void FileReplacement::WriteAt(std::uint64_t Offset, std::span<const std::uint8_t> Bytes) {
  if (fd_ < 0 || finished_) Fail(EBADF);
  std::size_t done = 0;
  while (done < Bytes.size()) {
    const ssize_t n =
        pwrite(fd_, Bytes.data() + done, Bytes.size() - done, static_cast<off_t>(Offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) Fail(n < 0 ? errno : EIO);
    done += static_cast<std::size_t>(n);
  }
}

void FileReplacement::Finish() {
  if (finished_) return;
  if (fd_ < 0) Fail(EBADF);
  // A device needs no flush to disk, and some refuse one.
  if (mode_ != Mode::Direct && fsync(fd_) != 0) Fail(errno);
  // close() reports a failed write-back on some file systems (NFS, full quotas); check it too.
  const int fd = std::exchange(fd_, -1);
  if (close(fd) != 0) Fail(errno);
  finished_ = true;
}

void FileReplacement::Commit() {
  Finish();
  if (mode_ == Mode::Replace) {
    if (std::getenv("QCP_FILE_WRITER_STOP_BEFORE_RENAME")) raise(SIGSTOP);
    if (rename(temporary_.c_str(), target_.c_str()) != 0) Fail(errno);
    temporary_.clear();
    SyncFolder(FolderOf(target_));
  }
  committed_ = true;
}

void SaveBytesToFile(const std::string& FileName, std::span<const std::uint8_t> Bytes) {
  FileReplacement file(FileName);
  file.Write(Bytes);
  file.Commit();
}
