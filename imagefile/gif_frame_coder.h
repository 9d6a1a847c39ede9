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

// The codings of the frame being coded, kept so that a way of coding that gives the LZW encoder
// the pixels of one already coded, up to a renaming of the indices, at the same code size and
// in lines of the same length, is not coded again: its codes take as many bytes (and are the
// same codes when no index is renamed).
struct GifCodingMemo {
  struct Entry {
    int CodeSize = 0, Width = 0, Height = 0;
    std::vector<std::uint8_t> Pixels;     // the indices as coded, then their alternatives
    std::vector<std::uint8_t> Canonical;  // the same renamed in order of first appearance
    std::size_t Owner = 0;                // the candidate of the frame that codes it
    std::vector<std::uint8_t> Codes;
  };

  std::size_t Frame = 0;  // the number of the frame the entries are of
  std::vector<Entry> Entries;
};

// What coding threads work in, one each: an LZW dictionary and a line of pixels; and the memo.
// Coders that run one after another share them.
class GifWorkspaces {
 public:
  struct Space {
    GifLzwEncoder Encoder;
    std::vector<std::uint8_t> Row, RowAlternatives;   // a line of the census
    std::vector<std::uint8_t> Indices, Alternatives;  // the same enlarged
  };

  GifCodingMemo Memo;

  // Lines of up to Width pixels shown Scale times as wide, for up to Jobs threads (1 at least).
  GifWorkspaces(int Width, int Scale, int Jobs);
  ~GifWorkspaces();

  std::size_t Count() const { return spaces_.size(); }
  // Workspace K, made on first use (not on the threads: see GifFrameCoder::CodeAll).
  Space& At(std::size_t K);

 private:
  int width_, scale_;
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
    std::size_t Size = 0;  // the bytes of its codes
    bool Coded = false;    // whether Codes holds them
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
  static void WayLine(const Candidate& Way, int Y, std::uint8_t* Indices,
                      std::uint8_t* Alternatives);
  void Code(GifWorkspaces::Space& Space, Candidate& Way) const;
  // What the memo holds of a frame's candidates: those it has not seen, to code (entered at
  // FirstNew and on), and those it has, with their entry.
  struct Recollection {
    struct Hit {
      std::size_t Candidate, Entry;
      bool Same;  // the same indices, not only the same after renaming
    };
    std::vector<std::size_t> ToCode;
    std::vector<Hit> Hits;
    std::size_t FirstNew = 0;
  };

  Recollection Recall(const std::vector<Candidate>& Candidates);
  std::size_t CodeAll(std::vector<Candidate>& Candidates);
  void Hold(PicturePtr Target, PicturePtr Base, Candidate Coded, int Delay);
  void Flush(bool RestorePrevious);

  int width_, height_, scale_;
  std::vector<std::uint8_t> bytes_;
  Pending pending_;
  std::size_t frames_ = 0;  // the frames added
  GifWorkspaces& spaces_;
};
