// The .cur reader on arbitrary bytes. It stays inside the input (ASan), frees what it takes
// (LSan), refuses only with CursorReadError at a byte of the file, and every picture it gives is
// as cursor_image_checks.h says. A read with a budget of one pixel fewer than the accepted
// pictures hold must be refused for its pixels.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "cursor/cursor_reader.h"
#include "fuzz/cursor_image_checks.h"

namespace {

constexpr const char* kTarget = "fuzz_cur_reader";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  const std::span<const std::uint8_t> file(Data, Size);
  std::vector<CursorImage> images;
  try {
    images = ReadCurFile(file);
  } catch (const CursorReadError& e) {
    if (e.Offset() > Size) FailCursorFuzz(kTarget, "a fault's offset past the file");
    return 0;
  }
  if (images.empty()) FailCursorFuzz(kTarget, "a file of no pictures was accepted");
  std::uint64_t pixels = 0;
  for (const CursorImage& image : images) {
    CheckCursorImage(kTarget, image, kMaxWindowsCursorSide);
    pixels += image.Picture.Pixels.size();
  }
  CursorPixelBudget budget(pixels - 1);
  try {
    ReadCurFile(file, 0, budget);
    FailCursorFuzz(kTarget, "read beyond its pixel budget");
  } catch (const CursorReadError& e) {
    if (e.Fault() != CursorFault::kTooManyPixels)
      FailCursorFuzz(kTarget, "a budget read refused for another fault");
  }
  return 0;
}
