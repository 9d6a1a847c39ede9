// Draws our sample cursor and writes it into DIR: Mouse.SHP, Snow.Pal and frames.json (the
// frame count and each frame's index, width, height and pixel stream length).
#include <array>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "imagefile/file_writer.h"
#include "sample/sample_cursor.h"
#include "shape/frame_compressor.h"
#include "shape/pixel_stream.h"
#include "shape/shape_writer.h"

namespace {

// Measures each stream by encoding the frame's indices again and keeping only the size, so the
// lengths come from EncodePixelStream and not from the bytes of the shape file.
std::string DescribeFrames(const std::vector<ShapeFrame>& Frames) {
  std::string json = "{\"frames\": " + std::to_string(Frames.size()) + ", \"frame\": [";
  for (std::size_t i = 0; i < Frames.size(); ++i) {
    const std::size_t streamLength = EncodePixelStream(Frames[i].Indices).size();
    // The separator goes in front of every entry but the first, so the array has no trailing
    // comma, which JSON forbids; with no frames the brackets enclose just a newline.
    json += (i ? ",\n  " : "\n  ");
    json += "{\"index\": " + std::to_string(i) + ", \"width\": " + std::to_string(Frames[i].Width) +
            ", \"height\": " + std::to_string(Frames[i].Height) +
            ", \"stream_length\": " + std::to_string(streamLength) + "}";
  }
  return json + "\n]}\n";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make-sample-data DIR\n");
    return 2;
  }
  const std::string dir = argv[1];
  try {
    const std::vector<ShapeFrame> frames = DrawSampleCursor();
    const std::array<TColor, 256> palette = SamplePalette();
    // Built before the first save, so an exception from the encoder reaches the handler below with
    // no file saved yet. The three saves are separate steps: when a later one throws, the earlier
    // ones are not undone here.
    const std::string json = DescribeFrames(frames);
    SaveBytesToFile(dir + "/Mouse.SHP", WriteShapeFile(frames));
    SaveBytesToFile(dir + "/Snow.Pal", WritePaletteFile(palette));
    SaveBytesToFile(dir + "/frames.json", std::vector<std::uint8_t>(json.begin(), json.end()));
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "make-sample-data: %s\n", e.what());
    return 1;
  }
}
