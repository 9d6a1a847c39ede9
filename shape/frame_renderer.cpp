#include "shape/frame_renderer.h"

// Placeholder: the renderer is being written.
std::int32_t BringFrameIndexIntoRange(std::int32_t FrameIndex, int) { return FrameIndex; }

void DrawFrame(const FileImage*, const TColor*, std::int32_t, TBitmap*, const FrameFailureReport&) {}
