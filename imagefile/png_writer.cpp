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
// destructor; everything it writes from and to is owned by the caller. Rows go to libpng one at
// a time, through `Row` (3 bytes a pixel: red, green, blue), so the picture is not held twice.
bool EncodeRows(png_structp Png, png_infop Info, const TBitmap& Bitmap, png_bytep Row,
                PngTarget* Target) {
  if (setjmp(png_jmpbuf(Png))) return false;
  const auto width = static_cast<std::uint32_t>(Bitmap.Width());
  const auto height = static_cast<std::uint32_t>(Bitmap.Height());
  png_set_write_fn(Png, Target, AppendToTarget, NoFlush);
  // libpng's own limits (a million pixels a row or a column) give way to the bitmap's size:
  // whatever picture the tool has made within its own limits, libpng writes.
  png_set_user_limits(Png, width, height);
  png_set_IHDR(Png, Info, width, height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(Png, Info);
  const TColor* pixel = Bitmap.Pixels().data();
  for (std::uint32_t y = 0; y < height; ++y) {
    for (std::uint32_t x = 0; x < width; ++x, ++pixel) {
      Row[3 * x] = RedOf(*pixel);
      Row[3 * x + 1] = GreenOf(*pixel);
      Row[3 * x + 2] = BlueOf(*pixel);
    }
    png_write_row(Png, Row);
  }
  png_write_end(Png, nullptr);
  return true;
}

}  // namespace

std::vector<std::uint8_t> SaveBitmapToPngBytes(const TBitmap& Bitmap) {
  if (Bitmap.Empty()) return {};
  std::vector<png_byte> row(3 * static_cast<std::size_t>(Bitmap.Width()));
  PngTarget target;
  png_structp png = target.Report.CreateWriteStruct();
  if (!png) throw std::bad_alloc();
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    throw std::bad_alloc();
  }
  const bool ok = EncodeRows(png, info, Bitmap, row.data(), &target);
  png_destroy_write_struct(&png, &info);
  if (!ok) target.Report.ThrowFailure<std::runtime_error>("cannot encode the PNG: ");
  return std::move(target.Bytes);
}
