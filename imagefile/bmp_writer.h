// BMP file images of 24-bit pictures: 14-byte file header, 40-byte information header, 24 bits
// a pixel, rows bottom-up padded to 4 bytes, no colour table.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/bitmap.h"
#include "platform/color.h"

// The picture of Width x Height colour values (row-major, top row first; Pixels holds
// Width * Height of them) as a BMP file image. An empty picture gives 0 bytes. Throws
// std::length_error for a picture too large for the header's 32-bit sizes.
std::vector<std::uint8_t> EncodeBmp(std::span<const TColor> Pixels, std::size_t Width,
                                    std::size_t Height);

// The bitmap as a BMP file image (EncodeBmp of its pixels); an empty bitmap gives 0 bytes.
std::vector<std::uint8_t> SaveBitmapToBmpBytes(const TBitmap& Bitmap);

// Writes SaveBitmapToBmpBytes() to a file with SaveBytesToFile; throws EFCreateError.
void SaveBitmapToBmpFile(const TBitmap& Bitmap, const std::string& FileName);
