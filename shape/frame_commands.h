// The commands of a frame's compressed data: the one place their bytes are named, for the
// decompressor's two loops and the compressor alike.
//
// One command byte, then its operands (16-bit numbers little-endian):
//   0x00-0x7F  back copy   count (cmd >> 4) + 3, distance (cmd & 0x0F) * 256 + next byte
//   0x80       end
//   0x81-0xBF  literal run count cmd & 0x3F, the literal bytes follow
//   0xC0-0xFD  short copy  count (cmd & 0x3F) + 3, 16-bit absolute output position
//   0xFE       fill        16-bit count, value byte
//   0xFF       long copy   16-bit count, 16-bit absolute output position
// Every count is cut to the room left in the output. Copies run forward byte by byte, so an
// overlapping copy repeats a pattern (distance 1 repeats the last byte).
#pragma once

#include <cstddef>
#include <cstdint>

namespace frame_command {

// Command bytes: a command is the first of these ranges its byte falls below.
inline constexpr std::uint8_t kLiteralBase = 0x80;    // below: back copy; above: literal run
inline constexpr std::uint8_t kEnd = 0x80;            // the literal run of no bytes
inline constexpr std::uint8_t kShortCopyBase = 0xC0;  // up to 0xFD
inline constexpr std::uint8_t kFill = 0xFE;
inline constexpr std::uint8_t kLongCopy = 0xFF;

// Fields of the command byte.
inline constexpr unsigned kCountMask = 0x3F;         // literal run, short copy
inline constexpr unsigned kBackCountShift = 4;       // back copy: count - 3 in bits 4-6
inline constexpr unsigned kBackDistanceMask = 0x0F;  // back copy: distance bits 8-11

// Counts and reach.
inline constexpr int kMinCopy = 3;  // added to a back or short copy's count field
inline constexpr int kMaxLiteral = 63;
inline constexpr int kMaxBackCopy = 10;
inline constexpr int kMaxBackDistance = 4095;
inline constexpr int kMaxShortCopy = 64;

// Sizes in bytes, operands included (a literal run adds its bytes to kLiteralRunSize).
inline constexpr int kBackCopySize = 2;
inline constexpr int kLiteralRunSize = 1;
inline constexpr int kShortCopySize = 3;
inline constexpr int kFillSize = 4;
inline constexpr int kLongCopySize = 5;

// The size of the command whose byte is `Op`, its literal bytes included (the end command: 1).
constexpr std::size_t CommandSize(std::uint8_t Op) {
  return Op < kLiteralBase     ? kBackCopySize
         : Op < kShortCopyBase ? kLiteralRunSize + (Op & kCountMask)
         : Op < kFill          ? kShortCopySize
         : Op == kFill         ? kFillSize
                               : kLongCopySize;
}

}  // namespace frame_command
