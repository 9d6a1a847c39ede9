#include "cursor/cursor_writer.h"

#include <algorithm>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "shape/format.h"

namespace {

constexpr std::size_t kIconDirSize = 6;
constexpr std::size_t kIconDirEntrySize = 16;
constexpr std::uint32_t kBitmapInfoHeaderSize = 40;
constexpr std::uint32_t kAniHeaderSize = 36;
constexpr std::uint32_t kAniFramesAreIcons = 1;  // anih flags: each frame is a .cur file
constexpr std::size_t kChunkHeaderSize = 8;      // id and size
constexpr std::size_t kListTypeSize = 4;         // "ACON", "fram"

// The bytes of a row of the AND mask: 1 bit a pixel, padded to 32 bits.
std::size_t MaskRowBytes(int Width) {
  return (static_cast<std::size_t>(Width) + 31) / 32 * 4;
}

// ICONDIR: reserved, type 2 (a cursor), the number of entries.
void AppendIconDir(std::vector<std::uint8_t>& Out, int Entries) {
  AppendU16(Out, 0);
  AppendU16(Out, 2);
  AppendU16(Out, static_cast<std::uint32_t>(Entries));
}

// ICONDIRENTRY of a cursor: the size in a byte each (256 as 0), no colour count, the hotspot
// where an icon has its planes and bit count, then where the image lies.
void AppendIconDirEntry(std::vector<std::uint8_t>& Out, const CursorPicture& Picture,
                        CursorHotspot Hotspot, std::size_t ImageBytes, std::size_t ImageOffset) {
  Out.push_back(static_cast<std::uint8_t>(Picture.Width));   // 256 -> 0
  Out.push_back(static_cast<std::uint8_t>(Picture.Height));  // 256 -> 0
  Out.push_back(0);                                          // colours: not a palette image
  Out.push_back(0);                                          // reserved
  AppendU16(Out, static_cast<std::uint32_t>(Hotspot.X));
  AppendU16(Out, static_cast<std::uint32_t>(Hotspot.Y));
  AppendU32(Out, static_cast<std::uint32_t>(ImageBytes));
  AppendU32(Out, static_cast<std::uint32_t>(ImageOffset));
}

// BITMAPINFOHEADER of a 32-bit cursor image: its height counts the colour rows and the mask.
void AppendBitmapInfoHeader(std::vector<std::uint8_t>& Out, const CursorPicture& Picture) {
  const std::size_t pixelBytes = 4 * Picture.Pixels.size();
  const std::size_t maskBytes = MaskRowBytes(Picture.Width) * Picture.Height;
  AppendU32(Out, kBitmapInfoHeaderSize);
  AppendU32(Out, static_cast<std::uint32_t>(Picture.Width));
  AppendU32(Out, static_cast<std::uint32_t>(2 * Picture.Height));
  AppendU16(Out, 1);   // planes
  AppendU16(Out, 32);  // bits per pixel
  AppendU32(Out, 0);   // BI_RGB, uncompressed
  AppendU32(Out, static_cast<std::uint32_t>(pixelBytes + maskBytes));
  AppendU32(Out, 0);  // pixels per metre, horizontally
  AppendU32(Out, 0);  // and vertically
  AppendU32(Out, 0);  // colours used: no colour table
  AppendU32(Out, 0);  // colours important
}

// The colour rows: blue, green, red, alpha, bottom row first (32-bit rows need no padding).
void AppendColourRows(std::vector<std::uint8_t>& Out, const CursorPicture& Picture) {
  for (int y = Picture.Height; y-- > 0;) {
    for (int x = 0; x < Picture.Width; ++x) {
      const std::uint32_t argb = Picture.Pixels[static_cast<std::size_t>(y) * Picture.Width + x];
      Out.push_back(static_cast<std::uint8_t>(argb));
      Out.push_back(static_cast<std::uint8_t>(argb >> 8));
      Out.push_back(static_cast<std::uint8_t>(argb >> 16));
      Out.push_back(static_cast<std::uint8_t>(argb >> 24));
    }
  }
}

// The AND mask, for readers that ignore alpha: a set bit (most significant first) lets the
// screen show through, where the pixel is fully transparent. Bottom row first.
void AppendAndMask(std::vector<std::uint8_t>& Out, const CursorPicture& Picture) {
  const std::size_t rowBytes = MaskRowBytes(Picture.Width);
  for (int y = Picture.Height; y-- > 0;) {
    const std::size_t rowAt = Out.size();
    Out.resize(rowAt + rowBytes, 0);
    for (int x = 0; x < Picture.Width; ++x) {
      if (Picture.Pixels[static_cast<std::size_t>(y) * Picture.Width + x] >> 24 == 0) {
        Out[rowAt + x / 8] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
      }
    }
  }
}

// The images of a frame's sizes after its ICONDIR and entries.
void AppendCurFile(std::vector<std::uint8_t>& Out, std::span<const SizedPicture> Sizes) {
  std::vector<std::vector<std::uint8_t>> images;
  for (const SizedPicture& size : Sizes) {
    std::vector<std::uint8_t>& image = images.emplace_back();
    AppendBitmapInfoHeader(image, size.Picture);
    AppendColourRows(image, size.Picture);
    AppendAndMask(image, size.Picture);
  }
  AppendIconDir(Out, static_cast<int>(Sizes.size()));
  std::size_t offset = kIconDirSize + kIconDirEntrySize * Sizes.size();
  for (std::size_t i = 0; i < Sizes.size(); ++i) {
    AppendIconDirEntry(Out, Sizes[i].Picture, Sizes[i].Hotspot, images[i].size(), offset);
    offset += images[i].size();
  }
  for (const std::vector<std::uint8_t>& image : images)
    Out.insert(Out.end(), image.begin(), image.end());
}

// A RIFF chunk: BeginChunk writes the id and room for the size, EndChunk fills in the size and
// pads the data to an even length.
std::size_t BeginChunk(std::vector<std::uint8_t>& Out, std::string_view Id) {
  Out.insert(Out.end(), Id.begin(), Id.end());
  AppendU32(Out, 0);
  return Out.size();
}

void EndChunk(std::vector<std::uint8_t>& Out, std::size_t DataAt) {
  PutU32(Out, DataAt - 4, static_cast<std::uint32_t>(Out.size() - DataAt));
  if (Out.size() % 2) Out.push_back(0);
}

// "anih": the header of an animation whose frames are cursor files, shown in order.
void AppendAniHeader(std::vector<std::uint8_t>& Out, int Frames, int Jiffies) {
  const std::size_t at = BeginChunk(Out, "anih");
  AppendU32(Out, kAniHeaderSize);
  AppendU32(Out, static_cast<std::uint32_t>(Frames));  // frames
  AppendU32(Out, static_cast<std::uint32_t>(Frames));  // steps: each frame once
  AppendU32(Out, 0);                                   // width
  AppendU32(Out, 0);                                   // height
  AppendU32(Out, 0);                                   // bit count
  AppendU32(Out, 0);                                   // planes
  AppendU32(Out, static_cast<std::uint32_t>(Jiffies));
  AppendU32(Out, kAniFramesAreIcons);
  EndChunk(Out, at);
}

// "rate": the jiffies of each frame.
void AppendRates(std::vector<std::uint8_t>& Out, std::span<const int> Jiffies) {
  const std::size_t at = BeginChunk(Out, "rate");
  for (const int jiffies : Jiffies)
    AppendU32(Out, static_cast<std::uint32_t>(jiffies));
  EndChunk(Out, at);
}

// LIST "fram": one "icon" chunk a frame.
void AppendFrameList(std::vector<std::uint8_t>& Out, std::span<const CursorFrame> Frames) {
  const std::size_t at = BeginChunk(Out, "LIST");
  Out.insert(Out.end(), {'f', 'r', 'a', 'm'});
  for (const CursorFrame& frame : Frames) {
    const std::size_t icon = BeginChunk(Out, "icon");
    AppendCurFile(Out, frame);
    EndChunk(Out, icon);
  }
  EndChunk(Out, at);
}

// Each picture as the only size of its frame.
std::vector<CursorFrame> OneSizeFrames(std::span<const CursorPicture> Frames,
                                       CursorHotspot Hotspot) {
  std::vector<CursorFrame> frames;
  frames.reserve(Frames.size());
  for (const CursorPicture& picture : Frames)
    frames.push_back({{picture, Hotspot}});
  return frames;
}

}  // namespace

