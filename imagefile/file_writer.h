// Writing files so that a failure never destroys what was there: the new content goes to a
// temporary file beside the target, is flushed to disk, and only then is renamed over it.
//
// Targets:
// - A regular file, or none yet: replaced through a temporary file in the same folder. A
//   replaced file keeps its permission bits (and, where allowed, its owner and group); a new
//   one gets 0666 less the umask. A file the user may not write is refused before anything is
//   written. When the folder does not let us create the temporary file but the file itself is
//   writable, the file is written in place instead.
// - A symbolic link: the file it leads to is replaced; the link stays.
// - A device (/dev/null, /dev/full, a terminal): written directly, every error reported.
// - A FIFO, a socket or a folder: refused at once ("Is a named pipe"), never waiting for a
//   reader.
//
// A crash at any moment leaves the old file or the complete new one (and at worst a stray
// temporary file ".NAME.XXXXXX" beside it). Failures throw EFCreateError with the text the
// user sees: Cannot create file "PATH". REASON
//
// Test seam: when the environment variable QCP_FILE_WRITER_STOP_BEFORE_RENAME is set, the
// process stops itself (SIGSTOP) once a temporary file is complete, just before the rename, so
// that a test can kill it there.
#pragma once

#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>

// Raised when a file cannot be created or written: "Cannot create file "PATH". REASON".
class EFCreateError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// One file being written. Open it, write the content in as many parts as needed, then Commit;
// destroyed without Commit (or after a failure) it removes its temporary file and leaves the
// target as it was. For two files that belong together, Finish both before committing either.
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
  // a header once the rest is known); throws EFCreateError, also for a device that cannot seek.
  void WriteAt(std::uint64_t Offset, std::span<const std::uint8_t> Bytes);

  // Flushes everything written to disk and closes the file; nothing is renamed yet. Throws
  // EFCreateError.
  void Finish();

  // Finishes if not done yet, then puts the new file in place of the target. Throws
  // EFCreateError; the target is then as it was.
  void Commit();

 private:
  enum class Mode { Replace, InPlace, Direct };
  [[noreturn]] void Fail(int Error);
  void Abandon();

  std::string fileName_;  // as the caller named it, for messages
  std::string target_;    // the file to replace, symbolic links followed
  std::string temporary_;
  Mode mode_ = Mode::Replace;
  int fd_ = -1;
  bool finished_ = false;
  bool committed_ = false;
};

// Writes `Bytes` to `FileName` as one FileReplacement. Throws EFCreateError on failure.
void SaveBytesToFile(const std::string& FileName, std::span<const std::uint8_t> Bytes);
