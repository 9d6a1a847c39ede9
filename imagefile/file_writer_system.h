// The file writer's calls that differ per system, for the logic the systems share
// (file_writer.cpp): file_writer_posix.cpp and file_writer_win32.cpp. Descriptors are the C
// library's (on Windows, over the system's handles).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace file_writer_system {

// Throws EFCreateError: Cannot create file "NAME". REASON (an errno value's words, or `Reason`).
[[noreturn]] void ThrowCreateError(const std::string& FileName, const std::string& Reason);
[[noreturn]] void ThrowCreateError(const std::string& FileName, int Error);

// The name as the user is shown it: absolute and normalised where it can be.
std::string ShownName(const std::string& FileName);

// Writes all of `Bytes`, at `Offset` or, when it is negative, where the file stands; false with
// errno set when the system takes no more.
bool WriteAll(int Fd, std::span<const std::uint8_t> Bytes, std::int64_t Offset = -1);

// Reads up to `Count` bytes at `Offset`: the number read, 0 at the end, -1 with errno set.
std::int64_t ReadAt(int Fd, std::uint8_t* Into, std::size_t Count, std::uint64_t Offset);

// A file with no name (or one gone once closed) in the folder of temporary files, for content
// too large to gather in memory; -1 with errno set.
int CreateNamelessFile();

#ifndef _WIN32
// Flushes a folder's entries (a rename in it) to disk, where the system lets it.
void SyncFolder(const std::string& Folder);

// Renames `From` to `To` with `Flags`: kExchange (the two swap names) or kNoReplace (only when
// `To` does not exist yet); -1 with errno set, EINVAL where the system or the file system has no
// such rename.
inline constexpr unsigned kExchange = 1 << 1, kNoReplace = 1 << 0;
int RenameWith(const std::string& From, const std::string& To, unsigned Flags);

// Whether `Error`, from RenameWith, says the rename is not to be had here.
bool Unsupported(int Error);
#endif

}  // namespace file_writer_system
