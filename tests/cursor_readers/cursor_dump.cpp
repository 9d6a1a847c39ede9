// Prints what the cursor readers find in a file, for the tests that compare them with other
// readers: `cursor_dump FILE`. A .cur or .ico file gives a line "image WIDTH HEIGHT X Y" a
// picture followed by a line of its pixels (0xAARRGGBB in hex, space-separated); an .ani file a
// line "frame N" before each frame's pictures, then a line "step FRAME JIFFIES" a step; an X
// cursor file a line "size NOMINAL delay MS" before each picture. A refused file prints
// "refused: REASON" and exits 1.
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

#include "cursor/cursor_reader.h"

namespace {

void PrintImage(const CursorImage& Image) {
  std::printf("image %d %d %d %d\n", Image.Picture.Width, Image.Picture.Height, Image.Hotspot.X,
              Image.Hotspot.Y);
  const char* separator = "";
  for (std::uint32_t pixel : Image.Picture.Pixels) {
    std::printf("%s%08x", separator, unsigned(pixel));
    separator = " ";
  }
  std::printf("\n");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: cursor_dump FILE\n");
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "cursor_dump: cannot read %s\n", argv[1]);
    return 2;
  }
  const std::vector<std::uint8_t> file((std::istreambuf_iterator<char>(in)),
                                       std::istreambuf_iterator<char>());
  try {
    if (LooksLikeAniFile(file)) {
      const AniCursor ani = ReadAniFile(file);
      for (std::size_t i = 0; i < ani.Frames.size(); ++i) {
        std::printf("frame %zu\n", i);
        for (const CursorImage& image : ani.Frames[i])
          PrintImage(image);
      }
      for (const AniStep& step : ani.Steps)
        std::printf("step %zu %u\n", step.Frame, unsigned(step.Jiffies));
    } else if (LooksLikeXcursorFile(file)) {
      for (const XcursorFileImage& image : ReadXcursorFile(file)) {
        std::printf("size %u delay %u\n", unsigned(image.NominalSize), unsigned(image.DelayMs));
        PrintImage(image.Image);
      }
    } else {
      for (const CursorImage& image : ReadCurFile(file))
        PrintImage(image);
    }
  } catch (const CursorReadError& e) {
    std::printf("refused: %s\n", e.what());
    return 1;
  }
  return 0;
}
