// How the window shows frames: the picture area's size, how the frame counter steps, and where
// a picture stands in its area, centred or stretched. Plain integer rules without dependencies,
// so that the image control, the window, the web page and the tool's GIF canvas all follow the
// same ones.
#pragma once

#include <cstdint>
#include <vector>

// How long each frame shows when the frames play, in milliseconds: the window's auto play, and
// the delay of the animations the tool writes by default.
inline constexpr int kFramePeriodMs = 100;

// The window's picture area, in pixels.
inline constexpr int kPictureAreaWidth = 217;
inline constexpr int kPictureAreaHeight = 209;

// Stepping among `FrameCount` frames (at least one), from an index among them: Next goes from
// the last frame to frame 0, Previous from frame 0 to the last.
std::int32_t NextFrameIndex(std::int32_t Index, int FrameCount);
std::int32_t PreviousFrameIndex(std::int32_t Index, int FrameCount);

// The last frame's index; 0 when there are none.
std::int32_t LastFrameIndex(int FrameCount);

// Centred, a picture of `Size` pixels along one side of an area of `Area` pixels starts at
// this offset: half the difference, rounded toward zero, so a larger picture is cut equally on
// both sides (the odd pixel goes at the far end).
constexpr int CentredOffset(int Area, int Size) {
  return (Area - Size) / 2;
}

// Stretched over an area of `Area` pixels, area pixel `At` shows picture pixel
// At * Size / Area: whole pixels, nearest below.
constexpr int StretchedSource(int At, int Size, int Area) {
  return static_cast<int>(std::int64_t{At} * Size / Area);
}

// For each pixel of a side of `Area` pixels, the picture pixel it shows when a picture of
// `Size` pixels is stretched over it.
std::vector<int> StretchedMap(int Area, int Size);

// The part of a side that a picture placed at `Offset` (negative: cut off before the area)
// covers: area pixels AreaFrom ... AreaFrom + Count - 1 show picture pixels SourceFrom ...
// SourceFrom + Count - 1. Count is 0 when the picture lies outside the area.
struct CoveredSpan {
  int AreaFrom = 0;
  int SourceFrom = 0;
  int Count = 0;
};
CoveredSpan CoveredSpanOf(int Area, int Size, int Offset);

// For each area pixel of a covered span, the picture pixel it shows.
std::vector<int> CoveredMap(const CoveredSpan& Span);
