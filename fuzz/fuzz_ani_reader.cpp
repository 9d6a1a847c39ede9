// The .ani reader on arbitrary bytes. It stays inside the input (ASan), frees what it takes
// (LSan), refuses only with CursorReadError at a byte of the file, and an animation it gives has
// frames of pictures, steps within the limit, each naming a frame that is there.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>

#include "cursor/cursor_reader.h"

namespace {

[[noreturn]] void Fail(const char* What) {
  std::fprintf(stderr, "fuzz_ani_reader: %s\n", What);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  AniCursor ani;
  try {
    ani = ReadAniFile(std::span<const std::uint8_t>(Data, Size));
  } catch (const CursorReadError& e) {
    if (e.Offset() > Size) Fail("a fault's offset past the file");
    return 0;
  }
  if (ani.Frames.empty() || ani.Steps.empty()) Fail("an animation of no frames or steps");
  if (ani.Steps.size() > kMaxAniSteps) Fail("more steps than the limit");
  for (const AniStep& step : ani.Steps)
    if (step.Frame >= ani.Frames.size()) Fail("a step past the frames");
  for (const std::vector<CursorImage>& frame : ani.Frames) {
    if (frame.empty()) Fail("a frame of no pictures");
    for (const CursorImage& image : frame)
      if (image.Picture.Pixels.size() !=
          std::size_t(image.Picture.Width) * std::size_t(image.Picture.Height))
        Fail("pixel count differs from width times height");
  }
  return 0;
}
