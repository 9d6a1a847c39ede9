// The .ani reader on arbitrary bytes. It stays inside the input (ASan), frees what it takes
// (LSan), refuses only with CursorReadError at a byte of the file, and an animation it gives has
// frames of pictures as cursor_image_checks.h says, steps within the limit, each naming a frame
// that is there.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "cursor/cursor_reader.h"
#include "fuzz/cursor_image_checks.h"

namespace {

constexpr const char* kTarget = "fuzz_ani_reader";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  AniCursor ani;
  try {
    ani = ReadAniFile(std::span<const std::uint8_t>(Data, Size));
  } catch (const CursorReadError& e) {
    if (e.Offset() > Size) FailCursorFuzz(kTarget, "a fault's offset past the file");
    return 0;
  }
  if (ani.Frames.empty() || ani.Steps.empty())
    FailCursorFuzz(kTarget, "an animation of no frames or steps");
  if (ani.Steps.size() > kMaxAniSteps) FailCursorFuzz(kTarget, "more steps than the limit");
  for (const AniStep& step : ani.Steps)
    if (step.Frame >= ani.Frames.size()) FailCursorFuzz(kTarget, "a step past the frames");
  for (const std::vector<CursorImage>& frame : ani.Frames) {
    if (frame.empty()) FailCursorFuzz(kTarget, "a frame of no pictures");
    for (const CursorImage& image : frame)
      CheckCursorImage(kTarget, image, kMaxWindowsCursorSide);
  }
  return 0;
}
