// The picture formats that frames are saved in: one row each. `export --format` chooses by
// word, the viewer's save dialogs list the filters, and a file name chooses by its extension.
// A new format is one more row.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/bitmap.h"

struct ImageFormat {
  std::string_view Word;       // as `--format` takes it: "bmp"
  std::string_view Extension;  // with its dot, matched in any letter case: ".bmp"
  std::string_view Filter;     // a save dialog's entry, "Description|pattern"
  std::string_view MimeType;   // "image/bmp", for downloads
  // The bitmap as a file image of this format (an empty bitmap gives 0 bytes). In a build
  // without libpng the PNG row's writer refuses with the reason.
  std::vector<std::uint8_t> (*Encode)(const TBitmap& Bitmap);
};

// Every format, the default (BMP, the viewer's own files) first.
std::span<const ImageFormat> ImageFormats();

// The format `Word` names, or null.
const ImageFormat* FindImageFormat(std::string_view Word);

// The format whose extension ends `FileName` in any letter case; the default for any other.
const ImageFormat& ImageFormatOfName(std::string_view FileName);

// The save dialogs' filter: every row's entry, in order, joined by "|".
std::string ImageFormatFilter();

// The words of every format, in order, joined by `Separator`: "bmp|png".
std::string ImageFormatWords(std::string_view Separator);

// Writes `Bitmap` to `FileName` in the format its extension chooses. Throws EFCreateError.
void SaveBitmapToImageFile(const TBitmap& Bitmap, const std::string& FileName);
