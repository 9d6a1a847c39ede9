#include "imagefile/gif_lzw.h"

#include <algorithm>

GifLzwEncoder::GifLzwEncoder() : child_(new std::uint16_t[kMaxCodes * 256]()) {
  used_.reserve(kMaxCodes);
}

GifLzwEncoder::~GifLzwEncoder() = default;

void GifLzwEncoder::Start(int MinCodeSize, std::vector<std::uint8_t>* Out) {
  out_ = Out;
  minCodeSize_ = MinCodeSize;
  clearCode_ = 1u << MinCodeSize;
  bits_ = 0;
  bitCount_ = 0;
  current_ = -1;
  width_ = MinCodeSize + 1;
  Emit(clearCode_);
  Reset();
}

void GifLzwEncoder::Reset() {
  for (const std::uint32_t slot : used_)
    child_[slot] = 0;
  used_.clear();
  nextCode_ = clearCode_ + 2;
  width_ = minCodeSize_ + 1;
}

void GifLzwEncoder::Emit(unsigned Code) {
  bits_ |= std::uint64_t{Code} << bitCount_;
  bitCount_ += width_;
  while (bitCount_ >= 8) {
    out_->push_back(static_cast<std::uint8_t>(bits_));
    bits_ >>= 8;
    bitCount_ -= 8;
  }
}

// How many of the pixels from `From` on the string of `Code` goes on to match, taking at each
// pixel its index or else its alternative; at most kLookAhead, so that choosing stays cheap
// however long the strings grow.
std::size_t GifLzwEncoder::MatchLength(unsigned Code, std::span<const std::uint8_t> Indices,
                                       std::span<const std::uint8_t> Alternatives,
                                       std::size_t From) const {
  std::size_t at = From;
  const std::size_t end = std::min(Indices.size(), From + kLookAhead);
  for (; at < end; ++at) {
    unsigned next = child_[Code * 256 + Indices[at]];
    if (next == 0) next = child_[Code * 256 + Alternatives[at]];
    if (next == 0) break;
    Code = next;
  }
  return at - From;
}

void GifLzwEncoder::Add(std::span<const std::uint8_t> Indices,
                        std::span<const std::uint8_t> Alternatives) {
  std::size_t i = 0;
  if (current_ < 0 && !Indices.empty()) {
    current_ = Indices[0];
    if (Alternatives[0] != Indices[0] && MatchLength(Alternatives[0], Indices, Alternatives, 1) >
                                             MatchLength(Indices[0], Indices, Alternatives, 1)) {
      current_ = Alternatives[0];
    }
    i = 1;
  }
  for (; i < Indices.size(); ++i) {
    const unsigned index = Indices[i], alternative = Alternatives[i];
    const std::uint32_t base = std::uint32_t(current_) * 256;
    unsigned next = child_[base + index];
    if (alternative != index) {
      // Of two strings that go on, the one that matches further.
      const unsigned other = child_[base + alternative];
      if (next == 0 || (other != 0 && MatchLength(other, Indices, Alternatives, i + 1) >
                                          MatchLength(next, Indices, Alternatives, i + 1))) {
        next = other;
      }
    }
    if (next != 0) {
      current_ = static_cast<int>(next);
      continue;
    }
    Emit(static_cast<unsigned>(current_));
    // The decoder adds its entry one code later, so it widens its codes one code later too.
    if (nextCode_ >= 1u << width_ && width_ < 12) ++width_;
    // The next string starts with whichever of the two indices matches further.
    unsigned start = index;
    if (alternative != index && MatchLength(alternative, Indices, Alternatives, i + 1) >
                                    MatchLength(index, Indices, Alternatives, i + 1)) {
      start = alternative;
    }
    if (nextCode_ < kMaxCodes) {
      child_[base + start] = static_cast<std::uint16_t>(nextCode_++);
      used_.push_back(base + start);
    } else {
      Emit(clearCode_);
      Reset();
    }
    current_ = static_cast<int>(start);
  }
}

void GifLzwEncoder::Finish() {
  if (current_ >= 0) {
    Emit(static_cast<unsigned>(current_));
    if (nextCode_ >= 1u << width_ && width_ < 12) ++width_;
  }
  Emit(clearCode_ + 1);
  if (bitCount_ > 0) out_->push_back(static_cast<std::uint8_t>(bits_));
  bits_ = 0;
  bitCount_ = 0;
  current_ = -1;
  out_ = nullptr;
}

void AppendGifImageData(int MinCodeSize, std::span<const std::uint8_t> Codes,
                        std::vector<std::uint8_t>& Out) {
  Out.push_back(static_cast<std::uint8_t>(MinCodeSize));
  for (std::size_t at = 0; at < Codes.size(); at += 255) {
    const std::size_t length = std::min<std::size_t>(255, Codes.size() - at);
    Out.push_back(static_cast<std::uint8_t>(length));
    Out.insert(Out.end(), Codes.begin() + at, Codes.begin() + at + length);
  }
  Out.push_back(0);
}
