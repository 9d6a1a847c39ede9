/*
 * Reads .cur and .ico files from memory into straight-alpha pictures with their hotspots.
 * ReadCurFile checks the header and the directory, then gives each entry's bytes to ReadPngImage
 * or ReadBitmapImage, depending on whether they start with the PNG signature. Both readers check
 * the sides and charge a CursorPixelBudget before they make room for pixels, and a caller reading
 * several files can pass one budget to bound them together. The first fault ends the read through
 * Refuse, with an offset that counts from Base, so it stays right for a file embedded in a larger
 * one.
 */
#include "cursor/cursor_reader.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "cursor/read_fault.h"
#include "imagefile/image_reader.h"
#include "shape/format.h"

namespace {

using cursor_read::Num;
using cursor_read::Refuse;

struct FaultRow {
  CursorFault Fault;
  const char* Name;
};

constexpr FaultRow kFaultNames[] = {
    {CursorFault::kNotCursorFile, "not a cursor file"},
    {CursorFault::kNoImages, "no images"},
    {CursorFault::kDirectoryTruncated, "directory truncated"},
    {CursorFault::kEntryEmpty, "empty image"},
    {CursorFault::kEntryPastFile, "entry past the file"},
    {CursorFault::kImageHeaderTruncated, "image header truncated"},
    {CursorFault::kUnsupportedHeader, "unsupported bitmap header"},
    {CursorFault::kBadImageSize, "bad image size"},
    {CursorFault::kImageTooLarge, "image too large"},
    {CursorFault::kUnsupportedBits, "unsupported bits a pixel"},
    {CursorFault::kUnsupportedCompression, "unsupported compression"},
    {CursorFault::kPaletteTruncated, "palette truncated"},
    {CursorFault::kPixelsTruncated, "pixels truncated"},
    {CursorFault::kMaskTruncated, "mask truncated"},
    {CursorFault::kColourPastPalette, "colour past the palette"},
    {CursorFault::kHotspotOutside, "hotspot outside the image"},
    {CursorFault::kDamagedPng, "damaged PNG image"},
    {CursorFault::kTooManyPixels, "too many pixels"},
    {CursorFault::kNotAniFile, "not an animated cursor file"},
    {CursorFault::kChunkTruncated, "chunk truncated"},
    {CursorFault::kNoAniHeader, "no animation header"},
    {CursorFault::kBadAniHeader, "bad animation header"},
    {CursorFault::kNoFrames, "no frames"},
    {CursorFault::kFrameCountMismatch, "frame count mismatch"},
    {CursorFault::kNotIconChunk, "not an icon chunk"},
    {CursorFault::kNoSteps, "no steps"},
    {CursorFault::kRateTruncated, "rate truncated"},
    {CursorFault::kSequenceTruncated, "sequence truncated"},
    {CursorFault::kStepPastFrames, "step past the frames"},
    {CursorFault::kTooManySteps, "too many steps"},
    {CursorFault::kRawAniFrames, "raw bitmap frames"},
    {CursorFault::kNotXcursorFile, "not an X cursor file"},
    {CursorFault::kBadXcursorHeader, "bad X cursor header"},
    {CursorFault::kTocTruncated, "table of contents truncated"},
    {CursorFault::kTooManyTocEntries, "too many table entries"},
    {CursorFault::kXcursorChunkPastFile, "chunk past the file"},
    {CursorFault::kXcursorChunkMismatch, "chunk differs from its table entry"},
    {CursorFault::kBadXcursorImage, "bad X cursor image"},
    {CursorFault::kNoXcursorImages, "no X cursor images"},
};

constexpr std::size_t kDirSize = 6, kEntrySize = 16, kInfoHeaderSize = 40;
constexpr std::uint8_t kPngSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

// Any colour under an alpha of 0 is dropped, so all fully transparent pixels compare equal. Each
// channel must be at most 255, or it would spill into its neighbour.
std::uint32_t Argb(std::uint32_t A, std::uint32_t R, std::uint32_t G, std::uint32_t B) {
  return A == 0 ? 0 : A << 24 | R << 16 | G << 8 | B;
}

// A PNG image: its size checked against the limits before anything is decoded.
CursorPicture ReadPngImage(std::span<const std::uint8_t> Image, std::uint64_t At,
                           CursorPixelBudget& Budget) {
  // Only the leading bytes are needed for the size; the min keeps first() within an image shorter
  // than that.
  const std::optional<ImageSize> size =
      PeekImageSize(Image.first(std::min(Image.size(), kImageSizeBytes)));
  if (!size) Refuse(CursorFault::kDamagedPng, At, "no PNG header chunk");
  if (size->Width <= 0 || size->Height <= 0)
    Refuse(CursorFault::kBadImageSize, At, Num(size->Width) + " x " + Num(size->Height));
  if (size->Width > kMaxWindowsCursorSide || size->Height > kMaxWindowsCursorSide)
    Refuse(CursorFault::kImageTooLarge, At, Num(size->Width) + " x " + Num(size->Height));
  // Charged from the header's size, so a small file that claims many pixels is refused before the
  // decoder allocates them.
  Budget.Take(size->Width, size->Height, At);
  RgbaImage image;
  try {
    // Only ImageError becomes a cursor fault; other exceptions, such as a failed allocation, pass
    // through unchanged.
    image = DecodeImage(Image, kMaxWindowsCursorSide, kMaxWindowsCursorSide);
  } catch (const ImageError& e) {
    Refuse(CursorFault::kDamagedPng, At, e.what());
  }
  CursorPicture picture{image.Width, image.Height, {}};
  picture.Pixels.reserve(image.Pixels.size());
  for (const RgbaPixel& p : image.Pixels)
    picture.Pixels.push_back(Argb(p.A, p.R, p.G, p.B));
  return picture;
}

// The bytes of one bottom-up row of Width pixels at Bits a pixel, padded to 32 bits.
std::uint64_t RowBytes(std::uint64_t Width, std::uint64_t Bits) {
  // Rounds the bits up to whole 32-bit words, then counts 4 bytes a word. 33 pixels at 1 bit give
  // 64 / 32 * 4 = 8 bytes; 5 pixels at 24 bits give 151 / 32 * 4 = 16 bytes, one of them padding.
  return (Width * Bits + 31) / 32 * 4;
}

// A BITMAPINFOHEADER image: colour rows then the AND mask, every size checked against the
// image's bytes before the picture is allocated.
CursorPicture ReadBitmapImage(std::span<const std::uint8_t> Image, std::uint64_t At,
                              CursorPixelBudget& Budget) {
  // The header's length can be read only once 4 bytes are known to be there. The two checks after
  // it ensure at least 40 bytes, which covers all the fixed offsets read below.
  if (Image.size() < 4) Refuse(CursorFault::kImageHeaderTruncated, At, "fewer than 4 bytes");
  const std::uint32_t headerSize = ReadU32(Image.data());
  if (headerSize < kInfoHeaderSize)
    Refuse(CursorFault::kUnsupportedHeader, At, "a header of " + Num(headerSize) + " bytes");
  if (headerSize > Image.size())
    Refuse(CursorFault::kImageHeaderTruncated, At,
           "a header of " + Num(headerSize) + " bytes in an image of " + Num(Image.size()));
  const std::uint8_t* h = Image.data();
  const auto width = static_cast<std::int32_t>(ReadU32(h + 4));
  const auto doubled = static_cast<std::int32_t>(ReadU32(h + 8));
  const std::uint32_t bits = ReadU16(h + 14), compression = ReadU32(h + 16);
  const std::uint32_t coloursUsed = ReadU32(h + 32);
  // The stored height counts colour and mask rows together, so a picture 32 high says 64 and an
  // odd value is refused. Read as signed, a negative height, which marks top-down rows, is refused
  // here too.
  if (width <= 0 || doubled <= 0 || doubled % 2 != 0)
    Refuse(CursorFault::kBadImageSize, At + 4,
           Num(std::uint32_t(width)) + " wide, " + Num(std::uint32_t(doubled)) +
               " high (colour and mask)");
  const int w = width, height = doubled / 2;
  if (w > kMaxWindowsCursorSide || height > kMaxWindowsCursorSide)
    Refuse(CursorFault::kImageTooLarge, At + 4, Num(w) + " x " + Num(height));
  if (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32)
    Refuse(CursorFault::kUnsupportedBits, At + 14, Num(bits) + " bits a pixel");
  if (compression != 0)
    Refuse(CursorFault::kUnsupportedCompression, At + 16, "compression " + Num(compression));

  // The palette: biClrUsed colours, or all that the bits can name.
  std::uint64_t paletteSize = 0;
  if (bits <= 8) {
    const std::uint64_t most = std::uint64_t{1} << bits;
    // At 4 bits a pixel, a count of 0 gives 16 colours, 10 gives 10, and 300 is cut to 16.
    paletteSize = coloursUsed == 0 || coloursUsed > most ? most : coloursUsed;
  }
  // Offsets count from the image's start. For 32 x 32 at 8 bits with 256 colours and a 40-byte
  // header, the pixels start at 40 + 1024 = 1064, the mask at 1064 + 32 * 32 = 2088, and the
  // mask's 128 bytes end at 2216. Each offset is checked before the next part is measured, so the
  // unsigned subtractions in the messages cannot wrap.
  const std::uint64_t paletteAt = headerSize, pixelsAt = paletteAt + 4 * paletteSize;
  if (pixelsAt > Image.size())
    Refuse(CursorFault::kPaletteTruncated, At + paletteAt,
           Num(paletteSize) + " colours in " + Num(Image.size() - paletteAt) + " bytes");
  const std::uint64_t colourRow = RowBytes(w, bits), maskRow = RowBytes(w, 1);
  const std::uint64_t maskAt = pixelsAt + colourRow * height;
  if (maskAt > Image.size())
    Refuse(CursorFault::kPixelsTruncated, At + pixelsAt,
           Num(colourRow * height) + " bytes of pixels in " + Num(Image.size() - pixelsAt));
  // A 32-bit image may leave its mask out: its alpha says what shows.
  const bool hasMask = maskAt + maskRow * height <= Image.size();
  // For a 32-bit image the decision has to wait until its pixels have been read, because only they
  // tell whether it has an alpha of its own.
  if (!hasMask && bits != 32)
    Refuse(CursorFault::kMaskTruncated, At + maskAt,
           Num(maskRow * height) + " bytes of mask in " + Num(Image.size() - maskAt));
  Budget.Take(w, height, At);

  const std::uint8_t* palette = h + paletteAt;
  CursorPicture picture{w, height, std::vector<std::uint32_t>(std::size_t(w) * height)};
  bool anyAlpha = false;
  for (int y = 0; y < height; ++y) {
    // Rows are stored bottom-up.
    const std::uint8_t* row = h + pixelsAt + colourRow * (height - 1 - y);
    for (int x = 0; x < w; ++x) {
      std::uint32_t a = 255, r, g, b;
      if (bits <= 8) {
        const std::uint32_t perByte = 8 / bits;
        // The leftmost pixel sits in the highest bits of its byte. At 4 bits, x = 0 shifts by 4
        // and x = 1 by 0; at 1 bit, x = 10 reads byte 1 shifted by 5.
        const std::uint32_t shift = 8 - bits - (x % perByte) * bits;
        const std::uint32_t index = (row[x / perByte] >> shift) & ((1u << bits) - 1);
        // A palette may hold fewer colours than the bits can name: with 10 colours at 4 bits,
        // index 12 would read past the palette into the pixels.
        if (index >= paletteSize)
          Refuse(CursorFault::kColourPastPalette, At + pixelsAt,
                 "index " + Num(index) + " of " + Num(paletteSize) + " colours");
        b = palette[4 * index], g = palette[4 * index + 1], r = palette[4 * index + 2];
      } else {
        const std::uint8_t* p = row + x * (bits / 8);
        b = p[0], g = p[1], r = p[2];
        // An alpha of 0 is kept as it is for now. It means transparent only if some other pixel
        // has a non-zero alpha; when all are 0, the alpha is taken as unused and the mask decides.
        if (bits == 32) a = p[3], anyAlpha = anyAlpha || a != 0;
      }
      picture.Pixels[std::size_t(y) * w + x] = a << 24 | r << 16 | g << 8 | b;
    }
  }
  // The mask decides what shows, except in a 32-bit image with an alpha of its own; a pixel
  // that inverts the screen (mask set, colour not black) cannot be drawn and is transparent.
  const bool alphaFromColour = bits == 32 && anyAlpha;
  // Past this check, either the alpha decides or the whole mask is present, so the mask bits read
  // below lie within the image.
  if (!alphaFromColour && !hasMask)
    Refuse(CursorFault::kMaskTruncated, At + maskAt,
           "no alpha and " + Num(Image.size() - maskAt) + " bytes of mask");
  for (int y = 0; y < height; ++y) {
    const std::uint8_t* mask = h + maskAt + maskRow * (height - 1 - y);
    for (int x = 0; x < w; ++x) {
      std::uint32_t& pixel = picture.Pixels[std::size_t(y) * w + x];
      if (alphaFromColour) {
        // Clears the colour left under a zero alpha, to keep the rule that a fully transparent
        // pixel is 0.
        if ((pixel >> 24) == 0) pixel = 0;
      } else {
        // Mask bits also run from the highest down: x = 10 is bit 5 of byte 1.
        const bool transparent = (mask[x / 8] >> (7 - x % 8)) & 1;
        // The OR matters for 32-bit images whose alpha was 0 throughout; without it their visible
        // pixels would stay transparent. Other depths already have 255 there.
        pixel = transparent ? 0 : pixel | 0xFF000000u;
      }
    }
  }
  return picture;
}

}  // namespace

