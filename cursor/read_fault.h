// What the cursor readers share to refuse a file: for their own .cpp files only.
#pragma once

#include <cstdint>
#include <string>

#include "cursor/cursor_reader.h"

namespace cursor_read {

[[noreturn]] inline void Refuse(CursorFault Fault, std::uint64_t Offset,
                                const std::string& Detail) {
  throw CursorReadError(Fault, Offset, Detail);
}

inline std::string Num(std::uint64_t V) {
  return std::to_string(V);
}

}  // namespace cursor_read
