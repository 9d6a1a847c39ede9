#include "imagefile/gif_color_order.h"

#include <algorithm>
#include <utility>

#include "imagefile/gif_lzw.h"

namespace {

using Change = GifColorUse::Change;

// The bits a frame's codes would take with the entries in `Rank` order: enough for its
// highest entry and for a spare one (the transparent index), summed over the frames by area.
std::uint64_t ModelCost(const std::vector<int>& Rank, const std::vector<Change>& Frames) {
  std::uint64_t cost = 0;
  for (const Change& frame : Frames) {
    int highest = static_cast<int>(frame.Indices.count());
    for (std::size_t e = 0; e < Rank.size(); ++e) {
      if (frame.Indices.test(e)) highest = std::max(highest, Rank[e]);
    }
    cost += frame.Area * GifMinCodeSize(highest);
  }
  return cost;
}

// An order of the table entries (by rank) in which frames change pixels only to the first
// entries, block by block: for each table size 4, 8, ... 128, the frames that can be made to
// fit it with one entry to spare (for a transparent index) are taken, the one that `Value`
// rates highest (from its area and the entries it adds) first. The entries left go last, those
// on the most pixels first.
template <class Rating>
std::vector<int> OrderEntries(const std::vector<std::uint64_t>& Pixels,
                              const std::vector<Change>& Frames, Rating Value) {
  const int count = static_cast<int>(Pixels.size());
  std::vector<int> order;
  std::bitset<256> placed;
  std::vector<bool> done(Frames.size(), false);
  const auto place = [&](const std::bitset<256>& Entries) {
    std::vector<int> added;
    for (int e = 0; e < count; ++e) {
      if (Entries.test(e) && !placed.test(e)) added.push_back(e);
    }
    std::stable_sort(added.begin(), added.end(),
                     [&](int A, int B) { return Pixels[A] > Pixels[B]; });
    for (const int e : added) {
      order.push_back(e);
      placed.set(e);
    }
  };
  for (std::size_t size = 4; size < 256 && order.size() < std::size_t(count); size *= 2) {
    for (;;) {
      int best = -1;
      double bestValue = 0;
      for (std::size_t f = 0; f < Frames.size(); ++f) {
        if (done[f]) continue;
        const std::size_t missing = (Frames[f].Indices & ~placed).count();
        // A frame that fits already is done; so every pick places an entry, 256 at most.
        if (missing == 0) done[f] = true;
        if (missing == 0 || order.size() + missing > size - 1) continue;
        const double value = Value(Frames[f].Area, missing);
        if (best < 0 || value > bestValue) {
          best = static_cast<int>(f);
          bestValue = value;
        }
      }
      if (best < 0) break;
      place(Frames[best].Indices);
      done[best] = true;
    }
  }
  place(std::bitset<256>().set());
  return order;
}

}  // namespace

GifTableEntries GifTableEntriesOf(std::span<const TColor, 256> Colors, const GifColorUse& Use) {
  GifTableEntries entries;
  for (const Change& change : Use.Changes())
    entries.Shown |= change.Indices;
  for (int i = 0; i < 256; ++i) {
    if (!entries.Shown.test(i)) continue;
    const auto found = std::find(entries.Colors.begin(), entries.Colors.end(), Colors[i]);
    entries.EntryOf[i] = static_cast<int>(found - entries.Colors.begin());
    if (found == entries.Colors.end()) {
      entries.Colors.push_back(Colors[i]);
      entries.Pixels.push_back(0);
    }
    entries.Pixels[entries.EntryOf[i]] += Use.Pixels()[i];
  }
  if (entries.Colors.empty()) {
    entries.Colors.push_back(Colors[0]);
    entries.Pixels.push_back(0);
  }
  for (const Change& change : Use.Changes()) {
    Change frame{{}, change.Area};
    for (int i = 0; i < 256; ++i) {
      if (change.Indices.test(i)) frame.Indices.set(entries.EntryOf[i]);
    }
    entries.Frames.push_back(frame);
  }
  return entries;
}

std::vector<std::vector<int>> GifTableOrders(const GifTableEntries& Entries) {
  const std::vector<std::uint64_t>& pixels = Entries.Pixels;
  const std::vector<Change>& frames = Entries.Frames;
  const std::vector<Change> later(frames.begin() + std::min<std::size_t>(1, frames.size()),
                                  frames.end());
  const auto byArea = [](std::uint64_t Area, std::size_t Missing) {
    return double(Area + 1) / double(Missing + 1);
  };
  std::vector<std::vector<int>> orders = {
      OrderEntries(pixels, frames, byArea),
      OrderEntries(pixels, later, byArea),
      OrderEntries(pixels, frames,
                   [](std::uint64_t, std::size_t Missing) { return -double(Missing); }),
      OrderEntries(pixels, {}, [](std::uint64_t, std::size_t) { return 0.0; }),
  };
  std::vector<std::pair<std::uint64_t, std::vector<int>>> rated;
  for (std::vector<int>& order : orders) {
    if (std::any_of(rated.begin(), rated.end(), [&](const auto& R) { return R.second == order; }))
      continue;
    std::vector<int> rank(order.size());
    for (std::size_t r = 0; r < order.size(); ++r)
      rank[order[r]] = static_cast<int>(r);
    rated.emplace_back(ModelCost(rank, frames), std::move(order));
  }
  std::stable_sort(rated.begin(), rated.end(),
                   [](const auto& A, const auto& B) { return A.first < B.first; });
  std::vector<std::vector<int>> sorted;
  for (auto& [cost, order] : rated)
    sorted.push_back(std::move(order));
  return sorted;
}