const char* CursorFaultName(CursorFault Fault) {
  for (const FaultRow& row : kFaultNames)
    if (row.Fault == Fault) return row.Name;
  return "unknown fault";
}

// The message is built from the parameter, not from Fault_, because the base class is constructed
// before the members.
CursorReadError::CursorReadError(CursorFault Fault, std::uint64_t Offset, const std::string& Detail)
    : std::runtime_error(std::string(CursorFaultName(Fault)) + " at byte " +
                         std::to_string(Offset) + (Detail.empty() ? "" : ": " + Detail)),
      Fault_(Fault),
      Offset_(Offset) {}

void CursorPixelBudget::Take(std::uint64_t Width, std::uint64_t Height, std::uint64_t Offset) {
  // Both readers here bound the sides before calling, which keeps this product far from
  // overflowing. A picture that uses up exactly what is left is still accepted.
  const std::uint64_t pixels = Width * Height;
  if (pixels > Left_)
    Refuse(CursorFault::kTooManyPixels, Offset,
           "more than " + Num(kMaxCursorReadPixels) + " pixels in all");
  Left_ -= pixels;
}

bool LooksLikeCurFile(std::span<const std::uint8_t> File) {
  // The size test must stay first, as it guards the reads after it. Only the reserved field and
  // the type are examined, so a file with no entries still passes and is refused later.
  return File.size() >= kDirSize && ReadU16(File.data()) == 0 &&
         (ReadU16(File.data() + 2) == 1 || ReadU16(File.data() + 2) == 2);
}

