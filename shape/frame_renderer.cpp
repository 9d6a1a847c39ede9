#include "shape/frame_renderer.h"

#include "shape/frame_renderer_impl.h"

std::int32_t BringFrameIndexIntoRange(std::int32_t FrameIndex, int FrameCount) {
  // Two signed comparisons in this order; n - 1 is computed in 64 bits so that no count
  // overflows it.
  const std::int64_t last = std::int64_t{FrameCount} - 1;
  if (FrameIndex > last) FrameIndex = 0;
  if (FrameIndex < 0) FrameIndex = static_cast<std::int32_t>(last);
  return FrameIndex;
}

void DrawFrame(const FileImage* ShapeFile, const TColor* Palette, std::int32_t FrameIndex,
               TBitmap* Bitmap, const FrameFailureReport& Report) {
  DrawFrameInto(ShapeFile, Palette, FrameIndex, *Bitmap, Report);
}
