// Colour choices for pack: mapping picture colours to palette indices, and building a palette
// from the pictures themselves.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <unordered_map>
#include <vector>

#include "imagefile/image_reader.h"
#include "platform/color.h"

// The palette index whose colour (as the renderer paints it) is nearest to a picture colour:
// least squared distance in red, green and blue; an exact match always wins, ties go to the
// lowest index.
class NearestColorIndex {
 public:
  explicit NearestColorIndex(std::span<const TColor, 256> Table) : table_(Table) {}
  std::uint8_t operator()(const RgbaPixel& Pixel);

 private:
  std::span<const TColor, 256> table_;
  std::unordered_map<std::uint32_t, std::uint8_t> known_;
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

// A palette for the pictures, gathered one picture at a time: entry 0 is `Background`, entries
// from 1 hold the pictures' other opaque colours. When there are at most 255 of them, each gets
// its own entry, in the order they first appear; otherwise median cut chooses 255 colours,
// weighted by how often each appears. Unused entries are black.
struct CountedColor {
  Color6 Color;
  std::uint64_t Count = 0;
};

class PaletteBuilder {
 public:
  explicit PaletteBuilder(Color6 Background) : background_(Background) {}
  void Add(const RgbaImage& Image);
  std::array<Color6, 256> Build() const;

 private:
  Color6 background_;
  std::vector<CountedColor> colors_;  // in order of first appearance, with counts
  std::unordered_map<std::uint32_t, std::size_t> slot_;
};
