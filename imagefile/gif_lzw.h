// The LZW compression of GIF image data: variable-width codes of 3 to 12 bits, least
// significant bit first, a clear code first and whenever the 4096-entry dictionary is full,
// the end code last.
//
// A pixel may be given two acceptable indices (for example its colour and the transparent index,
// which show the same where the previous frame already has that colour): the encoder takes
// whichever continues the string it is matching, and where both do or neither does, the one
// whose string then matches further within a few dozen pixels (the first of the two on a tie).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <span>
#include <vector>

// The dictionary's size: codes are 12 bits at most.
inline constexpr unsigned kGifMaxCodes = 4096;

// The LZW code size for indices up to Highest: the bits it takes, 2 at least.
int GifMinCodeSize(int Highest);

// GifLzwEncoder's codes (from its Finish) with every code of a single index (one below the
// clear code) renamed by `Rename`, into Out: when the renaming is one to one on the indices
// coded, these are the codes of the same pixels so renamed, as the encoder would write them.
// The codes' widths follow the encoder's; reading stops at the end code or the last byte.
void GifRenameIndices(std::span<const std::uint8_t> Codes, int MinCodeSize,
                      const std::array<std::uint8_t, 256>& Rename, std::vector<std::uint8_t>& Out);

class GifLzwEncoder {
 public:
  GifLzwEncoder();
  GifLzwEncoder(const GifLzwEncoder&) = delete;
  GifLzwEncoder& operator=(const GifLzwEncoder&) = delete;
  ~GifLzwEncoder();

  // Starts an image whose indices take MinCodeSize bits (2 to 8, as the image data's first byte
  // says). Once the codes reach GiveUpAt bytes, pixels added are ignored and GaveUp says so.
  // Pixels: about how many pixels the image has, which chooses the dictionary's layout.
  void Start(int MinCodeSize, std::size_t GiveUpAt = SIZE_MAX, std::uint64_t Pixels = 0);

  bool GaveUp() const { return written_ >= giveUpAt_; }
  // The bytes of codes written so far.
  std::size_t Written() const { return written_; }

  // Adds pixels: Indices[i], or Alternatives[i] where that continues the current string. Both
  // spans have the same length; every index is below 1 << MinCodeSize. The choice between the
  // two looks no further than the end of the span.
  void Add(std::span<const std::uint8_t> Indices, std::span<const std::uint8_t> Alternatives);
  // Adds pixels that have one index each.
  void Add(std::span<const std::uint8_t> Indices);

  // Writes the last string and the end code, and hands the codes over (replacing `Out`'s
  // contents).
  void Finish(std::vector<std::uint8_t>& Out);

 private:
  static constexpr std::size_t kLookAhead = 64;  // pixels GoesFurther looks at, at most

  struct FreeTable {
    void operator()(std::uint16_t* Table) const { std::free(Table); }
  };

  // The slot of string `Code` followed by `Index`, in one of two layouts. By string: a string's
  // children side by side, in rows of 1 << MinCodeSize slots, so that a small picture, which
  // makes few strings, touches few pages. By index: the strings that end in one index side by
  // side, in the order their codes were made, so that the strings a run of one index passes
  // through share cache lines; faster on large pictures, where every index's row is touched
  // anyway.
  std::uint32_t Slot(unsigned Code, unsigned Index) const {
    return Code << codeShift_ | Index << indexShift_;
  }
  unsigned Child(unsigned Code, unsigned Index) const { return child_[Slot(Code, Index)]; }
  void Emit(unsigned Code);
  template <bool Two>
  void Code(const std::uint8_t* Indices, const std::uint8_t* Alternatives, std::size_t Count);
  void Reset();
  void Reserve(std::size_t Pixels);
  bool GoesFurther(unsigned A, unsigned B, std::span<const std::uint8_t> Indices,
                   std::span<const std::uint8_t> Alternatives, std::size_t From) const;

  // child_[Slot(code, index)]: the code of string `code` followed by `index`, 0 for none (no
  // string is ever code 0's child, as codes 0 ... end code are never added). Room for 8-bit
  // indices, zeroed by the system as pages are first touched: the pages of indices not coded
  // are never touched.
  std::unique_ptr<std::uint16_t[], FreeTable> child_;
  std::array<std::uint32_t, kGifMaxCodes> used_;  // the child_ slots set since the last clear
  std::size_t usedCount_ = 0;
  std::vector<std::uint8_t> codes_;  // the bytes written so far: written_ of them
  std::size_t written_ = 0, giveUpAt_ = SIZE_MAX;
  int minCodeSize_ = 2;
  int codeShift_ = 2, indexShift_ = 0;
  unsigned clearCode_ = 4, nextCode_ = 6, width_ = 3;
  int current_ = -1;  // the code of the string matched so far, -1 before the first pixel
  std::uint64_t bits_ = 0;
  int bitCount_ = 0;
};
