#include "imagefile/image_reader.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>

#include "imagefile/png_reader.h"
#include "shape/format.h"

namespace {

void CheckSize(std::int64_t Width, std::int64_t Height, int MaxWidth, int MaxHeight) {
  if (Width > MaxWidth) {
    throw ImageError(std::to_string(Width) + " pixels wide, more than " + std::to_string(MaxWidth));
  }
  if (Height > MaxHeight) {
    throw ImageError(std::to_string(Height) + " pixels high, more than " +
                     std::to_string(MaxHeight));
  }
}

// Little-endian fields of a BMP; the caller has checked that they lie inside the file.
std::uint32_t U16(std::span<const std::uint8_t> F, std::size_t At) {
  return ReadU16(F.data() + At);
}

std::uint32_t U32(std::span<const std::uint8_t> F, std::size_t At) {
  return ReadU32(F.data() + At);
}

// One colour channel of a bit-field pixel, scaled to 8 bits.
struct Channel {
  std::uint32_t Mask = 0;
  int Shift = 0;
  std::uint32_t Max = 0;  // the largest value of the field

  explicit Channel(std::uint32_t M) : Mask(M) {
    if (!M) return;
    Shift = std::countr_zero(M);
    Max = M >> Shift;
    if (Max & (Max + 1)) throw ImageError("BMP colour mask is not one run of bits");
  }
  std::uint8_t Read(std::uint32_t Pixel, std::uint8_t Absent) const {
    if (!Mask) return Absent;
    const std::uint64_t value = (Pixel & Mask) >> Shift;
    return static_cast<std::uint8_t>((value * 255 + Max / 2) / Max);
  }
};

enum : std::uint32_t { kBiRgb = 0, kBiBitfields = 3 };

RgbaImage DecodeBmp(std::span<const std::uint8_t> F, int MaxWidth, int MaxHeight) {
  constexpr std::size_t kFileHeader = 14;
  if (F.size() < kFileHeader + 4) throw ImageError("BMP file is cut off in its header");
  const std::uint32_t dataOffset = U32(F, 10);
  const std::uint32_t headerSize = U32(F, 14);
  if (headerSize != 40 && headerSize != 52 && headerSize != 56 && headerSize != 108 &&
      headerSize != 124) {
    throw ImageError("BMP information header of " + std::to_string(headerSize) +
                     " bytes is not supported");
  }
  if (F.size() < kFileHeader + headerSize) throw ImageError("BMP file is cut off in its header");

  const auto width = static_cast<std::int32_t>(U32(F, 18));
  const auto rawHeight = static_cast<std::int32_t>(U32(F, 22));
  const std::uint32_t bitsPerPixel = U16(F, 28);
  const std::uint32_t compression = U32(F, 30);
  const std::uint32_t colorsUsed = U32(F, 46);
  if (width <= 0 || rawHeight == 0 || rawHeight == INT32_MIN) {
    throw ImageError("BMP of " + std::to_string(width) + " x " + std::to_string(rawHeight) +
                     " pixels holds no picture");
  }
  const bool topDown = rawHeight < 0;  // a negative height stores the top row first
  const std::int64_t height = std::abs(std::int64_t{rawHeight});
  CheckSize(width, height, MaxWidth, MaxHeight);

  std::uint32_t red = 0, green = 0, blue = 0, alpha = 0;
  if (compression == kBiRgb) {
    switch (bitsPerPixel) {
      case 1:
      case 4:
      case 8:
      case 24:
        break;
      case 16:
        red = 0x7C00, green = 0x03E0, blue = 0x001F;
        break;
      case 32:
        red = 0xFF0000, green = 0xFF00, blue = 0xFF;
        break;  // the fourth byte unused
      default:
        throw ImageError("BMP of " + std::to_string(bitsPerPixel) +
                         " bits a pixel is not supported");
    }
  } else if (compression == kBiBitfields && (bitsPerPixel == 16 || bitsPerPixel == 32)) {
    // The masks follow a 40-byte header, and are part of the longer ones.
    if (F.size() < kFileHeader + 40 + 12) throw ImageError("BMP file is cut off in its masks");
    red = U32(F, 54), green = U32(F, 58), blue = U32(F, 62);
    if (headerSize >= 56) alpha = U32(F, 66);
  } else {
    throw ImageError("compressed BMP (method " + std::to_string(compression) +
                     ") is not supported");
  }
  const Channel r(red), g(green), b(blue), a(alpha);

  // The colour table of 1, 4 and 8 bits a pixel: (blue, green, red, 0) entries.
  std::span<const std::uint8_t> table;
  if (bitsPerPixel <= 8) {
    const std::uint32_t entries = colorsUsed ? colorsUsed : 1u << bitsPerPixel;
    if (entries > 1u << bitsPerPixel) throw ImageError("BMP colour table is too long");
    const std::uint64_t at = kFileHeader + headerSize;
    if (at + 4ull * entries > F.size()) throw ImageError("BMP file is cut off in its colours");
    table = F.subspan(at, 4 * entries);
  }

  const std::uint64_t stride = (std::uint64_t{bitsPerPixel} * width + 31) / 32 * 4;
  if (dataOffset > F.size() || stride * height > F.size() - dataOffset) {
    throw ImageError("BMP file is cut off in its pixels");
  }

  RgbaImage image;
  image.Width = width;
  image.Height = static_cast<int>(height);
  image.Pixels.resize(std::size_t(width) * height);
  for (std::int64_t row = 0; row < height; ++row) {
    const std::uint8_t* p = F.data() + dataOffset + row * stride;
    const std::int64_t y = topDown ? row : height - 1 - row;
    RgbaPixel* out = image.Pixels.data() + y * width;
    for (std::int32_t x = 0; x < width; ++x) {
      RgbaPixel& px = out[x];
      if (bitsPerPixel <= 8) {
        const int perByte = 8 / bitsPerPixel;
        const std::uint32_t shift = 8 - bitsPerPixel * (x % perByte + 1);
        const std::uint32_t index = p[x / perByte] >> shift & ((1u << bitsPerPixel) - 1);
        if (4 * index >= table.size()) {
          throw ImageError("BMP pixel uses colour " + std::to_string(index) + " of a table of " +
                           std::to_string(table.size() / 4));
        }
        px = {table[4 * index + 2], table[4 * index + 1], table[4 * index], 255};
      } else if (bitsPerPixel == 24) {
        px = {p[3 * x + 2], p[3 * x + 1], p[3 * x], 255};
      } else {
        const std::uint32_t v = bitsPerPixel == 16
                                    ? U16({p, 2 * std::size_t(width)}, 2 * x)
                                    : U32({p, 4 * std::size_t(width)}, 4 * std::size_t(x));
        px = {r.Read(v, 0), g.Read(v, 0), b.Read(v, 0), a.Read(v, 255)};
      }
    }
  }
  return image;
}

bool IsPng(std::span<const std::uint8_t> File) {
  static const std::uint8_t kPngSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  return File.size() >= sizeof kPngSignature &&
         std::memcmp(File.data(), kPngSignature, sizeof kPngSignature) == 0;
}

bool IsBmp(std::span<const std::uint8_t> File) {
  return File.size() >= 2 && File[0] == 'B' && File[1] == 'M';
}

// A PNG's chunks follow its 8-byte signature, each as length (4 bytes, big-endian), type (4),
// data, CRC (4). Before the header chunk libpng skips chunks of an unknown ancillary type (its
// first letter lower case) and refuses any other; the header chunk holds 13 bytes, the width
// and height first.
std::optional<ImageSize> PeekPngSize(std::span<const std::uint8_t> Start) {
  const auto be32 = [&](std::uint64_t At) {
    return std::uint32_t{Start[At]} << 24 | std::uint32_t{Start[At + 1]} << 16 |
           std::uint32_t{Start[At + 2]} << 8 | Start[At + 3];
  };
  std::uint64_t at = 8;
  while (at + 8 <= Start.size()) {
    const std::uint32_t length = be32(at);
    const std::uint8_t* type = Start.data() + at + 4;
    if (std::memcmp(type, "IHDR", 4) == 0) {
      if (length != 13 || at + 16 > Start.size()) return std::nullopt;
      return ImageSize{be32(at + 8), be32(at + 12)};
    }
    if (!(type[0] & 0x20)) return std::nullopt;
    at += 12 + std::uint64_t{length};
  }
  return std::nullopt;
}

}  // namespace

