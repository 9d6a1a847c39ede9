// Writing files so that a failure never destroys what was there: the new content goes to a
// temporary file beside the target, is flushed to disk, and only then is renamed over it.
//
// Targets:
// - A regular file, or none yet: replaced through a temporary file in the same folder. A
//   replaced file keeps its permission bits (and, where allowed, its owner and group); a new
//   one gets 0666 less the umask. A file the user may not write is refused before anything is
//   written.
// - A writable file in a folder that takes no temporary file: the new content is first
//   gathered complete (in memory, beyond kStagingBudget in a nameless file in TMPDIR), then
//   room for it is reserved in the file, and only then is the file overwritten and cut to
//   length. When the room cannot be had, the write is refused and the file stays byte for byte.
// - A symbolic link: the file it leads to is replaced; the link stays.
// - A name of an open descriptor (/dev/stdout, /dev/stderr, /dev/fd/N, /proc/self/fd/N, or a
//   link to one): written through that descriptor where it stands, whatever it leads to (a
//   file, also opened to append, a pipe, a terminal). The content is gathered complete first.
// - A device (/dev/null, /dev/full, a terminal): written directly once complete, every error
//   reported.
// - A FIFO, a socket or a folder reached by name: refused at once ("Is a named pipe"), never
//   waiting for a reader.
//
// A crash at any moment leaves the old file or the complete new one (and at worst a stray
// temporary file ".NAME.XXXXXX" beside it), except while a file is overwritten in place. SIGINT,
// SIGTERM and SIGHUP remove the temporary files of every unfinished replacement, then end the
// process as the signal does: the handler is installed on the first temporary file, for each
// of these signals whose disposition is still the default one. Failures throw EFCreateError
// with the text the user sees: Cannot create file "PATH". REASON
//
// Test seam: when the environment variable QCP_FILE_WRITER_STOP_BEFORE_RENAME is set, the
// process stops itself (SIGSTOP) once its temporary files are complete, just before they are
// renamed, so that a test can signal or kill it there.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

// Raised when a file cannot be created or written: "Cannot create file "PATH". REASON".
class EFCreateError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The content gathered in memory before it goes to a nameless file in TMPDIR, for the targets
// that are written only once the content is complete.
inline constexpr std::size_t kStagingBudget = std::size_t{16} << 20;

// One file being written. Open it, write the content in as many parts as needed, then Commit;
// destroyed without Commit (or after a failure) it removes its temporary file and leaves the
// target as it was. Files that belong together are committed with CommitTogether.
class FileReplacement {
 public:
  // Checks the target and opens where the bytes go; throws EFCreateError.
  explicit FileReplacement(std::string FileName);
  FileReplacement(const FileReplacement&) = delete;
  FileReplacement& operator=(const FileReplacement&) = delete;
  ~FileReplacement();

  // Appends `Bytes`; throws EFCreateError.
  void Write(std::span<const std::uint8_t> Bytes);

  // Writes `Bytes` at byte `Offset` of what was written so far, which must hold them (to fill in
  // a header once the rest is known); throws EFCreateError.
  void WriteAt(std::uint64_t Offset, std::span<const std::uint8_t> Bytes);

  // Flushes everything written to disk and closes the temporary file; a device or descriptor
  // gets the content now. Nothing is renamed or overwritten yet. Throws EFCreateError.
  void Finish();

  // Finishes if not done yet, then puts the new file in place of the target. Throws
  // EFCreateError; the target is then as it was.
  void Commit();

 private:
  enum class Mode { Replace, InPlace, Direct };
  friend void CommitTogether(std::span<FileReplacement* const> Files);

  [[noreturn]] void Fail(int Error);  // an errno value
  [[noreturn]] void Fail(const std::string& Reason);
  void Abandon();
  void Stage(std::span<const std::uint8_t> Bytes);
  bool CopyStaged(std::int64_t Offset);
  bool Reserve();

  std::string fileName_;  // as the caller named it, for messages
  std::string target_;    // the file to replace, symbolic links followed
  std::string temporary_;
  Mode mode_ = Mode::Replace;
  int slot_ = -1;  // where the signal handler finds temporary_
  int fd_ = -1;    // the temporary file (Replace), or the target itself
  bool finished_ = false;
  bool committed_ = false;
  std::uint64_t size_ = 0;  // the bytes written so far
  // InPlace: the target's size before, kept should the room for the new content not be had.
  off_t oldSize_ = 0;
  // InPlace and Direct: the content gathered so far, in memory or in a nameless file.
  std::vector<std::uint8_t> staged_;
  int spill_ = -1;
};

// Puts finished or unfinished `Files` in place together: all of them, or, when one fails, none
// (the ones already renamed are put back) and the error of that one is thrown. Only a crash
// between the renames leaves some renamed and some not (the old files then lie beside them as
// temporary files). A file overwritten in place comes last: once it is being overwritten, a
// failure may leave it damaged.
void CommitTogether(std::span<FileReplacement* const> Files);

// Whether writing to `A` and to `B` reaches the same file: the same device and inode however
// the names are spelled or linked (hard links, symbolic links, /dev/fd/N), or, for a file that
// is not there yet, the same name in the same folder.
bool SameOutputFile(const std::string& A, const std::string& B);

// Writes `Bytes` to `FileName` as one FileReplacement. Throws EFCreateError on failure.
void SaveBytesToFile(const std::string& FileName, std::span<const std::uint8_t> Bytes);
