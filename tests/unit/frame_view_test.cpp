// The rules of how the window shows frames: stepping, and where a picture stands in its area.

#include "view/frame_view.h"

#include <gtest/gtest.h>

#include <climits>
#include <vector>

#include "shape/frame_pixels.h"

namespace {

TEST(FrameViewTest, SteppingWrapsAroundAsTheCoreBringsIndicesIntoRange) {
  struct Case {
    int Count;
    std::int32_t From, Next, Previous;
  };
  const Case cases[] = {
      {1, 0, 0, 0},  // one frame: both buttons stay on it
      {3, 0, 1, 2}, {3, 1, 2, 0}, {3, 2, 0, 1}, {65535, 65534, 0, 65533},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(NextFrameIndex(c.From, c.Count), c.Next) << c.Count << " " << c.From;
    EXPECT_EQ(PreviousFrameIndex(c.From, c.Count), c.Previous) << c.Count << " " << c.From;
  }
  // Stepping from any frame is the core's range rule applied to the index one further on.
  for (int count = 1; count <= 5; ++count) {
    for (std::int32_t i = 0; i < count; ++i) {
      EXPECT_EQ(NextFrameIndex(i, count), BringFrameIndexIntoRange(i + 1, count));
      EXPECT_EQ(PreviousFrameIndex(i, count), BringFrameIndexIntoRange(i - 1, count));
    }
  }
  EXPECT_EQ(NextFrameIndex(INT_MAX, 3), 0);  // no overflow past the last frame
  EXPECT_EQ(LastFrameIndex(24), 23);
  EXPECT_EQ(LastFrameIndex(0), 0);
}

TEST(FrameViewTest, CentredPictureIsCutEquallyAndItsOddPixelGoesAtTheFarEnd) {
  struct Case {
    int Area, Size;
    int Offset;
    CoveredSpan Covered;
  };
  const Case cases[] = {
      {217, 40, 88, {88, 0, 40}},     // smaller: a margin of 88 and 89
      {217, 217, 0, {0, 0, 217}},     // the area's size
      {209, 255, -23, {0, 23, 209}},  // larger by 46: 23 cut on each side
      {217, 218, 0, {0, 0, 217}},     // larger by 1: its last pixel cut
      {217, 65535, -32659, {0, 32659, 217}},
      {5, 0, 2, {}},  // nothing to show
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CentredOffset(c.Area, c.Size), c.Offset) << c.Area << " " << c.Size;
    const CoveredSpan span = CoveredSpanOf(c.Area, c.Size, c.Offset);
    EXPECT_EQ(span.AreaFrom, c.Covered.AreaFrom) << c.Area << " " << c.Size;
    EXPECT_EQ(span.SourceFrom, c.Covered.SourceFrom) << c.Area << " " << c.Size;
    EXPECT_EQ(span.Count, c.Covered.Count) << c.Area << " " << c.Size;
  }
  EXPECT_EQ(CoveredMap({3, 5, 4}), (std::vector<int>{5, 6, 7, 8}));
}

TEST(FrameViewTest, StretchedAreaShowsWholePixelsNearestBelow) {
  EXPECT_EQ(StretchedMap(5, 2), (std::vector<int>{0, 0, 0, 1, 1}));  // enlarged
  EXPECT_EQ(StretchedMap(3, 7), (std::vector<int>{0, 2, 4}));        // shrunk
  EXPECT_EQ(StretchedMap(4, 4), (std::vector<int>{0, 1, 2, 3}));     // the same size
  // No overflow for the widest picture: the last area pixel shows a pixel near the far end.
  EXPECT_EQ(StretchedSource(216, 65535, 217), 65232);
  EXPECT_TRUE(StretchedMap(0, 5).empty());
}

}  // namespace