std::optional<ImageSize> PeekImageSize(std::span<const std::uint8_t> FileStart) {
  const std::span<const std::uint8_t> start =
      FileStart.first(std::min(FileStart.size(), kImageSizeBytes));
  if (IsPng(start)) return PeekPngSize(start);
  // BMP: the width and height of the information header, at 18 and 22.
  if (IsBmp(start) && start.size() >= 26) {
    return ImageSize{static_cast<std::int32_t>(U32(start, 18)),
                     std::abs(std::int64_t{static_cast<std::int32_t>(U32(start, 22))})};
  }
  return std::nullopt;
}

RgbaImage DecodeImage(std::span<const std::uint8_t> File, int MaxWidth, int MaxHeight) {
  if (IsPng(File)) {
    // Refused on the header's own bytes, before any decoder sizes its buffers by them. A size
    // not found by the peek is not checked, so such a file is not decoded at all.
    const std::optional<ImageSize> size = PeekImageSize(File);
    if (!size) {
      throw ImageError("PNG header chunk not found in the first " +
                       std::to_string(kImageSizeBytes) + " bytes");
    }
    CheckSize(size->Width, size->Height, MaxWidth, MaxHeight);
    return DecodePngPixels(File, *size);
  }
  if (IsBmp(File)) return DecodeBmp(File, MaxWidth, MaxHeight);
  throw ImageError("not a PNG or BMP file");
}
