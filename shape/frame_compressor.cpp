#include "shape/frame_compressor.h"

// Placeholder: the compressor is being written.
std::vector<std::uint8_t> EncodePixelStream(std::span<const std::uint8_t>) { return {}; }
std::vector<std::uint8_t> CompressFrame(std::span<const std::uint8_t>) { return {0x80}; }
std::vector<std::uint8_t> CompressFrameGreedy(std::span<const std::uint8_t>) { return {0x80}; }
