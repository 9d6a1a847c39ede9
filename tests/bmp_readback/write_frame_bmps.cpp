// Paints every frame of a shape file with DrawFrame and writes each as a BMP file, together
// with the pixels it painted, for a real BMP reader to check.
//
//   write_frame_bmps OUTDIR [SHAPE PALETTE]
//
// Without SHAPE and PALETTE it paints frames of its own: odd and even widths, zero runs across
// rows, every palette index. OUTDIR/manifest.txt lists one frame a line: "NAME WIDTH HEIGHT";
// NAME.bmp is the BMP file and NAME.rgb the painted pixels, top row first, red, green, blue.
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "imagefile/bmp_writer.h"
#include "platform/bitmap.h"
#include "shape/export_name.h"
#include "shape/frame_renderer.h"
#include "shape/shape_file.h"
#include "shape/shape_writer.h"

namespace {

FileImage* ImageOf(const std::vector<std::uint8_t>& Bytes) {
  auto* image = new FileImage{std::make_unique<std::uint8_t[]>(Bytes.size()), Bytes.size()};
  std::copy(Bytes.begin(), Bytes.end(), image->Bytes.get());
  return image;
}

// Frames of our own: a gradient over every index, index 0 runs that cross rows, 1 x 1.
std::vector<ShapeFrame> OwnFrames() {
  std::vector<ShapeFrame> frames;
  for (const auto& [width, height] :
       std::vector<std::pair<int, int>>{{16, 16}, {7, 5}, {1, 1}, {33, 2}, {2, 9}}) {
    ShapeFrame frame{width, height, std::vector<std::uint8_t>(std::size_t(width) * height)};
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x)
        frame.Indices[std::size_t(y) * width + x] =
            (x + y) % 3 == 0 ? 0 : std::uint8_t((y * width + x) * 37 % 256);
    frames.push_back(frame);
  }
  return frames;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 && argc != 4) {
    std::fprintf(stderr, "usage: write_frame_bmps OUTDIR [SHAPE PALETTE]\n");
    return 2;
  }
  const std::string outDir = argv[1];
  FileImagePtr shape;
  PalettePtr palette;
  if (argc == 4) {
    std::string reason;
    shape.reset(LoadFileImage(argv[2], &reason));
    if (!shape) {
      std::fprintf(stderr, "write_frame_bmps: cannot load %s: %s\n", argv[2], reason.c_str());
      return 1;
    }
    palette.reset(LoadPalette(argv[3], &reason));
    if (!palette) {
      std::fprintf(stderr, "write_frame_bmps: cannot load %s: %s\n", argv[3], reason.c_str());
      return 1;
    }
  } else {
    shape.reset(ImageOf(WriteShapeFile(OwnFrames())));
    palette.reset(new TColor[kPaletteEntries]);
    for (int i = 0; i < kPaletteEntries; ++i)
      palette[i] = MakeColor(std::uint8_t(i), std::uint8_t(255 - i), std::uint8_t(i * 7));
  }

  std::ofstream manifest(outDir + "/manifest.txt");
  const int count = GetFrameCount(shape.get());
  if (count == 0) {
    std::fprintf(stderr, "write_frame_bmps: no frames\n");
    return 1;
  }
  int status = 0;
  TBitmap bitmap;  // reused for every frame, as "Save all" does
  for (int i = 0; i < count; ++i) {
    DrawFrame(shape.get(), palette.get(), i, &bitmap, [&](std::string_view Reason) {
      std::fprintf(stderr, "write_frame_bmps: frame %d: %.*s\n", i, int(Reason.size()),
                   Reason.data());
      status = 1;
    });
    const std::string name = NumberedFileName("frame", i);
    SaveBitmapToBmpFile(bitmap, outDir + "/" + name + ".bmp");
    std::ofstream rgb(outDir + "/" + name + ".rgb", std::ios::binary);
    for (TColor c : bitmap.Pixels()) {
      const char bytes[3] = {char(c & 0xFF), char(c >> 8 & 0xFF), char(c >> 16 & 0xFF)};
      rgb.write(bytes, 3);
    }
    manifest << name << ' ' << bitmap.Width() << ' ' << bitmap.Height() << '\n';
  }
  return status;
}
