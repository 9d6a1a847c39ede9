#include "shape/shape_writer.h"

#include <algorithm>
#include <cstddef>
#include <string>

#include "shape/frame_compressor.h"
#include "shape/shape_file.h"

namespace {

std::string FrameName(std::size_t Index) {
  return "frame " + std::to_string(Index) + ": ";
}

void CheckFrameCount(std::size_t Count) {
  if (Count > kMaxFrameCount)
    throw ShapeLimitError(std::to_string(Count) + " frames exceed the " +
                          std::to_string(kMaxFrameCount) + " a shape file holds");
}

struct Record {
  std::size_t StreamLength = 0;
  std::vector<std::uint8_t> Data;  // compressed
};

// The record of one frame, after checking it fits one.
Record CompressChecked(const ShapeFrame& Frame, std::size_t Index) {
  if (Frame.Width < 0 || Frame.Width > kMaxFrameWidth)
    throw ShapeLimitError(FrameName(Index) + "width " + std::to_string(Frame.Width) +
                          " is outside 0-" + std::to_string(kMaxFrameWidth));
  if (Frame.Height < 0 || Frame.Height > kMaxFrameHeight)
    throw ShapeLimitError(FrameName(Index) + "height " + std::to_string(Frame.Height) +
                          " is outside 0-" + std::to_string(kMaxFrameHeight));
  const std::size_t pixels = std::size_t(Frame.Width) * std::size_t(Frame.Height);
  if (Frame.Indices.size() != pixels)
    throw ShapeLimitError(FrameName(Index) + std::to_string(Frame.Indices.size()) +
                          " indices for " + std::to_string(Frame.Width) + " x " +
                          std::to_string(Frame.Height) + " pixels");
  const std::vector<std::uint8_t> stream = EncodePixelStream(Frame.Indices);
  if (stream.size() > kMaxStreamLength)
    throw ShapeLimitError(FrameName(Index) + "pixel stream of " + std::to_string(stream.size()) +
                          " bytes exceeds the " + std::to_string(kMaxStreamLength) +
                          " a record holds");
  return Record{stream.size(), CompressFrame(stream)};
}

}  // namespace

std::vector<std::uint32_t> LayOutRecords(std::span<const std::uint64_t> RecordSizes) {
  CheckFrameCount(RecordSizes.size());
  std::vector<std::uint32_t> offsets;
  offsets.reserve(RecordSizes.size());
  std::uint64_t end = kShapeHeaderSize + kOffsetEntrySize * RecordSizes.size();
  for (std::size_t i = 0; i < RecordSizes.size(); ++i) {
    offsets.push_back(static_cast<std::uint32_t>(end - kShapeHeaderSize));
    end += RecordSizes[i];
    // Checked at every step, so the sum cannot wrap and every entry fits 32 bits.
    if (end > std::uint64_t(kMaxFileImageSize))
      throw ShapeLimitError(FrameName(i) + "the shape file would reach " + std::to_string(end) +
                            " bytes, over the " + std::to_string(kMaxFileImageSize) +
                            " a file image may have");
  }
  return offsets;
}

std::vector<std::uint8_t> WriteShapeFile(std::span<const ShapeFrame> Frames) {
  CheckFrameCount(Frames.size());
  std::vector<Record> records;
  std::vector<std::uint64_t> sizes;
  records.reserve(Frames.size());
  sizes.reserve(Frames.size());
  for (std::size_t i = 0; i < Frames.size(); ++i) {
    records.push_back(CompressChecked(Frames[i], i));
    sizes.push_back(kRecordHeaderSize + records.back().Data.size());
  }
  const std::vector<std::uint32_t> offsets = LayOutRecords(sizes);

  std::size_t total = kShapeHeaderSize + kOffsetEntrySize * Frames.size();
  for (const std::uint64_t size : sizes)
    total += size;
  std::vector<std::uint8_t> file(total, 0);
  PutU16(file, 0, static_cast<std::uint32_t>(Frames.size()));
  for (std::size_t i = 0; i < Frames.size(); ++i) {
    PutU32(file, kShapeHeaderSize + kOffsetEntrySize * i, offsets[i]);
    const std::size_t record = offsets[i] + kShapeHeaderSize;
    PutU16(file, record + kRecordWidthAt, static_cast<std::uint32_t>(Frames[i].Width));
    file[record + kRecordHeightAt] = static_cast<std::uint8_t>(Frames[i].Height);
    PutU16(file, record + kRecordStreamLengthAt,
           static_cast<std::uint32_t>(records[i].StreamLength));
    const std::vector<std::uint8_t>& data = records[i].Data;
    std::copy(data.begin(), data.end(), file.begin() + record + kRecordHeaderSize);
  }
  return file;
}

std::vector<std::uint8_t> WritePaletteFile(std::span<const TColor, 256> Colors) {
  std::vector<std::uint8_t> file(kPaletteFileSize);
  for (std::size_t i = 0; i < Colors.size(); ++i) {
    file[3 * i] = RedOf(Colors[i]) >> 2;
    file[3 * i + 1] = GreenOf(Colors[i]) >> 2;
    file[3 * i + 2] = BlueOf(Colors[i]) >> 2;
  }
  return file;
}
