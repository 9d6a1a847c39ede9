/*
 * Builds striped frames and packs them into a shape file. Trial encodings first find how many rows
 * every frame can keep, then the file is written once and its height bytes are patched if rows
 * were cut.
 */
#include "bench/window_frames.h"

#include "shape/format.h"
#include "shape/frame_compressor.h"
#include "shape/pixel_stream.h"
#include "shape/shape_writer.h"

namespace {

std::vector<ShapeFrame> PatternFrames(int Width, int Height, int Frames) {
  std::vector<ShapeFrame> frames;
  for (int f = 0; f < Frames; ++f) {
    ShapeFrame& frame = frames.emplace_back(
        ShapeFrame{Width, Height, std::vector<std::uint8_t>(std::size_t(Width) * Height, 0)});
    // No pixel depends on Height, so a shorter frame is the top of a taller one, as the bisection
    // needs.
    for (int y = 0; y < Height; ++y)
      for (int x = 0; x < Width; ++x)
        if ((x + 2 * y + f) % 16 < 4)
          frame.Indices[std::size_t(y) * Width + x] = std::uint8_t(1 + (x / 3 + y + f) % 254);
  }
  return frames;
}

bool StreamsFit(int Width, int Height, int Frames) {
  for (const ShapeFrame& frame : PatternFrames(Width, Height, Frames))
    if (EncodePixelStream(frame.Indices).size() > kMaxStreamLength) return false;
  return true;
}

}  // namespace

std::vector<std::uint8_t> PatternShapeFile(int Width, int Height, int Frames) {
  // The most rows whose streams fit, by bisection: `low` rows fit, `high` + 1 do not.
  int low = 0, high = Height;
  while (low < high) {
    // Rounding up ensures progress: between 4 and 5 it tries 5, where rounding down would retry 4
    // forever.
    const int rows = (low + high + 1) / 2;
    if (StreamsFit(Width, rows, Frames))
      low = rows;
    else
      high = rows - 1;
  }
  std::vector<std::uint8_t> file = WriteShapeFile(PatternFrames(Width, low, Frames));
  for (int f = 0; f < Frames && low < Height; ++f) {
    const std::size_t entry = kShapeHeaderSize + kOffsetEntrySize * std::size_t(f);
    // Offset entries count from the end of the file header, hence the second kShapeHeaderSize.
    file[kShapeHeaderSize + ReadU32(file.data() + entry) + kRecordHeightAt] = std::uint8_t(Height);
  }
  return file;
}
