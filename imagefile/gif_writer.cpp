#include "imagefile/gif_writer.h"

#include <algorithm>
#include <string>

#include "imagefile/gif_lzw.h"
#include "shape/format.h"

namespace {

constexpr int kMaxSide = 65535;

struct Rect {
  int Left = 0, Top = 0, Width = 0, Height = 0;

  bool Empty() const { return Width <= 0 || Height <= 0; }
  int Right() const { return Left + Width; }
  int Bottom() const { return Top + Height; }
};

// The smallest rectangle holding both; an empty one adds nothing.
Rect Union(const Rect& A, const Rect& B) {
  if (A.Empty()) return B;
  if (B.Empty()) return A;
  const int left = std::min(A.Left, B.Left), top = std::min(A.Top, B.Top);
  return {left, top, std::max(A.Right(), B.Right()) - left,
          std::max(A.Bottom(), B.Bottom()) - top};
}

}  // namespace

void NoteShownIndices(const GifFrame& Frame, int CanvasWidth, int CanvasHeight,
                      std::bitset<256>& Shown) {
  for (const std::uint8_t index : Frame.Indices)
    Shown.set(index);
  if (std::int64_t{Frame.Width} * Frame.Height < std::int64_t{CanvasWidth} * CanvasHeight) {
    Shown.set(0);
  }
}

// A frame as the canvas shows it, in table entries: its rectangle's pixels, the background
// colour elsewhere.
struct GifWriter::Picture {
  Rect Area;
  std::vector<std::uint8_t> Pixels;
  std::uint8_t Background = 0;

  // Columns X0 ... X1 - 1 of row Y into Out.
  void ReadRow(int Y, int X0, int X1, std::uint8_t* Out) const {
    if (Y < Area.Top || Y >= Area.Bottom() || X1 <= Area.Left || X0 >= Area.Right()) {
      std::fill(Out, Out + (X1 - X0), Background);
      return;
    }
    const int from = std::max(X0, Area.Left), to = std::min(X1, Area.Right());
    std::fill(Out, Out + (from - X0), Background);
    const std::uint8_t* row = Pixels.data() + std::size_t(Y - Area.Top) * Area.Width;
    std::copy(row + (from - Area.Left), row + (to - Area.Left), Out + (from - X0));
    std::fill(Out + (to - X0), Out + (X1 - X0), Background);
  }
};

// One complete file for one colour table size: the bytes so far, and the last frame, held
// back until the next frame decides its disposal.
class GifWriter::Coding {
 public:
  using PicturePtr = std::shared_ptr<const Picture>;

  Coding(int Width, int Height, int Scale, std::span<const TColor> Table, int TableBits,
         bool HasTransparent, std::uint8_t Background, int LoopCount)
      : width_(Width),
        height_(Height),
        scale_(Scale),
        minCodeSize_(std::max(2, TableBits)),
        transparent_(HasTransparent ? static_cast<int>(Table.size()) : -1),
        targetRow_(Width),
        baseRow_(Width),
        indices_(std::size_t(Width) * Scale),
        alternatives_(std::size_t(Width) * Scale) {
    static const char kHeader[] = "GIF89a";
    bytes_.insert(bytes_.end(), kHeader, kHeader + 6);
    AppendU16(bytes_, Width * Scale);
    AppendU16(bytes_, Height * Scale);
    // A global table of 2^TableBits entries; colour resolution stated as the same bits.
    bytes_.push_back(static_cast<std::uint8_t>(0x80 | (TableBits - 1) << 4 | (TableBits - 1)));
    bytes_.push_back(Background);
    bytes_.push_back(0);  // no pixel aspect ratio
    for (int i = 0; i < 1 << TableBits; ++i) {
      const TColor color = i < static_cast<int>(Table.size()) ? Table[i] : 0;
      bytes_.push_back(RedOf(color));
      bytes_.push_back(GreenOf(color));
      bytes_.push_back(BlueOf(color));
    }
    // The application extension that makes readers loop: "NETSCAPE2.0", sub-block 1, count.
    static const char kLoop[] = "\x21\xFF\x0BNETSCAPE2.0\x03\x01";
    bytes_.insert(bytes_.end(), kLoop, kLoop + 16);
    AppendU16(bytes_, LoopCount);
    bytes_.push_back(0);
  }

