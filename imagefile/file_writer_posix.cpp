#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <optional>
#include <system_error>
#include <utility>

#include "imagefile/file_writer.h"
#include "imagefile/file_writer_system.h"

using namespace file_writer_system;

namespace {

std::string FolderOf(const std::string& Path) {
  const std::string::size_type slash = Path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : Path.substr(0, slash);
}

// The descriptor of this process that `Path` names (/dev/stdout, /dev/stderr, /dev/fd/N,
// /proc/self/fd/N, /proc/PID/fd/N), or -1.
int DescriptorNamed(const std::string& Path) {
  const std::string path = std::filesystem::path(Path).lexically_normal().string();
  if (path == "/dev/stdout") return 1;
  if (path == "/dev/stderr") return 2;
  for (const std::string& folder :
       {std::string("/dev/fd/"), std::string("/proc/self/fd/"),
        std::string("/proc/thread-self/fd/"), "/proc/" + std::to_string(getpid()) + "/fd/"}) {
    if (!path.starts_with(folder)) continue;
    const char* const end = path.data() + path.size();
    int descriptor = -1;
    const auto [stop, error] = std::from_chars(path.data() + folder.size(), end, descriptor);
    return error == std::errc() && stop == end ? descriptor : -1;
  }
  return -1;
}

// The file that writing to `FileName` reaches: symbolic links followed, as open() would follow
// them, so that the link itself stays. A name that is no link comes back unchanged. When the
// name or a link on the way names an open descriptor, `*Descriptor` is set to it.
std::string FollowLinks(const std::string& FileName, int* Error, int* Descriptor) {
  std::string path = FileName;
  for (int hops = 0; hops < 40; ++hops) {
    *Descriptor = DescriptorNamed(path);
    if (*Descriptor >= 0) return path;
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

// The temporary files of unfinished replacements, for the signal handler to remove: a fixed
// table, so that the handler neither allocates nor locks. A slot goes Free -> Taken (its name
// being filled in, signals blocked on that thread) -> Taken | Ready -> Free; the handler marks
// every slot Claimed, which the owners respect, and removes the Ready ones.
constexpr unsigned kTaken = 1, kReady = 2, kClaimed = 4;
struct TemporarySlot {
  std::atomic<unsigned> State{0};
  char Name[PATH_MAX];
};
TemporarySlot gTemporaries[32];
static_assert(std::atomic<unsigned>::is_always_lock_free);

constexpr int kCleanupSignals[] = {SIGINT, SIGTERM, SIGHUP};

sigset_t CleanupSignalSet() {
  sigset_t set;
  sigemptyset(&set);
  for (const int signal : kCleanupSignals)
    sigaddset(&set, signal);
  return set;
}

// Holds SIGINT, SIGTERM and SIGHUP back on this thread while alive.
class CleanupSignalsBlocked {
 public:
  CleanupSignalsBlocked() {
    const sigset_t set = CleanupSignalSet();
    pthread_sigmask(SIG_BLOCK, &set, &old_);
  }
  ~CleanupSignalsBlocked() { pthread_sigmask(SIG_SETMASK, &old_, nullptr); }
  CleanupSignalsBlocked(const CleanupSignalsBlocked&) = delete;
  CleanupSignalsBlocked& operator=(const CleanupSignalsBlocked&) = delete;

 private:
  sigset_t old_;
};

void RemoveTemporariesAndEnd(int Signal) {
  for (TemporarySlot& slot : gTemporaries) {
    unsigned state = slot.State.fetch_or(kClaimed);
    // A name being filled in on another thread is ready within moments.
    for (long spins = 0; (state & kTaken) && !(state & kReady) && spins < (1L << 26); ++spins) {
      state = slot.State.load();
    }
    if (state & kReady) unlink(slot.Name);
  }
  struct sigaction normal = {};
  normal.sa_handler = SIG_DFL;
  sigemptyset(&normal.sa_mask);
  sigaction(Signal, &normal, nullptr);
  // Delivered, and ending the process, as soon as the handler returns and unblocks it.
  raise(Signal);
}

// Installed on first use rather than by every program that writes: every program gets it, and
// a signal that the program ignores (nohup) or handles itself is left as it is.
void InstallCleanupHandler() {
  static std::once_flag once;
  std::call_once(once, [] {
    struct sigaction cleanup = {};
    cleanup.sa_handler = RemoveTemporariesAndEnd;
    cleanup.sa_mask = CleanupSignalSet();
    for (const int signal : kCleanupSignals) {
      struct sigaction old;
      if (sigaction(signal, nullptr, &old) == 0 && !(old.sa_flags & SA_SIGINFO) &&
          old.sa_handler == SIG_DFL) {
        sigaction(signal, &cleanup, nullptr);
      }
    }
  });
}

// Takes the temporary file `Name` off the table once it is gone or renamed.
void ReleaseSlot(int* Slot) {
  if (*Slot < 0) return;
  unsigned ready = kTaken | kReady;
  gTemporaries[*Slot].State.compare_exchange_strong(ready, 0);
  *Slot = -1;
}

// Creates the new file `Name` (which must not exist yet) and enters it in the table, signals
// held back meanwhile so that a signal never finds a created file missing from the table. A
// full table (more than 32 at once) leaves the file out of it.
int CreateEntered(const std::string& Name, int Flags, mode_t Mode, int* Slot) {
  InstallCleanupHandler();
  const CleanupSignalsBlocked blocked;
  *Slot = -1;
  if (Name.size() < PATH_MAX) {
    for (int i = 0; i < static_cast<int>(std::size(gTemporaries)); ++i) {
      unsigned free = 0;
      if (gTemporaries[i].State.compare_exchange_strong(free, kTaken)) {
        *Slot = i;
        std::memcpy(gTemporaries[i].Name, Name.c_str(), Name.size() + 1);
        break;
      }
    }
  }
  const int fd = open(Name.c_str(), Flags | O_CREAT | O_EXCL | O_CLOEXEC, Mode);
  const int error = errno;
  if (*Slot >= 0) {
    if (fd >= 0) {
      gTemporaries[*Slot].State.fetch_or(kReady);
    } else {
      gTemporaries[*Slot].State.fetch_and(kClaimed);
      *Slot = -1;
    }
  }
  errno = error;
  return fd;
}

// A new, empty file beside `Target` with a name no one else uses: ".NAME.XXXXXX".
int CreateTemporary(const std::string& Target, int Flags, mode_t Mode, std::string* Name,
                    int* Slot) {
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
    const int fd = CreateEntered(*Name, Flags, Mode, Slot);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  errno = EEXIST;
  return -1;
}

}  // namespace

// In TMPDIR (or /tmp): gone by itself once closed, whatever ends the process.
int file_writer_system::CreateNamelessFile() {
  const char* folder = std::getenv("TMPDIR");
  if (!folder || !*folder) folder = "/tmp";
#ifdef O_TMPFILE
  const int fd = open(folder, O_RDWR | O_TMPFILE | O_CLOEXEC, 0600);
  if (fd >= 0 || (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)) return fd;
#endif
  std::string name;
  int slot = -1;
  const int named =
      CreateTemporary(std::string(folder) + "/qcp-staging", O_RDWR, 0600, &name, &slot);
  if (named >= 0) unlink(name.c_str());
  ReleaseSlot(&slot);
  return named;
}

bool file_writer_system::WriteAll(int Fd, std::span<const std::uint8_t> Bytes,
                                  std::int64_t Offset) {
  std::size_t done = 0;
  while (done < Bytes.size()) {
    const ssize_t n = Offset < 0
                          ? write(Fd, Bytes.data() + done, Bytes.size() - done)
                          : pwrite(Fd, Bytes.data() + done, Bytes.size() - done,
                                   static_cast<off_t>(Offset + static_cast<std::int64_t>(done)));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = EIO;
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  return true;
}

std::int64_t file_writer_system::ReadAt(int Fd, std::uint8_t* Into, std::size_t Count,
                                        std::uint64_t Offset) {
  for (;;) {
    const ssize_t n = pread(Fd, Into, Count, static_cast<off_t>(Offset));
    if (n >= 0 || errno != EINTR) return n;
  }
}

std::string file_writer_system::ShownName(const std::string& FileName) {
  std::error_code ec;
  std::filesystem::path full = std::filesystem::absolute(FileName, ec);
  return ec ? FileName : full.lexically_normal().string();
}

void file_writer_system::SyncFolder(const std::string& Folder) {
  // Makes the rename itself durable; a folder that cannot be synced leaves that to the system.
  const int fd = open(Folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  fsync(fd);
  close(fd);
}

int file_writer_system::RenameWith(const std::string& From, const std::string& To, unsigned Flags) {
#ifdef RENAME_EXCHANGE
  static_assert(kExchange == RENAME_EXCHANGE && kNoReplace == RENAME_NOREPLACE);
  return renameat2(AT_FDCWD, From.c_str(), AT_FDCWD, To.c_str(), Flags);
#else
  (void)From, (void)To, (void)Flags;
  errno = EINVAL;
  return -1;
#endif
}

bool file_writer_system::Unsupported(int Error) {
  return Error == EINVAL || Error == ENOSYS || Error == EOPNOTSUPP;
}

FileReplacement::FileReplacement(std::string FileName) : fileName_(std::move(FileName)) {
  int error = 0;
  int descriptor = -1;
  target_ = FollowLinks(fileName_, &error, &descriptor);
  if (descriptor >= 0) {
    // A name of an open descriptor reaches what it is redirected to; the descriptor is meant,
    // where it stands, as opened (to append, say).
    const int flags = fcntl(descriptor, F_GETFL);
    if (flags < 0) ThrowCreateError(fileName_, errno);
    if ((flags & O_ACCMODE) == O_RDONLY) ThrowCreateError(fileName_, EBADF);
    fd_ = fcntl(descriptor, F_DUPFD_CLOEXEC, 0);
    if (fd_ < 0) ThrowCreateError(fileName_, errno);
    mode_ = Mode::Direct;
    return;
  }
  // Otherwise what the name leads to is asked through the name itself, as opening it would.
  struct stat st;
  if (stat(fileName_.c_str(), &st) != 0) {
    if (errno != ENOENT) ThrowCreateError(fileName_, errno);
    // A new file, perhaps where a dangling link points: created with the usual permissions,
    // 0666 less the umask.
    if (error) ThrowCreateError(fileName_, error);
    fd_ = CreateTemporary(target_, O_WRONLY, 0666, &temporary_, &slot_);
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
  if (S_ISFIFO(opened.st_mode) || S_ISSOCK(opened.st_mode)) {
    close(direct);
    ThrowCreateError(fileName_, S_ISFIFO(opened.st_mode) ? "Is a named pipe" : "Is a socket");
  }
  // A device: written as it is, blocking as writes to it normally do, once the content is
  // complete.
  fcntl(direct, F_SETFL, fcntl(direct, F_GETFL) & ~O_NONBLOCK);
  if (!S_ISREG(opened.st_mode)) {
    mode_ = Mode::Direct;
    fd_ = direct;
    return;
  }
  // A regular file: replaced where the links lead, so that they stay.
  if (error) giveUp(error);

  fd_ = CreateTemporary(target_, O_WRONLY, 0600, &temporary_, &slot_);
  if (fd_ < 0) {
    const int createError = errno;
    if (createError != EACCES && createError != EPERM && createError != EROFS) {
      giveUp(createError);
    }
    // The folder is closed to new files, the file itself is not: it is overwritten in place,
    // but only once the new content is complete and room for it is reserved.
    mode_ = Mode::InPlace;
    fd_ = direct;
    oldSize_ = opened.st_size;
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

void FileReplacement::Abandon() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
  if (spill_ >= 0) close(spill_);
  spill_ = -1;
  staged_ = {};
  if (!temporary_.empty()) unlink(temporary_.c_str());
  temporary_.clear();
  ReleaseSlot(&slot_);
}

bool FileReplacement::Reserve() {
  const auto size = static_cast<off_t>(size_);
  int error = 0;
#ifdef FALLOC_FL_KEEP_SIZE
  // Allocated past the end, so that the file stays as it was if the room cannot be had.
  if (size == 0 || fallocate(fd_, FALLOC_FL_KEEP_SIZE, 0, size) == 0) return true;
  error = errno;
#else
  error = EOPNOTSUPP;
#endif
  if (Unsupported(error)) {
    // No reservation past the end here: the file grows to the new size (its old bytes kept)
    // and is cut back should that fail.
    if (size <= oldSize_) return true;
    error = posix_fallocate(fd_, oldSize_, size - oldSize_);
    if (error == 0) return true;
  }
  (void)!ftruncate(fd_, oldSize_);  // releases what was reserved on the way
  errno = error;
  return false;
}

void FileReplacement::Finish() {
  if (finished_) return;
  if (fd_ < 0) Fail(EBADF);
  if (mode_ == Mode::InPlace) {
    // The content is complete; the file is overwritten on Commit.
    finished_ = true;
    return;
  }
  // A device gets the content now, as one piece; it needs no flush to disk, and some refuse
  // one.
  if (mode_ == Mode::Direct && !CopyStaged(-1)) Fail(errno);
  if (mode_ == Mode::Replace && fsync(fd_) != 0) Fail(errno);
  // close() reports a failed write-back on some file systems (NFS, full quotas); check it too.
  const int fd = std::exchange(fd_, -1);
  if (close(fd) != 0) Fail(errno);
  finished_ = true;
}

void CommitTogether(std::span<FileReplacement* const> Files) {
  using Mode = FileReplacement::Mode;
  for (FileReplacement* file : Files)
    file->Finish();
  const auto renamed = [](const FileReplacement* File) { return File->mode_ == Mode::Replace; };
  const auto inPlace = [](const FileReplacement* File) { return File->mode_ == Mode::InPlace; };
  if (std::any_of(Files.begin(), Files.end(), renamed) &&
      std::getenv("QCP_FILE_WRITER_STOP_BEFORE_RENAME")) {
    raise(SIGSTOP);
  }
  // Room for the files overwritten in place, before anything changes.
  for (auto file = Files.begin(); file != Files.end(); ++file) {
    if (!inPlace(*file) || (*file)->Reserve()) continue;
    const int error = errno;
    for (auto reserved = Files.begin(); reserved != file; ++reserved) {
      if (inPlace(*reserved)) (void)!ftruncate((*reserved)->fd_, (*reserved)->oldSize_);
    }
    (*file)->Fail(error);
  }

  // An interrupt waits until all are in place or put back, and until a file being overwritten
  // in place is whole; a single rename needs no such wait.
  const bool anyInPlace = std::any_of(Files.begin(), Files.end(), inPlace);
  std::optional<CleanupSignalsBlocked> blocked;
  if (Files.size() > 1 || anyInPlace) blocked.emplace();
  // Each rename but the last that can fail keeps the way back: an exchange leaves the old file
  // under the temporary name, a new target can be renamed back.
  struct Renamed {
    FileReplacement* File;
    bool Exchanged;
    bool Undoable;
  };
  std::vector<Renamed> done;
  const auto putBack = [&done] {
    for (auto it = done.rbegin(); it != done.rend(); ++it) {
      if (it->Exchanged) {
        RenameWith(it->File->temporary_, it->File->target_, kExchange);
      } else if (it->Undoable) {
        rename(it->File->target_.c_str(), it->File->temporary_.c_str());
      } else {
        it->File->temporary_.clear();
        ReleaseSlot(&it->File->slot_);
      }
    }
  };
  const auto lastRename = std::find_if(Files.rbegin(), Files.rend(), renamed);
  for (FileReplacement* file : Files) {
    if (!renamed(file)) continue;
    const char* const from = file->temporary_.c_str();
    const char* const to = file->target_.c_str();
    Renamed step{file, false, false};
    bool moved;
    if (file == *lastRename && !anyInPlace) {
      moved = rename(from, to) == 0;
    } else {
      moved = RenameWith(from, to, kExchange) == 0;
      step.Exchanged = moved;
      // No target yet: a new file can be renamed back.
      const bool isNew = !moved && errno == ENOENT;
      if (isNew) moved = RenameWith(from, to, kNoReplace) == 0;
      // No exchange on this file system: an old file is replaced for good.
      if (!moved && (Unsupported(errno) || errno == EXDEV)) moved = rename(from, to) == 0;
      step.Undoable = step.Exchanged || (moved && isNew);
    }
    if (!moved) {
      const int error = errno;
      putBack();
      file->Fail(error);
    }
    done.push_back(step);
  }
  for (FileReplacement* file : Files) {
    if (!inPlace(file)) continue;
    if (!file->CopyStaged(0) || ftruncate(file->fd_, static_cast<off_t>(file->size_)) != 0 ||
        fsync(file->fd_) != 0 || close(std::exchange(file->fd_, -1)) != 0) {
      const int error = errno;
      putBack();
      file->Fail(error);
    }
  }

  // All in place: the old files that exchanges left under the temporary names go.
  for (const Renamed& step : done) {
    FileReplacement* const file = step.File;
    if (step.Exchanged) unlink(file->temporary_.c_str());
    file->temporary_.clear();
    ReleaseSlot(&file->slot_);
    SyncFolder(FolderOf(file->target_));
  }
  for (FileReplacement* file : Files) {
    file->Abandon();  // what is left: nameless staging files
    file->committed_ = true;
  }
}

namespace {

// What writing to `Name` reaches: the device and inode of an existing file or descriptor, or
// the folder and the name a new file would get.
struct OutputIdentity {
  dev_t Device = 0;
  ino_t Inode = 0;
  std::string NewName;
  bool operator==(const OutputIdentity&) const = default;
};

OutputIdentity IdentityOf(const std::string& Name) {
  int error = 0;
  int descriptor = -1;
  const std::string path = FollowLinks(Name, &error, &descriptor);
  struct stat st;
  if (descriptor >= 0 ? fstat(descriptor, &st) == 0 : stat(Name.c_str(), &st) == 0) {
    return {st.st_dev, st.st_ino, {}};
  }
  // Not there yet: the folder it would be made in, as far as it exists, and its name there.
  std::error_code ec;
  std::filesystem::path full = std::filesystem::absolute(path, ec);
  full = std::filesystem::weakly_canonical(full, ec).lexically_normal();
  if (stat(full.parent_path().c_str(), &st) == 0) return {st.st_dev, st.st_ino, full.filename()};
  return {0, 0, full.string()};
}

}  // namespace

bool SameOutputFile(const std::string& A, const std::string& B) {
  return IdentityOf(A) == IdentityOf(B);
}
