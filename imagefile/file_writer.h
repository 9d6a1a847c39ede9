// Writing a file image to a named file, with the message the user sees when it fails.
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

// Writes `Bytes` to `FileName`, creating it or emptying an existing one, and checks every write
// and the close. Throws EFCreateError on failure; a regular file that a failed write cut short is
// removed, and a file that could not be opened is never touched.
void SaveBytesToFile(const std::string& FileName, std::span<const std::uint8_t> Bytes);