  void Add(PicturePtr Target, int DelayCentiseconds, GifLzwEncoder& Encoder) {
    if (!pending_.Target) {
      // Nothing is on screen yet: the first frame covers the canvas.
      pending_ = {Target, nullptr, Encode(nullptr, *Target, Encoder), DelayCentiseconds};
      return;
    }
    Candidate best = Encode(pending_.Target.get(), *Target, Encoder);
    PicturePtr base = pending_.Target;
    bool restore = false;
    if (pending_.Base && pending_.Base != pending_.Target) {
      Candidate other = Encode(pending_.Base.get(), *Target, Encoder);
      if (other.Codes.size() < best.Codes.size()) {
        best = std::move(other);
        base = pending_.Base;
        restore = true;
      }
    }
    Flush(restore);
    pending_ = {Target, base, std::move(best), DelayCentiseconds};
  }

  std::vector<std::uint8_t> Finish() {
    if (pending_.Target) Flush(false);
    bytes_.push_back(0x3B);
    return std::move(bytes_);
  }

 private:
  // A frame's pixels coded one way.
  struct Candidate {
    Rect Area;
    bool Transparent = false;
    std::vector<std::uint8_t> Codes;
  };

  struct Pending {
    PicturePtr Target;  // what the frame shows
    PicturePtr Base;    // what was on screen before it
    Candidate Coded;
    int Delay = 0;
  };

  // The rectangle where Target differs from Base (the whole canvas when there is no base).
  Rect ChangedArea(const Picture* Base, const Picture& Target) {
    if (!Base) return {0, 0, width_, height_};
    const Rect area = Union(Base->Area, Target.Area);
    int left = width_, right = 0, top = height_, bottom = 0;
    for (int y = area.Top; y < area.Bottom(); ++y) {
      Base->ReadRow(y, area.Left, area.Right(), baseRow_.data());
      Target.ReadRow(y, area.Left, area.Right(), targetRow_.data());
      const auto [b, t] = std::mismatch(baseRow_.begin(), baseRow_.begin() + area.Width,
                                        targetRow_.begin());
      if (b == baseRow_.begin() + area.Width) continue;
      int last = area.Width;
      while (baseRow_[last - 1] == targetRow_[last - 1])
        --last;
      left = std::min(left, area.Left + static_cast<int>(b - baseRow_.begin()));
      right = std::max(right, area.Left + last);
      top = std::min(top, y);
      bottom = y + 1;
    }
    if (left >= right) return {};
    return {left, top, right - left, bottom - top};
  }

  // How pixels that stay the same are coded.
  enum class Unchanged { AsColor, ColorFirst, TransparentFirst };

  // Codes the pixels of Area; returns whether any pixel there stays the same.
  bool Code(const Picture* Base, const Picture& Target, const Rect& Area, Unchanged Mode,
            GifLzwEncoder& Encoder, std::vector<std::uint8_t>& Codes) {
    bool anySame = false;
    Encoder.Start(minCodeSize_, &Codes);
    const std::size_t lineSize = std::size_t(Area.Width) * scale_;
    for (int y = Area.Top; y < Area.Bottom(); ++y) {
      Target.ReadRow(y, Area.Left, Area.Right(), targetRow_.data());
      if (Base) Base->ReadRow(y, Area.Left, Area.Right(), baseRow_.data());
      for (int x = 0; x < Area.Width; ++x) {
        std::uint8_t index = targetRow_[x], alternative = index;
        if (Base && baseRow_[x] == index) {
          anySame = true;
          if (Mode == Unchanged::ColorFirst) alternative = static_cast<std::uint8_t>(transparent_);
          if (Mode == Unchanged::TransparentFirst) index = static_cast<std::uint8_t>(transparent_);
        }
        std::fill_n(indices_.begin() + std::size_t(x) * scale_, scale_, index);
        std::fill_n(alternatives_.begin() + std::size_t(x) * scale_, scale_, alternative);
      }
      for (int k = 0; k < scale_; ++k) {
        Encoder.Add(std::span(indices_.data(), lineSize),
                    std::span(alternatives_.data(), lineSize));
      }
    }
    Encoder.Finish();
    return anySame;
  }

  Candidate Encode(const Picture* Base, const Picture& Target, GifLzwEncoder& Encoder) {
    Candidate best{ChangedArea(Base, Target), false, {}};
    // A frame that changes nothing still needs a pixel for its delay: one that stays the same.
    if (best.Area.Empty()) best.Area = {0, 0, 1, 1};
    const bool anySame =
        Code(Base, Target, best.Area, Unchanged::AsColor, Encoder, best.Codes);
    if (!anySame || transparent_ < 0) return best;
    for (const Unchanged mode : {Unchanged::ColorFirst, Unchanged::TransparentFirst}) {
      Candidate other{best.Area, true, {}};
      Code(Base, Target, other.Area, mode, Encoder, other.Codes);
      if (other.Codes.size() < best.Codes.size()) best = std::move(other);
    }
    return best;
  }

