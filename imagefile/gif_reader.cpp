// A GIF file is a header (signature, logical screen: canvas width and height, flags, background
// index, aspect), an optional global colour table, then blocks until the trailer (0x3B):
//   0x21 label sub-blocks...  an extension; label 0xF9 is the graphic control extension whose
//                             first sub-block holds flags (disposal, transparency), the delay
//                             in hundredths of a second and the transparent index
//   0x2C descriptor [table] code-size sub-blocks...  an image: its rectangle and flags, an
//                             optional local colour table, the LZW minimum code size and the
//                             LZW data in sub-blocks (a length byte, that many bytes), ended by
//                             an empty sub-block.
// A byte that starts no block ends the file there, as browsers do, so garbage after the last
// block is ignored. Every block is checked to lie within the file before it is used; the image
// data of a frame is decoded only within the sub-blocks found that way.
//
// Decisions where files go astray, following browsers:
// - an index that the frame's colour table does not hold, and every index of a frame without a
//   local or global table, draws nothing (like the transparent index);
// - LZW data that ends (end code, or the sub-blocks run out) before the frame is full leaves
//   the rest of its rectangle as it was; data past the frame's last pixel is ignored;
// - disposal 4 is taken as 3 (restore to previous), 5 to 7 as 1 (leave);
// - a frame's rectangle is clipped to the canvas.
// Minimum code sizes 1 to 8 are read (1 with the code width growing after the first code, as
// giflib reads it); others are refused, as is a code that names no dictionary entry yet. A
// dictionary full at 4096 entries stays as it is until the next clear code.
#include "imagefile/gif_reader.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr std::uint8_t kExtension = 0x21;
constexpr std::uint8_t kImage = 0x2C;
constexpr std::uint8_t kGraphicControl = 0xF9;

constexpr std::size_t kHeaderBytes = 13;  // signature and logical screen descriptor
constexpr std::size_t kDescriptorBytes = 10;
constexpr int kMaxCodeBits = 12;
constexpr int kDictionarySize = 1 << kMaxCodeBits;

enum class Disposal { Leave, Background, Previous };

Disposal DisposalOf(int Method) {
  if (Method == 2) return Disposal::Background;
  if (Method == 3 || Method == 4) return Disposal::Previous;
  return Disposal::Leave;
}

int Le16(std::span<const std::uint8_t> F, std::size_t At) {
  return F[At] | F[At + 1] << 8;
}

// Entries of the colour table that the size field in `Flags` declares.
std::size_t TableEntries(std::uint8_t Flags) {
  return std::size_t(2) << (Flags & 7);
}

// One image as its blocks declare it.
struct FrameHeader {
  int Left = 0, Top = 0, Width = 0, Height = 0;
  bool Interlaced = false;
  std::span<const std::uint8_t> Colors;  // RGB triples; empty for a frame without a table
  int Transparent = -1;                  // the transparent index, or -1
  Disposal Dispose = Disposal::Leave;
  int DelayMs = 0;
  int MinCodeSize = 0;
  std::span<const std::uint8_t> Data;  // the data sub-blocks, up to and with the empty one
};

// Walks the blocks of a GIF: the header first, then one image after another.
class GifBlocks {
 public:
  explicit GifBlocks(std::span<const std::uint8_t> File) : file_(File) {
    if (!IsGif(File)) throw ImageError("not a GIF file");
    if (File.size() < kHeaderBytes) throw ImageError("GIF header cut short");
    width_ = Le16(File, 6);
    height_ = Le16(File, 8);
    if (width_ == 0 || height_ == 0) throw ImageError("GIF canvas has no pixels");
    at_ = kHeaderBytes;
    if (File[10] & 0x80) globalColors_ = Table(TableEntries(File[10]));
  }

  int Width() const { return width_; }
  int Height() const { return height_; }

  // The next image, its data sub-blocks checked to lie in the file; nothing at the trailer, at
  // the end of the file or at a byte that starts no block.
  std::optional<FrameHeader> NextImage() {
    FrameHeader frame;
    while (at_ < file_.size()) {
      const std::uint8_t introducer = file_[at_];
      if (introducer == kExtension) {
        if (file_.size() - at_ < 2) throw ImageError("GIF extension cut short");
        const std::uint8_t label = file_[at_ + 1];
        at_ += 2;
        const std::span<const std::uint8_t> blocks = SubBlocks("GIF extension cut short");
        if (label == kGraphicControl && blocks[0] >= 4) ReadControl(blocks.subspan(1, 4), frame);
      } else if (introducer == kImage) {
        ReadDescriptor(frame);
        return frame;
      } else {
        break;  // the trailer (0x3B), or bytes that are no block
      }
    }
    at_ = file_.size();
    return std::nullopt;
  }

