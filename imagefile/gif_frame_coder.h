// The frames of an animation coded into a GIF file in one colour table order, each frame in the
// fewest bytes among a few ways of coding it:
// - the first frame covers the canvas; every later one covers only the rectangle where it
//   differs from what is on screen before it, and inside that rectangle a pixel that stays the
//   same may be coded as transparent or as its colour, whichever continues the LZW string;
//   the transparent index is an entry that no changing pixel of the frame shows;
// - after each frame, what follows is coded both against that frame and against what it
//   covered (disposal "restore previous"); each frame's pixels with and without a transparent
//   index, with each of a few choices of it, in the fewest bits its entries need.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "imagefile/gif_lzw.h"
#include "imagefile/gif_picture.h"
#include "platform/color.h"

// What coding threads work in, one each: an LZW dictionary and a line of pixels. Coders that
// run one after another share them.
class GifWorkspaces {
 public:
  struct Space {
    GifLzwEncoder Encoder;
    std::vector<std::uint8_t> Indices, Alternatives;
  };

  // Lines of up to LineWidth pixels, for up to Jobs threads (1 at least).
  GifWorkspaces(int LineWidth, int Jobs);
  ~GifWorkspaces();

  std::size_t Count() const { return spaces_.size(); }
  // Workspace K, made on first use (not on the threads: see GifFrameCoder::CodeAll).
  Space& At(std::size_t K);

 private:
  int lineWidth_;
  std::vector<std::unique_ptr<Space>> spaces_;
};

// Writes the file's blocks as frames come, holding the last frame back until the next one
// decides its disposal.
class GifFrameCoder {
 public:
  using PicturePtr = std::shared_ptr<const GifPicture>;

  // A canvas of Width x Height pixels shown Scale times as large; the colour table; the table
  // entry of the canvas's background, which every picture shows outside its rectangle.
  GifFrameCoder(int Width, int Height, int Scale, std::span<const TColor> Table, int LoopCount,
                std::uint8_t Background, GifWorkspaces& Spaces);

  void Add(PicturePtr Target, int DelayCentiseconds);
  // The file's bytes; the coder is spent afterwards.
  std::vector<std::uint8_t> Finish();

 private:
  // How pixels that stay the same are coded: as their colour, or as either their colour or
  // the transparent index (whichever continues the LZW string; the first when neither does).
  // A colour beyond the code size is always coded as the transparent index.
  enum class Unchanged { AsColor, ColorFirst, TransparentFirst };

  // One way of coding a frame's pixels, and what it gives.
  struct Candidate {
    const GifCensus* Census = nullptr;  // the pixels, over what is on screen before them
    GifRect Area;
    int Transparent = -1;  // the transparent table entry, -1 for none
    int CodeSize = 2;
    Unchanged Mode = Unchanged::AsColor;
    std::vector<std::uint8_t> Codes;
  };

  struct Pending {
    PicturePtr Target;  // what the frame shows
    PicturePtr Base;    // what was on screen before it
    Candidate Coded;
    int Delay = 0;
  };

  GifCensus Survey(const GifPicture* Base, const GifPicture& Target) const;
  static std::vector<Candidate> Plan(const GifCensus& Census);
  void Code(GifWorkspaces::Space& Space, Candidate& Way) const;
  void CodeAll(std::vector<Candidate>& Candidates);
  void Hold(PicturePtr Target, PicturePtr Base, Candidate Coded, int Delay);
  void Flush(bool RestorePrevious);

  int width_, height_, scale_;
  std::vector<std::uint8_t> bytes_;
  Pending pending_;
  GifWorkspaces& spaces_;
};
