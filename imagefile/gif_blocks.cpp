#include "imagefile/gif_blocks.h"

#include <algorithm>

#include "shape/format.h"

int GifTableBits(std::size_t Entries) {
  int bits = 1;
  while (std::size_t{1} << bits < Entries)
    ++bits;
  return bits;
}

// "GIF89a": the version that has the extensions below.
void AppendGifHeader(std::vector<std::uint8_t>& Out) {
  static const char kHeader[] = "GIF89a";
  Out.insert(Out.end(), kHeader, kHeader + 6);
}

// Width, height (16 bits each); flags: a global table (0x80), colour resolution (bits 4-6) and
// table size (bits 0-2), both as TableBits - 1; the background entry; no pixel aspect ratio.
void AppendGifScreenDescriptor(std::vector<std::uint8_t>& Out, int Width, int Height, int TableBits,
                               std::uint8_t Background) {
  AppendU16(Out, Width);
  AppendU16(Out, Height);
  Out.push_back(static_cast<std::uint8_t>(0x80 | (TableBits - 1) << 4 | (TableBits - 1)));
  Out.push_back(Background);
  Out.push_back(0);
}

// Red, green, blue: one byte each, entry after entry.
void AppendGifColorTable(std::vector<std::uint8_t>& Out, std::span<const TColor> Table,
                         int TableBits) {
  for (int i = 0; i < 1 << TableBits; ++i) {
    const TColor color = i < static_cast<int>(Table.size()) ? Table[i] : 0;
    Out.push_back(RedOf(color));
    Out.push_back(GreenOf(color));
    Out.push_back(BlueOf(color));
  }
}

// The application extension that makes readers loop: 0x21 0xFF, 11 bytes "NETSCAPE2.0", a
// sub-block of 3 bytes (1, the count in 16 bits), the empty sub-block.
void AppendGifLoopExtension(std::vector<std::uint8_t>& Out, int LoopCount) {
  static const char kLoop[] = "\x21\xFF\x0BNETSCAPE2.0\x03\x01";
  Out.insert(Out.end(), kLoop, kLoop + 16);
  AppendU16(Out, LoopCount);
  Out.push_back(0);
}

// 0x21 0xF9, 4 bytes: flags (disposal in bits 2-4, bit 0 when there is a transparent entry),
// the delay in hundredths of a second (16 bits), the transparent entry; the empty sub-block.
void AppendGifGraphicControl(std::vector<std::uint8_t>& Out, GifDisposal Disposal,
                             int DelayCentiseconds, int Transparent) {
  const std::uint8_t control[] = {
      0x21, 0xF9, 4,
      static_cast<std::uint8_t>(static_cast<int>(Disposal) << 2 | (Transparent >= 0))};
  Out.insert(Out.end(), control, control + 4);
  AppendU16(Out, DelayCentiseconds);
  Out.push_back(static_cast<std::uint8_t>(std::max(Transparent, 0)));
  Out.push_back(0);
}

// 0x2C, left, top, width, height (16 bits each), flags 0: no local table, not interlaced.
void AppendGifImageDescriptor(std::vector<std::uint8_t>& Out, int Left, int Top, int Width,
                              int Height) {
  Out.push_back(0x2C);
  AppendU16(Out, Left);
  AppendU16(Out, Top);
  AppendU16(Out, Width);
  AppendU16(Out, Height);
  Out.push_back(0);
}

void AppendGifImageData(std::vector<std::uint8_t>& Out, int MinCodeSize,
                        std::span<const std::uint8_t> Codes) {
  Out.push_back(static_cast<std::uint8_t>(MinCodeSize));
  for (std::size_t at = 0; at < Codes.size(); at += 255) {
    const std::size_t length = std::min<std::size_t>(255, Codes.size() - at);
    Out.push_back(static_cast<std::uint8_t>(length));
    Out.insert(Out.end(), Codes.begin() + at, Codes.begin() + at + length);
  }
  Out.push_back(0);
}

// 0x3B ends the file.
void AppendGifTrailer(std::vector<std::uint8_t>& Out) {
  Out.push_back(0x3B);
}
