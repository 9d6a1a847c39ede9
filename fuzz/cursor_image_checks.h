// What every picture that a cursor reader accepts must be, for the cursor readers' fuzz targets:
// as large as it says, within MaxSide a side, its hotspot inside, a fully transparent pixel 0.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "cursor/cursor_reader.h"

[[noreturn]] inline void FailCursorFuzz(const char* Target, const char* What) {
  std::fprintf(stderr, "%s: %s\n", Target, What);
  std::abort();
}

inline void CheckCursorImage(const char* Target, const CursorImage& Image, int MaxSide) {
  const CursorPicture& p = Image.Picture;
  if (p.Width < 1 || p.Height < 1 || p.Width > MaxSide || p.Height > MaxSide)
    FailCursorFuzz(Target, "a picture's size outside the limits");
  if (p.Pixels.size() != std::size_t(p.Width) * std::size_t(p.Height))
    FailCursorFuzz(Target, "pixel count differs from width times height");
  if (Image.Hotspot.X < 0 || Image.Hotspot.Y < 0 || Image.Hotspot.X >= p.Width ||
      Image.Hotspot.Y >= p.Height)
    FailCursorFuzz(Target, "a hotspot outside its picture");
  for (std::uint32_t pixel : p.Pixels)
    if (pixel >> 24 == 0 && pixel != 0)
      FailCursorFuzz(Target, "a transparent pixel keeps a colour");
}
