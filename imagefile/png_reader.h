// The PNG decoders behind DecodeImage: libpng's in the native builds, stb_image's (header-only,
// from libstb-dev) in the web page's, which has no libpng. Both give the samples as stored, as
// 8-bit RGBA: palette and gray expanded, tRNS as alpha, opaque where the file has no alpha, 16
// bits scaled to 8 with libpng's rounding, no gamma or colour-space conversion, interlacing
// undone.
#pragma once

#include <cstdint>
#include <span>

#include "imagefile/image_reader.h"

// The build's decoder, for a PNG whose header chunk PeekImageSize found as `Checked` (and whose
// size the caller has checked). Throws ImageError ("damaged PNG: ...").
RgbaImage DecodePngPixels(std::span<const std::uint8_t> File, ImageSize Checked);

// stb_image's decoder, in every build that has libstb-dev (the native one compares it with
// libpng's).
RgbaImage DecodePngWithStb(std::span<const std::uint8_t> File, ImageSize Checked);

// libpng's scaling of a 16-bit sample to 8 bits: the nearest of v * 255 / 65535.
constexpr std::uint8_t Scale16To8(std::uint16_t V) {
  const int high = V >> 8, low = V & 0xFF;
  return static_cast<std::uint8_t>(high + (((low - high + 128) * 65535) >> 24));
}
