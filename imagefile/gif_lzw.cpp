#include "imagefile/gif_lzw.h"

#include <algorithm>
#include <new>

namespace {

// Codes name at most kGifMaxCodes strings.
constexpr int kCodeBits = 12;
static_assert(kGifMaxCodes == 1u << kCodeBits);

// Images of this many pixels or more keep the dictionary by index (see GifLzwEncoder::Slot).
constexpr std::uint64_t kPixelsByIndex = 1 << 12;

// After a code is written with the dictionary's next entry Next: the width of the codes that
// follow. The decoder adds its entry one code later, so it widens its codes one code later too.
void Widen(unsigned Next, unsigned& Width) {
  if (Next >= 1u << Width && Width < 12) ++Width;
}

}  // namespace

int GifMinCodeSize(int Highest) {
  int bits = 2;
  while (Highest >= 1 << bits)
    ++bits;
  return bits;
}

GifLzwEncoder::GifLzwEncoder()
    : child_(static_cast<std::uint16_t*>(std::calloc(kGifMaxCodes * 256, sizeof(std::uint16_t)))) {
  if (!child_) throw std::bad_alloc();
}

GifLzwEncoder::~GifLzwEncoder() = default;

void GifLzwEncoder::Start(int MinCodeSize, std::size_t GiveUpAt, std::uint64_t Pixels) {
  // The slots set before, in whatever layout, are cleared by Reset below.
  const bool byIndex = Pixels >= kPixelsByIndex;
  codeShift_ = byIndex ? 0 : MinCodeSize;
  indexShift_ = byIndex ? kCodeBits : 0;
  giveUpAt_ = GiveUpAt;
  minCodeSize_ = MinCodeSize;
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
  for (std::size_t i = 0; i < usedCount_; ++i)
    child_[used_[i]] = 0;
  usedCount_ = 0;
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

// The coding loop, on local copies of the encoder's state. With Two, each pixel has an
// alternative.
template <bool Two>
void GifLzwEncoder::Code(const std::uint8_t* Indices, const std::uint8_t* Alternatives,
                         std::size_t Count) {
  if (GaveUp()) return;
  Reserve(Count);
  std::uint8_t* const giveUp =
      codes_.data() + std::min(giveUpAt_, codes_.size());  // past every byte this call writes
  std::span<const std::uint8_t> indices(Indices, Count), alternatives(Alternatives, Count);
  std::uint16_t* const child = child_.get();
  std::uint8_t* out = codes_.data() + written_;
  std::uint64_t bits = bits_;
  int bitCount = bitCount_;
  unsigned next = nextCode_, width = width_;
  std::size_t used = usedCount_;
  // Bytes go out four at a time: up to 31 bits wait in `bits` (Finish writes them).
  const auto emit = [&](unsigned Code) {
    bits |= std::uint64_t{Code} << bitCount;
    bitCount += width;
    if (bitCount >= 32) {
      for (int k = 0; k < 4; ++k)
        out[k] = static_cast<std::uint8_t>(bits >> 8 * k);
      out += 4;
      bits >>= 32;
      bitCount -= 32;
    }
  };
  std::size_t i = 0;
  unsigned current = static_cast<unsigned>(current_);
  if (current_ < 0 && Count > 0) {
    current = Indices[0];
    if (Two && Alternatives[0] != Indices[0] &&
        GoesFurther(Alternatives[0], Indices[0], indices, alternatives, 1)) {
      current = Alternatives[0];
    }
    i = 1;
  }
  for (; i < Count; ++i) {
    const unsigned index = Indices[i];
    unsigned found = child[Slot(current, index)];
    unsigned start = index;
    if constexpr (Two) {
      const unsigned alternative = Alternatives[i];
      if (alternative != index) {
        // Of two strings that go on, the one that matches further.
        const unsigned other = child[Slot(current, alternative)];
        if (found == 0 || (other != 0 && GoesFurther(other, found, indices, alternatives, i + 1))) {
          found = other;
        }
        // The next string starts with whichever of the two indices matches further.
        if (found == 0 && GoesFurther(alternative, index, indices, alternatives, i + 1))
          start = alternative;
      }
    }
    if (found != 0) {
      current = found;
      continue;
    }
    emit(current);
    Widen(next, width);
    if (next < kGifMaxCodes) {
      child[Slot(current, start)] = static_cast<std::uint16_t>(next++);
      used_[used++] = Slot(current, start);
    } else {
      emit(clearCode_);
      nextCode_ = next;
      usedCount_ = used;
      Reset();
      next = nextCode_;
      width = width_;
      used = 0;
    }
    current = start;
    if (out >= giveUp) break;
  }
  written_ = static_cast<std::size_t>(out - codes_.data());
  bits_ = bits;
  bitCount_ = bitCount;
  nextCode_ = next;
  width_ = width;
  usedCount_ = used;
  if (Count > 0) current_ = static_cast<int>(current);
}

void GifLzwEncoder::Add(std::span<const std::uint8_t> Indices,
                        std::span<const std::uint8_t> Alternatives) {
  Code<true>(Indices.data(), Alternatives.data(), Indices.size());
}

void GifLzwEncoder::Add(std::span<const std::uint8_t> Indices) {
  Code<false>(Indices.data(), Indices.data(), Indices.size());
}

void GifLzwEncoder::Finish(std::vector<std::uint8_t>& Out) {
  Reserve(0);
  if (current_ >= 0) {
    Emit(static_cast<unsigned>(current_));
    Widen(nextCode_, width_);
  }
  Emit(clearCode_ + 1);
  if (bitCount_ > 0) codes_[written_++] = static_cast<std::uint8_t>(bits_);
  Out.assign(codes_.begin(), codes_.begin() + static_cast<std::ptrdiff_t>(written_));
  bits_ = 0;
  bitCount_ = 0;
  current_ = -1;
}

void GifRenameIndices(std::span<const std::uint8_t> Codes, int MinCodeSize,
                      const std::array<std::uint8_t, 256>& Rename, std::vector<std::uint8_t>& Out) {
  Out.resize(Codes.size() + 8);
  const unsigned clear = 1u << MinCodeSize, end = clear + 1;
  unsigned width = MinCodeSize + 1, next = clear + 2;
  std::size_t at = 0, written = 0;
  std::uint64_t in = 0, out = 0;
  unsigned inBits = 0, outBits = 0;
  for (;;) {
    // Four bytes in at a time while there are four; codes in and out have the same widths, so
    // what goes out never passes what came in.
    if (inBits < width) {
      if (at + 4 <= Codes.size()) {
        for (int k = 0; k < 4; ++k)
          in |= std::uint64_t{Codes[at + k]} << (inBits + 8 * k);
        at += 4;
        inBits += 32;
      } else {
        while (inBits < width && at < Codes.size()) {
          in |= std::uint64_t{Codes[at++]} << inBits;
          inBits += 8;
        }
        if (inBits < width) break;
      }
    }
    const auto code = static_cast<unsigned>(in & ((1u << width) - 1));
    in >>= width;
    inBits -= width;
    out |= std::uint64_t{code < clear ? Rename[code] : code} << outBits;
    outBits += width;
    if (outBits >= 32) {
      for (int k = 0; k < 4; ++k)
        Out[written + k] = static_cast<std::uint8_t>(out >> 8 * k);
      written += 4;
      out >>= 32;
      outBits -= 32;
    }
    if (code == end) break;
    if (code == clear) {
      width = MinCodeSize + 1;
      next = clear + 2;
      continue;
    }
    // As the encoder: no entries past the last.
    Widen(next, width);
    if (next < kGifMaxCodes) ++next;
  }
  for (; outBits > 0; outBits = outBits > 8 ? outBits - 8 : 0) {
    Out[written++] = static_cast<std::uint8_t>(out);
    out >>= 8;
  }
  Out.resize(written);
}
