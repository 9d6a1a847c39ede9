#include "imagefile/png_writer.h"

#include <png.h>

#include <csetjmp>
#include <new>
#include <stdexcept>
#include <utility>

#include "imagefile/png_report.h"
#include "platform/bitmap.h"

namespace {

// Where libpng writes to, and what it says on the way.
struct PngTarget {
  std::vector<std::uint8_t> Bytes;
  PngReport Report;
};

void AppendToTarget(png_structp Png, png_bytep Data, png_size_t Length) {
  auto* target = static_cast<PngTarget*>(png_get_io_ptr(Png));
  target->Report.NoteProgress();
  try {
    target->Bytes.insert(target->Bytes.end(), Data, Data + Length);
    return;
  } catch (const std::bad_alloc&) {
    target->Report.NoteOutOfMemory();
  }
  png_error(Png, "Out of memory");  // outside the handler: png_error does not return
}

void NoFlush(png_structp) {}

// libpng reports errors by longjmp to the setjmp below, so this frame holds nothing with a
// destructor; everything it writes from and to is owned by the caller.
bool EncodeRows(png_structp Png, png_infop Info, std::uint32_t Width, std::uint32_t Height,
                png_bytepp Rows, PngTarget* Target) {
  if (setjmp(png_jmpbuf(Png))) return false;
  png_set_write_fn(Png, Target, AppendToTarget, NoFlush);
  // libpng's own limits (a million pixels a row or a column) give way to the bitmap's size:
  // whatever picture the tool has made within its own limits, libpng writes.
  png_set_user_limits(Png, Width, Height);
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

  PngTarget target;
  png_structp png = target.Report.CreateWriteStruct();
  if (!png) throw std::bad_alloc();
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    throw std::bad_alloc();
  }
  const bool ok = EncodeRows(png, info, static_cast<std::uint32_t>(width),
                             static_cast<std::uint32_t>(height), rows.data(), &target);
  png_destroy_write_struct(&png, &info);
  if (!ok) target.Report.ThrowFailure<std::runtime_error>("cannot encode the PNG: ");
  return std::move(target.Bytes);
}
