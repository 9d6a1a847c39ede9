// The file system calls of the data readers, one implementation per system the build is for:
// file_system_posix.cpp and file_system_win32.cpp. Names are UTF-8 on every system.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

enum class FileKind { Regular, Folder, Other };

// A file opened for reading; closed when destroyed.
class InputFile {
 public:
  InputFile() = default;
  ~InputFile();
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;

  // Opens `FileName` for reading, without waiting should it name a FIFO or a device. On failure
  // returns false with the system's reason in `*Reason`, and `*NotFound` true when no file has
  // that name.
  bool Open(const std::string& FileName, std::string* Reason, bool* NotFound);

  // What the open file is, and its size in bytes; false with the reason on failure.
  bool Describe(FileKind* Kind, std::uint64_t* Size, std::string* Reason) const;

  // Reads up to `Count` bytes into `Into`: the number read, 0 at the end of the file, or -1
  // with the reason.
  std::int64_t Read(std::uint8_t* Into, std::size_t Count, std::string* Reason);

 private:
  std::intptr_t handle_ = -1;  // a descriptor, or a HANDLE on Windows
};

// What `FileName` reaches now (through symbolic links), and its size in bytes (0 for what is not
// a regular file); false when it reaches nothing. Needs no right to read the file.
bool LookUpFile(const std::string& FileName, FileKind* Kind, std::uint64_t* Size);

// Whether the folder holds an entry of exactly that name (a dangling symbolic link counts).
bool NameExists(const std::string& FileName);

// The first entry of `FileName`'s folder, in byte order, whose name matches its last component
// ignoring letter case (ASCII case on POSIX systems; on Windows as its file systems compare
// names); empty when there is none.
std::string FindCaseInsensitiveMatch(const std::string& FileName);
