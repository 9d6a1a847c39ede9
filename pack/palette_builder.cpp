/*
 * Reduces picture colours to a 256-entry palette and maps pixels back to its indices.
 * ColorCounts::Add tallies each picture in a local table and merges it into a shared one with
 * atomic operations. Once all Add calls have finished, Palette turns the tallies into a list
 * ordered by first appearance and hands it to a PaletteBuilder, which copies the colours or
 * reduces them by median cut. NearestColorIndex works separately, on a finished palette, and
 * remembers each answer. Both shared tables rely on calloc's zeros meaning "not seen yet".
 */
#include "pack/palette_builder.h"

#include <algorithm>
#include <atomic>
#include <new>

// Keeps only a view of Table, so the palette must outlive this object and stay unchanged, or
// remembered indices go stale.
NearestColorIndex::NearestColorIndex(std::span<const TColor, 256> Table, int First)
    : table_(Table),
      first_(First),
      known_(
          static_cast<std::uint16_t*>(std::calloc(std::size_t{1} << 24, sizeof(std::uint16_t)))) {
  if (!known_) throw std::bad_alloc();
}

namespace {

// A slot of a table, read and written whole by many threads. The web page's library has no
// std::atomic_ref; its compiler's builtins do the same.
#if defined(__cpp_lib_atomic_ref)
std::uint16_t LoadSlot(std::uint16_t& Slot) {
  // Relaxed order is enough because each slot stands alone: no other data is published through it.
  return std::atomic_ref<std::uint16_t>(Slot).load(std::memory_order_relaxed);
}
void StoreSlot(std::uint16_t& Slot, std::uint16_t Value) {
  std::atomic_ref<std::uint16_t>(Slot).store(Value, std::memory_order_relaxed);
}
void AddToSlot(std::uint64_t& Slot, std::uint64_t Value) {
  std::atomic_ref<std::uint64_t>(Slot).fetch_add(Value, std::memory_order_relaxed);
}
// Slot becomes Value when that is larger.
void RaiseSlot(std::uint64_t& Slot, std::uint64_t Value) {
  std::atomic_ref<std::uint64_t> slot(Slot);
  std::uint64_t now = slot.load(std::memory_order_relaxed);
  // A failed exchange reloads now, so the loop also ends when another thread has stored an equal
  // or larger value.
  while (now < Value && !slot.compare_exchange_weak(now, Value, std::memory_order_relaxed)) {
  }
}
#else
std::uint16_t LoadSlot(std::uint16_t& Slot) {
  return __atomic_load_n(&Slot, __ATOMIC_RELAXED);
}
void StoreSlot(std::uint16_t& Slot, std::uint16_t Value) {
  __atomic_store_n(&Slot, Value, __ATOMIC_RELAXED);
}
void AddToSlot(std::uint64_t& Slot, std::uint64_t Value) {
  __atomic_fetch_add(&Slot, Value, __ATOMIC_RELAXED);
}
void RaiseSlot(std::uint64_t& Slot, std::uint64_t Value) {
  std::uint64_t now = __atomic_load_n(&Slot, __ATOMIC_RELAXED);
  while (now < Value && !__atomic_compare_exchange_n(&Slot, &now, Value, true, __ATOMIC_RELAXED,
                                                     __ATOMIC_RELAXED)) {
  }
}
#endif

}  // namespace

std::uint8_t NearestColorIndex::operator()(const RgbaPixel& Pixel) const {
  // Threads that meet the same colour find the same index, so a race only repeats a search.
  std::uint16_t& slot = known_[MakeColor(Pixel.R, Pixel.G, Pixel.B)];
  // Slots hold index + 1 in 16 bits, since index 255 is stored as 256 and 0 must stay free for
  // "not found".
  if (const std::uint16_t known = LoadSlot(slot)) {
    return static_cast<std::uint8_t>(known - 1);
  }
  const auto delta = [](std::uint8_t A, std::uint8_t B) {
    const std::int64_t d = std::int64_t{A} - B;
    return d * d;
  };
  int best = first_;
  std::int64_t bestDistance = INT64_MAX;
  // The strict comparison below keeps the lowest index on ties, and a distance of 0 ends the
  // search early.
  for (int i = first_; i < 256 && bestDistance > 0; ++i) {
    const TColor color = table_[i];
    const std::int64_t distance = delta(RedOf(color), Pixel.R) + delta(GreenOf(color), Pixel.G) +
                                  delta(BlueOf(color), Pixel.B);
    if (distance < bestDistance) best = i, bestDistance = distance;
  }
  StoreSlot(slot, static_cast<std::uint16_t>(best + 1));
  return static_cast<std::uint8_t>(best);
}

