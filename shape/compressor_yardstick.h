// A yardstick for the frame compressor, for tests, fuzz targets and benchmarks only: no program
// calls it. It lives in the compressor's source because it shares its match finder.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

// CompressFrame with a greedy parse (the longest match first) over the same matches: the
// optimal parse must never come out longer.
std::vector<std::uint8_t> CompressFrameGreedy(std::span<const std::uint8_t> Stream);
