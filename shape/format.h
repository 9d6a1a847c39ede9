// The shape file format's limits and its little-endian byte helpers. Header-only and without
// dependencies, so the image-file writers share the byte helpers without linking the core.
//
// Shape file (every number little-endian and unsigned):
//   offset 0: FrameCount (16 bit)
//   offset 2: FrameOffsets[FrameCount] (32 bit each), counted from offset 2
//   frame record at FrameOffsets[i] + 2:
//     +3 Width (16 bit), +5 Height (8 bit), +8 StreamLength (16 bit), +10 compressed data
// Palette file: 256 entries of (red, green, blue), 6 bits a component.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

inline constexpr std::size_t kMaxFrameCount = 65535;    // FrameCount is 16-bit
inline constexpr int kMaxFrameWidth = 65535;            // Width is 16-bit
inline constexpr int kMaxFrameHeight = 255;             // Height is 8-bit
inline constexpr std::size_t kMaxStreamLength = 65535;  // StreamLength is 16-bit

inline constexpr std::size_t kShapeHeaderSize = 2;    // FrameCount
inline constexpr std::size_t kOffsetEntrySize = 4;    // one FrameOffsets entry
inline constexpr std::size_t kRecordHeaderSize = 10;  // fields before the compressed data
inline constexpr std::size_t kRecordWidthAt = 3;
inline constexpr std::size_t kRecordHeightAt = 5;
inline constexpr std::size_t kRecordStreamLengthAt = 8;

inline constexpr int kPaletteEntries = 256;
inline constexpr std::size_t kPaletteFileSize = 3 * kPaletteEntries;

// Little-endian reads: the 16 or 32 bits at `P` (2 or 4 readable bytes).
constexpr std::uint32_t ReadU16(const std::uint8_t* P) {
  return std::uint32_t{P[0]} | std::uint32_t{P[1]} << 8;
}

constexpr std::uint32_t ReadU32(const std::uint8_t* P) {
  return ReadU16(P) | ReadU16(P + 2) << 16;
}

// The 64 bits at `P` (8 readable bytes), in one load.
inline std::uint64_t ReadU64(const std::uint8_t* P) {
  std::uint64_t v;
  std::memcpy(&v, P, sizeof v);
  if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap64(v);
  return v;
}

// The low 16 or all 32 bits of `V` into bytes At ... At + 1 (or + 3) of `Out`, which holds them.
inline void PutU16(std::vector<std::uint8_t>& Out, std::size_t At, std::uint32_t V) {
  Out[At] = static_cast<std::uint8_t>(V);
  Out[At + 1] = static_cast<std::uint8_t>(V >> 8);
}

inline void PutU32(std::vector<std::uint8_t>& Out, std::size_t At, std::uint32_t V) {
  PutU16(Out, At, V);
  PutU16(Out, At + 2, V >> 16);
}

// The same, added at the end of `Out`.
inline void AppendU16(std::vector<std::uint8_t>& Out, std::uint32_t V) {
  Out.push_back(static_cast<std::uint8_t>(V));
  Out.push_back(static_cast<std::uint8_t>(V >> 8));
}

inline void AppendU32(std::vector<std::uint8_t>& Out, std::uint32_t V) {
  AppendU16(Out, V);
  AppendU16(Out, V >> 16);
}
