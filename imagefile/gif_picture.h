// Frames as the GIF canvas shows them, and what changes from one to the next: the one place
// that compares two frames, for counting the colours an animation shows and for coding each
// frame over the one before.
#pragma once

#include <array>
#include <bitset>
#include <cstdint>
#include <utility>
#include <vector>

struct GifRect {
  int Left = 0, Top = 0, Width = 0, Height = 0;

  bool Empty() const { return Width <= 0 || Height <= 0; }
  int Right() const { return Left + Width; }
  int Bottom() const { return Top + Height; }
};

// The smallest rectangle holding both; an empty one adds nothing.
GifRect UnionOf(const GifRect& A, const GifRect& B);

// A frame on the canvas: its rectangle's pixels (row-major), Background elsewhere.
struct GifPicture {
  GifRect Area;
  std::vector<std::uint8_t> Pixels;
  std::uint8_t Background = 0;

  // Columns X0 ... X1 - 1 of row Y into Out.
  void ReadRow(int Y, int X0, int X1, std::uint8_t* Out) const;
  // The same where they are: in Pixels when the rectangle holds them, else read into Scratch.
  const std::uint8_t* Row(int Y, int X0, int X1, std::uint8_t* Scratch) const;
};

// The rectangle around the pixels where Target differs from Base (both on the same background),
// empty if none; with no Base, every pixel of the Width x Height canvas changes.
GifRect ChangedArea(const GifPicture* Base, const GifPicture& Target, int Width, int Height);

// The pixels of Target in an area, and which of them stay what Base shows (none with no Base).
struct GifCensus {
  GifRect Area;
  const GifPicture* Base = nullptr;  // both the caller's, kept while the census is used
  const GifPicture* Target = nullptr;
  std::bitset<256> Changing;                        // the indices that changing pixels show
  std::bitset<256> Stay;                            // the indices that pixels that stay show
  std::array<std::uint64_t, 256> ChangingPixels{};  // how many changing pixels show each index
  std::array<std::uint32_t, 256> Staying{};         // how many pixels that stay show each index
  int HighestChanging = -1, HighestStaying = -1;

  // Row Y of the area (counted from its top): Target's pixels and a byte for each, 1 where it
  // stays, 0 where it changes. They point into the census when it keeps the area's rows (a
  // small area), else into Scratch, which holds 3 rows of the area.
  std::pair<const std::uint8_t*, const std::uint8_t*> Row(int Y, std::uint8_t* Scratch) const;

  std::vector<std::uint8_t> Kept;  // the rows as Row gives them, one after another
};

GifCensus CountPixels(const GifPicture* Base, const GifPicture& Target, const GifRect& Area);