std::vector<CursorImage> ReadCurFile(std::span<const std::uint8_t> File, std::uint64_t Base) {
  // A fresh budget each call: the limit then covers this one file, not several read in turn.
  CursorPixelBudget budget;
  return ReadCurFile(File, Base, budget);
}

std::vector<CursorImage> ReadCurFile(std::span<const std::uint8_t> File, std::uint64_t Base,
                                     CursorPixelBudget& Budget) {
  if (!LooksLikeCurFile(File)) Refuse(CursorFault::kNotCursorFile, Base, "");
  const bool isCursor = ReadU16(File.data() + 2) == 2;
  const std::uint32_t count = ReadU16(File.data() + 4);
  if (count == 0) Refuse(CursorFault::kNoImages, Base + 4, "");
  // The product is taken in 64 bits. Two entries need 6 + 2 * 16 = 38 bytes, and once this passes
  // every entry can be read without a further check.
  if (kDirSize + std::uint64_t{count} * kEntrySize > File.size())
    Refuse(CursorFault::kDirectoryTruncated, Base + kDirSize,
           Num(count) + " entries in a file of " + Num(File.size()) + " bytes");

  std::vector<CursorImage> images;
  images.reserve(count);
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::size_t entryAt = kDirSize + std::size_t{i} * kEntrySize;
    const std::uint8_t* entry = File.data() + entryAt;
    const std::uint64_t size = ReadU32(entry + 8), offset = ReadU32(entry + 12);
    if (size == 0) Refuse(CursorFault::kEntryEmpty, Base + entryAt + 8, "entry " + Num(i));
    // Testing the offset first keeps the subtraction from wrapping. In a file of 300 bytes, an
    // image at 22 may take up to 278. Entries may share the same bytes; each still pays for its
    // own pixels from the budget.
    if (offset > File.size() || size > File.size() - offset)
      Refuse(CursorFault::kEntryPastFile, Base + entryAt + 8,
             "an image of " + Num(size) + " bytes at " + Num(offset) + " in a file of " +
                 Num(File.size()));
    const std::span<const std::uint8_t> image = File.subspan(offset, size);
    // The size is compared first so that memcmp does not read past an image shorter than the
    // signature.
    const bool png = size >= sizeof kPngSignature &&
                     std::memcmp(image.data(), kPngSignature, sizeof kPngSignature) == 0;
    CursorImage read;
    read.Picture = png ? ReadPngImage(image, Base + offset, Budget)
                       : ReadBitmapImage(image, Base + offset, Budget);
    if (isCursor) {
      // In an icon these two fields hold the planes and the bit count, so reading them as a
      // hotspot would give a false one; the centre is used instead.
      read.Hotspot = {int(ReadU16(entry + 4)), int(ReadU16(entry + 6))};
    } else {
      read.Hotspot = {read.Picture.Width / 2, read.Picture.Height / 2};
    }
    // Neither value can be negative, as both come from 16-bit fields or from halving a side, so
    // the upper bound is enough. An icon's centre always passes: even a side of 1 gives 0.
    if (read.Hotspot.X >= read.Picture.Width || read.Hotspot.Y >= read.Picture.Height)
      Refuse(CursorFault::kHotspotOutside, Base + entryAt + 4,
             Num(read.Hotspot.X) + "," + Num(read.Hotspot.Y) + " in " + Num(read.Picture.Width) +
                 " x " + Num(read.Picture.Height));
    images.push_back(std::move(read));
  }
  return images;
}
