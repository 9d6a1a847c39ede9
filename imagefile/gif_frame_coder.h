// The frames of an animation coded into a GIF file in one colour table order, each frame in the
// fewest bytes among a few ways of coding it:
// - the first frame covers the canvas; every later one covers only the rectangle where it
//   differs from what is on screen before it, and inside that rectangle a pixel that stays the
//   same may be coded as transparent or as its colour, whichever continues the LZW string;
//   the transparent index is an entry that no changing pixel of the frame shows;
// - after each frame, what follows is coded both against that frame and against what it
//   covered (disposal "restore previous"); each frame's pixels with and without a transparent
//   index, with each of a few choices of it, in the fewest bits its entries need.
// Pictures hold the table's entries before ordering, the same for every order; each coder
// names them by its own order.
#pragma once

#include <array>
#include <bitset>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "imagefile/gif_lzw.h"
#include "imagefile/gif_picture.h"
#include "platform/color.h"

// What the coders of one animation share, as they code each frame one after another: the
// comparisons of the frame with what may be on screen before it, the codings already done (a
// way of coding that gives the LZW encoder the same pixels as one done, up to a renaming of the
// indices, at the same code size, takes as many bytes, and the same bytes when nothing is
// renamed), and what coding threads work in.
class GifSharedWork {
 public:
  struct Space {
    GifLzwEncoder Encoder;
    std::vector<std::uint8_t> Scratch;                // for GifCensus::Row
    std::vector<std::uint8_t> Row, RowAlternatives;   // the same as coded
    std::vector<std::uint8_t> Indices, Alternatives;  // the same enlarged
  };

  // A way of coding, in entries before ordering: a census, the code size, how pixels that stay
  // are coded, the transparent entry (kUnseen when it shows on no pixel of the census: which
  // one it is then makes no difference), and the entries staying pixels show that are beyond
  // the code size.
  struct Way {
    static constexpr int kUnseen = 256;
    const GifCensus* Census = nullptr;
    int CodeSize = 0, Mode = 0, Transparent = -1;
    std::bitset<256> Beyond;

    bool operator==(const Way&) const = default;
  };

  // What is known of a way's coding: its codes when Exact, else at least how many bytes they
  // take (0 when not tried).
  struct Coding {
    Way Key;
    const std::array<std::uint8_t, 256>* Names = nullptr;  // the order of the coder that coded it
    int TransparentName = -1;
    std::size_t Size = 0;
    bool Exact = false;
    std::vector<std::uint8_t> Codes;
  };

  // Lines of up to Width pixels shown Scale times as wide, for up to Jobs threads (1 at least).
  GifSharedWork(int Width, int Height, int Scale, int Jobs);
  ~GifSharedWork();

  std::size_t Spaces() const { return spaces_.size(); }
  // Workspace K, made on first use (not on the threads: see GifFrameCoder::CodeAll).
  Space& At(std::size_t K);

  // The census of Target over Base (null for nothing), made on first asking for this Target;
  // asking for another Target forgets those of the last one, and the codings.
  const GifCensus& Census(const GifPicture* Base, const GifPicture* Target);

  std::vector<Coding>& Codings() { return codings_; }

 private:
  int width_, height_, scale_;
  std::vector<std::unique_ptr<Space>> spaces_;
  const GifPicture* target_ = nullptr;
  std::vector<std::pair<const GifPicture*, std::unique_ptr<GifCensus>>> censuses_;
  std::vector<Coding> codings_;
};

// Writes the file's blocks as frames come, holding the last frame back until the next one
// decides its disposal.
class GifFrameCoder {
 public:
  using PicturePtr = std::shared_ptr<const GifPicture>;

  // A canvas of Width x Height pixels shown Scale times as large; the colours of the entries
  // and their order (entry numbers by rank); the entry of the canvas's background.
  GifFrameCoder(int Width, int Height, int Scale, std::span<const TColor> Colors,
                std::span<const int> Order, int LoopCount, int Background, GifSharedWork& Shared);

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

  std::vector<Candidate> Plan(const GifCensus& Census) const;
  GifSharedWork::Way KeyOf(const Candidate& Way) const;
  void WayLine(const Candidate& Way, int Y, GifSharedWork::Space& Space) const;
  bool Code(GifSharedWork::Space& Space, Candidate& Way, std::size_t GiveUpAt) const;
  std::size_t CodeAll(std::vector<Candidate>& Candidates);
  void Remember(GifSharedWork::Coding& Coding, const Candidate& Way) const;
  bool Alike(const GifSharedWork::Coding& Coding, const Candidate& Way) const;
  void Hold(PicturePtr Target, PicturePtr Base, Candidate Coded, int Delay);
  void Flush(bool RestorePrevious);

  int scale_;
  std::array<std::uint8_t, 256> name_{};  // entry -> its place in this coder's table
  std::array<int, 256> entry_{};          // and back, -1 past the entries
  int entries_ = 0;
  std::array<std::bitset<256>, 9> beyond_;  // for each code size, the entries it cannot name
  std::vector<std::uint8_t> bytes_;
  Pending pending_;
  GifSharedWork& shared_;
};
