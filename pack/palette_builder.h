// Colour choices for pack: mapping picture colours to palette indices, and building a palette
// from the pictures themselves.
#pragma once

#include <array>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <span>
#include <vector>

#include "imagefile/image_reader.h"
#include "platform/color.h"

// The palette index from `First` on (0, or 1 to keep index 0 for transparency) whose colour
// (as the renderer paints it) is nearest to a picture colour: least squared distance in red,
// green and blue; an exact match always wins, ties go to the lowest index. Each colour is
// searched once and then looked up in a table of every 24-bit colour, which many threads may
// share: only the table's pages of colours met take memory.
class NearestColorIndex {
 public:
  explicit NearestColorIndex(std::span<const TColor, 256> Table, int First = 0);
  std::uint8_t operator()(const RgbaPixel& Pixel) const;

 private:
  struct Free {
    void operator()(std::uint16_t* P) const { std::free(P); }
  };
  std::span<const TColor, 256> table_;
  int first_;
  std::unique_ptr<std::uint16_t[], Free> known_;  // index + 1 once found, 0 before
};

// A colour at the palette file's precision: components 0-63.
struct Color6 {
  std::uint8_t R = 0, G = 0, B = 0;
  bool operator==(const Color6&) const = default;
};

// The nearest 6-bit component of an 8-bit one (the renderer paints c as 4 * c).
constexpr std::uint8_t To6Bit(std::uint8_t Component) {
  return static_cast<std::uint8_t>(Component >= 250 ? 63 : (Component + 2) >> 2);
}

// A palette for the pictures: entries from 1 hold the pictures' opaque colours (those with
// alpha above 0). When there are at most 255 of them, each gets its own entry, in the order
// they first appear; otherwise median cut chooses 255 colours, weighted by how often each
// appears. Unused entries are black.
//
// Entry 0 is either a background colour, which then takes no other entry (Build), or kept for
// transparent pixels (BuildForTransparency): it then holds black, or when black is one of the
// other entries the first colour after it in the order (1, 0, 0), (2, 0, 0) ... (63, 0, 0),
// (0, 1, 0) ... that none of them holds, so that painted frames still tell transparent pixels
// from opaque ones and map back to the same indices.
struct CountedColor {
  Color6 Color;
  std::uint64_t Count = 0;
};

class PaletteBuilder {
 public:
  // The pictures' opaque colours, each once, in the order they first appear (ColorCounts).
  explicit PaletteBuilder(std::vector<CountedColor> Colors) : colors_(std::move(Colors)) {}
  std::array<Color6, 256> Build(Color6 Background) const;
  std::array<Color6, 256> BuildForTransparency() const;

 private:
  // Entries 1 ... of the palette: every colour but `Left`, or median cut's 255.
  std::vector<Color6> ChooseEntries(const Color6* Left) const;

  std::vector<CountedColor> colors_;
};

// The opaque colours of many pictures and how often each appears, counted a picture at a time
// by any number of threads at once: beside each colour's count is where it first appears (the
// picture, then the pixel), so the pictures may be counted in any order and still give their
// colours in the order they appear. A table of every 6-bit colour (4 MB, its pages taken as
// colours are met); each picture is counted in a small table of its own first, of at most
// kOwnColors colours, and what does not fit goes to the shared table pixel run by pixel run.
class ColorCounts {
 public:
  ColorCounts();
  // Picture `Picture` (0 ... 65534) of at most 2^24 pixels; on any thread.
  void Add(std::size_t Picture, const RgbaImage& Image);
  // Every colour counted, in the order they first appear.
  PaletteBuilder Palette() const;

 private:
  static constexpr std::size_t kOwnColors = 4096;
  struct Free {
    void operator()(std::uint64_t* P) const { std::free(P); }
  };
  // Two words for each 6-bit colour: its count, and UINT64_MAX less where it first appears
  // (picture << 24 | pixel), 0 when not seen.
  std::unique_ptr<std::uint64_t[], Free> table_;
};
