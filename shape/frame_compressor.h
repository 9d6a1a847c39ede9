// The writing side of the shape format: frame compression (pixel streams: shape/pixel_stream.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "shape/format.h"

// What the optimal parse charges for each command on top of its bytes, in eighths of a byte.
inline constexpr unsigned kCommandPrice = 4;

// A pixel stream (at most 65535 bytes, else std::length_error) -> compressed data that
// UncompressFrame expands back to exactly those bytes with Limit = their length. Chooses the
// command sequence of the least price (optimal parse) over the matches its match finder offers,
// a command's price being its bytes plus kCommandPrice eighths of a byte for the command
// itself, so that files decode faster for a few more bytes; it ends with the end command. Every
// copy starts reading before the write point (no back copy of distance 0); copies may overlap the
// bytes they write.
std::vector<std::uint8_t> CompressFrame(std::span<const std::uint8_t> Stream);
