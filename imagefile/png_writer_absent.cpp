// PNG output in a build without libpng (the web page's, whose script encodes its own PNGs): the
// format table's PNG row refuses with the reason.
#include <stdexcept>

#include "imagefile/png_writer.h"

std::vector<std::uint8_t> SaveBitmapToPngBytes(const TBitmap&) {
  throw std::runtime_error("PNG files need libpng, which this build lacks");
}