void CheckCursorPictures(std::span<const CursorPicture> Frames, CursorHotspot Hotspot,
                         int MaxSide) {
  if (Frames.empty()) throw CursorError("a cursor needs at least one picture");
  const int width = Frames.front().Width, height = Frames.front().Height;
  if (width < 1 || height < 1 || width > MaxSide || height > MaxSide) {
    throw CursorError("a cursor picture is 1 x 1 to " + std::to_string(MaxSide) + " x " +
                      std::to_string(MaxSide) + " pixels, not " + std::to_string(width) + " x " +
                      std::to_string(height));
  }
  for (const CursorPicture& frame : Frames) {
    if (frame.Width != width || frame.Height != height ||
        frame.Pixels.size() != static_cast<std::size_t>(width) * height) {
      throw CursorError("the pictures of a cursor are all of one size");
    }
  }
  if (Hotspot.X < 0 || Hotspot.Y < 0 || Hotspot.X >= width || Hotspot.Y >= height) {
    throw CursorError("the hotspot lies outside the cursor picture");
  }
}

void CheckCursorFrames(std::span<const CursorFrame> Frames, int MaxSide) {
  if (Frames.empty() || Frames.front().empty()) {
    throw CursorError("a cursor needs at least one picture");
  }
  for (const CursorFrame& frame : Frames) {
    if (frame.size() != Frames.front().size()) {
      throw CursorError("the frames of a cursor all have the same sizes");
    }
  }
  for (std::size_t k = 0; k < Frames.front().size(); ++k) {
    for (const CursorFrame& frame : Frames) {
      CheckCursorPictures({&frame[k].Picture, 1}, frame[k].Hotspot, MaxSide);
      if (frame[k].Picture.Width != Frames.front()[k].Picture.Width ||
          frame[k].Picture.Height != Frames.front()[k].Picture.Height) {
        throw CursorError("the pictures of a cursor are all of one size");
      }
    }
  }
}

