// PNG pictures through libpng: the native builds' decoder.
#include <png.h>

#include <csetjmp>
#include <cstring>
#include <exception>
#include <new>

#include "imagefile/png_reader.h"
#include "imagefile/png_report.h"

namespace {

// Where libpng reads from, and what it says on the way.
struct PngSource {
  std::span<const std::uint8_t> File;
  std::size_t At = 0;
  PngReport Report;
};

void ReadFromSpan(png_structp Png, png_bytep Data, png_size_t Length) {
  auto* source = static_cast<PngSource*>(png_get_io_ptr(Png));
  source->Report.NoteProgress();
  if (Length > source->File.size() - source->At) png_error(Png, "file is cut off");
  std::memcpy(Data, source->File.data() + source->At, Length);
  source->At += Length;
}

// The PNG's header, then its pixels as 8-bit RGBA into the image that `Allocate` sizes (after
// checking the header's size). Samples are taken as stored: 16 bits scaled to 8 with rounding,
// no gamma or colour-space conversion whatever chunks the file carries. libpng reports errors
// by longjmp to the setjmp below, so this frame holds nothing with a destructor. `Allocate`
// sizes the image and gives its rows, or null when the image is refused.
template <class Allocator>
bool ReadPng(png_structp Png, png_infop Info, Allocator& Allocate) {
  if (setjmp(png_jmpbuf(Png))) return false;
  png_read_info(Png, Info);
  png_uint_32 width = 0, height = 0;
  int depth = 0, colorType = 0, interlace = 0;
  png_get_IHDR(Png, Info, &width, &height, &depth, &colorType, &interlace, nullptr, nullptr);
  png_set_expand(Png);  // palette to RGB, gray below 8 bits to 8, tRNS to alpha
  png_set_scale_16(Png);
  if (!(colorType & PNG_COLOR_MASK_COLOR)) png_set_gray_to_rgb(Png);
  png_set_add_alpha(Png, 0xFF, PNG_FILLER_AFTER);  // opaque where the file has no alpha
  png_set_interlace_handling(Png);
  png_read_update_info(Png, Info);
  if (png_get_rowbytes(Png, Info) != 4 * std::size_t{width}) png_error(Png, "unexpected layout");
  png_bytepp rows = Allocate(width, height);
  if (!rows) return false;
  png_read_image(Png, rows);
  png_read_end(Png, nullptr);
  return true;
}

}  // namespace

RgbaImage DecodePngPixels(std::span<const std::uint8_t> File, ImageSize Checked) {
  const std::optional<ImageSize> size = Checked;
  PngSource source{File, 0, {}};
  png_structp png = source.Report.CreateReadStruct();
  if (!png) throw std::bad_alloc();
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    throw std::bad_alloc();
  }
  png_set_read_fn(png, &source, ReadFromSpan);
  // libpng's own limits (a million pixels a row or a column) give way to the size the caller
  // has checked against the tool's: libpng takes this picture, and none larger.
  png_set_user_limits(png, static_cast<png_uint_32>(Checked.Width),
                      static_cast<png_uint_32>(Checked.Height));

  RgbaImage image;
  std::vector<png_bytep> rows;
  std::exception_ptr refused;
  auto allocate = [&](png_uint_32 Width, png_uint_32 Height) -> png_bytepp {
    try {
      // libpng reads the header chunk that the peek found; the pixels take the size checked.
      if (Width != size->Width || Height != size->Height)
        throw ImageError("damaged PNG: header chunk read differs from the one checked");
      image.Width = static_cast<int>(Width);
      image.Height = static_cast<int>(Height);
      image.Pixels.resize(std::size_t{Width} * Height);
      rows.resize(Height);
      for (std::size_t y = 0; y < Height; ++y)
        rows[y] = reinterpret_cast<png_bytep>(image.Pixels.data() + y * Width);
    } catch (...) {
      refused = std::current_exception();
      return nullptr;
    }
    return rows.data();
  };
  static_assert(sizeof(RgbaPixel) == 4);
  const bool ok = ReadPng(png, info, allocate);
  png_destroy_read_struct(&png, &info, nullptr);
  if (refused) std::rethrow_exception(refused);
  if (!ok) source.Report.ThrowFailure<ImageError>("damaged PNG: ");
  return image;
}
