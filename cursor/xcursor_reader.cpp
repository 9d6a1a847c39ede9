// The X cursor file reader: the table of contents, then each image chunk it names, every size
// checked against the file before it is used or allocated.
#include <cstring>
#include <string>

#include "cursor/cursor_reader.h"
#include "cursor/read_fault.h"
#include "shape/format.h"

namespace {

using cursor_read::Num;
using cursor_read::Refuse;

constexpr std::size_t kFileHeader = 16, kTocEntry = 12, kImageHeader = 36;
constexpr std::uint32_t kImageType = 0xFFFD0002;

// A premultiplied component C of alpha A as a straight one, rounded to the nearest.
std::uint32_t Unpremultiply(std::uint32_t C, std::uint32_t A) {
  // Adding A before dividing by 2 * A rounds to the nearest: C = 64 and A = 128 give 32768 / 256 =
  // 128 for an exact 127.5. A must not be 0. A component larger than its alpha would exceed 255,
  // hence the clamp.
  const std::uint32_t v = (2 * C * 255 + A) / (2 * A);
  return v > 255 ? 255 : v;
}

}  // namespace

bool LooksLikeXcursorFile(std::span<const std::uint8_t> File) {
  // The size is tested first so that memcmp does not read past a shorter file.
  return File.size() >= 4 && std::memcmp(File.data(), "Xcur", 4) == 0;
}

std::vector<XcursorFileImage> ReadXcursorFile(std::span<const std::uint8_t> File) {
  if (!LooksLikeXcursorFile(File)) Refuse(CursorFault::kNotXcursorFile, 0, "");
  if (File.size() < kFileHeader)
    Refuse(CursorFault::kBadXcursorHeader, 0, "a file of " + Num(File.size()) + " bytes");
  // Held in 64 bits, so the sums and products made from these 32-bit fields cannot wrap.
  const std::uint64_t headerSize = ReadU32(File.data() + 4), count = ReadU32(File.data() + 12);
  if (headerSize < kFileHeader || headerSize > File.size())
    Refuse(CursorFault::kBadXcursorHeader, 4,
           "a header of " + Num(headerSize) + " bytes in a file of " + Num(File.size()));
  if (count > kMaxXcursorTocEntries)
    Refuse(CursorFault::kTooManyTocEntries, 12, Num(count) + " entries");
  // The header check above keeps this subtraction from going below zero. A 40-byte file with a
  // 16-byte header leaves 24 bytes, room for two entries.
  if (count * kTocEntry > File.size() - headerSize)
    Refuse(CursorFault::kTocTruncated, headerSize,
           Num(count) + " entries in " + Num(File.size() - headerSize) + " bytes");

  // One budget serves the whole file, so the images draw on it together.
  CursorPixelBudget budget;
  std::vector<XcursorFileImage> images;
  for (std::uint64_t i = 0; i < count; ++i) {
    const std::uint64_t entryAt = headerSize + i * kTocEntry;
    const std::uint8_t* entry = File.data() + entryAt;
    const std::uint32_t type = ReadU32(entry), subtype = ReadU32(entry + 4);
    const std::uint64_t at = ReadU32(entry + 8);
    if (type != kImageType) continue;  // comments and other chunks
    // The first test guards the subtraction in the second.
    if (at > File.size() || File.size() - at < kImageHeader)
      Refuse(CursorFault::kXcursorChunkPastFile, entryAt + 8,
             "an image chunk at " + Num(at) + " in a file of " + Num(File.size()));
    const std::uint8_t* c = File.data() + at;
    const std::uint64_t chunkHeader = ReadU32(c);
    if (ReadU32(c + 4) != type || ReadU32(c + 8) != subtype)
      Refuse(CursorFault::kXcursorChunkMismatch, at + 4,
             "type " + Num(ReadU32(c + 4)) + " size " + Num(ReadU32(c + 8)) + ", listed as type " +
                 Num(type) + " size " + Num(subtype));
    // A header may be longer than kImageHeader; the pixels start after its stated length, so this
    // check also keeps pixelsAt within the file.
    if (chunkHeader < kImageHeader || chunkHeader > File.size() - at)
      Refuse(CursorFault::kBadXcursorImage, at,
             "an image header of " + Num(chunkHeader) + " bytes");
    const std::uint64_t width = ReadU32(c + 16), height = ReadU32(c + 20);
    std::uint64_t hotX = ReadU32(c + 24), hotY = ReadU32(c + 28);
    if (width == 0 || height == 0 || width > kMaxXcursorSide || height > kMaxXcursorSide)
      Refuse(CursorFault::kBadXcursorImage, at + 16, Num(width) + " x " + Num(height));
    // A hotspot equal to the width or height passes here and is moved in by one below: x = 32 in a
    // width of 32 becomes 31.
    if (hotX > width || hotY > height)
      Refuse(CursorFault::kHotspotOutside, at + 24,
             Num(hotX) + "," + Num(hotY) + " in " + Num(width) + " x " + Num(height));
    const std::uint64_t pixelsAt = at + chunkHeader;
    // Dividing the bytes left rounds down to whole pixels: 103 bytes hold 25.
    if (width * height > (File.size() - pixelsAt) / 4)
      Refuse(CursorFault::kXcursorChunkPastFile, at + 16,
             Num(width) + " x " + Num(height) + " pixels in " + Num(File.size() - pixelsAt) +
                 " bytes");
    // Taken before the resize below, so the budget is asked before memory is allocated for the
    // pixels.
    budget.Take(width, height, at);

    XcursorFileImage read;
    read.NominalSize = subtype;
    read.DelayMs = ReadU32(c + 32);
    // A hotspot on the far edge, which X accepts, is taken as the last pixel.
    read.Image.Hotspot = {int(hotX < width ? hotX : width - 1),
                          int(hotY < height ? hotY : height - 1)};
    CursorPicture& picture = read.Image.Picture;
    picture.Width = int(width);
    picture.Height = int(height);
    picture.Pixels.resize(std::size_t(width * height));
    for (std::size_t p = 0; p < picture.Pixels.size(); ++p) {
      const std::uint32_t v = ReadU32(File.data() + pixelsAt + 4 * p), a = v >> 24;
      // Alpha 0 is handled apart because Unpremultiply divides by it; such a pixel becomes 0
      // whatever its colour bits were.
      picture.Pixels[p] = a == 0 ? 0
                                 : a << 24 | Unpremultiply(v >> 16 & 0xFF, a) << 16 |
                                       Unpremultiply(v >> 8 & 0xFF, a) << 8 |
                                       Unpremultiply(v & 0xFF, a);
    }
    images.push_back(std::move(read));
  }
  // Also reached when the table has entries but none is an image, since those are skipped above.
  if (images.empty()) Refuse(CursorFault::kNoXcursorImages, 12, Num(count) + " entries");
  return images;
}
