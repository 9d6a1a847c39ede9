// The one way from a frame to its pixels: lookups, the decode buffer, the indices.
#include "shape/frame_pixels.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <new>
#include <string>
#include <vector>

#include "shape/frame_compressor.h"
#include "tests/support/fixtures.h"

// Makes the next nothrow array allocation fail, as when no memory is left for a buffer.
static int failNothrowArrayNewAt = 0;  // 1: the next one, 2: the one after, ...

// Replaces the nothrow array new for the whole test program, so the counter must stay 0 outside
// the test that sets it. Set to 2, the first call lowers it to 1 and allocates, and the second
// lowers it to 0 and returns null. The test for a positive value comes first, so later calls
// neither count nor fail.
void* operator new[](std::size_t Size, const std::nothrow_t&) noexcept {
  if (failNothrowArrayNewAt > 0 && --failNothrowArrayNewAt == 0) return nullptr;
  try {
    // Going through the throwing form keeps the memory fit for the ordinary delete[]. Its
    // exception has to be caught here, since one leaving a noexcept function ends the program.
    return ::operator new[](Size);
  } catch (...) {
    return nullptr;
  }
}

namespace {

// std::span has no equality operator, so a view is copied into a vector before it is compared.
Bytes BytesOf(std::span<const std::uint8_t> Span) {
  return {Span.begin(), Span.end()};
}

// Compressed data that the decompressor refuses at source offset 0.
const Bytes kBackCopyBeforeOutput = {0x00, 0x05, 0x80};

// A nonzero stream byte is one pixel, and a 0 takes the next byte as the length of a run of zeros.
// In a 4 x 2 frame, 3 7 7 3 0 4 gives the first row 3 7 7 3 and then four zeros. Runs are clipped
// to the pixels still open: in a 3 x 3 frame, 5 0 200 writes the 5 and eight zeros. Where the
// stream stops early, the missing bytes count as 0, so a last 0 without its count still ends in
// zeros.
TEST(FrameIndicesTest, ExpandsTheStreamRowAfterRow) {
  const struct Case {
    const char* Name;
    RawRecord Frame;
    Bytes Expected;
  } cases[] = {
      {"one pixel a byte, then a run of 4",
       Packed(4, 2, {3, 7, 7, 3, 0, 4}),
       {3, 7, 7, 3, 0, 0, 0, 0}},
      {"a zero run goes on across rows",
       Packed(5, 3, {0, 6, 9, 9, 0, 5, 4, 4}),
       {0, 0, 0, 0, 0, 0, 9, 9, 0, 0, 0, 0, 0, 4, 4}},
      {"counts 0 and 1 are one pixel each",
       Packed(4, 2, {0, 0, 8, 0, 1, 8, 0, 4}),
       {0, 8, 0, 8, 0, 0, 0, 0}},
      {"a run past the last pixel ends with the frame",
       Packed(3, 3, {5, 0, 200}),
       {5, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"bytes after the last pixel change nothing", Packed(2, 2, {1, 0, 3, 9, 9}), {1, 0, 0, 0}},
      {"a stream longer than the pixels", Packed(2, 2, {1, 2, 3, 4, 5, 6}), {1, 2, 3, 4}},
      {"a stream that ends early", Packed(3, 2, {4, 5}), {4, 5, 0, 0, 0, 0}},
      {"an end command before StreamLength",
       {3, 2, 4, CompressFrame(Bytes{4, 5})},
       {4, 5, 0, 0, 0, 0}},
      {"StreamLength cuts the data",
       {3, 2, 2, CompressFrame(Bytes{4, 5, 6, 7, 8, 9})},
       {4, 5, 0, 0, 0, 0}},
      {"a 0 in the stream's last byte", Packed(3, 1, {7, 0}), {7, 0, 0}},
      {"StreamLength 0", {2, 1, 0, {0x80}}, {0, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const FileImage image = FileImageOf(RecordFileOf({c.Frame}));
    const FrameBytes got = DecodeFrameIndices(image, 0);
    // The status is asserted before the pixels, so a failed decode prints its reason instead of a
    // mismatch of bytes.
    ASSERT_TRUE(got.Ok()) << DescribeFrameFailure(got);
    EXPECT_EQ(got.Width, c.Frame.Width);
    EXPECT_EQ(got.Height, c.Frame.Height);
    EXPECT_EQ(got.Bytes, c.Expected);
  }
}

TEST(FrameIndicesTest, FramesOfNoPixelsAreNotDecompressed) {
  for (const auto& [width, height] : {std::pair{0, 3}, {3, 0}, {0, 0}}) {
    SCOPED_TRACE(std::to_string(width) + " x " + std::to_string(height));
    // The data is damaged from its first command on, so an Ok result can only mean that the
    // indices were produced without decompressing it.
    const FileImage image = FileImageOf(RecordFileOf({{width, height, 3, kBackCopyBeforeOutput}}));
    const FrameBytes indices = DecodeFrameIndices(image, 0);
    EXPECT_TRUE(indices.Ok());
    EXPECT_TRUE(indices.Bytes.empty());
    // The stream is decoded whatever the size, so the damage shows there.
    EXPECT_EQ(DecodeFrameStream(image, 0).Status, FrameStatus::DamagedData);
  }
}

TEST(FrameIndicesTest, TheLargestFrame) {
  // The 7 is pixel 0, the run of 255 covers pixels 1 to 255, and the 9 lands on pixel 256. The
  // short stream leaves the rest at 0, so 16711425 - 2 zeros are expected.
  const FileImage image = FileImageOf(RecordFileOf({Packed(65535, 255, {7, 0, 255, 9})}));
  const FrameBytes got = DecodeFrameIndices(image, 0);
  ASSERT_TRUE(got.Ok());
  // This has to stop the test on a wrong size, because the lines below index into the buffer.
  ASSERT_EQ(got.Bytes.size(), 65535u * 255u);
  EXPECT_EQ(got.Bytes[0], 7);
  EXPECT_EQ(got.Bytes[256], 9);
  EXPECT_EQ(std::count(got.Bytes.begin(), got.Bytes.end(), 0), std::ptrdiff_t(65535 * 255 - 2));
}

TEST(FrameStreamTest, IsWhatTheDecompressorWroteFollowedByZeros) {
  const struct Case {
    const char* Name;
    RawRecord Frame;
    Bytes Expected;
  } cases[] = {
      {"whole", Packed(2, 2, {1, 0, 3}), {1, 0, 3}},
      {"an end command first", {2, 2, 9, CompressFrame(Bytes{4, 5})}, {4, 5}},
      {"a frame of no pixels", {0, 0, 2, CompressFrame(Bytes{4, 5})}, {4, 5}},
      // Position 3 is past the write point: the copy reads bytes not yet written, all 0.
      {"a copy of bytes not yet written",
       {1, 1, 7, {0x82, 1, 2, 0xC0, 3, 0, 0x80}},
       {1, 2, 0, 0, 0}},
  };
  // One decoder serves all the cases, so bytes of an earlier stream may still be in its buffer.
  // After 1 0 3 comes 4 5, and the old 3 must not show up behind it.
  FrameDecoder decoder;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const FileImage image = FileImageOf(RecordFileOf({c.Frame}));
    const FrameView got = decoder.Stream(image, 0);
    ASSERT_TRUE(got.Ok()) << DescribeFrameFailure(got);
    // StreamLength repeats the record's value even when fewer bytes were decoded: the second case
    // says 9 while the view holds 2.
    EXPECT_EQ(got.StreamLength, std::size_t(c.Frame.StreamLength));
    EXPECT_EQ(BytesOf(got.Bytes), c.Expected);
    // Reads beyond the span on purpose. The decoder owes its callers kPixelStreamPadding zero
    // bytes behind the decoded ones, which lets a stream that ends early be read on as zeros.
    const std::uint8_t* after = got.Bytes.data() + got.Bytes.size();
    EXPECT_EQ(Bytes(after, after + kPixelStreamPadding), Bytes(kPixelStreamPadding, 0));
  }
}

TEST(FrameDecoderTest, AReusedBufferHoldsNothingOfTheFrameBefore) {
  // A long stream of 9s, then a short one that ends early: its missing bytes read as 0, in the
  // stream's padding and in the indices.
  const FileImage image = FileImageOf(
      RecordFileOf({Packed(200, 1, Bytes(200, 9)), {4, 1, 200, CompressFrame(Bytes{3})}}));
  FrameDecoder decoder;
  // Fills the decoder's buffers with 9s. With a new decoder for the second frame the test would
  // prove nothing.
  ASSERT_TRUE(decoder.Indices(image, 0).Ok());
  const FrameView stream = decoder.Stream(image, 1);
  EXPECT_EQ(BytesOf(stream.Bytes), Bytes{3});
  // The view holds one byte, so offsets 1 and kPixelStreamPadding are the first and the last byte
  // of the padding.
  EXPECT_EQ(stream.Bytes.data()[1], 0);
  EXPECT_EQ(stream.Bytes.data()[kPixelStreamPadding], 0);
  EXPECT_EQ(BytesOf(decoder.Indices(image, 1).Bytes), (Bytes{3, 0, 0, 0}));
  // Going back to the long frame shows that the short one did not leave the decoder with a
  // shortened result.
  EXPECT_EQ(BytesOf(decoder.Indices(image, 0).Bytes), Bytes(200, 9));
}

// An index past the last frame becomes the first and a negative one becomes the last. This is not
// a remainder: 2147483647 divided by 3 leaves 1, yet frame 0 is expected.
TEST(FrameDecoderTest, IndicesAreBroughtIntoRange) {
  // Frame i is i + 1 pixels wide and filled with the value i + 1, so the pixels tell which frame
  // was really decoded, independently of the index reported.
  const Bytes file = ShapeFileOf({FlatFrame(1, 1, 1), FlatFrame(2, 1, 2), FlatFrame(3, 1, 3)});
  const FileImage image = FileImageOf(file);
  const struct Case {
    std::int32_t Index;
    std::int32_t Frame;
  } cases[] = {{0, 0},  {2, 2},  {3, 0},
               {-1, 2}, {-7, 2}, {std::numeric_limits<std::int32_t>::max(), 0}};
  FrameDecoder decoder;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Index);
    const FrameView got = decoder.Indices(image, c.Index);
    EXPECT_EQ(got.Index, c.Frame);
    EXPECT_EQ(BytesOf(got.Bytes), Bytes(std::size_t(c.Frame) + 1, std::uint8_t(c.Frame + 1)));
  }
}

TEST(FrameDecoderTest, NamesWhatWasDamaged) {
  Bytes entryOutside = RecordFileOf({Packed(1, 1, {1})});
  PutU16(entryOutside, 0, 2);  // two frames, but the second table entry is cut short
  entryOutside.resize(kShapeHeaderSize + kOffsetEntrySize + 3);
  Bytes recordOutside = RecordFileOf({Packed(1, 1, {1})});
  // The largest offset catches a bounds check that adds the header size in 32 bits: the sum would
  // wrap around to a small number and seem to lie inside the file.
  PutU32(recordOutside, kShapeHeaderSize, 0xFFFFFFFF);
  Bytes headerCut = RecordFileOf({Packed(1, 1, {1})});
  // One byte short of a whole record header, the closest a file can come to having one.
  headerCut.resize(kShapeHeaderSize + kOffsetEntrySize + kRecordHeaderSize - 1);

  // The offset in a reason is where the failing command starts, not where the data ran out. In
  // 0x81 5 0x83 1 the first command takes offsets 0 and 1, and the second, at offset 2, wants
  // three bytes but finds one.
  const struct Case {
    const char* Name;
    Bytes File;
    std::int32_t Index;
    FrameStatus Status;
    std::string Reason;
  } cases[] = {
      {"no frames", {0, 0}, 0, FrameStatus::NoFrames, "the shape file holds no frames"},
      {"too short for a frame count",
       {1},
       -1,
       FrameStatus::NoFrames,
       "the shape file holds no frames"},
      {"table entry past the end", entryOutside, 1, FrameStatus::TableEntryOutside,
       "offset table entry lies past the end of the file"},
      {"record offset 0xFFFFFFFF", recordOutside, 0, FrameStatus::RecordHeaderOutside,
       "frame record lies past the end of the file"},
      {"record header cut by the end", headerCut, 0, FrameStatus::RecordHeaderOutside,
       "frame record lies past the end of the file"},
      {"back copy before the output", RecordFileOf({{3, 1, 3, kBackCopyBeforeOutput}}), 0,
       FrameStatus::DamagedData, "back copy reaches before the output at source offset 0"},
      {"literal run past the end of the data", RecordFileOf({{3, 1, 3, {0x81, 5, 0x83, 1}}}), 0,
       FrameStatus::DamagedData,
       "command reads past the end of the compressed data at source offset 2"},
      {"copy from past the limit", RecordFileOf({{3, 1, 3, {0xC0, 0x10, 0x00, 0x80}}}), 0,
       FrameStatus::DamagedData, "copy reaches past the end of the output at source offset 0"},
      {"no data at all", RecordFileOf({{3, 1, 3, {}}}), 0, FrameStatus::DamagedData,
       "command reads past the end of the compressed data at source offset 0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    const FileImage image = FileImageOf(c.File);
    FrameDecoder decoder;
    // Both calls are made before the first check, so the first view is looked at after the decoder
    // was used again. That is fine for the status and the reason, but its Bytes should not be read
    // here.
    for (const FrameView& got : {decoder.Stream(image, c.Index), decoder.Indices(image, c.Index)}) {
      EXPECT_EQ(got.Status, c.Status);
      EXPECT_EQ(DescribeFrameFailure(got), c.Reason);
    }
  }
}

TEST(FirstDamagedFrameTest, FindsTheFirstFrameThatDoesNotDecode) {
  const RawRecord good = Packed(2, 1, {4, 5});
  const RawRecord damaged = {3, 1, 3, kBackCopyBeforeOutput};
  Bytes cutShort = ShapeFileOf({FrameFromRows({"1 2"}), FrameFromRows({"3 4 5 6", "7 8 9 1"})});
  // Without its last two bytes the second frame's first command no longer has all its data, hence
  // source offset 0.
  cutShort.resize(cutShort.size() - 2);
  Bytes headerCut = RecordFileOf({good, good});
  // Takes away the second record's data and one byte of its header, while the first record stays
  // whole, so index 1 is reported.
  headerCut.resize(headerCut.size() - good.Compressed.size() - 1);

  const struct Case {
    const char* Name;
    Bytes File;
    FrameStatus Status;
    std::int32_t Index;
    std::string Reason;
  } cases[] = {
      {"every frame decodes", RecordFileOf({good, good}), FrameStatus::Ok, 0, "ok"},
      {"no frames", {0, 0}, FrameStatus::Ok, 0, "ok"},
      {"the first of two damaged frames", RecordFileOf({good, damaged, good, damaged}),
       FrameStatus::DamagedData, 1, "back copy reaches before the output at source offset 0"},
      {"a frame of no pixels is decoded too", RecordFileOf({good, {0, 4, 3, {}}}),
       FrameStatus::DamagedData, 1,
       "command reads past the end of the compressed data at source offset 0"},
      {"a file cut short in its last frame's data", cutShort, FrameStatus::DamagedData, 1,
       "command reads past the end of the compressed data at source offset 0"},
      {"a file cut short in a record header", headerCut, FrameStatus::RecordHeaderOutside, 1,
       "frame record lies past the end of the file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    // Ok comes with index 0, so the index means something only beside a failure. A file without
    // frames is Ok here, although the decoder answers NoFrames for it. The image is a temporary
    // that is gone before the checks, so the result has to stand without it.
    const FrameResult got = FirstDamagedFrame(FileImageOf(c.File));
    EXPECT_EQ(got.Status, c.Status);
    EXPECT_EQ(got.Index, c.Index);
    EXPECT_EQ(DescribeFrameFailure(got), c.Reason);
  }
}

TEST(FrameDecoderTest, DamagedDataKeepsWhatWasWrittenBeforeIt) {
  // The first command writes the 5, and the second asks for more literals than are left. The byte
  // already written stays in the result beside the failure.
  const FileImage image = FileImageOf(RecordFileOf({{3, 1, 3, {0x81, 5, 0x83, 1}}}));
  const FrameBytes got = DecodeFrameStream(image, 0);
  EXPECT_EQ(got.Status, FrameStatus::DamagedData);
  EXPECT_EQ(got.Decoded.Status, DecodeStatus::SourceOverrun);
  EXPECT_EQ(got.Decoded.SourceOffset, 2u);
  EXPECT_EQ(got.Bytes, Bytes{5});
}

TEST(FrameDecoderTest, NoMemoryIsReported) {
  const FileImage image = FileImageOf(RecordFileOf({Packed(2, 2, {1, 2, 3, 4})}));
  for (int failAt : {1, 2}) {  // the stream's buffer, then the indices
    SCOPED_TRACE(failAt);
    // A new decoder for each round, as one that already owns buffers might not allocate and the
    // failure would not strike.
    FrameDecoder decoder;
    // Set after the image and the decoder are built, so that their allocations cannot use up the
    // count.
    failNothrowArrayNewAt = failAt;
    const FrameView got = decoder.Indices(image, 0);
    // Zero proves that the failure was really reached, and that none is left over for a later
    // allocation.
    EXPECT_EQ(failNothrowArrayNewAt, 0);
    EXPECT_EQ(got.Status, FrameStatus::NoMemory);
    EXPECT_EQ(DescribeFrameFailure(got), "no memory for the decode buffer");
    // The next call finds memory again.
    EXPECT_EQ(BytesOf(decoder.Indices(image, 0).Bytes), (Bytes{1, 2, 3, 4}));
  }
}

}  // namespace
