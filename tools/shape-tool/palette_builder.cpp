/*
 * Maps picture colours to palette entries by a cached search, and builds a palette by counting
 * colours and, when there are too many, merging them by median cut. Add is called for each picture
 * and Build afterwards; Build changes nothing, so more pictures can still be added. Counting and
 * median cut work on 6-bit components, while the nearest-colour search compares 8-bit ones.
 */
#include "tools/shape-tool/palette_builder.h"

#include <algorithm>

std::uint8_t NearestColorIndex::operator()(const RgbaPixel& Pixel) {
  const std::uint32_t key = MakeColor(Pixel.R, Pixel.G, Pixel.B);
  // Answers are remembered by colour without alpha, so the table behind the span must not change
  // during this object's life.
  if (const auto found = known_.find(key); found != known_.end()) return found->second;
  const auto delta = [](std::uint8_t A, std::uint8_t B) {
    const std::int64_t d = std::int64_t{A} - B;
    return d * d;
  };
  int best = 0;
  std::int64_t bestDistance = INT64_MAX;
  // Stops at the first exact match; the strict comparison below keeps the lowest index on ties.
  // For example, (10, 20, 30) against (12, 20, 27) gives 4 + 0 + 9 = 13.
  for (int i = 0; i < 256 && bestDistance > 0; ++i) {
    const TColor color = table_[i];
    const std::int64_t distance = delta(RedOf(color), Pixel.R) + delta(GreenOf(color), Pixel.G) +
                                  delta(BlueOf(color), Pixel.B);
    if (distance < bestDistance) best = i, bestDistance = distance;
  }
  known_.emplace(key, static_cast<std::uint8_t>(best));
  return static_cast<std::uint8_t>(best);
}

namespace {

std::uint8_t Component(const Color6& C, int Axis) {
  return Axis == 0 ? C.R : Axis == 1 ? C.G : C.B;
}

// A box of median cut: a range of the colour list.
struct Box {
  std::size_t Begin, End;
  int Axis = 0;  // the channel of the widest spread
  int Spread = 0;
  std::uint64_t Count = 0;
};

// The range must not be empty. When channels spread equally, red wins over green and green over
// blue.
Box MakeBox(std::span<const CountedColor> Colors, std::size_t Begin, std::size_t End) {
  Box box{Begin, End};
  for (int axis = 0; axis < 3; ++axis) {
    std::uint8_t low = 63, high = 0;
    for (std::size_t i = Begin; i < End; ++i) {
      low = std::min(low, Component(Colors[i].Color, axis));
      high = std::max(high, Component(Colors[i].Color, axis));
    }
    if (high - low > box.Spread) box.Spread = high - low, box.Axis = axis;
  }
  for (std::size_t i = Begin; i < End; ++i)
    box.Count += Colors[i].Count;
  return box;
}

Color6 MeanColor(std::span<const CountedColor> Colors, const Box& B) {
  std::uint64_t sum[3] = {};
  for (std::size_t i = B.Begin; i < B.End; ++i) {
    for (int axis = 0; axis < 3; ++axis)
      sum[axis] += Component(Colors[i].Color, axis) * Colors[i].Count;
  }
  const auto mean = [&](int Axis) {
    // Adding half the count rounds to nearest: three pixels of 10 and one of 13 give (43 + 2) / 4
    // = 11. Count is above zero because a box is never empty and each colour was seen at least
    // once.
    return static_cast<std::uint8_t>((sum[Axis] + B.Count / 2) / B.Count);
  };
  return {mean(0), mean(1), mean(2)};
}

std::vector<Color6> MedianCut(std::vector<CountedColor> Colors, std::size_t Wanted) {
  std::vector<Box> boxes = {MakeBox(Colors, 0, Colors.size())};
  while (boxes.size() < Wanted) {
    // Split the box of the widest spread (the most pixels among equals) at its weighted median.
    const auto widest =
        std::max_element(boxes.begin(), boxes.end(), [](const Box& A, const Box& B) {
          return A.Spread != B.Spread ? A.Spread < B.Spread : A.Count < B.Count;
        });
    if (widest->Spread == 0) break;  // every box holds one colour
    // A copy, since the box is overwritten by its lower half before its End is used for the upper
    // one.
    const Box box = *widest;
    const auto begin = Colors.begin() + box.Begin, end = Colors.begin() + box.End;
    // Only this box's own range is reordered, so the ranges of the other boxes stay valid.
    std::stable_sort(begin, end, [&](const CountedColor& A, const CountedColor& B) {
      return Component(A.Color, box.Axis) < Component(B.Color, box.Axis);
    });
    std::uint64_t below = 0;
    std::size_t split = box.Begin + 1;
    // Stopping one short of the end leaves a colour for the upper half. Counts 1, 1, 6 never reach
    // half before the last colour, so the split is 2 + 1 colours; counts 5, 1, 1, 1 split after
    // the first.
    for (std::size_t i = box.Begin; i + 1 < box.End; ++i) {
      below += Colors[i].Count;
      split = i + 1;
      if (2 * below >= box.Count) break;
    }
    *widest = MakeBox(Colors, box.Begin, split);
    boxes.push_back(MakeBox(Colors, split, box.End));
  }
  std::vector<Color6> palette;
  for (const Box& box : boxes)
    palette.push_back(MeanColor(Colors, box));
  return palette;
}

}  // namespace

void PaletteBuilder::Add(const RgbaImage& Image) {
  for (const RgbaPixel& pixel : Image.Pixels) {
    // Only fully transparent pixels are skipped; partly transparent ones count like opaque ones.
    if (pixel.A == 0) continue;
    const Color6 c{To6Bit(pixel.R), To6Bit(pixel.G), To6Bit(pixel.B)};
    if (c == background_) continue;
    // Six bits for each channel make the key unique: (1, 2, 3) gives 1 + 128 + 12288 = 12417.
    const std::uint32_t key = c.R | c.G << 6 | c.B << 12;
    // slot_ holds each colour's position in colors_, so colors_ must never be reordered.
    const auto [it, added] = slot_.emplace(key, colors_.size());
    if (added) colors_.push_back({c, 0});
    ++colors_[it->second].Count;
  }
}

std::array<Color6, 256> PaletteBuilder::Build() const {
  std::array<Color6, 256> palette{};
  palette[0] = background_;
  std::vector<Color6> chosen;
  if (colors_.size() <= 255) {
    for (const CountedColor& c : colors_)
      chosen.push_back(c.Color);
  } else {
    // MedianCut sorts its own copy, which keeps the positions in slot_ valid. With more than 255
    // distinct colours some box can still be split, so it returns exactly 255.
    chosen = MedianCut(colors_, 255);
  }
  std::copy(chosen.begin(), chosen.end(), palette.begin() + 1);
  return palette;
}
