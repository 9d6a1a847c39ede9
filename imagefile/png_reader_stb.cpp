// PNG pictures through stb_image: the web page's decoder. stb_image keeps the samples as
// stored (it reads no gamma or colour chunk), but cuts 16-bit samples to their high byte, so
// those are read at 16 bits and scaled here as libpng scales them; and it checks no CRC and wants
// the header chunk first, so the file is first given the form libpng reads (AsLibpngReads).
#include "imagefile/sheet.h"

// stb_image's limit of 2^24 pixels a side gives way to the longest side of a picture the tool
// reads: a sheet of one row or one column.
#define STBI_MAX_DIMENSIONS kMaxSheetPixels
#define STBI_ONLY_PNG
#define STBI_NO_STDIO
#define STBI_NO_LINEAR
#define STBI_NO_HDR
#define STBI_ASSERT(x)
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wconversion"
#pragma GCC diagnostic ignored "-Wshadow"
#pragma GCC diagnostic ignored "-Wimplicit-fallthrough"
#pragma GCC diagnostic ignored "-Wdouble-promotion"
#endif
#include <stb/stb_image.h>
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

#include <array>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "imagefile/png_reader.h"

namespace {

std::uint32_t Be32(const std::uint8_t* P) {
  return std::uint32_t{P[0]} << 24 | std::uint32_t{P[1]} << 16 | std::uint32_t{P[2]} << 8 | P[3];
}

std::uint32_t Crc32(std::span<const std::uint8_t> Bytes) {
  static const std::array<std::uint32_t, 256> table = [] {
    std::array<std::uint32_t, 256> t{};
    for (std::uint32_t n = 0; n < 256; ++n) {
      std::uint32_t c = n;
      for (int k = 0; k < 8; ++k)
        c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[n] = c;
    }
    return t;
  }();
  std::uint32_t crc = 0xFFFFFFFFu;
  for (const std::uint8_t byte : Bytes)
    crc = table[(crc ^ byte) & 0xFF] ^ (crc >> 8);
  return crc ^ 0xFFFFFFFFu;
}

// The file as libpng reads it, for stb_image, which checks no CRC and wants the header chunk
// first: a critical chunk whose CRC is wrong is refused in libpng's words ("IDAT: CRC error"),
// an ancillary one is left out, as libpng discards it, and so are the ancillary chunks before the
// header chunk, which libpng skips. Nothing when the file stays as it is. A chunk cut short, and
// what follows it, is passed on for stb_image to refuse.
std::optional<std::vector<std::uint8_t>> AsLibpngReads(std::span<const std::uint8_t> File) {
  std::vector<std::pair<std::size_t, std::size_t>> dropped;  // from, to
  bool header = false;
  std::size_t at = 8;
  while (at + 12 <= File.size()) {
    const std::uint64_t length = Be32(File.data() + at);
    if (length > File.size() - at - 12) break;
    const std::uint8_t* type = File.data() + at + 4;
    const std::size_t end = at + 12 + static_cast<std::size_t>(length);
    const bool isHeader = std::memcmp(type, "IHDR", 4) == 0;
    const bool sound = Crc32(File.subspan(at + 4, 4 + static_cast<std::size_t>(length))) ==
                       Be32(File.data() + end - 4);
    const bool critical = !(type[0] & 0x20);
    if (!sound && critical && (header || isHeader))
      throw ImageError("damaged PNG: " + std::string(reinterpret_cast<const char*>(type), 4) +
                       ": CRC error");
    if (!sound || (!header && !isHeader)) dropped.emplace_back(at, end);
    header = header || isHeader;
    at = end;
    if (std::memcmp(type, "IEND", 4) == 0) break;
  }
  if (dropped.empty()) return std::nullopt;
  std::vector<std::uint8_t> kept;
  kept.reserve(File.size());
  std::size_t from = 0;
  for (const auto& [start, end] : dropped) {
    kept.insert(kept.end(), File.begin() + static_cast<std::ptrdiff_t>(from),
                File.begin() + static_cast<std::ptrdiff_t>(start));
    from = end;
  }
  kept.insert(kept.end(), File.begin() + static_cast<std::ptrdiff_t>(from), File.end());
  return kept;
}

struct StbFree {
  void operator()(void* P) const { stbi_image_free(P); }
};

}  // namespace

RgbaImage DecodePngWithStb(std::span<const std::uint8_t> File, ImageSize Checked) {
  const std::optional<std::vector<std::uint8_t>> kept = AsLibpngReads(File);
  const std::span<const std::uint8_t> bytes = kept ? std::span<const std::uint8_t>(*kept) : File;
  if (bytes.size() > std::size_t{std::numeric_limits<int>::max()})
    throw ImageError("damaged PNG: file too large");
  const int length = static_cast<int>(bytes.size());
  // The bit depth, the header chunk's ninth byte.
  const bool deep = bytes.size() > 24 && bytes[24] == 16;
  int width = 0, height = 0, channels = 0;
  std::unique_ptr<void, StbFree> pixels(
      deep ? static_cast<void*>(
                 stbi_load_16_from_memory(bytes.data(), length, &width, &height, &channels, 4))
           : static_cast<void*>(
                 stbi_load_from_memory(bytes.data(), length, &width, &height, &channels, 4)));
  if (!pixels) throw ImageError(std::string("damaged PNG: ") + stbi_failure_reason());
  if (width != Checked.Width || height != Checked.Height)
    throw ImageError("damaged PNG: header chunk read differs from the one checked");
  RgbaImage image;
  image.Width = width;
  image.Height = height;
  image.Pixels.resize(std::size_t(width) * height);
  static_assert(sizeof(RgbaPixel) == 4);
  if (deep) {
    const auto* samples = static_cast<const std::uint16_t*>(pixels.get());
    auto* out = reinterpret_cast<std::uint8_t*>(image.Pixels.data());
    for (std::size_t i = 0; i < 4 * image.Pixels.size(); ++i)
      out[i] = Scale16To8(samples[i]);
  } else {
    std::memcpy(image.Pixels.data(), pixels.get(), 4 * image.Pixels.size());
  }
  return image;
}

#ifdef QCP_PNG_WITH_STB
RgbaImage DecodePngPixels(std::span<const std::uint8_t> File, ImageSize Checked) {
  return DecodePngWithStb(File, Checked);
}
#endif
