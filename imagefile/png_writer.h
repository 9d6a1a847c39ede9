// PNG output of a bitmap: the same pixels as its BMP, 8-bit RGB, through libpng.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/bitmap.h"

// The bitmap as a PNG file image; an empty bitmap gives 0 bytes, as its BMP does.
std::vector<std::uint8_t> SaveBitmapToPngBytes(const TBitmap& Bitmap);
