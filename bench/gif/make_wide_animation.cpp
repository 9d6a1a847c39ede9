// Writes the input of bench/gif/wide_animation: a shape file of FRAMES frames (default 1000),
// all small cursor-like pictures of 32 x 32 but one, in the middle, of the largest size the
// format holds, 65535 x 255, and a palette for it.
//
// Usage: make-wide-animation OUT.SHP OUT.PAL [FRAMES]
//
// The large frame's pixel stream is as long as a record allows (65535 bytes): short runs of
// colours between zero runs in its first rows; past its end every pixel is index 0. The whole
// frame as zero runs would not fit a record, so the records are laid out here with the
// writer's LayOutRecords rather than by WriteShapeFile.
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <vector>

#include "imagefile/file_writer.h"
#include "platform/color.h"
#include "shape/format.h"
#include "shape/frame_compressor.h"
#include "shape/pixel_stream.h"
#include "shape/shape_writer.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// An arrow of 24 rows turned by the frame number, in eight colours, on index 0.
Bytes Cursor(int Frame) {
  Bytes indices(32 * 32, 0);
  for (int y = 0; y < 24; ++y) {
    for (int x = 0; x <= y / 2; ++x) {
      const int column = (x + Frame % 8) % 32;
      indices[std::size_t(y + 4) * 32 + column] =
          static_cast<std::uint8_t>(1 + (x + y + Frame) % 8);
    }
  }
  return indices;
}

Bytes WideStream() {
  Bytes stream;
  for (int group = 0; stream.size() + 2 + 20 <= kMaxStreamLength; ++group) {
    stream.push_back(0);
    stream.push_back(static_cast<std::uint8_t>(100 + group % 150));
    for (int i = 0; i < 20; ++i)
      stream.push_back(static_cast<std::uint8_t>(9 + (group / 7 + i) % 40));
  }
  return stream;
}

Bytes Record(int Width, int Height, const Bytes& Stream) {
  Bytes record(kRecordHeaderSize, 0);
  PutU16(record, kRecordWidthAt, Width);
  record[kRecordHeightAt] = static_cast<std::uint8_t>(Height);
  PutU16(record, kRecordStreamLengthAt, static_cast<std::uint32_t>(Stream.size()));
  const Bytes data = CompressFrame(Stream);
  record.insert(record.end(), data.begin(), data.end());
  return record;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3 || argc > 4) {
    std::fputs("usage: make-wide-animation OUT.SHP OUT.PAL [FRAMES]\n", stderr);
    return 2;
  }
  const int count = argc == 4 ? std::atoi(argv[3]) : 1000;
  if (count < 1 || count > int(kMaxFrameCount)) {
    std::fputs("make-wide-animation: FRAMES is 1 ... 65535\n", stderr);
    return 2;
  }
  try {
    std::vector<Bytes> records;
    std::vector<std::uint64_t> sizes;
    for (int i = 0; i < count; ++i) {
      records.push_back(i == count / 2 ? Record(kMaxFrameWidth, kMaxFrameHeight, WideStream())
                                       : Record(32, 32, EncodePixelStream(Cursor(i))));
      sizes.push_back(records.back().size());
    }
    const std::vector<std::uint32_t> offsets = LayOutRecords(sizes);
    Bytes file;
    AppendU16(file, static_cast<std::uint32_t>(count));
    for (const std::uint32_t offset : offsets)
      AppendU32(file, offset);
    for (const Bytes& record : records)
      file.insert(file.end(), record.begin(), record.end());
    SaveBytesToFile(argv[1], file);

    std::array<TColor, 256> colors{};
    for (int i = 0; i < 256; ++i)
      colors[i] = MakeColor(static_cast<std::uint8_t>(i * 4), static_cast<std::uint8_t>(255 - i),
                            static_cast<std::uint8_t>(i * 40));
    SaveBytesToFile(argv[2], WritePaletteFile(colors));
  } catch (const std::exception& error) {
    std::fprintf(stderr, "make-wide-animation: %s\n", error.what());
    return 1;
  }
  return 0;
}
