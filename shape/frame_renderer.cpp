/*
 * Forwards each call to the matching DrawFrameInto template, instantiated here for TBitmap.
 */
#include "shape/frame_renderer.h"

#include "shape/frame_renderer_impl.h"

void DrawFrame(const FileImage* ShapeFile, const TColor* Palette, std::int32_t FrameIndex,
               TBitmap* Bitmap, const FrameFailureReport& Report) {
  // Bitmap is dereferenced unchecked, so unlike ShapeFile and Palette it must not be null.
  DrawFrameInto(ShapeFile, Palette, FrameIndex, *Bitmap, Report);
}

void DrawFrame(const FileImage* ShapeFile, const TColor* Palette, std::int32_t FrameIndex,
               TBitmap* Bitmap, const FrameFailureReport& Report, FrameDecoder& Decoder) {
  DrawFrameInto(ShapeFile, Palette, FrameIndex, *Bitmap, Report, Decoder);
}
