// The X cursor file reader on arbitrary bytes. It stays inside the input (ASan), frees what it
// takes (LSan), refuses only with CursorReadError at a byte of the file, and every image it gives
// is as cursor_image_checks.h says and no larger than the file could hold.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "cursor/cursor_reader.h"
#include "fuzz/cursor_image_checks.h"

namespace {

constexpr const char* kTarget = "fuzz_xcursor_reader";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  std::vector<XcursorFileImage> images;
  try {
    images = ReadXcursorFile(std::span<const std::uint8_t>(Data, Size));
  } catch (const CursorReadError& e) {
    if (e.Offset() > Size) FailCursorFuzz(kTarget, "a fault's offset past the file");
    return 0;
  }
  if (images.empty()) FailCursorFuzz(kTarget, "a file of no images was accepted");
  for (const XcursorFileImage& image : images) {
    CheckCursorImage(kTarget, image.Image, kMaxXcursorSide);
    if (image.Image.Picture.Pixels.size() * 4 > Size)
      FailCursorFuzz(kTarget, "more pixels than the file holds");
  }
  return 0;
}
