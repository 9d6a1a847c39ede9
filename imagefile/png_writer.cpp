#include "imagefile/png_writer.h"

#include <png.h>

#include <csetjmp>
#include <new>

#include "platform/bitmap.h"

namespace {

void AppendToVector(png_structp Png, png_bytep Data, png_size_t Length) {
  auto* out = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(Png));
  out->insert(out->end(), Data, Data + Length);
}

void NoFlush(png_structp) {}

// libpng reports errors by longjmp to the setjmp below, so this frame holds nothing with a
// destructor; everything it writes from and to is owned by the caller.
bool EncodeRows(png_structp Png, png_infop Info, std::uint32_t Width, std::uint32_t Height,
                png_bytepp Rows, std::vector<std::uint8_t>* Out) {
  if (setjmp(png_jmpbuf(Png))) return false;
  png_set_write_fn(Png, Out, AppendToVector, NoFlush);
  png_set_IHDR(Png, Info, Width, Height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(Png, Info);
  png_write_image(Png, Rows);
  png_write_end(Png, nullptr);
  return true;
}

}  // namespace

std::vector<std::uint8_t> SaveBitmapToPngBytes(const TBitmap& Bitmap) {
  if (Bitmap.Empty()) return {};
  const auto width = static_cast<std::size_t>(Bitmap.Width());
  const auto height = static_cast<std::size_t>(Bitmap.Height());

  // PNG rows are red, green, blue.
  std::vector<png_byte> rgb(3 * width * height);
  const std::vector<TColor>& pixels = Bitmap.Pixels();
  for (std::size_t i = 0; i < pixels.size(); ++i) {
    rgb[3 * i] = RedOf(pixels[i]);
    rgb[3 * i + 1] = GreenOf(pixels[i]);
    rgb[3 * i + 2] = BlueOf(pixels[i]);
  }
  std::vector<png_bytep> rows(height);
  for (std::size_t y = 0; y < height; ++y)
    rows[y] = rgb.data() + 3 * width * y;

  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (!png) throw std::bad_alloc();
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    throw std::bad_alloc();
  }
  std::vector<std::uint8_t> out;
  const bool ok = EncodeRows(png, info, static_cast<std::uint32_t>(width),
                             static_cast<std::uint32_t>(height), rows.data(), &out);
  png_destroy_write_struct(&png, &info);
  // The only failure left for libpng on valid dimensions is running out of memory.
  if (!ok) throw std::bad_alloc();
  return out;
}
