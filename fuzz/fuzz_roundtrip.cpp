// Compress then decompress: any byte string (cut to the longest pixel stream a record holds)
// must come back exactly, from a command stream whose price is never above the greedy parse's.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <span>
#include <vector>

#include "shape/compressor_yardstick.h"
#include "shape/frame_compressor.h"
#include "shape/frame_decompressor.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  const std::span<const std::uint8_t> stream(Data,
                                             Size < kMaxStreamLength ? Size : kMaxStreamLength);
  const std::vector<std::uint8_t> compressed = CompressFrame(stream);

  // Other bytes in the output to start with, so a copy of unwritten bytes shows; a guard after.
  std::vector<std::uint8_t> out(stream.size() + 16, 0xA5);
  const DecodeResult r =
      UncompressFrame(compressed.data(), compressed.size(), out.data(), stream.size());
  if (!r.Ok() || r.Written != stream.size() ||
      (!stream.empty() && std::memcmp(out.data(), stream.data(), stream.size()) != 0)) {
    std::fprintf(stderr, "round trip failed: %s, %zu of %zu bytes\n",
                 r.Ok() ? "wrong bytes" : DescribeDecodeFailure(r).c_str(), r.Written,
                 stream.size());
    std::abort();
  }
  for (std::size_t i = stream.size(); i < out.size(); ++i)
    if (out[i] != 0xA5) std::abort();
  if (compressed.back() != 0x80) std::abort();
  if (ParsePrice(compressed) > ParsePrice(CompressFrameGreedy(stream))) {
    std::fprintf(stderr, "optimal parse dearer than greedy\n");
    std::abort();
  }
  return 0;
}