namespace {

std::uint8_t Component(const Color6& C, int Axis) {
  return Axis == 0 ? C.R : Axis == 1 ? C.G : C.B;
}

// A box of median cut: a range of the colour list.
struct Box {
  // Half-open: End is one past the last colour.
  std::size_t Begin, End;
  int Axis = 0;  // the channel of the widest spread
  int Spread = 0;
  std::uint64_t Count = 0;
};

Box MakeBox(std::span<const CountedColor> Colors, std::size_t Begin, std::size_t End) {
  Box box{Begin, End};
  for (int axis = 0; axis < 3; ++axis) {
    std::uint8_t low = 63, high = 0;
    for (std::size_t i = Begin; i < End; ++i) {
      low = std::min(low, Component(Colors[i].Color, axis));
      high = std::max(high, Component(Colors[i].Color, axis));
    }
    // On equal spreads the earlier channel stays, red before green before blue. A single colour
    // leaves Spread at 0.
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
    // Adding half the count rounds to nearest: a sum of 7 over 2 pixels gives (7 + 1) / 2 = 4.
    // Count must not be 0, which holds because every counted colour comes from a run of at least
    // one pixel.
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
    // A copy, because the old End is still needed after *widest is overwritten with the lower
    // half.
    const Box box = *widest;
    const auto begin = Colors.begin() + box.Begin, end = Colors.begin() + box.End;
    // Sorts only this box's range, so the other boxes' ranges stay valid. Stability keeps equal
    // components in their earlier order, which makes the result repeatable.
    std::stable_sort(begin, end, [&](const CountedColor& A, const CountedColor& B) {
      return Component(A.Color, box.Axis) < Component(B.Color, box.Axis);
    });
    std::uint64_t below = 0;
    std::size_t split = box.Begin + 1;
    // Stopping one short of End leaves both halves non-empty. With counts 1, 1, 6 the total is 8
    // and below reaches only 2, so the split falls before the last colour.
    for (std::size_t i = box.Begin; i + 1 < box.End; ++i) {
      below += Colors[i].Count;
      split = i + 1;
      if (2 * below >= box.Count) break;
    }
    *widest = MakeBox(Colors, box.Begin, split);
    // Must follow the write through widest, as push_back may reallocate and invalidate that
    // iterator.
    boxes.push_back(MakeBox(Colors, split, box.End));
  }
  std::vector<Color6> palette;
  for (const Box& box : boxes)
    palette.push_back(MeanColor(Colors, box));
  return palette;
}

}  // namespace

namespace {

constexpr std::uint32_t kColorKeys = 1 << 18;  // 6-bit colours

// Packs 6 bits per channel, red lowest: (1, 2, 3) becomes 1 + 128 + 12288 = 12417. ColorOf
// reverses it.
std::uint32_t KeyOf(Color6 Color) {
  return Color.R | Color.G << 6 | Color.B << 12;
}

Color6 ColorOf(std::uint32_t Key) {
  return {static_cast<std::uint8_t>(Key & 63), static_cast<std::uint8_t>(Key >> 6 & 63),
          static_cast<std::uint8_t>(Key >> 12)};
}

// A picture's own colours: open addressing by colour, a power of two long and at most half full.
struct OwnColor {
  // Real keys stay below 2^18, so this value cannot clash with one.
  std::uint32_t Key = UINT32_MAX;  // none
  std::uint32_t First = 0;         // the pixel it first appears at
  std::uint64_t Count = 0;
};

}  // namespace

ColorCounts::ColorCounts()
    : table_(static_cast<std::uint64_t*>(std::calloc(2 * std::size_t{kColorKeys}, 8))) {
  if (!table_) throw std::bad_alloc();
}