std::uint64_t CurFileSize(int Width, int Height) {
  return kIconDirSize + kIconDirEntrySize + kBitmapInfoHeaderSize +
         (std::uint64_t{4} * Width + MaskRowBytes(Width)) * Height;
}

std::uint64_t AniFileSize(std::size_t Frames, int Width, int Height) {
  // A .cur file has an even size, so the "icon" chunks need no padding.
  return kChunkHeaderSize + kListTypeSize + kChunkHeaderSize + kAniHeaderSize + kChunkHeaderSize +
         kListTypeSize + std::uint64_t(Frames) * (kChunkHeaderSize + CurFileSize(Width, Height));
}

std::vector<std::uint8_t> CurFileBytes(const CursorPicture& Picture, CursorHotspot Hotspot) {
  const SizedPicture size{Picture, Hotspot};
  return CurFileBytes({&size, 1});
}

std::vector<std::uint8_t> CurFileBytes(std::span<const SizedPicture> Sizes) {
  if (Sizes.empty()) throw CursorError("a cursor needs at least one picture");
  for (const SizedPicture& size : Sizes)
    CheckCursorPictures({&size.Picture, 1}, size.Hotspot, kMaxWindowsCursorSide);
  std::vector<std::uint8_t> out;
  AppendCurFile(out, Sizes);
  return out;
}

