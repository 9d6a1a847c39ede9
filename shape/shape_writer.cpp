/*
 * Builds shape files and palette files as byte vectors in memory. Each frame passes the size
 * checks, EncodePixelStream and CompressFrame to become one record. The offset table says where
 * the records begin, so the size of every record must be known before WriteShapeHeader can run; it
 * gets the offsets from LayOutRecords. A frame over a limit ends in a ShapeLimitError and is not
 * cut to fit.
 */
#include "shape/shape_writer.h"

#include <algorithm>
#include <cstddef>
#include <string>

#include "shape/frame_compressor.h"
#include "shape/pixel_stream.h"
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

}  // namespace

std::vector<std::uint32_t> LayOutRecords(std::span<const std::uint64_t> RecordSizes) {
  CheckFrameCount(RecordSizes.size());
  std::vector<std::uint32_t> offsets;
  offsets.reserve(RecordSizes.size());
  // `end` is the file offset where the next record starts. For records of 20 and 15 bytes the
  // table ends at 10, the entries are 8 and 28, and the file is 45 bytes long.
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

std::vector<std::uint8_t> WriteFrameRecord(const ShapeFrame& Frame, std::size_t Index) {
  if (Frame.Width < 0 || Frame.Width > kMaxFrameWidth)
    throw ShapeLimitError(FrameName(Index) + "width " + std::to_string(Frame.Width) +
                          " is outside 0-" + std::to_string(kMaxFrameWidth));
  if (Frame.Height < 0 || Frame.Height > kMaxFrameHeight)
    throw ShapeLimitError(FrameName(Index) + "height " + std::to_string(Frame.Height) +
                          " is outside 0-" + std::to_string(kMaxFrameHeight));
  // Both sides are known to be in range here; a negative one would turn into a huge count in the
  // cast.
  const std::size_t pixels = std::size_t(Frame.Width) * std::size_t(Frame.Height);
  if (Frame.Indices.size() != pixels)
    throw ShapeLimitError(FrameName(Index) + std::to_string(Frame.Indices.size()) +
                          " indices for " + std::to_string(Frame.Width) + " x " +
                          std::to_string(Frame.Height) + " pixels");
  const std::vector<std::uint8_t> stream = EncodePixelStream(Frame.Indices);
  // 300 x 255 pixels without index 0 make 76500 bytes and are refused; the same frame all in index
  // 0 takes 600.
  if (stream.size() > kMaxStreamLength)
    throw ShapeLimitError(FrameName(Index) + "pixel stream of " + std::to_string(stream.size()) +
                          " bytes exceeds the " + std::to_string(kMaxStreamLength) +
                          " a record holds");
  const std::vector<std::uint8_t> data = CompressFrame(stream);
  std::vector<std::uint8_t> record(kRecordHeaderSize, 0);
  PutU16(record, kRecordWidthAt, static_cast<std::uint32_t>(Frame.Width));
  record[kRecordHeightAt] = static_cast<std::uint8_t>(Frame.Height);
  // The expanded size is stored, not data.size(): it tells a reader where the pixel stream ends.
  PutU16(record, kRecordStreamLengthAt, static_cast<std::uint32_t>(stream.size()));
  record.insert(record.end(), data.begin(), data.end());
  return record;
}

std::vector<std::uint8_t> WriteShapeHeader(std::span<const std::uint64_t> RecordSizes) {
  const std::vector<std::uint32_t> offsets = LayOutRecords(RecordSizes);
  std::vector<std::uint8_t> header(kShapeHeaderSize + kOffsetEntrySize * offsets.size(), 0);
  // LayOutRecords has refused counts over 65535, so this one fits its 16 bits.
  PutU16(header, 0, static_cast<std::uint32_t>(offsets.size()));
  for (std::size_t i = 0; i < offsets.size(); ++i)
    PutU32(header, kShapeHeaderSize + kOffsetEntrySize * i, offsets[i]);
  return header;
}

std::vector<std::uint8_t> WriteShapeFile(std::span<const ShapeFrame> Frames) {
  // LayOutRecords checks this too, but only after every frame has been compressed.
  CheckFrameCount(Frames.size());
  std::vector<std::vector<std::uint8_t>> records;
  std::vector<std::uint64_t> sizes;
  records.reserve(Frames.size());
  sizes.reserve(Frames.size());
  for (std::size_t i = 0; i < Frames.size(); ++i) {
    records.push_back(WriteFrameRecord(Frames[i], i));
    sizes.push_back(records.back().size());
  }
  std::vector<std::uint8_t> file = WriteShapeHeader(sizes);
  for (const std::vector<std::uint8_t>& record : records)
    file.insert(file.end(), record.begin(), record.end());
  return file;
}

std::vector<std::uint8_t> WritePaletteFile(std::span<const TColor, 256> Colors) {
  std::vector<std::uint8_t> file(kPaletteFileSize);
  for (std::size_t i = 0; i < Colors.size(); ++i) {
    // The shift drops the two low bits: 255 becomes 63, which BuildColorTable turns into 252.
    file[3 * i] = RedOf(Colors[i]) >> 2;
    file[3 * i + 1] = GreenOf(Colors[i]) >> 2;
    file[3 * i + 2] = BlueOf(Colors[i]) >> 2;
  }
  return file;
}
