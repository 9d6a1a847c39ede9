// The LZW compression of GIF image data: variable-width codes of 3 to 12 bits, least
// significant bit first, a clear code first and whenever the 4096-entry dictionary is full,
// the end code last.
//
// A pixel may be given two acceptable indices (for example its colour and the transparent index,
// which show the same where the previous frame already has that colour): the encoder takes
// whichever continues the string it is matching, and where both do or neither does, the one
// whose string then matches further within a few dozen pixels (the first of the two on a tie).
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

class GifLzwEncoder {
 public:
  GifLzwEncoder();
  GifLzwEncoder(const GifLzwEncoder&) = delete;
  GifLzwEncoder& operator=(const GifLzwEncoder&) = delete;
  ~GifLzwEncoder();

  // Starts an image whose indices take MinCodeSize bits (2 to 8, as the image data's first byte
  // says); the codes go to the end of `Out`, which the encoder keeps until Finish.
  void Start(int MinCodeSize, std::vector<std::uint8_t>* Out);

  // Adds pixels: Indices[i], or Alternatives[i] where that continues the current string. Both
  // spans have the same length; every index is below 1 << MinCodeSize.
  void Add(std::span<const std::uint8_t> Indices, std::span<const std::uint8_t> Alternatives);
  void Add(std::span<const std::uint8_t> Indices) { Add(Indices, Indices); }

  // Writes the last string, the end code and the last partial byte.
  void Finish();

 private:
  static constexpr int kMaxCodes = 4096;
  static constexpr std::size_t kLookAhead = 64;  // pixels MatchLength looks at, at most

  void Emit(unsigned Code);
  void Reset();
  std::size_t MatchLength(unsigned Code, std::span<const std::uint8_t> Indices,
                          std::span<const std::uint8_t> Alternatives, std::size_t From) const;

  // child_[code * 256 + index]: the code of string `code` followed by `index`, 0 for none (no
  // string is ever code 0's child, as codes 0 ... end code are never added).
  std::unique_ptr<std::uint16_t[]> child_;
  std::vector<std::uint32_t> used_;  // the child_ slots set since the last clear
  std::vector<std::uint8_t>* out_ = nullptr;
  int minCodeSize_ = 2;
  unsigned clearCode_ = 4, nextCode_ = 6, width_ = 3;
  int current_ = -1;  // the code of the string matched so far, -1 before the first pixel
  std::uint64_t bits_ = 0;
  int bitCount_ = 0;
};

// LZW data as a GIF image holds it: the code size byte, the codes in sub-blocks of at most 255
// bytes each with its length in front, and an empty sub-block.
void AppendGifImageData(int MinCodeSize, std::span<const std::uint8_t> Codes,
                        std::vector<std::uint8_t>& Out);
