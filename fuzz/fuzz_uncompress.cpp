// UncompressFrame on arbitrary compressed data and limit. It must never read outside the source
// (an exact-size heap block) or touch Dest outside its first Limit bytes (guard bytes on both
// sides), must report results inside their ranges, and must agree byte for byte with the
// byte-at-a-time reference decoder, failures included.
//
// Input: byte 0 holds the output's alignment (bits 0-1), whether Dest starts out zeroed
// (bit 2; otherwise a pattern) and which fast loop decodes (bits 3-4: the chosen one, the
// portable one, the masked one, the chosen one); bytes 1-2 hold Limit (16 bit, little-endian);
// the rest is the compressed data.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "shape/frame_decompressor.h"
#include "tests/support/reference_decoder.h"

namespace {

constexpr std::size_t kGuard = 64;

std::uint8_t Before(std::size_t I, bool Zeroed) {
  return Zeroed ? 0 : (I * 167 + 13) & 0xFF;
}

void Check(bool Condition) {
  if (!Condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  if (Size < 3) return 0;
  const std::size_t align = Data[0] & 3;
  const bool zeroed = Data[0] & 4;
  constexpr DecodeLoop kLoops[] = {DecodeLoop::Chosen, DecodeLoop::Portable, DecodeLoop::Masked,
                                   DecodeLoop::Chosen};
  const DecodeLoop loop = kLoops[Data[0] >> 3 & 3];
  const std::size_t limit = Data[1] | Data[2] << 8;
  const std::size_t length = Size - 3;
  const auto source = std::make_unique<std::uint8_t[]>(length);
  std::memcpy(source.get(), Data + 3, length);

  const std::size_t total = kGuard + align + limit + kGuard;
  std::vector<std::uint8_t> fast(total), slow(total);
  for (std::size_t i = 0; i < total; ++i)
    fast[i] = slow[i] = Before(i, zeroed);

  const DecodeResult got =
      UncompressFrame(source.get(), length, &fast[kGuard + align], limit, loop);
  Check(got.Written <= limit);
  Check(got.Ok() || got.SourceOffset <= length);
  // Nothing before the output changes, nor anything from the result's count on.
  for (std::size_t i = 0; i < kGuard + align; ++i)
    Check(fast[i] == Before(i, zeroed));
  for (std::size_t i = kGuard + align + got.Written; i < total; ++i)
    Check(fast[i] == Before(i, zeroed));

  const DecodeResult want =
      ReferenceUncompressFrame(source.get(), length, &slow[kGuard + align], limit);
  Check(got.Status == want.Status);
  Check(got.Written == want.Written);
  Check(got.SourceOffset == want.SourceOffset);
  Check(fast == slow);
  return 0;
}
