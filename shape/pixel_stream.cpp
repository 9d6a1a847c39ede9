/*
 * Turns palette indices into a pixel stream in one forward pass.
 */
#include "shape/pixel_stream.h"

std::vector<std::uint8_t> EncodePixelStream(std::span<const std::uint8_t> Indices) {
  std::vector<std::uint8_t> stream;
  stream.reserve(Indices.size());
  for (std::size_t i = 0; i < Indices.size();) {
    if (Indices[i] != 0) {
      stream.push_back(Indices[i++]);
      continue;
    }
    std::size_t run = 1;
    // The cap keeps the count in one byte: 300 zeros become 0, 255, 0, 45.
    while (run < kMaxZeroRun && i + run < Indices.size() && Indices[i + run] == 0)
      ++run;
    stream.push_back(0);
    stream.push_back(static_cast<std::uint8_t>(run));
    i += run;
  }
  return stream;
}
