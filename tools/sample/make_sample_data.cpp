// Draws our sample cursor and writes it into DIR: Mouse.SHP, Snow.Pal and frames.json (the
// frame count and each frame's index, width, height and pixel stream length).
#include <array>
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "shape/frame_compressor.h"
#include "shape/shape_writer.h"
#include "tools/sample/sample_cursor.h"

namespace {

bool WriteFile(const std::string& Path, const std::vector<std::uint8_t>& Bytes) {
  std::FILE* f = std::fopen(Path.c_str(), "wb");
  if (!f) {
    std::perror(("make-sample-data: " + Path).c_str());
    return false;
  }
  const bool written = std::fwrite(Bytes.data(), 1, Bytes.size(), f) == Bytes.size();
  if (std::fclose(f) != 0 || !written) {
    std::perror(("make-sample-data: " + Path).c_str());
    return false;
  }
  return true;
}

std::string DescribeFrames(const std::vector<ShapeFrame>& Frames) {
  std::string json = "{\"frames\": " + std::to_string(Frames.size()) + ", \"frame\": [";
  for (std::size_t i = 0; i < Frames.size(); ++i) {
    const std::size_t streamLength = EncodePixelStream(Frames[i].Indices).size();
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
    const std::string json = DescribeFrames(frames);
    const bool ok = WriteFile(dir + "/Mouse.SHP", WriteShapeFile(frames)) &&
                    WriteFile(dir + "/Snow.Pal", WritePaletteFile(palette)) &&
                    WriteFile(dir + "/frames.json", {json.begin(), json.end()});
    return ok ? 0 : 1;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "make-sample-data: %s\n", e.what());
    return 1;
  }
}