  // Writes the held-back frame, leaving it on screen or restoring what it covered.
  void Flush(bool RestorePrevious) {
    const Candidate& coded = pending_.Coded;
    const int disposal = RestorePrevious ? 3 : 1;
    const std::uint8_t control[] = {0x21, 0xF9, 4,
                                    static_cast<std::uint8_t>(disposal << 2 | coded.Transparent)};
    bytes_.insert(bytes_.end(), control, control + 4);
    AppendU16(bytes_, pending_.Delay);
    bytes_.push_back(coded.Transparent ? static_cast<std::uint8_t>(transparent_) : 0);
    bytes_.push_back(0);

    bytes_.push_back(0x2C);
    AppendU16(bytes_, coded.Area.Left * scale_);
    AppendU16(bytes_, coded.Area.Top * scale_);
    AppendU16(bytes_, coded.Area.Width * scale_);
    AppendU16(bytes_, coded.Area.Height * scale_);
    bytes_.push_back(0);  // no local table, not interlaced
    AppendGifImageData(minCodeSize_, coded.Codes, bytes_);
    pending_ = {};
  }

  int width_, height_, scale_, minCodeSize_;
  int transparent_;  // the transparent table entry, -1 when the table has none to spare
  std::vector<std::uint8_t> bytes_;
  Pending pending_;
  std::vector<std::uint8_t> targetRow_, baseRow_, indices_, alternatives_;
};

GifWriter::GifWriter(int Width, int Height, int Scale, std::span<const TColor, 256> Colors,
                     const std::bitset<256>& Shown, int LoopCount)
    : width_(Width), height_(Height), encoder_(std::make_unique<GifLzwEncoder>()) {
  if (Width < 1 || Height < 1 || Scale < 1 || std::int64_t{Width} * Scale > kMaxSide ||
      std::int64_t{Height} * Scale > kMaxSide) {
    throw GifError("a GIF screen is 1 to 65535 pixels a side");
  }
  // One table entry for each colour shown, in palette order; indices of the same colour share.
  std::vector<TColor> table;
  tableIndex_.fill(-1);
  for (int i = 0; i < 256; ++i) {
    if (!Shown.test(i)) continue;
    const auto found = std::find(table.begin(), table.end(), Colors[i]);
    tableIndex_[i] = static_cast<std::int16_t>(found - table.begin());
    if (found == table.end()) table.push_back(Colors[i]);
  }
  if (table.empty()) table.push_back(Colors[0]);
  background_ = static_cast<std::uint8_t>(std::max<int>(tableIndex_[0], 0));

  int bits = 1;
  while (1u << bits < table.size())
    ++bits;
  const bool spare = table.size() < 1u << bits;
  codings_.push_back(std::make_unique<Coding>(Width, Height, Scale, table, bits, spare,
                                              background_, LoopCount));
  // A full table has no transparent index; the next size up has one and may come out smaller.
  if (!spare && bits < 8) {
    codings_.push_back(std::make_unique<Coding>(Width, Height, Scale, table, bits + 1, true,
                                                background_, LoopCount));
  }
}

GifWriter::~GifWriter() = default;

void GifWriter::AddFrame(const GifFrame& Frame, int DelayCentiseconds) {
  if (Frame.Width < 0 || Frame.Height < 0 || Frame.Left < 0 || Frame.Top < 0 ||
      Frame.Left + Frame.Width > width_ || Frame.Top + Frame.Height > height_ ||
      Frame.Indices.size() != std::size_t(Frame.Width) * Frame.Height) {
    throw GifError("frame outside the GIF canvas");
  }
  auto picture = std::make_shared<Picture>();
  picture->Area = {Frame.Left, Frame.Top, Frame.Width, Frame.Height};
  picture->Background = background_;
  picture->Pixels.resize(Frame.Indices.size());
  std::transform(Frame.Indices.begin(), Frame.Indices.end(), picture->Pixels.begin(),
                 [&](std::uint8_t Index) {
                   if (tableIndex_[Index] < 0) {
                     throw GifError("palette index " + std::to_string(Index) +
                                    " was not declared shown");
                   }
                   return static_cast<std::uint8_t>(tableIndex_[Index]);
                 });
  for (const auto& coding : codings_)
    coding->Add(picture, DelayCentiseconds, *encoder_);
}

std::vector<std::uint8_t> GifWriter::Finish() {
  std::vector<std::uint8_t> smallest;
  for (const auto& coding : codings_) {
    std::vector<std::uint8_t> bytes = coding->Finish();
    if (smallest.empty() || bytes.size() < smallest.size()) smallest = std::move(bytes);
  }
  codings_.clear();
  return smallest;
}
