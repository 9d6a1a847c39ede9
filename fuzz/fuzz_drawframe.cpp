// Whole shape files through DrawFrame: any bytes as the file image, every frame index from 0 up
// to 64 plus -1 and FrameCount. Never a read or write outside a buffer (ASan), at most one
// report per call, a bitmap that holds exactly its Width x Height pixels, and a picture that is
// the frame's palette indices (FrameDecoder::Indices) in their colours.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string_view>
#include <vector>

#include "platform/bitmap.h"
#include "shape/frame_pixels.h"
#include "shape/frame_renderer.h"
#include "shape/shape_file.h"

namespace {

// Enough pixels per input to reach every path, few enough to keep an input fast: a frame is at
// most 65535 x 255 pixels, and random headers ask for millions of them, which would slow the
// fuzzer to a few inputs a second. Drawing stops once this many pixels have been painted; the
// largest frames are covered by the renderer's unit tests and the damaged-file table.
constexpr std::uint64_t kPixelBudget = std::uint64_t{1} << 20;

const TColor* FixedPalette() {
  static const std::vector<TColor> palette = [] {
    std::vector<TColor> p(kPaletteEntries);
    for (int i = 0; i < kPaletteEntries; ++i)
      p[i] = MakeColor(std::uint8_t(i), std::uint8_t(i * 5), std::uint8_t(255 - i));
    return p;
  }();
  return palette.data();
}

[[noreturn]] void Fail(const char* What, std::int32_t Index) {
  std::fprintf(stderr, "fuzz_drawframe: frame index %d: %s\n", Index, What);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  // A heap block of exactly the input's size, so ASan sees any read past the image.
  FileImage image{std::make_unique<std::uint8_t[]>(Size), Size};
  std::copy(Data, Data + Size, image.Bytes.get());

  const int count = GetFrameCount(&image);
  std::vector<std::int32_t> indices;
  for (int i = 0; i < std::min(count, 64); ++i)
    indices.push_back(i);
  indices.push_back(-1);
  indices.push_back(count);

  TBitmap bitmap;  // reused, as "Save all" does
  FrameDecoder decoder;
  std::uint64_t pixels = 0;
  for (const std::int32_t index : indices) {
    if (count > 0) {
      const FrameRecord record = LookUpFrame(image, BringFrameIndexIntoRange(index, count));
      const std::uint64_t frame = std::uint64_t{record.Width} * record.Height;
      if (pixels + frame > kPixelBudget) break;
      pixels += frame;
    }
    int reports = 0;
    DrawFrame(&image, FixedPalette(), index, &bitmap, [&](std::string_view Reason) {
      if (Reason.empty()) Fail("empty reason", index);
      ++reports;
    });
    if (reports > 1) Fail("reported more than once", index);
    if (bitmap.Pixels().size() != std::size_t(bitmap.Width()) * std::size_t(bitmap.Height()))
      Fail("pixel count differs from the size", index);
    if (reports == 1 && !bitmap.Empty()) Fail("failure with a painted bitmap", index);
    if (count == 0 && (reports != 0 || !bitmap.Empty())) Fail("no frames, yet a picture", index);
    if (reports == 0 && count > 0) {
      const FrameView indices = decoder.Indices(image, index);
      if (!indices.Ok()) Fail("painted a frame whose indices fail", index);
      if (indices.Bytes.size() != bitmap.Pixels().size())
        Fail("indices and picture differ in size", index);
      for (std::size_t i = 0; i < indices.Bytes.size(); ++i)
        if (bitmap.Pixels()[i] != FixedPalette()[indices.Bytes[i]])
          Fail("a pixel differs from its index", index);
    }
  }
  return 0;
}