 private:
  std::span<const std::uint8_t> Table(std::size_t Entries) {
    if (file_.size() - at_ < 3 * Entries) throw ImageError("GIF colour table cut short");
    const std::span<const std::uint8_t> table = file_.subspan(at_, 3 * Entries);
    at_ += 3 * Entries;
    return table;
  }

  // The sub-blocks from at_ up to and with the empty one, which at_ is moved past.
  std::span<const std::uint8_t> SubBlocks(const char* CutShort) {
    const std::size_t start = at_;
    for (;;) {
      if (at_ >= file_.size()) throw ImageError(CutShort);
      const std::size_t length = file_[at_];
      if (file_.size() - at_ - 1 < length) throw ImageError(CutShort);
      at_ += 1 + length;
      if (length == 0) return file_.subspan(start, at_ - start);
    }
  }

  static void ReadControl(std::span<const std::uint8_t> Fields, FrameHeader& Frame) {
    Frame.Dispose = DisposalOf(Fields[0] >> 2 & 7);
    Frame.DelayMs = Le16(Fields, 1) * 10;
    Frame.Transparent = Fields[0] & 1 ? Fields[3] : -1;
  }

  void ReadDescriptor(FrameHeader& Frame) {
    if (file_.size() - at_ < kDescriptorBytes) throw ImageError("GIF image descriptor cut short");
    Frame.Left = Le16(file_, at_ + 1);
    Frame.Top = Le16(file_, at_ + 3);
    Frame.Width = Le16(file_, at_ + 5);
    Frame.Height = Le16(file_, at_ + 7);
    const std::uint8_t flags = file_[at_ + 9];
    Frame.Interlaced = flags & 0x40;
    at_ += kDescriptorBytes;
    Frame.Colors = flags & 0x80 ? Table(TableEntries(flags)) : globalColors_;
    if (at_ >= file_.size()) throw ImageError("GIF image data cut short");
    Frame.MinCodeSize = file_[at_++];
    if (Frame.MinCodeSize < 1 || Frame.MinCodeSize > 8)
      throw ImageError("GIF LZW code size " + std::to_string(Frame.MinCodeSize) +
                       " is outside 1 to 8");
    Frame.Data = SubBlocks("GIF image data cut short");
  }

  std::span<const std::uint8_t> file_;
  std::size_t at_ = 0;
  int width_ = 0, height_ = 0;
  std::span<const std::uint8_t> globalColors_;
};

// The codes of LZW data held in sub-blocks, least significant bit first.
class CodeReader {
 public:
  explicit CodeReader(std::span<const std::uint8_t> SubBlocks) : data_(SubBlocks) {}

  // The next code of `Bits` bits, or -1 once the data runs out.
  int Read(int Bits) {
    while (count_ < Bits) {
      if (left_ == 0) {
        if (at_ >= data_.size() || data_[at_] == 0) return -1;
        left_ = data_[at_++];
        continue;
      }
      if (at_ >= data_.size()) return -1;
      bits_ |= std::uint32_t(data_[at_++]) << count_;
      count_ += 8;
      --left_;
    }
    const int code = int(bits_ & ((1u << Bits) - 1));
    bits_ >>= Bits;
    count_ -= Bits;
    return code;
  }

 private:
  std::span<const std::uint8_t> data_;
  std::size_t at_ = 0;
  std::size_t left_ = 0;  // bytes left in the current sub-block
  std::uint32_t bits_ = 0;
  int count_ = 0;
};

// Puts the pixels of a frame, in the order of its data, on the canvas: row after row, or the
// four passes of an interlaced frame. Pixels outside the canvas are passed over without being
// looked at, so a frame far larger than the canvas costs only its rows.
class FramePlacer {
 public:
  FramePlacer(const FrameHeader& Frame, RgbaImage& Canvas) : frame_(Frame), canvas_(Canvas) {
    const std::size_t entries = Frame.Colors.size() / 3;
    for (std::size_t i = 0; i < entries; ++i) {
      colors_[i] = {Frame.Colors[3 * i], Frame.Colors[3 * i + 1], Frame.Colors[3 * i + 2], 255};
      draws_[i] = int(i) != Frame.Transparent;
    }
    done_ = Frame.Width == 0 || Frame.Height == 0;
  }

  bool Done() const { return done_; }

