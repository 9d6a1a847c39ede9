// Writing a command's output bytes to a file.
#pragma once

#include <cstdint>
#include <span>
#include <string>

// Writes `Bytes` to `FileName`, creating it or emptying an existing one, and checks every write
// and the close. Throws EFCreateError ("Cannot create file "PATH". REASON", the path made
// absolute) on failure, as the bitmap's writer does; like it, a regular file cut short by a
// failed write is removed, and a file that could not be opened is never touched.
void WriteBytesToFile(const std::string& FileName, std::span<const std::uint8_t> Bytes);
