#include "platform/picture_view.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "view/frame_view.h"

namespace {

// Pictures up to this size are taken to stay in the processor's caches between paints.
constexpr std::size_t kCachedPictureBytes = std::size_t{4} << 20;

// A colour value as the screen's pixel, 0xFFRRGGBB: red and blue change places. One byte swap
// does it (0x00BBGGRR -> 0xRRGGBB00), where unpacking the channels takes three times the work.
std::uint32_t ScreenColor(TColor Color) {
  return __builtin_bswap32(Color) >> 8 | 0xFF000000u;
}

// Row[x] = the screen's colour of Source[Columns[x]] for x below Count; with `Prefetch`, the
// pixels Ahead[Columns[x]] are asked for as well.
template <bool Prefetch>
void ConvertRow(const TColor* Source, const TColor* Ahead, const int* Columns, int Count,
                std::uint32_t* Row) {
  // Unrolled: otherwise the loop's own count and jump are a third of its instructions.
#pragma GCC unroll 8
  for (int x = 0; x < Count; ++x) {
    if constexpr (Prefetch) __builtin_prefetch(Ahead + Columns[x]);
    Row[x] = ScreenColor(Source[Columns[x]]);
  }
}

}  // namespace

namespace {

// The covered columns and rows of a picture in an area; for a stretched picture the whole area.
// Both counts 0 when nothing shows.
std::pair<CoveredSpan, CoveredSpan> Placement(const TBitmap& Picture, int AreaWidth, int AreaHeight,
                                              bool Stretch, bool Center) {
  if (Picture.Empty() || AreaWidth <= 0 || AreaHeight <= 0) return {};
  if (Stretch) return {{0, 0, AreaWidth}, {0, 0, AreaHeight}};
  const int left = Center ? CentredOffset(AreaWidth, Picture.Width()) : 0;
  const int top = Center ? CentredOffset(AreaHeight, Picture.Height()) : 0;
  std::pair spans{CoveredSpanOf(AreaWidth, Picture.Width(), left),
                  CoveredSpanOf(AreaHeight, Picture.Height(), top)};
  if (spans.first.Count == 0 || spans.second.Count == 0) return {};
  return spans;
}

}  // namespace

PictureView::Rect PictureView::ShownArea(const TBitmap& Picture, int AreaWidth, int AreaHeight,
                                         bool Stretch, bool Center) {
  const auto [columns, rows] = Placement(Picture, AreaWidth, AreaHeight, Stretch, Center);
  return {columns.AreaFrom, rows.AreaFrom, columns.Count, rows.Count};
}

void PictureView::Update(const TBitmap& Picture, int AreaWidth, int AreaHeight, bool Stretch,
                         bool Center) {
  const Layout layout{Picture.Width(), Picture.Height(), AreaWidth, AreaHeight, Stretch, Center};
  if (current_ && layout == mapped_) return;
  current_ = true;
  if (!(layout == mapped_)) {
    mapped_ = layout;
    const auto [columns, rows] = Placement(Picture, AreaWidth, AreaHeight, Stretch, Center);
    area_ = {columns.AreaFrom, rows.AreaFrom, columns.Count, rows.Count};
    columns_ = Stretch && columns.Count > 0 ? StretchedMap(AreaWidth, Picture.Width())
                                            : CoveredMap(columns);
    rows_ =
        Stretch && rows.Count > 0 ? StretchedMap(AreaHeight, Picture.Height()) : CoveredMap(rows);
  }
  Convert(Picture);
}

void PictureView::Convert(const TBitmap& Picture) {
  const int w = int(columns_.size()), h = int(rows_.size());
  if (Picture.Empty() || w == 0 || h == 0) {
    pixels_.clear();
    return;
  }
  pixels_.resize(std::size_t(w) * std::size_t(h));
  std::uint32_t* const bits = pixels_.data();
  const int* const columns = columns_.data();
  // A picture much larger than the caches is read one cache line a shown pixel when it is
  // scaled down: those reads are started a row early.
  const bool prefetch = Picture.Pixels().size() * sizeof(TColor) > kCachedPictureBytes;
  for (int y = 0; y < h; ++y) {
    std::uint32_t* const row = bits + std::size_t(y) * std::size_t(w);
    if (y > 0 && rows_[std::size_t(y)] == rows_[std::size_t(y) - 1]) {
      // A row that the stretch repeats.
      std::memcpy(row, row - w, std::size_t(w) * sizeof(std::uint32_t));
      continue;
    }
    const TColor* const source = Picture.ScanLine(rows_[std::size_t(y)]);
    if (prefetch) {
      // The next row's pixels are asked for while this row's are converted.
      const TColor* const next = Picture.ScanLine(rows_[std::size_t(std::min(y + 1, h - 1))]);
      ConvertRow<true>(source, next, columns, w, row);
    } else {
      ConvertRow<false>(source, nullptr, columns, w, row);
    }
  }
}