  // Whether any of the next `Count` pixels lies on the canvas.
  bool Shows(int Count) const {
    int x = x_, row = row_, pass = pass_;
    bool done = done_;
    while (Count > 0 && !done) {
      const int n = std::min(Count, frame_.Width - x);
      if (Visible(row, x)) return true;
      Count -= n;
      x += n;
      if (x == frame_.Width) {
        x = 0;
        done = !NextRow(row, pass);
      }
    }
    return false;
  }

  // Places the next `Count` pixels, whose indices `Indices` holds (it may be null when Shows
  // says none of them is seen).
  void Put(const std::uint8_t* Indices, int Count) {
    while (Count > 0 && !done_) {
      const int n = std::min(Count, frame_.Width - x_);
      if (Visible(row_, x_)) {
        const int left = frame_.Left + x_;
        const int end = std::min(left + n, canvas_.Width);
        RgbaPixel* out = &canvas_.Pixels[std::size_t(frame_.Top + row_) * canvas_.Width];
        for (int c = left; c < end; ++c) {
          const std::uint8_t index = Indices[c - left];
          if (draws_[index]) out[c] = colors_[index];
        }
      }
      if (Indices) Indices += n;
      Count -= n;
      x_ += n;
      if (x_ == frame_.Width) {
        x_ = 0;
        done_ = !NextRow(row_, pass_);
      }
    }
  }

 private:
  bool Visible(int Row, int X) const {
    return frame_.Top + Row < canvas_.Height && frame_.Left + X < canvas_.Width;
  }

  // Moves to the row after `Row`; false after the last one.
  bool NextRow(int& Row, int& Pass) const {
    if (!frame_.Interlaced) return ++Row < frame_.Height;
    static constexpr int kStart[] = {0, 4, 2, 1};
    static constexpr int kStep[] = {8, 8, 4, 2};
    Row += kStep[Pass];
    while (Row >= frame_.Height) {
      if (++Pass == 4) return false;
      Row = kStart[Pass];
    }
    return true;
  }

  const FrameHeader& frame_;
  RgbaImage& canvas_;
  std::array<RgbaPixel, 256> colors_{};
  std::array<bool, 256> draws_{};  // false for the transparent index and those past the table
  int x_ = 0, row_ = 0, pass_ = 0;
  bool done_ = false;
};

// Decodes the LZW data of `Frame` onto the canvas.
void DecodeFrame(const FrameHeader& Frame, RgbaImage& Canvas) {
  FramePlacer placer(Frame, Canvas);
  if (placer.Done()) return;
  CodeReader reader(Frame.Data);

  // The dictionary: each entry is an earlier entry (prefix) and one more index (suffix).
  struct Entry {
    std::uint16_t Prefix;
    std::uint16_t Length;
    std::uint8_t Suffix;
    std::uint8_t First;
  };
  std::vector<Entry> dictionary(kDictionarySize);
  std::array<std::uint8_t, kDictionarySize> text{};
  const int clear = 1 << Frame.MinCodeSize;
  const int end = clear + 1;
  for (int i = 0; i < clear; ++i)
    dictionary[i] = {0, 1, std::uint8_t(i), std::uint8_t(i)};

  int bits = Frame.MinCodeSize + 1;
  int next = end + 1;
  int previous = -1;
  while (!placer.Done()) {
    const int code = reader.Read(bits);
    if (code < 0 || code == end) return;
    if (code == clear) {
      bits = Frame.MinCodeSize + 1;
      next = end + 1;
      previous = -1;
      continue;
    }
    if (previous < 0 ? code >= clear : code > next)
      throw ImageError("GIF image data has a code past the dictionary");
    if (previous >= 0 && next < kDictionarySize) {
      const std::uint8_t first = dictionary[code == next ? previous : code].First;
      dictionary[next] = {std::uint16_t(previous), std::uint16_t(dictionary[previous].Length + 1),
                          first, dictionary[previous].First};
      ++next;
    }
    if (next >= 1 << bits && bits < kMaxCodeBits) ++bits;
    previous = code;

    const int length = dictionary[code].Length;
    if (!placer.Shows(length)) {
      placer.Put(nullptr, length);
      continue;
    }
    int at = code;
    for (int i = length - 1; i >= 0; --i) {
      text[i] = dictionary[at].Suffix;
      at = dictionary[at].Prefix;
    }
    placer.Put(text.data(), length);
  }
}

