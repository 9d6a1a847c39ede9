// The order of the GIF colour table: a frame whose changing pixels show only the first 2^k
// entries codes its pixels in k bits, so the entries are ordered to let as many frames as
// possible change pixels only to colours early in the table. A model rates orders by the bits
// their codes would take; the writer codes the animation in the few orders it returns.
#pragma once

#include <array>
#include <bitset>
#include <cstdint>
#include <span>
#include <vector>

#include "imagefile/gif_writer.h"
#include "platform/color.h"

// The table's entries before they are ordered: one for each colour shown, palette indices of
// the same colour sharing it; and what the frames change, in entries.
struct GifTableEntries {
  std::vector<TColor> Colors;         // at least one
  std::vector<std::uint64_t> Pixels;  // for each entry, on how many pixels frames change to it
  std::bitset<256> Shown;             // the palette indices shown
  std::array<int, 256> EntryOf{};     // palette index -> entry, for those shown
  std::vector<GifColorUse::Change> Frames;  // Indices holding entries
};

GifTableEntries GifTableEntriesOf(std::span<const TColor, 256> Colors, const GifColorUse& Use);

// A few orders of the entries (entry numbers by rank), different from one another, the one the
// model rates cheapest first.
std::vector<std::vector<int>> GifTableOrders(const GifTableEntries& Entries);
