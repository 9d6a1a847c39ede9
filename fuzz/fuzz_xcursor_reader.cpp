// The X cursor file reader on arbitrary bytes. It stays inside the input (ASan), frees what it
// takes (LSan), refuses only with CursorReadError at a byte of the file, and every image it gives
// is as large as it says, no larger than the file could hold, its hotspot inside, a fully
// transparent pixel 0.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>

#include "cursor/cursor_reader.h"

namespace {

[[noreturn]] void Fail(const char* What) {
  std::fprintf(stderr, "fuzz_xcursor_reader: %s\n", What);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  std::vector<XcursorFileImage> images;
  try {
    images = ReadXcursorFile(std::span<const std::uint8_t>(Data, Size));
  } catch (const CursorReadError& e) {
    if (e.Offset() > Size) Fail("a fault's offset past the file");
    return 0;
  }
  if (images.empty()) Fail("a file of no images was accepted");
  for (const XcursorFileImage& image : images) {
    const CursorPicture& p = image.Image.Picture;
    if (p.Width < 1 || p.Height < 1 || p.Width > kMaxXcursorSide || p.Height > kMaxXcursorSide)
      Fail("an image's size outside the limits");
    if (p.Pixels.size() != std::size_t(p.Width) * std::size_t(p.Height))
      Fail("pixel count differs from width times height");
    if (p.Pixels.size() * 4 > Size) Fail("more pixels than the file holds");
    if (image.Image.Hotspot.X < 0 || image.Image.Hotspot.Y < 0 ||
        image.Image.Hotspot.X >= p.Width || image.Image.Hotspot.Y >= p.Height)
      Fail("a hotspot outside its image");
    for (std::uint32_t pixel : p.Pixels)
      if (pixel >> 24 == 0 && pixel != 0) Fail("a transparent pixel keeps a colour");
  }
  return 0;
}
