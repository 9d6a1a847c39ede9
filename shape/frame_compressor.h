// The writing side of the shape format: pixel streams, frame compression, whole shape files.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "platform/color.h"

// Palette indices of a frame, row-major, Width * Height of them -> its pixel stream: indices
// 1-255 as themselves, index 0 as zero runs (0, count 1-255) that go on across rows.
std::vector<std::uint8_t> EncodePixelStream(std::span<const std::uint8_t> Indices);

// A pixel stream (at most 65535 bytes) -> compressed data that UncompressFrame expands back to
// exactly those bytes with Limit = their length. Chooses the command sequence with the fewest
// bytes (optimal parse), ending with the end command.
std::vector<std::uint8_t> CompressFrame(std::span<const std::uint8_t> Stream);

// The same with a greedy parse (longest match first): the yardstick for CompressFrame.
std::vector<std::uint8_t> CompressFrameGreedy(std::span<const std::uint8_t> Stream);
