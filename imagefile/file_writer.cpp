// What the systems share of the file writer: the error text, gathering the content and the
// order of the steps. The system calls are in file_writer_posix.cpp and file_writer_win32.cpp.
#include "imagefile/file_writer.h"

#include <algorithm>
#include <cerrno>
#include <system_error>
#include <vector>

#include "imagefile/file_writer_system.h"

using namespace file_writer_system;

// Both overloads build the text as Cannot create file "PATH". REASON; the one below only turns an
// errno value into the reason.
[[noreturn]] void file_writer_system::ThrowCreateError(const std::string& FileName,
                                                       const std::string& Reason) {
  throw EFCreateError("Cannot create file \"" + ShownName(FileName) + "\". " + Reason);
}

[[noreturn]] void file_writer_system::ThrowCreateError(const std::string& FileName, int Error) {
  ThrowCreateError(FileName, std::generic_category().message(Error));
}

FileReplacement::~FileReplacement() {
  // After a failure this runs Abandon a second time, which is harmless because Abandon resets each
  // handle and name it releases.
  if (!committed_) Abandon();
}

void FileReplacement::Fail(int Error) {
  // The cleanup may change errno, but Error was passed by value, so the message still gives the
  // first cause.
  Abandon();
  ThrowCreateError(fileName_, Error);
}

void FileReplacement::Fail(const std::string& Reason) {
  Abandon();
  ThrowCreateError(fileName_, Reason);
}

void FileReplacement::Stage(std::span<const std::uint8_t> Bytes) {
  // Content of exactly kStagingBudget bytes stays in memory; one byte more moves it all to the
  // nameless file, where later parts follow.
  if (spill_ < 0 && staged_.size() + Bytes.size() > kStagingBudget) {
    spill_ = CreateNamelessFile();
    if (spill_ < 0) Fail(errno);
    // The bytes gathered so far go first, so that the file keeps the order of the writes.
    if (!WriteAll(spill_, staged_)) Fail(errno);
    staged_ = {};
  }
  if (spill_ >= 0) {
    if (!WriteAll(spill_, Bytes)) Fail(errno);
  } else {
    staged_.insert(staged_.end(), Bytes.begin(), Bytes.end());
  }
}

void FileReplacement::Write(std::span<const std::uint8_t> Bytes) {
  // An in-place target keeps its descriptor open after Finish, so finished_ must be tested too.
  if (fd_ < 0 || finished_) Fail(EBADF);
  if (mode_ == Mode::Replace) {
    if (!WriteAll(fd_, Bytes)) Fail(errno);
  } else {
    Stage(Bytes);
  }
  size_ += Bytes.size();
}

void FileReplacement::WriteAt(std::uint64_t Offset, std::span<const std::uint8_t> Bytes) {
  if (fd_ < 0 || finished_) Fail(EBADF);
  // Subtracting avoids overflow in Offset + size: with 100 bytes written, 8 bytes at 96 exceed the
  // 4 left and are refused.
  if (Offset > size_ || Bytes.size() > size_ - Offset) Fail(EINVAL);
  const auto at = static_cast<std::int64_t>(Offset);
  if (mode_ == Mode::Replace) {
    // A positioned write leaves the file position alone, so the next Write still appends.
    if (!WriteAll(fd_, Bytes, at)) Fail(errno);
  } else if (spill_ >= 0) {
    if (!WriteAll(spill_, Bytes, at)) Fail(errno);
  } else {
    std::copy(Bytes.begin(), Bytes.end(), staged_.begin() + static_cast<std::ptrdiff_t>(Offset));
  }
}

bool FileReplacement::CopyStaged(std::int64_t Offset) {
  // A negative Offset writes at the descriptor's current position, as pipes and append need.
  if (spill_ < 0) return WriteAll(fd_, staged_, Offset);
  std::vector<std::uint8_t> buffer(std::size_t{1} << 20);
  for (std::uint64_t done = 0; done < size_;) {
    const std::int64_t n = ReadAt(spill_, buffer.data(), buffer.size(), done);
    if (n <= 0) {
      // The spill ended before size_ bytes; a read of 0 sets no errno, yet callers report it.
      if (n == 0) errno = EIO;
      return false;
    }
    const auto part = std::span(buffer).first(static_cast<std::size_t>(n));
    if (!WriteAll(fd_, part, Offset < 0 ? -1 : Offset + static_cast<std::int64_t>(done))) {
      return false;
    }
    done += static_cast<std::uint64_t>(n);
  }
  return true;
}

void FileReplacement::Commit() {
  FileReplacement* const self = this;
  CommitTogether(std::span(&self, 1));
}

void SaveBytesToFile(const std::string& FileName, std::span<const std::uint8_t> Bytes) {
  FileReplacement file(FileName);
  file.Write(Bytes);
  file.Commit();
}
