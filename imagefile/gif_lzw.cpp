#include "imagefile/gif_lzw.h"

#include <algorithm>
#include <new>

int GifMinCodeSize(int Highest) {
  int bits = 2;
  while (Highest >= 1 << bits)
    ++bits;
  return bits;
}

GifLzwEncoder::GifLzwEncoder()
    : child_(static_cast<std::uint16_t*>(std::calloc(kMaxCodes * 256, sizeof(std::uint16_t)))) {
  if (!child_) throw std::bad_alloc();
  used_.reserve(kMaxCodes);
}

GifLzwEncoder::~GifLzwEncoder() = default;

void GifLzwEncoder::Start(int MinCodeSize) {
  minCodeSize_ = MinCodeSize;
  shift_ = MinCodeSize;
  clearCode_ = 1u << MinCodeSize;
  written_ = 0;
  bits_ = 0;
  bitCount_ = 0;
  current_ = -1;
  width_ = MinCodeSize + 1;
  Reserve(0);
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

// Room for what `Pixels` more pixels may write: at most a code and a clear code each, 12 bits
// apiece, and the end code with the last partial byte.
void GifLzwEncoder::Reserve(std::size_t Pixels) {
  const std::size_t need = written_ + 3 * Pixels + 16;
  if (codes_.size() < need) codes_.resize(std::max(need, 2 * codes_.size()));
}

void GifLzwEncoder::Emit(unsigned Code) {
  bits_ |= std::uint64_t{Code} << bitCount_;
  bitCount_ += width_;
  while (bitCount_ >= 8) {
    codes_[written_++] = static_cast<std::uint8_t>(bits_);
    bits_ >>= 8;
    bitCount_ -= 8;
  }
}

// Whether the string of code A goes on to match more of the pixels from `From` on than the
// string of B, taking at each pixel its index or else its alternative; the two are followed
// side by side, at most kLookAhead pixels, so that choosing stays cheap however long the
// strings grow.
bool GifLzwEncoder::GoesFurther(unsigned A, unsigned B, std::span<const std::uint8_t> Indices,
                                std::span<const std::uint8_t> Alternatives,
                                std::size_t From) const {
  const std::size_t end = std::min(Indices.size(), From + kLookAhead);
  for (std::size_t at = From; at < end; ++at) {
    unsigned a = Child(A, Indices[at]);
    if (a == 0) a = Child(A, Alternatives[at]);
    if (a == 0) return false;
    unsigned b = Child(B, Indices[at]);
    if (b == 0) b = Child(B, Alternatives[at]);
    if (b == 0) return true;
    A = a;
    B = b;
  }
  return false;
}

void GifLzwEncoder::EndString(unsigned Start) {
  Emit(static_cast<unsigned>(current_));
  // The decoder adds its entry one code later, so it widens its codes one code later too.
  if (nextCode_ >= 1u << width_ && width_ < 12) ++width_;
  if (nextCode_ < kMaxCodes) {
    const std::uint32_t slot = std::uint32_t(current_) << shift_ | Start;
    child_[slot] = static_cast<std::uint16_t>(nextCode_++);
    used_.push_back(slot);
  } else {
    Emit(clearCode_);
    Reset();
  }
  current_ = static_cast<int>(Start);
}

void GifLzwEncoder::Add(std::span<const std::uint8_t> Indices,
                        std::span<const std::uint8_t> Alternatives) {
  Reserve(Indices.size());
  std::size_t i = 0;
  if (current_ < 0 && !Indices.empty()) {
    current_ = Indices[0];
    if (Alternatives[0] != Indices[0] &&
        GoesFurther(Alternatives[0], Indices[0], Indices, Alternatives, 1)) {
      current_ = Alternatives[0];
    }
    i = 1;
  }
  for (; i < Indices.size(); ++i) {
    const unsigned index = Indices[i], alternative = Alternatives[i];
    unsigned next = Child(current_, index);
    if (alternative != index) {
      // Of two strings that go on, the one that matches further.
      const unsigned other = Child(current_, alternative);
      if (next == 0 || (other != 0 && GoesFurther(other, next, Indices, Alternatives, i + 1))) {
        next = other;
      }
    }
    if (next != 0) {
      current_ = static_cast<int>(next);
      continue;
    }
    // The next string starts with whichever of the two indices matches further.
    const bool takeAlternative =
        alternative != index && GoesFurther(alternative, index, Indices, Alternatives, i + 1);
    EndString(takeAlternative ? alternative : index);
  }
}

void GifLzwEncoder::Add(std::span<const std::uint8_t> Indices) {
  Reserve(Indices.size());
  std::size_t i = 0;
  if (current_ < 0 && !Indices.empty()) current_ = Indices[i++];
  for (; i < Indices.size(); ++i) {
    const unsigned next = Child(current_, Indices[i]);
    if (next != 0) {
      current_ = static_cast<int>(next);
      continue;
    }
    EndString(Indices[i]);
  }
}

void GifLzwEncoder::Finish(std::vector<std::uint8_t>& Out) {
  Reserve(0);
  if (current_ >= 0) {
    Emit(static_cast<unsigned>(current_));
    if (nextCode_ >= 1u << width_ && width_ < 12) ++width_;
  }
  Emit(clearCode_ + 1);
  if (bitCount_ > 0) codes_[written_++] = static_cast<std::uint8_t>(bits_);
  Out.assign(codes_.begin(), codes_.begin() + static_cast<std::ptrdiff_t>(written_));
  bits_ = 0;
  bitCount_ = 0;
  current_ = -1;
}
