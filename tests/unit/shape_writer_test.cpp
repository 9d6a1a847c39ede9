// The shape file and palette writer, read back through the loaders and the frame lookup.
#include "shape/shape_writer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "shape/frame_compressor.h"
#include "shape/frame_pixels.h"
#include "shape/pixel_stream.h"
#include "shape/shape_file.h"
#include "tests/support/fixtures.h"

namespace {

TEST(WriteShapeFileTest, LaysOutAOneFrameFileFieldByField) {
  const ShapeFrame frame = FrameFromRows({"3 7 7", "0 0 9"});
  // A run of zeros becomes a 0 and its length, and other indices stand for themselves, so 6 pixels
  // happen to give 6 bytes here.
  const Bytes stream = EncodePixelStream(frame.Indices);  // 3 7 7 0 2 9
  const Bytes data = CompressFrame(stream);
  const Bytes file = ShapeFileOf({frame});

  // 2 bytes of count, one 4-byte offset, a 10-byte record header, then the compressed data.
  ASSERT_EQ(file.size(), 6 + 10 + data.size());
  const struct Field {
    const char* Name;
    std::size_t At, Size;
    std::uint32_t Value;
  } fields[] = {
      {"FrameCount", 0, 2, 1},
      {"FrameOffsets[0]", 2, 4, 4},  // record at file offset 6, right behind the table
      {"unread", 6, 3, 0},
      {"Width", 9, 2, 3},
      {"Height", 11, 1, 2},
      {"unread", 12, 2, 0},
      {"StreamLength", 14, 2, std::uint32_t(stream.size())},
  };
  for (const Field& f : fields) {
    std::uint32_t value = 0;
    // Assembles the value low byte first, without the library's own read helpers, so a mistake
    // shared by writer and reader cannot hide.
    for (std::size_t k = 0; k < f.Size; ++k)
      value |= std::uint32_t(file[f.At + k]) << (8 * k);
    EXPECT_EQ(value, f.Value) << f.Name << " at " << f.At;
  }
  EXPECT_EQ(Bytes(file.begin() + 16, file.end()), data);
}

TEST(WriteShapeFileTest, ReadsBackThroughTheFrameLookup) {
  // The first and last frames are equal on purpose: the writer gives each its own record, which
  // the offset checks below would notice if they were merged.
  const std::vector<ShapeFrame> frames = {
      FrameFromRows({"1 2 3 4 5", "0 0 0 0 0", "0 0 6 0 0"}),
      FlatFrame(0, 0, 0),      // no pixels: empty stream, just the end command
      FlatFrame(65535, 1, 7),  // widest, a stream of 65535 bytes
      FlatFrame(1, 255, 0),    // tallest, one zero run
      FrameFromRows({"1 2 3 4 5", "0 0 0 0 0", "0 0 6 0 0"}),
  };
  const Bytes file = WriteShapeFile(frames);
  const FileImage image = FileImageOf(file);
  ASSERT_EQ(GetFrameCount(&image), int(frames.size()));

  // Where the next record must start. It begins at the end of the table, 2 + 4 * 5 = 22, and moves
  // on by each record's size.
  std::uint64_t previousEnd = 2 + 4 * frames.size();
  for (std::size_t i = 0; i < frames.size(); ++i) {
    SCOPED_TRACE("frame " + std::to_string(i));
    const FrameRecord record = LookUpFrame(image, int(i));
    ASSERT_TRUE(record.Ok()) << DescribeFrameLookupStatus(record.Status);
    // Stored offsets count from byte 2, behind the frame count, while the lookup returns positions
    // from the start of the file.
    EXPECT_EQ(record.Offset, ReadU32(file.data() + 2 + 4 * i) + 2u);
    EXPECT_EQ(record.Offset, previousEnd) << "records follow each other in frame order";
    EXPECT_EQ(record.Width, frames[i].Width);
    EXPECT_EQ(record.Height, frames[i].Height);
    const Bytes stream = EncodePixelStream(frames[i].Indices);
    EXPECT_EQ(record.StreamLength, stream.size());

    // Checks the two layers apart: first the compression is undone to give the pixel stream, then
    // the stream is expanded to one index per pixel.
    const FrameBytes decoded = DecodeFrameStream(image, int(i));
    ASSERT_TRUE(decoded.Ok()) << DescribeFrameFailure(decoded);
    EXPECT_EQ(decoded.Bytes, stream);
    EXPECT_EQ(DecodeFrameIndices(image, int(i)).Bytes, frames[i].Indices);
    previousEnd = record.Offset + 10 + CompressFrame(stream).size();
  }
  // Nothing follows the last record, and there is no padding between records.
  EXPECT_EQ(previousEnd, file.size());
}

TEST(WriteShapeFileTest, RefusesFramesThatDoNotFitTheFormat) {
  struct Case {
    const char* Name;
    // A function rather than a value, so the large frame lists are built only when their case
    // runs.
    std::function<std::vector<ShapeFrame>()> Frames;
    const char* Message;  // part of the error's text
  } const cases[] = {
      {"65536 frames", [] { return std::vector<ShapeFrame>(65536); },
       "65536 frames exceed the 65535"},
      {"width 65536",
       [] {
         // With height 0 the empty index list is the right size, so the width is the only thing
         // wrong.
         return std::vector{ShapeFrame{65536, 0, {}}};
       },
       "width 65536"},
      {"negative width",
       [] {
         return std::vector{ShapeFrame{-1, 1, {}}};
       },
       "width -1"},
      {"height 256",
       [] {
         // 256 indices do match 1 x 256, which leaves the height as the only reason to refuse.
         return std::vector{ShapeFrame{1, 256, Bytes(256, 1)}};
       },
       "height 256"},
      {"negative height",
       [] {
         return std::vector{ShapeFrame{0, -2, {}}};
       },
       "height -2"},
      {"too few indices",
       [] {
         return std::vector{ShapeFrame{4, 3, Bytes(11, 1)}};
       },
       "11 indices for 4 x 3"},
      {"too many indices",
       [] {
         return std::vector{ShapeFrame{0, 3, Bytes(1, 1)}};
       },
       "1 indices for 0 x 3"},
      {"stream of 65536 bytes, second frame",
       [] {
         // 512 * 128 = 65536 non-zero pixels of one stream byte each, one too many, though width
         // and height are both in range. The error counts frames from 0, so the second is frame 1.
         return std::vector{FlatFrame(1, 1, 1), FlatFrame(512, 128, 1)};
       },
       "frame 1: pixel stream of 65536 bytes exceeds the 65535"},
  };
  for (const Case& c : cases) {
    try {
      WriteShapeFile(c.Frames());
      // Records the failure and lets the remaining cases run. An exception of another type is not
      // caught here and ends the test as failed.
      ADD_FAILURE() << c.Name << ": accepted";
    } catch (const ShapeLimitError& e) {
      EXPECT_NE(std::string(e.what()).find(c.Message), std::string::npos)
          << c.Name << ": " << e.what();
    }
  }
}

TEST(WriteShapeFileTest, AcceptsTheEdgesOfTheFormat) {
  // No frames at all: the format allows it (the viewer refuses such a file).
  EXPECT_EQ(WriteShapeFile({}), (Bytes{0, 0}));
  // 65535 frames, each without pixels.
  const Bytes many = WriteShapeFile(std::vector<ShapeFrame>(65535));
  const FileImage image = FileImageOf(many);
  EXPECT_EQ(GetFrameCount(&image), 65535);
  // The last frame's table entry and record header are both reachable at the highest count two
  // bytes can hold.
  EXPECT_TRUE(LookUpFrame(image, 65534).Ok());
  // A stream of exactly 65535 bytes: 255 x 257 pixels of one colour.
  EXPECT_NO_THROW(WriteShapeFile(std::vector{FlatFrame(257, 255, 1)}));
}

TEST(LayOutRecordsTest, KeepsTheFileUnderTwoGibibytes) {
  // The first offset is the table's size, 3 * 4 = 12, and each later one adds the size of the
  // record before it: 12 + 10 = 22, 22 + 20 = 42.
  EXPECT_EQ(LayOutRecords(std::vector<std::uint64_t>{10, 20, 30}),
            (std::vector<std::uint32_t>{12, 22, 42}));
  const std::uint64_t limit = kMaxFileImageSize;  // the largest file LoadFileImage reads
  // Count and table take 2 + 4 = 6 bytes, so this record fills the file to exactly the limit, and
  // one byte more must be refused.
  EXPECT_NO_THROW(LayOutRecords(std::vector<std::uint64_t>{limit - 6}));
  EXPECT_THROW(LayOutRecords(std::vector<std::uint64_t>{limit - 5}), ShapeLimitError);
  // Sizes that would wrap a 32-bit sum are refused, not laid out modulo 4 GiB.
  EXPECT_THROW(LayOutRecords(std::vector<std::uint64_t>{0xFFFFFFFFu, 0xFFFFFFFFu, 100}),
               ShapeLimitError);
}

TEST(WritePaletteFileTest, StoresSixBitComponentsRedFirst) {
  const Bytes file = PaletteFileOf([](int i) {
    // The three components follow different formulas, so swapped channels or entries show up. Blue
    // wraps at 8 bits: for i = 37, 260 becomes 4 and is stored as 1.
    return MakeColor(std::uint8_t(i), std::uint8_t(255 - i), std::uint8_t(i * 7 + 1));
  });
  ASSERT_EQ(file.size(), 768u);
  for (int i = 0; i < 256; ++i) {
    EXPECT_EQ(file[3 * i], i >> 2) << i;
    EXPECT_EQ(file[3 * i + 1], (255 - i) >> 2) << i;
    EXPECT_EQ(file[3 * i + 2], std::uint8_t(i * 7 + 1) >> 2) << i;
  }
}

TEST(WritePaletteFileTest, RoundTripsThroughTheColourTable) {
  // Components that are multiples of 4 survive the loader's 6-bit scaling exactly.
  const Bytes file = PaletteFileOf([](int i) {
    // Clearing the low two bits gives multiples of 4, and 252 minus such a number is one too.
    return MakeColor(std::uint8_t(i & 0xFC), 0x80, std::uint8_t(252 - (i & 0xFC)));
  });
  TColor table[256];
  BuildColorTable(std::span<const std::uint8_t, kPaletteFileSize>(file.data(), kPaletteFileSize),
                  table);
  EXPECT_EQ(WritePaletteFile(table), file);
  // Entry 5 has red 5 & 0xFC = 4 and blue 252 - 4 = 248.
  EXPECT_EQ(table[5], MakeColor(4, 0x80, 248));
}

}  // namespace