std::vector<std::uint8_t> AniFileBytes(std::span<const CursorPicture> Frames, CursorHotspot Hotspot,
                                       int Jiffies) {
  CheckCursorPictures(Frames, Hotspot, kMaxWindowsCursorSide);
  return AniFileBytes(OneSizeFrames(Frames, Hotspot), std::vector<int>(Frames.size(), Jiffies));
}

std::vector<std::uint8_t> AniFileBytes(std::span<const CursorFrame> Frames,
                                       std::span<const int> Jiffies) {
  CheckCursorFrames(Frames, kMaxWindowsCursorSide);
  if (Jiffies.size() != Frames.size()) {
    throw CursorError("an animation has one display rate a frame");
  }
  if (std::any_of(Jiffies.begin(), Jiffies.end(), [](int J) { return J < 1; })) {
    throw CursorError("an animation's frames show for at least one jiffy");
  }
  const bool rates =
      std::adjacent_find(Jiffies.begin(), Jiffies.end(), std::not_equal_to<>()) != Jiffies.end();
  std::uint64_t size = kChunkHeaderSize + kListTypeSize + kChunkHeaderSize + kAniHeaderSize +
                       kChunkHeaderSize + kListTypeSize +
                       (rates ? kChunkHeaderSize + 4 * std::uint64_t{Frames.size()} : 0);
  for (const CursorFrame& frame : Frames) {
    size += kChunkHeaderSize + kIconDirSize;
    for (const SizedPicture& picture : frame)
      size += CurFileSize(picture.Picture.Width, picture.Picture.Height) - kIconDirSize;
  }
  if (size > kMaxAniFileSize) {
    throw CursorError("the animation would take " + std::to_string(size) +
                      " bytes; an .ani file holds at most " + std::to_string(kMaxAniFileSize));
  }
  std::vector<std::uint8_t> out;
  out.reserve(size);
  const std::size_t at = BeginChunk(out, "RIFF");
  out.insert(out.end(), {'A', 'C', 'O', 'N'});
  AppendAniHeader(out, static_cast<int>(Frames.size()), Jiffies.front());
  if (rates) AppendRates(out, Jiffies);
  AppendFrameList(out, Frames);
  EndChunk(out, at);
  return out;
}

namespace {

std::string JoinedMs(std::span<const int> Ms) {
  const bool same = std::adjacent_find(Ms.begin(), Ms.end(), std::not_equal_to<>()) == Ms.end();
  std::string text;
  for (const int ms : same ? Ms.first(1) : Ms)
    text += (text.empty() ? "" : ", ") + std::to_string(ms);
  return text;
}

}  // namespace

std::string AniDelayChange(std::span<const int> DelaysMs) {
  std::vector<int> shown;
  for (const int ms : DelaysMs)
    shown.push_back(MsOfJiffies(JiffiesOfMs(ms)));
  if (std::equal(shown.begin(), shown.end(), DelaysMs.begin(), DelaysMs.end())) return {};
  return "delays of " + JoinedMs(DelaysMs) + " ms become " + JoinedMs(shown) + " ms (whole 1/60 s)";
}

CursorPicture EnlargedPicture(const CursorPicture& Picture, int Scale) {
  CursorPicture out{Picture.Width * Scale, Picture.Height * Scale, {}};
  out.Pixels.resize(std::size_t(out.Width) * out.Height);
  for (int y = 0; y < out.Height; ++y) {
    const std::uint32_t* from = Picture.Pixels.data() + std::size_t(y / Scale) * Picture.Width;
    std::uint32_t* to = out.Pixels.data() + std::size_t(y) * out.Width;
    for (int x = 0; x < out.Width; ++x)
      to[x] = from[x / Scale];
  }
  return out;
}
