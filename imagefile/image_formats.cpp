/*
 * Answers lookups by word or file name, builds the joined lists and saves bitmaps, all from one
 * constant table whose rows pair a format's names with its encoder. Pointers and references handed
 * out lead into that table, so they stay valid for the whole run.
 */
#include "imagefile/image_formats.h"

#include <array>

#include "imagefile/bmp_writer.h"
#include "imagefile/file_writer.h"
#include "imagefile/png_writer.h"
#include "shape/shape_file.h"

namespace {

constexpr std::array kFormats = {
    ImageFormat{"bmp", ".bmp", "Bitmaps (*.bmp)|*.bmp", "image/bmp", SaveBitmapToBmpBytes},
    ImageFormat{"png", ".png", "PNG images (*.png)|*.png", "image/png", SaveBitmapToPngBytes},
};

std::string Joined(std::string_view ImageFormat::*Field, std::string_view Separator) {
  std::string joined;
  for (const ImageFormat& format : kFormats) {
    if (!joined.empty()) joined += Separator;
    joined += format.*Field;
  }
  return joined;
}

}  // namespace

std::span<const ImageFormat> ImageFormats() {
  return kFormats;
}

const ImageFormat* FindImageFormat(std::string_view Word) {
  for (const ImageFormat& format : kFormats) {
    if (format.Word == Word) return &format;
  }
  return nullptr;
}

const ImageFormat& ImageFormatOfName(std::string_view FileName) {
  for (const ImageFormat& format : kFormats) {
    const std::size_t length = format.Extension.size();
    // The length test keeps the subtraction from wrapping on short names. For "a.PNG" the last 4
    // characters, ".PNG", match ".png".
    if (FileName.size() >= length &&
        EqualIgnoringAsciiCase(FileName.substr(FileName.size() - length), format.Extension)) {
      return format;
    }
  }
  return kFormats.front();
}

std::string ImageFormatFilter() {
  return Joined(&ImageFormat::Filter, "|");
}

std::string ImageFormatWords(std::string_view Separator) {
  return Joined(&ImageFormat::Word, Separator);
}

// Encoding finishes before SaveBytesToFile is called, so an encoder that throws leaves the file
// untouched.
void SaveBitmapToImageFile(const TBitmap& Bitmap, const std::string& FileName) {
  SaveBytesToFile(FileName, ImageFormatOfName(FileName).Encode(Bitmap));
}
