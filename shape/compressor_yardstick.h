// A yardstick for the frame compressor, for tests, fuzz targets and benchmarks only: no program
// calls it. It lives in the compressor's source because it shares its match finder.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

// CompressFrame with a greedy parse (the longest match first) over the same matches: the
// optimal parse must never come out at a higher price.
std::vector<std::uint8_t> CompressFrameGreedy(std::span<const std::uint8_t> Stream);

// The price that the optimal parse keeps least, of a well-formed command stream: 8 for each of
// its bytes but the end command, and kCommandPrice for each command before it.
std::uint64_t ParsePrice(std::span<const std::uint8_t> Compressed);
