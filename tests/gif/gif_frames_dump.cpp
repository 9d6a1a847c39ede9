// Writes the frames of a GIF to standard output as a browser shows them, each as a line
// "WIDTH HEIGHT DELAY_MS" followed by the canvas in RGBA bytes, row-major.
//   gif_frames_dump ours FILE    our reader (GifFrames)
//   gif_frames_dump giflib FILE  giflib's raw frames (DGifSlurp), composited here by the
//                                browser rules: a second reading to compare ours with
// Exits 1 with the reason on standard error when the GIF cannot be read.
#include <gif_lib.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "imagefile/gif_reader.h"

namespace {

void Write(const RgbaImage& Canvas, int DelayMs) {
  std::printf("%d %d %d\n", Canvas.Width, Canvas.Height, DelayMs);
  for (const RgbaPixel& p : Canvas.Pixels) {
    const std::uint8_t rgba[4] = {p.R, p.G, p.B, p.A};
    std::fwrite(rgba, 1, 4, stdout);
  }
}

int DumpOurs(const std::vector<std::uint8_t>& File) {
  try {
    GifFrames frames(File, 65535, 65535);
    RgbaImage canvas;
    while (frames.Next(canvas))
      Write(canvas, frames.DelayMs());
  } catch (const ImageError& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  return 0;
}

int DumpGiflib(const char* Path) {
  int error = 0;
  GifFileType* gif = DGifOpenFileName(Path, &error);
  if (!gif || DGifSlurp(gif) != GIF_OK) {
    std::fprintf(stderr, "giflib: %s\n", GifErrorString(gif ? gif->Error : error));
    return 1;
  }
  RgbaImage canvas{gif->SWidth, gif->SHeight, {}};
  canvas.Pixels.assign(std::size_t(canvas.Width) * canvas.Height, RgbaPixel{0, 0, 0, 0});
  for (int i = 0; i < gif->ImageCount; ++i) {
    const SavedImage& image = gif->SavedImages[i];
    const GifImageDesc& d = image.ImageDesc;
    GraphicsControlBlock control{DISPOSAL_UNSPECIFIED, false, 0, NO_TRANSPARENT_COLOR};
    DGifSavedExtensionToGCB(gif, i, &control);
    const ColorMapObject* colors = d.ColorMap ? d.ColorMap : gif->SColorMap;
    // The frame's rectangle on the canvas, and what it covered before.
    const int left = std::min(d.Left, canvas.Width), top = std::min(d.Top, canvas.Height);
    const int right = std::min(d.Left + d.Width, canvas.Width);
    const int bottom = std::min(d.Top + d.Height, canvas.Height);
    const RgbaImage before = canvas;
    for (int y = top; y < bottom; ++y)
      for (int x = left; x < right; ++x) {
        const int index = image.RasterBits[(y - d.Top) * d.Width + (x - d.Left)];
        if (!colors || index >= colors->ColorCount || index == control.TransparentColor) continue;
        const GifColorType c = colors->Colors[index];
        canvas.Pixels[std::size_t(y) * canvas.Width + x] = {c.Red, c.Green, c.Blue, 255};
      }
    Write(canvas, control.DelayTime * 10);
    const int disposal = control.DisposalMode;
    for (int y = top; y < bottom; ++y)
      for (int x = left; x < right; ++x) {
        RgbaPixel& p = canvas.Pixels[std::size_t(y) * canvas.Width + x];
        if (disposal == DISPOSE_BACKGROUND) p = {0, 0, 0, 0};
        if (disposal == DISPOSE_PREVIOUS || disposal == 4)
          p = before.Pixels[std::size_t(y) * canvas.Width + x];
      }
  }
  DGifCloseFile(gif, &error);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 || (std::strcmp(argv[1], "ours") && std::strcmp(argv[1], "giflib"))) {
    std::fprintf(stderr, "usage: gif_frames_dump ours|giflib FILE\n");
    return 2;
  }
  if (!std::strcmp(argv[1], "giflib")) return DumpGiflib(argv[2]);
  std::ifstream in(argv[2], std::ios::binary);
  const std::vector<std::uint8_t> file{std::istreambuf_iterator<char>(in), {}};
  if (!in.is_open()) {
    std::fprintf(stderr, "cannot read %s\n", argv[2]);
    return 1;
  }
  return DumpOurs(file);
}