void CheckCanvas(int Width, int Height, int MaxWidth, int MaxHeight) {
  if (Width > MaxWidth)
    throw ImageError(std::to_string(Width) + " pixels wide, more than " + std::to_string(MaxWidth));
  if (Height > MaxHeight)
    throw ImageError(std::to_string(Height) + " pixels high, more than " +
                     std::to_string(MaxHeight));
}

}  // namespace

bool IsGif(std::span<const std::uint8_t> FileStart) {
  return FileStart.size() >= 6 && FileStart[0] == 'G' && FileStart[1] == 'I' &&
         FileStart[2] == 'F' && FileStart[3] == '8' &&
         (FileStart[4] == '7' || FileStart[4] == '9') && FileStart[5] == 'a';
}

GifInfo ReadGifInfo(std::span<const std::uint8_t> File) {
  GifBlocks blocks(File);
  GifInfo info;
  info.Width = blocks.Width();
  info.Height = blocks.Height();
  while (const std::optional<FrameHeader> frame = blocks.NextImage()) {
    info.MinDelayMs = info.Frames == 0 ? frame->DelayMs : std::min(info.MinDelayMs, frame->DelayMs);
    info.MaxDelayMs = std::max(info.MaxDelayMs, frame->DelayMs);
    ++info.Frames;
  }
  if (info.Frames == 0) throw ImageError("GIF has no frame");
  return info;
}

struct GifFrames::State {
  explicit State(std::span<const std::uint8_t> File) : Blocks(File) {}

  GifBlocks Blocks;
  RgbaImage Canvas;
  std::size_t Drawn = 0;
  bool Spent = false;  // after the last frame or an error
  int DelayMs = 0;
  // What the last frame leaves for the next one to undo: its clipped rectangle, and for
  // "restore to previous" the pixels it covered.
  Disposal Pending = Disposal::Leave;
  int Left = 0, Top = 0, Width = 0, Height = 0;
  std::vector<RgbaPixel> Covered;

  RgbaPixel* Row(int Y) { return &Canvas.Pixels[std::size_t(Top + Y) * Canvas.Width + Left]; }

  void Dispose() {
    for (int y = 0; y < Height; ++y) {
      RgbaPixel* row = Row(y);
      if (Pending == Disposal::Background)
        std::fill(row, row + Width, RgbaPixel{0, 0, 0, 0});
      else if (Pending == Disposal::Previous)
        std::copy_n(&Covered[std::size_t(y) * Width], Width, row);
    }
  }

  void Draw(const FrameHeader& Frame) {
    Pending = Frame.Dispose;
    Left = std::min(Frame.Left, Canvas.Width);
    Top = std::min(Frame.Top, Canvas.Height);
    Width = std::min(Frame.Width, Canvas.Width - Left);
    Height = std::min(Frame.Height, Canvas.Height - Top);
    if (Width == 0) Height = 0;  // a rectangle wholly off the canvas touches no row
    if (Pending == Disposal::Previous) {
      Covered.resize(std::size_t(Width) * Height);
      for (int y = 0; y < Height; ++y)
        std::copy_n(Row(y), Width, &Covered[std::size_t(y) * Width]);
    }
    DelayMs = Frame.DelayMs;
    DecodeFrame(Frame, Canvas);
  }
};

GifFrames::GifFrames(std::span<const std::uint8_t> File, int MaxWidth, int MaxHeight)
    : state_(std::make_unique<State>(File)) {
  CheckCanvas(state_->Blocks.Width(), state_->Blocks.Height(), MaxWidth, MaxHeight);
}

GifFrames::~GifFrames() = default;

int GifFrames::Width() const {
  return state_->Blocks.Width();
}

int GifFrames::Height() const {
  return state_->Blocks.Height();
}

int GifFrames::DelayMs() const {
  return state_->DelayMs;
}

bool GifFrames::Next(RgbaImage& Frame) {
  State& s = *state_;
  if (s.Spent) return false;
  s.Spent = true;  // until this frame is drawn
  const std::optional<FrameHeader> header = s.Blocks.NextImage();
  if (!header) {
    if (s.Drawn == 0) throw ImageError("GIF has no frame");
    return false;
  }
  if (s.Drawn == 0) {
    s.Canvas.Width = s.Blocks.Width();
    s.Canvas.Height = s.Blocks.Height();
    s.Canvas.Pixels.assign(std::size_t(s.Canvas.Width) * s.Canvas.Height, RgbaPixel{0, 0, 0, 0});
  } else {
    s.Dispose();
  }
  s.Draw(*header);
  ++s.Drawn;
  s.Spent = false;
  Frame = s.Canvas;
  return true;
}
