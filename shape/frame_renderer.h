// The frame renderer: paints one frame of a shape file into a bitmap, each pixel of the frame's
// pixel stream (shape/pixel_stream.h) in its colour from the colour table.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

#include "platform/bitmap.h"
#include "shape/frame_pixels.h"
#include "shape/shape_file.h"

// Called once when a frame cannot be painted, with a short reason ("back copy reaches before the
// output at source offset 17"). The window shows its error box here.
using FrameFailureReport = std::function<void(std::string_view Reason)>;

// Paints frame `FrameIndex` (any value; see BringFrameIndexIntoRange) into `Bitmap`.
// A null shape file or colour table leaves the bitmap untouched. Otherwise the bitmap is first
// emptied; a shape file without frames, or a frame of width or height 0, leaves it empty. A
// frame that cannot be found or decoded, or a failure of the bitmap while it is sized or
// painted, is reported once through `Report` and leaves the bitmap as the failure left it.
// (frame_renderer_impl.h holds the painting, as a template over the bitmap type.)
void DrawFrame(const FileImage* ShapeFile, const TColor* Palette, std::int32_t FrameIndex,
               TBitmap* Bitmap, const FrameFailureReport& Report);

// The same, decoding into `Decoder`'s buffers, which it keeps for the next frame. `Report` may
// draw another frame with the same decoder: the buffers are no longer in use when it runs.
void DrawFrame(const FileImage* ShapeFile, const TColor* Palette, std::int32_t FrameIndex,
               TBitmap* Bitmap, const FrameFailureReport& Report, FrameDecoder& Decoder);
