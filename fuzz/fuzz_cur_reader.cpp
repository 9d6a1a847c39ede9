// The .cur reader on arbitrary bytes. It stays inside the input (ASan), frees what it takes
// (LSan), refuses only with CursorReadError, and every picture it gives is as large as it says,
// within the limits, its hotspot inside, a fully transparent pixel 0. A read with a budget of one
// pixel fewer than the accepted pictures hold must be refused for its pixels.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <vector>

#include "cursor/cursor_reader.h"

namespace {

[[noreturn]] void Fail(const char* What) {
  std::fprintf(stderr, "fuzz_cur_reader: %s\n", What);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  const std::span<const std::uint8_t> file(Data, Size);
  std::vector<CursorImage> images;
  try {
    images = ReadCurFile(file);
  } catch (const CursorReadError& e) {
    if (e.Offset() > Size) Fail("a fault's offset past the file");
    return 0;
  }
  if (images.empty()) Fail("a file of no pictures was accepted");
  std::uint64_t pixels = 0;
  for (const CursorImage& image : images) {
    const CursorPicture& p = image.Picture;
    if (p.Width < 1 || p.Height < 1 || p.Width > kMaxWindowsCursorSide ||
        p.Height > kMaxWindowsCursorSide)
      Fail("a picture's size outside the limits");
    if (p.Pixels.size() != std::size_t(p.Width) * std::size_t(p.Height))
      Fail("pixel count differs from width times height");
    if (image.Hotspot.X < 0 || image.Hotspot.Y < 0 || image.Hotspot.X >= p.Width ||
        image.Hotspot.Y >= p.Height)
      Fail("a hotspot outside its picture");
    for (std::uint32_t pixel : p.Pixels)
      if (pixel >> 24 == 0 && pixel != 0) Fail("a transparent pixel keeps a colour");
    pixels += p.Pixels.size();
  }
  CursorPixelBudget budget(pixels - 1);
  try {
    ReadCurFile(file, 0, budget);
    Fail("read beyond its pixel budget");
  } catch (const CursorReadError& e) {
    if (e.Fault() != CursorFault::kTooManyPixels) Fail("a budget read refused for another fault");
  }
  return 0;
}
