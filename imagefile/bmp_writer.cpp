#include "imagefile/bmp_writer.h"

#include <stdexcept>

#include "imagefile/file_writer.h"
#include "shape/format.h"

std::vector<std::uint8_t> EncodeBmp(std::span<const TColor> Pixels, std::size_t Width,
                                    std::size_t Height) {
  if (Width == 0 || Height == 0) return {};
  const std::size_t rowBytes = 3 * Width;
  const std::size_t stride = (rowBytes + 3) & ~std::size_t{3};
  const std::size_t imageBytes = stride * Height;
  constexpr std::size_t kFileHeader = 14, kInfoHeader = 40;
  // The header's sizes are 32-bit fields: refuse a picture they cannot describe.
  if (imageBytes > 0xFFFFFFFFu - kFileHeader - kInfoHeader)
    throw std::length_error("bitmap too large for a BMP file");
  std::vector<std::uint8_t> out(kFileHeader + kInfoHeader + imageBytes, 0);

  // BITMAPFILEHEADER
  out[0] = 'B';
  out[1] = 'M';
  PutU32(out, 2, static_cast<std::uint32_t>(out.size()));  // file size
  PutU32(out, 10, kFileHeader + kInfoHeader);              // offset of the pixel data
  // BITMAPINFOHEADER
  PutU32(out, 14, kInfoHeader);                             // header size
  PutU32(out, 18, static_cast<std::uint32_t>(Width));       // width
  PutU32(out, 22, static_cast<std::uint32_t>(Height));      // height > 0: rows bottom-up
  PutU16(out, 26, 1);                                       // planes
  PutU16(out, 28, 24);                                      // bits per pixel
  PutU32(out, 30, 0);                                       // BI_RGB, uncompressed
  PutU32(out, 34, static_cast<std::uint32_t>(imageBytes));  // image size
  PutU32(out, 38, 3780);                                    // 96 dpi horizontally
  PutU32(out, 42, 3780);                                    // and vertically
  // colours used / important: 0, no colour table

  std::uint8_t* p = out.data() + kFileHeader + kInfoHeader;
  for (std::size_t y = Height; y-- > 0;) {
    const TColor* row = Pixels.data() + y * Width;
    for (std::size_t x = 0; x < Width; ++x) {
      *p++ = BlueOf(row[x]);
      *p++ = GreenOf(row[x]);
      *p++ = RedOf(row[x]);
    }
    p += stride - rowBytes;
  }
  return out;
}

std::vector<std::uint8_t> SaveBitmapToBmpBytes(const TBitmap& Bitmap) {
  return EncodeBmp(Bitmap.Pixels(), Bitmap.Width(), Bitmap.Height());
}

void SaveBitmapToBmpFile(const TBitmap& Bitmap, const std::string& FileName) {
  SaveBytesToFile(FileName, SaveBitmapToBmpBytes(Bitmap));
}
