// Our sample cursor, drawn by code: an arrow with a drop shadow, a light band sweeping over it
// and a spinner of dots beside it, 24 frames of 40 x 40 pixels on a background of index 0.
#pragma once

#include <array>
#include <vector>

#include "platform/color.h"
#include "shape/shape_writer.h"

inline constexpr int kSampleFrameCount = 24;
inline constexpr int kSampleFrameSize = 40;

// Palette ranges of the sample cursor.
inline constexpr int kSampleOutline = 1;
inline constexpr int kSampleShadow = 2;
inline constexpr int kSampleBody = 16;     // 16 shades, icy blue to white
inline constexpr int kSampleGold = 32;     // 16 shades, the sweeping light
inline constexpr int kSampleSpinner = 48;  // 16 shades, background to bright cyan
inline constexpr int kSampleShades = 16;

// The 256 colours of the sample palette: the cursor's ranges, then a hue wheel in 16 levels.
std::array<TColor, 256> SamplePalette();

// Frame `Index` (0 ... kSampleFrameCount - 1) of the animation.
ShapeFrame DrawSampleFrame(int Index);

// Every frame, in order.
std::vector<ShapeFrame> DrawSampleCursor();
