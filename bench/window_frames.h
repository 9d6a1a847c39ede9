// Frames for the benchmarks of the window: short runs of single pixels between zero runs, as
// cursors are drawn, at any size up to the largest the format holds.
#pragma once

#include <cstdint>
#include <vector>

// A shape file of `Frames` frames of Width x Height, written by WriteShapeFile. Along lines
// across the frame, 4 pixels in 16 have palette indices from 1 to 254 and the rest index 0
// (0.375 stream bytes a pixel, so 640 x 255 fits whole); frame f is shifted by f pixels, so no
// two frames look alike.
//
// A frame whose stream does not fit the format's 65535 bytes (no stream of a 65535 x 255 frame
// can: a zero run paints at most 255 pixels in 2 bytes) is written with as many rows as fit and
// its height raised afterwards. The painter shows index 0 past the end of a stream, so the rows
// below are plain index 0.
std::vector<std::uint8_t> PatternShapeFile(int Width, int Height, int Frames);
