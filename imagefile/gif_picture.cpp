/*
 * Compares two frames row by row, with a picture's background standing in wherever its rectangle
 * does not reach. ChangedArea narrows the difference to a rectangle, and CountPixels tallies which
 * indices stay or change within a given one. Both fetch pixels through GifPicture::Row, which
 * copies only when the picture's rectangle does not hold the whole span.
 */
#include "imagefile/gif_picture.h"

#include <algorithm>
#include <cstring>

GifRect UnionOf(const GifRect& A, const GifRect& B) {
  if (A.Empty()) return B;
  if (B.Empty()) return A;
  const int left = std::min(A.Left, B.Left), top = std::min(A.Top, B.Top);
  return {left, top, std::max(A.Right(), B.Right()) - left, std::max(A.Bottom(), B.Bottom()) - top};
}

void GifPicture::ReadRow(int Y, int X0, int X1, std::uint8_t* Out) const {
  // Leaving here keeps `from` and `to` within X0 ... X1 below; a span wholly beside the rectangle
  // would otherwise make the fills run outside Out.
  if (Y < Area.Top || Y >= Area.Bottom() || X1 <= Area.Left || X0 >= Area.Right()) {
    std::fill(Out, Out + (X1 - X0), Background);
    return;
  }
  const int from = std::max(X0, Area.Left), to = std::min(X1, Area.Right());
  // With the rectangle on columns 3 to 6 and X0 = 0, X1 = 10, this writes 3 background bytes, then
  // 4 pixels are copied and 3 more background bytes follow.
  std::fill(Out, Out + (from - X0), Background);
  const std::uint8_t* row = Pixels.data() + std::size_t(Y - Area.Top) * Area.Width;
  std::copy(row + (from - Area.Left), row + (to - Area.Left), Out + (from - X0));
  std::fill(Out + (to - X0), Out + (X1 - X0), Background);
}

const std::uint8_t* GifPicture::Row(int Y, int X0, int X1, std::uint8_t* Scratch) const {
  if (Y >= Area.Top && Y < Area.Bottom() && X0 >= Area.Left && X1 <= Area.Right())
    return Pixels.data() + std::size_t(Y - Area.Top) * Area.Width + (X0 - Area.Left);
  ReadRow(Y, X0, X1, Scratch);
  return Scratch;
}

GifRect ChangedArea(const GifPicture* Base, const GifPicture& Target, int Width, int Height) {
  if (!Base) return {0, 0, Width, Height};
  // Outside both rectangles both show the background.
  const GifRect area = UnionOf(Base->Area, Target.Area);
  if (area.Width <= 0 || area.Height <= 0) return {};  // neither covers a pixel
  // One half for each picture, as both rows may have to be read into scratch at once.
  std::vector<std::uint8_t> scratch(2 * std::size_t(area.Width));
  int left = Width, right = 0, top = Height, bottom = 0;
  for (int y = area.Top; y < area.Bottom(); ++y) {
    const std::uint8_t* baseRow = Base->Row(y, area.Left, area.Right(), scratch.data());
    const std::uint8_t* targetRow =
        Target.Row(y, area.Left, area.Right(), scratch.data() + area.Width);
    if (std::memcmp(baseRow, targetRow, area.Width) == 0) continue;
    const std::uint8_t* differs = std::mismatch(baseRow, baseRow + area.Width, targetRow).first;
    int last = area.Width;
    // Needs no lower bound: the rows are known to differ, so it stops at the first difference at
    // the latest. Differences at offsets 2 and 5 give `differs` at 2 and `last` = 6, a width of 4.
    while (baseRow[last - 1] == targetRow[last - 1])
      --last;
    left = std::min(left, area.Left + static_cast<int>(differs - baseRow));
    right = std::max(right, area.Left + last);
    top = std::min(top, y);
    bottom = y + 1;
  }
  // Still at their starting values, Width and 0, when no row differed.
  if (left >= right) return {};
  return {left, top, right - left, bottom - top};
}

namespace {

// Areas of up to this many pixels are kept in their census.
constexpr std::size_t kKeptPixels = 1 << 16;

}  // namespace

std::pair<const std::uint8_t*, const std::uint8_t*> GifCensus::Row(int Y,
                                                                   std::uint8_t* Scratch) const {
  const std::size_t width = Area.Width;
  if (!Kept.empty()) {
    const std::uint8_t* row = Kept.data() + 2 * width * Y;
    return {row, row + width};
  }
  // Scratch holds Target's row, then the stay flags, then Base's row.
  std::uint8_t* stays = Scratch + width;
  const std::uint8_t* pixels = Target->Row(Area.Top + Y, Area.Left, Area.Right(), Scratch);
  if (Base) {
    const std::uint8_t* base =
        Base->Row(Area.Top + Y, Area.Left, Area.Right(), Scratch + 2 * width);
    for (std::size_t x = 0; x < width; ++x)
      stays[x] = base[x] == pixels[x];
  } else {
    std::fill(stays, stays + width, 0);
  }
  return {pixels, stays};
}

GifCensus CountPixels(const GifPicture* Base, const GifPicture& Target, const GifRect& Area) {
  GifCensus census;
  census.Area = Area;
  census.Base = Base;
  census.Target = &Target;
  // Negative sizes become 0 before they turn unsigned.
  const std::size_t width = std::max(Area.Width, 0), pixels = width * std::max(Area.Height, 0);
  std::vector<std::uint8_t> scratch(3 * width);
  std::vector<std::uint8_t> kept(pixels <= kKeptPixels ? 2 * pixels : 0);
  for (int y = 0; y < Area.Height; ++y) {
    const auto [row, stays] = census.Row(y, scratch.data());
    for (std::size_t x = 0; x < width; ++x) {
      // The flag is 0 or 1, so each pixel adds to exactly one of the two counts.
      census.Staying[row[x]] += stays[x];
      census.ChangingPixels[row[x]] += 1 - stays[x];
    }
    if (!kept.empty()) {
      std::copy(row, row + width, kept.begin() + 2 * width * y);
      std::copy(stays, stays + width, kept.begin() + 2 * width * y + width);
    }
  }
  // Handed over only after the loop, because Row reads from Kept as soon as it is not empty.
  census.Kept = std::move(kept);
  // Runs downwards so that the first index found is the highest.
  for (int i = 255; i >= 0; --i) {
    if (census.ChangingPixels[i] > 0) census.Changing.set(i);
    if (census.Staying[i] > 0) census.Stay.set(i);
    if (census.HighestStaying < 0 && census.Staying[i] > 0) census.HighestStaying = i;
    if (census.HighestChanging < 0 && census.Changing.test(i)) census.HighestChanging = i;
  }
  return census;
}
