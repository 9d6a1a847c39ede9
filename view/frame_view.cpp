/*
 * Steps a frame index around its range and works out, for one side of the picture area at a time,
 * which picture pixel an area pixel shows.
 */
#include "view/frame_view.h"

#include <algorithm>
#include <cstddef>

std::int32_t NextFrameIndex(std::int32_t Index, int FrameCount) {
  return Index >= FrameCount - 1 ? 0 : Index + 1;
}

std::int32_t PreviousFrameIndex(std::int32_t Index, int FrameCount) {
  // Without frames this would give -1, so FrameCount has to be at least 1.
  return Index <= 0 ? FrameCount - 1 : Index - 1;
}

std::int32_t LastFrameIndex(int FrameCount) {
  return std::max(FrameCount - 1, 0);
}

std::vector<int> StretchedMap(int Area, int Size) {
  // An Area of 0 or less gives an empty map, and the loop never divides by it.
  std::vector<int> map(static_cast<std::size_t>(std::max(Area, 0)));
  for (int i = 0; i < Area; ++i)
    map[static_cast<std::size_t>(i)] = StretchedSource(i, Size, Area);
  return map;
}

CoveredSpan CoveredSpanOf(int Area, int Size, int Offset) {
  const std::int64_t from = std::max<std::int64_t>(Offset, 0);
  // The sum is 64-bit because Offset + Size can exceed an int. Area 217, Size 300, Offset -41
  // gives from 0, to 217, SourceFrom 41.
  const std::int64_t to = std::min<std::int64_t>(std::int64_t{Offset} + Size, Area);
  if (to <= from) return {};
  return {static_cast<int>(from), static_cast<int>(from - Offset), static_cast<int>(to - from)};
}

std::vector<int> CoveredMap(const CoveredSpan& Span) {
  std::vector<int> map(static_cast<std::size_t>(Span.Count));
  for (int i = 0; i < Span.Count; ++i)
    map[static_cast<std::size_t>(i)] = Span.SourceFrom + i;
  return map;
}
