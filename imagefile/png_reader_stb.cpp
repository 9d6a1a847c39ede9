// PNG pictures through stb_image: the web page's decoder. stb_image keeps the samples as
// stored (it reads no gamma or colour chunk), but cuts 16-bit samples to their high byte, so
// those are read at 16 bits and scaled here as libpng scales them; and it wants the header
// chunk first, so the ancillary chunks libpng skips before it are left out.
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

#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "imagefile/png_reader.h"

namespace {

// Where the header chunk starts: after the signature and any ancillary chunks (PeekImageSize
// has found it within the file's first bytes).
std::size_t HeaderChunkAt(std::span<const std::uint8_t> File) {
  std::size_t at = 8;
  while (at + 8 <= File.size() && std::memcmp(File.data() + at + 4, "IHDR", 4) != 0) {
    const std::uint32_t length = std::uint32_t{File[at]} << 24 | std::uint32_t{File[at + 1]} << 16 |
                                 std::uint32_t{File[at + 2]} << 8 | File[at + 3];
    at += 12 + std::size_t{length};
  }
  return at;
}

struct StbFree {
  void operator()(void* P) const { stbi_image_free(P); }
};

}  // namespace

RgbaImage DecodePngWithStb(std::span<const std::uint8_t> File, ImageSize Checked) {
  std::vector<std::uint8_t> moved;
  std::span<const std::uint8_t> bytes = File;
  if (const std::size_t at = HeaderChunkAt(File); at != 8) {
    moved.assign(File.begin(), File.begin() + 8);
    moved.insert(moved.end(), File.begin() + static_cast<std::ptrdiff_t>(at), File.end());
    bytes = moved;
  }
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
