// Writes Mouse.SHP, two frames of 65535 x 255 (the largest the format holds), and Snow.Pal, the
// sample palette, into the folder given: the data of the auto-play benchmark.
#include <cstdio>
#include <exception>
#include <string>

#include "bench/window_frames.h"
#include "imagefile/file_writer.h"
#include "sample/sample_cursor.h"
#include "shape/format.h"
#include "shape/shape_writer.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: autoplay-data FOLDER\n");
    return 2;
  }
  try {
    const std::string folder = argv[1];
    SaveBytesToFile(folder + "/Mouse.SHP", PatternShapeFile(kMaxFrameWidth, kMaxFrameHeight, 2));
    SaveBytesToFile(folder + "/Snow.Pal", WritePaletteFile(SamplePalette()));
  } catch (const std::exception& failure) {
    std::fprintf(stderr, "autoplay-data: %s\n", failure.what());
    return 1;
  }
  return 0;
}