void ColorCounts::Add(std::size_t Picture, const RgbaImage& Image) {
  const std::span<const RgbaPixel> pixels = Image.Pixels;
  const std::uint64_t picture = std::uint64_t{Picture} << 24;
  const auto share = [&](std::uint32_t Key, std::uint64_t First, std::uint64_t Count) {
    std::uint64_t* slot = &table_[2 * std::size_t{Key}];
    AddToSlot(slot[0], Count);
    // Subtracting turns "earliest" into "largest", so RaiseSlot can keep it and zeroed memory
    // loses to any real position. Pixel 9 of picture 0 beats pixel 5 of picture 1, because the
    // picture number sits above the 24 pixel bits.
    RaiseSlot(slot[1], UINT64_MAX - (picture | First));
  };
  std::size_t length = 2;
  while (length < 2 * std::min(pixels.size(), kOwnColors))
    length *= 2;
  std::vector<OwnColor> own(length);
  std::size_t owned = 0;
  // A run of pixels of one colour is counted at once.
  for (std::size_t i = 0; i < pixels.size();) {
    if (pixels[i].A == 0) {
      ++i;
      continue;
    }
    const Color6 color{To6Bit(pixels[i].R), To6Bit(pixels[i].G), To6Bit(pixels[i].B)};
    std::size_t end = i + 1;
    // Runs are compared after rounding to 6 bits, so neighbouring values such as 100 and 101 (both
    // 25) count as one colour.
    while (end < pixels.size() && pixels[end].A != 0 && To6Bit(pixels[end].R) == color.R &&
           To6Bit(pixels[end].G) == color.G && To6Bit(pixels[end].B) == color.B) {
      ++end;
    }
    const std::uint32_t key = KeyOf(color);
    std::size_t h = (key * 2654435761u >> 8) & (length - 1);
    // Ends because at least half the slots are always empty.
    while (own[h].Key != key && own[h].Key != UINT32_MAX)
      h = (h + 1) & (length - 1);
    if (own[h].Key == key) {
      // First is left alone: pixels are scanned in order, so the stored position is already the
      // earliest.
      own[h].Count += end - i;
    } else if (2 * (owned + 1) <= length) {
      own[h] = {key, static_cast<std::uint32_t>(i), end - i};
      ++owned;
    } else {
      // The local table is at its limit. Later runs of this colour come here too, and RaiseSlot
      // keeps the earliest position.
      share(key, i, end - i);
    }
    i = end;
  }
  for (const OwnColor& c : own) {
    if (c.Key != UINT32_MAX) share(c.Key, c.First, c.Count);
  }
}

// Reads the table without atomics, so every Add must have finished, and its thread been joined or
// otherwise synchronised, before this is called.
PaletteBuilder ColorCounts::Palette() const {
  struct Seen {
    std::uint64_t First;
    std::uint32_t Key;
  };
  std::vector<Seen> seen;
  for (std::uint32_t key = 0; key < kColorKeys; ++key) {
    if (const std::uint64_t first = table_[2 * std::size_t{key} + 1])
      seen.push_back({UINT64_MAX - first, key});
  }
  // Two colours cannot first appear at the same pixel, so there are no ties, provided each picture
  // number was added once.
  std::sort(seen.begin(), seen.end(),
            [](const Seen& A, const Seen& B) { return A.First < B.First; });
  std::vector<CountedColor> colors;
  colors.reserve(seen.size());
  for (const Seen& s : seen)
    colors.push_back({ColorOf(s.Key), table_[2 * std::size_t{s.Key}]});
  return PaletteBuilder(std::move(colors));
}

// A null Left excludes nothing. Otherwise that colour is dropped before the cut, so its pixels
// carry no weight in it.
std::vector<Color6> PaletteBuilder::ChooseEntries(const Color6* Left) const {
  std::vector<CountedColor> others;
  others.reserve(colors_.size());
  for (const CountedColor& c : colors_) {
    if (!Left || !(c.Color == *Left)) others.push_back(c);
  }
  if (others.size() > 255) return MedianCut(std::move(others), 255);
  std::vector<Color6> chosen;
  for (const CountedColor& c : others)
    chosen.push_back(c.Color);
  return chosen;
}

std::array<Color6, 256> PaletteBuilder::Build(Color6 Background) const {
  const std::vector<Color6> chosen = ChooseEntries(&Background);
  // Value-initialised, so entries beyond the chosen ones stay black.
  std::array<Color6, 256> palette{};
  palette[0] = Background;
  std::copy(chosen.begin(), chosen.end(), palette.begin() + 1);
  return palette;
}

std::array<Color6, 256> PaletteBuilder::BuildForTransparency() const {
  const std::vector<Color6> chosen = ChooseEntries(nullptr);
  std::array<Color6, 256> palette{};
  std::copy(chosen.begin(), chosen.end(), palette.begin() + 1);
  // At most 255 colours are taken, so one of the first 256 in this order is free.
  for (std::uint32_t key = 0;; ++key) {
    // Key 0 is black, then red counts up: if black and (1, 0, 0) are taken, key 2 gives (2, 0, 0).
    const Color6 candidate{static_cast<std::uint8_t>(key & 63),
                           static_cast<std::uint8_t>(key >> 6 & 63),
                           static_cast<std::uint8_t>(key >> 12)};
    if (std::find(chosen.begin(), chosen.end(), candidate) == chosen.end()) {
      palette[0] = candidate;
      return palette;
    }
  }
}
