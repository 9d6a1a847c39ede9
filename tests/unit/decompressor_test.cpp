// The frame decompressor: worked examples, edge cases, damaged data, and the fast decoder
// against the byte-at-a-time reference.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "shape/frame_compressor.h"
#include "shape/frame_decompressor.h"
#include "shape/pixel_stream.h"
#include "tests/support/fixtures.h"
#include "tests/support/reference_decoder.h"

namespace {

using Decoder = DecodeResult (*)(const std::uint8_t*, std::size_t, std::uint8_t*, std::size_t);

constexpr std::uint8_t kUntouched = 0xEE;  // what Dest holds before decoding

// Command streams written as what they do.
struct Commands {
  Bytes Data;

  // Takes 1 to 63 values. An empty run would give 0x80, the end command, and 64 would spill into
  // 0xC0, a short copy.
  Commands& Literal(const Bytes& Values) {
    Data.push_back(0x80 | Values.size());
    Data.insert(Data.end(), Values.begin(), Values.end());
    return *this;
  }
  // The top bit is clear, the next three hold Count - 3 and the remaining twelve the distance.
  // Back(10, 1) gives 70 01 and Back(10, 4095) gives 7F FF.
  Commands& Back(unsigned Count, unsigned Distance) {  // Count 3-10, Distance 0-4095
    Data.push_back((Count - 3) << 4 | Distance >> 8);
    Data.push_back(Distance & 0xFF);
    return *this;
  }
  // Position counts from the start of the output, unlike the distance of a back copy. C2 01 00
  // copies 5 bytes from position 1, and Count 64 gives 0xFD, just below the fill command.
  Commands& Short(unsigned Count, unsigned Position) {  // Count 3-64
    Data.push_back(0xC0 | (Count - 3));
    Put16(Position);
    return *this;
  }
  Commands& Fill(unsigned Count, std::uint8_t Value) {
    Data.push_back(0xFE);
    Put16(Count);
    Data.push_back(Value);
    return *this;
  }
  // Has a full 16 bits for both the count and the absolute position, so it can express counts of 0
  // and up to 65535.
  Commands& Long(unsigned Count, unsigned Position) {
    Data.push_back(0xFF);
    Put16(Count);
    Put16(Position);
    return *this;
  }
  // The end command is a literal run of length zero.
  Commands& End() {
    Data.push_back(0x80);
    return *this;
  }
  // Low byte first; bits above the sixteenth are dropped.
  void Put16(unsigned V) {
    Data.push_back(V & 0xFF);
    Data.push_back(V >> 8 & 0xFF);
  }
};

// The parentheses matter: braces would mean a list of two values rather than a count and a value.
Bytes Repeated(std::size_t Count, std::uint8_t Value) {
  return Bytes(Count, Value);
}
// A is taken by value, so the left operand of the caller is left as it was.
Bytes operator+(Bytes A, const Bytes& B) {
  A.insert(A.end(), B.begin(), B.end());
  return A;
}

// Bytes that end exactly where an inaccessible page begins, and a start that lies on such a
// page: any read past the end, or any read at all from Inaccessible(), faults.
class GuardedBytes {
 public:
  explicit GuardedBytes(const Bytes& Content) {
    const std::size_t page = sysconf(_SC_PAGESIZE);
    // The content is rounded up to whole pages and one more page is added as the guard. With
    // 4096-byte pages, 5 bytes take 8192, the guard starts at 4096 and the data at 4091. Empty
    // content takes the guard page alone.
    size_ = (Content.size() + page - 1) / page * page + page;
    base_ = static_cast<std::uint8_t*>(
        mmap(nullptr, size_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    // A throw here skips the destructor, so munmap is not called on a failed mapping.
    if (base_ == MAP_FAILED) throw std::runtime_error("mmap failed");
    guard_ = base_ + size_ - page;
    mprotect(guard_, page, PROT_NONE);
    // The content is pushed against the guard rather than placed at the start of the mapping, so
    // the byte after its last is already out of reach.
    data_ = guard_ - Content.size();
    std::copy(Content.begin(), Content.end(), data_);
  }
  ~GuardedBytes() { munmap(base_, size_); }
  // A copy would share the mapping and unmap it a second time.
  GuardedBytes(const GuardedBytes&) = delete;
  GuardedBytes& operator=(const GuardedBytes&) = delete;

  const std::uint8_t* Data() const { return data_; }
  // For a call that must not touch its source: even the first byte faults.
  const std::uint8_t* Inaccessible() const { return guard_; }

 private:
  std::uint8_t* base_ = nullptr;
  std::uint8_t* guard_ = nullptr;
  std::uint8_t* data_ = nullptr;
  std::size_t size_ = 0;
};

struct Decoded {
  DecodeResult Result;
  Bytes Dest;  // Limit bytes, then a few past it that no decoder may touch
};

// Wide enough to show a decoder that writes a whole 8-byte word past the limit.
constexpr std::size_t kPastLimit = 8;

// Runs one decoder on a source that ends at a guard page. The result keeps the entire destination,
// so that callers can check the untouched bytes as well as the decoded ones.
Decoded Decode(Decoder Decode, const Bytes& Source, std::size_t Limit) {
  GuardedBytes source(Source);
  Decoded out{{}, Bytes(Limit + kPastLimit, kUntouched)};
  // The decoder is told Limit, not the size of Dest, so the extra bytes are outside what it may
  // write.
  out.Result = Decode(source.Data(), Source.size(), out.Dest.data(), Limit);
  return out;
}

// Both decoders on the same case, so every expectation checks the oracle too.
const struct {
  const char* Name;
  // A plain function pointer. The lambdas below capture nothing, so they convert to it while
  // fixing the loop argument.
  Decoder Decode;
} kDecoders[] = {{"UncompressFrame", UncompressFrame},
                 // Each of its fast loops, whatever the frame's size (the masked one where the
                 // processor has AVX-512, else the portable one again).
                 {"UncompressFrame, portable loop",
                  [](const std::uint8_t* S, std::size_t N, std::uint8_t* D, std::size_t L) {
                    return UncompressFrame(S, N, D, L, DecodeLoop::Portable);
                  }},
                 {"UncompressFrame, masked loop",
                  [](const std::uint8_t* S, std::size_t N, std::uint8_t* D, std::size_t L) {
                    return UncompressFrame(S, N, D, L, DecodeLoop::Masked);
                  }},
                 {"reference", ReferenceUncompressFrame}};

struct Expected {
  const char* What;
  Bytes Source;
  std::size_t Limit;
  Bytes Output;  // the first bytes of Dest; the rest must still hold kUntouched
  // Counts the bytes the commands cover, including those that a copy left with their old value.
  std::size_t Written;
};

// Requires success, the exact count and the exact destination from each entry of kDecoders. The
// padded Output makes a stray write after the decoded bytes fail too.
void ExpectDecodes(const Expected& Case) {
  for (const auto& decoder : kDecoders) {
    SCOPED_TRACE(std::string(Case.What) + " / " + decoder.Name);
    const Decoded got = Decode(decoder.Decode, Case.Source, Case.Limit);
    EXPECT_TRUE(got.Result.Ok()) << DescribeDecodeFailure(got.Result);
    EXPECT_EQ(got.Result.Written, Case.Written);
    Bytes want = Case.Output;
    want.resize(Case.Limit + kPastLimit, kUntouched);
    EXPECT_EQ(got.Dest, want);
  }
}

// The commands are spelled out as raw bytes, which ties the format to something other than the
// Commands helper. For example, 70 02 is a back copy of 7 + 3 = 10 bytes at distance 2, so the
// pair 1, 2 grows to 12 bytes.
TEST(UncompressFrameTest, WorkedExamples) {
  const Expected cases[] = {
      {"literal run, then end", {0x83, 0x0A, 0x0B, 0x0C, 0x80}, 8, {0x0A, 0x0B, 0x0C}, 3},
      {"back copy repeats a pair",
       {0x82, 0x01, 0x02, 0x70, 0x02, 0x80},
       16,
       {1, 2, 1, 2, 1, 2, 1, 2, 1, 2, 1, 2},
       12},
      {"fill clipped, end not read", {0xFE, 0x10, 0x00, 0x07}, 10, Repeated(10, 0x07), 10},
      {"short copy three bytes back",
       {0x84, 0x0A, 0x0B, 0x0C, 0x0D, 0xC2, 0x01, 0x00, 0x80},
       16,
       {0x0A, 0x0B, 0x0C, 0x0D, 0x0B, 0x0C, 0x0D, 0x0B, 0x0C},
       9},
      {"long copy clipped, no end command",
       {0x83, 0x01, 0x02, 0x03, 0xFF, 0x28, 0x00, 0x00, 0x00},
       20,
       {1, 2, 3, 1, 2, 3, 1, 2, 3, 1, 2, 3, 1, 2, 3, 1, 2, 3, 1, 2},
       20},
      {"long copy two bytes back",
       {0x82, 0x01, 0x02, 0xFF, 0x24, 0x00, 0x00, 0x00, 0x80},
       64,
       [] {
         Bytes b;
         // The 2 literal bytes and a copy of 0x24 = 36 make 38, or 19 pairs.
         for (int i = 0; i < 19; ++i)
           b.insert(b.end(), {1, 2});
         return b;
       }(),
       38},
  };
  for (const Expected& c : cases)
    ExpectDecodes(c);
}

TEST(UncompressFrameTest, EdgeCases) {
  // 63 is the longest literal run, and the distinct values show a copy that starts at the wrong
  // place.
  Bytes counting(63);
  for (std::size_t i = 0; i < counting.size(); ++i)
    counting[i] = i + 1;
  // For the farthest back copy, 1 + 4094 bytes are written, so distance 4095 lands on the 0xAA at
  // position 0, and ten more bytes make 4105. In the copy from past the write point, the long copy
  // reads positions 8 and 9 and so ends exactly at the limit of 10.
  const Expected cases[] = {
      {"end command first", Commands().End().Data, 8, {}, 0},
      {"literal run clipped reads only what it writes", {0x85, 1, 2, 3}, 3, {1, 2, 3}, 3},
      {"back copy clipped", Commands().Literal({7}).Back(10, 1).Data, 5, Repeated(5, 7), 5},
      {"short copy clipped", Commands().Literal({1, 2}).Short(8, 0).Data, 6, {1, 2, 1, 2, 1, 2}, 6},
      {"long copy clipped", Commands().Literal({4}).Long(65535, 0).Data, 65535, Repeated(65535, 4),
       65535},
      {"fill of 65535 clipped", Commands().Fill(65535, 0x42).Data, 300, Repeated(300, 0x42), 300},
      {"fill of 0 writes nothing", Commands().Fill(0, 9).Literal({5}).End().Data, 4, {5}, 1},
      {"long copy of 0 writes nothing, from anywhere",
       Commands().Long(0, 0xFFFF).Literal({5}).End().Data,
       4,
       {5},
       1},
      {"back copy 70 01 repeats the last byte",
       Commands().Literal({3, 9}).Back(10, 1).End().Data,
       16,
       {3, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9},
       12},
      {"back copy 7F FF reaches 4095 bytes back",
       Commands().Literal({0xAA}).Fill(4094, 3).Back(10, 4095).End().Data, 5000,
       Bytes{0xAA} + Repeated(4094, 3) + Bytes{0xAA} + Repeated(9, 3), 4105},
      {"literal run of 63, short copy of 64",
       Commands().Literal(counting).Literal({0}).Short(64, 0).End().Data, 200,
       counting + Bytes{0} + counting + Bytes{0}, 128},
      {"distance 0 leaves the bytes as they were",
       Commands().Literal({1, 2}).Back(3, 0).Literal({3}).End().Data,
       10,
       {1, 2, kUntouched, kUntouched, kUntouched, 3},
       6},
      {"copy from past the write point reads what Dest held",
       Commands().Literal({1}).Short(3, 5).Long(2, 8).End().Data, 10,
       Bytes{1} + Repeated(5, kUntouched), 6},
      {"0x80 as literal, distance byte, fill value and operand is data",
       Commands()
           .Literal({0x80, 0x80})
           .Fill(0x80, 0x80)
           .Back(3, 0x80)
           .Short(3, 0x80)
           .Long(0x80, 0x80)
           .End()
           .Data,
       400, Repeated(2 + 0x80 + 3 + 3 + 0x80, 0x80), 2 + 0x80 + 3 + 3 + 0x80},
  };
  for (const Expected& c : cases)
    ExpectDecodes(c);
}

// Where reading stops: past these bytes lies an inaccessible page, so a read there faults.
TEST(UncompressFrameTest, ReadsNothingItDoesNotNeed) {
  struct Case {
    const char* What;
    Bytes Readable;  // the whole source; an inaccessible page follows it
    std::size_t Limit;
    std::size_t Written;
  };
  // No source here has an end command. Decoding has to stop because the output is full, without
  // looking for another command byte.
  const Case cases[] = {
      {"a fill that fills the output ends decoding", Commands().Fill(5, 1).Data, 5, 5},
      {"a short copy that fills the output ends decoding", Commands().Fill(64, 1).Short(64, 0).Data,
       128, 128},
      {"a clipped literal run reads only its bytes", {0xBF, 1, 2}, 2, 2},
      {"a clipped long copy", Commands().Literal({1}).Long(900, 0).Data, 100, 100},
  };
  for (const Case& c : cases) {
    for (const auto& decoder : kDecoders) {
      SCOPED_TRACE(std::string(c.What) + " / " + decoder.Name);
      GuardedBytes source(c.Readable);
      // One spare byte is enough to notice a write just past the limit.
      Bytes dest(c.Limit + 1, kUntouched);
      const DecodeResult got =
          decoder.Decode(source.Data(), c.Readable.size(), dest.data(), c.Limit);
      EXPECT_TRUE(got.Ok());
      EXPECT_EQ(got.Written, c.Written);
      EXPECT_EQ(dest.back(), kUntouched);
    }
  }
  // Limit 0 with a source that may not be read at all.
  GuardedBytes nothing({});
  std::uint8_t dest = kUntouched;
  for (const auto& decoder : kDecoders) {
    // The call claims 5 source bytes that cannot be read, so a limit of 0 must return before the
    // first command is fetched.
    EXPECT_EQ(decoder.Decode(nothing.Inaccessible(), 5, &dest, 0).Written, 0u);
  }
  EXPECT_EQ(dest, kUntouched);
}

TEST(UncompressFrameTest, DamagedData) {
  struct Case {
    const char* What;
    Bytes Source;
    std::size_t Limit;
    DecodeStatus Status;
    // Where the failing command begins, not where the missing byte would be. In 81 05 83 01 02 the
    // second run is short of data and the offset is 2.
    std::size_t SourceOffset;
    Bytes Output;  // written before the damage, and kept
  };
  // A copy is clipped to the space left before its source range is checked. With limit 4 and one
  // byte written, Short(8, 2) becomes 3 bytes from position 2, which would end at 5 and is
  // refused. In the last case the fill and literals take 8 source bytes and the first back copy 2,
  // so the bad one starts at 10; the commands after it must have no effect.
  const Case cases[] = {
      {"no end command", Commands().Literal({5}).Data, 10, DecodeStatus::SourceOverrun, 2, {5}},
      {"empty source", {}, 1, DecodeStatus::SourceOverrun, 0, {}},
      {"literal bytes missing", {0x81, 5, 0x83, 1, 2}, 10, DecodeStatus::SourceOverrun, 2, {5}},
      {"back copy operand missing", {0x81, 5, 0x70}, 10, DecodeStatus::SourceOverrun, 2, {5}},
      {"short copy operand missing", {0x81, 5, 0xC0, 0}, 10, DecodeStatus::SourceOverrun, 2, {5}},
      {"fill operand missing", {0x81, 5, 0xFE, 0, 0}, 10, DecodeStatus::SourceOverrun, 2, {5}},
      {"long copy operand missing",
       {0x81, 5, 0xFF, 0, 0, 0},
       10,
       DecodeStatus::SourceOverrun,
       2,
       {5}},
      {"fill of 0 still needs its operands", {0xFE, 0, 0}, 10, DecodeStatus::SourceOverrun, 0, {}},
      {"back copy one byte too far",
       Commands().Literal({5}).Back(3, 2).Data,
       10,
       DecodeStatus::BackCopyBeforeOutput,
       2,
       {5}},
      {"back copy from the empty output",
       Commands().Back(10, 4095).Data,
       10,
       DecodeStatus::BackCopyBeforeOutput,
       0,
       {}},
      {"short copy past the limit",
       Commands().Literal({5}).Short(3, 8).Data,
       10,
       DecodeStatus::CopyPastLimit,
       2,
       {5}},
      {"short copy past the limit after clipping",
       Commands().Literal({5}).Short(8, 2).Data,
       4,
       DecodeStatus::CopyPastLimit,
       2,
       {5}},
      {"long copy past the limit", Commands().Fill(20, 1).Long(5, 0xFFFF).Data, 30,
       DecodeStatus::CopyPastLimit, 4, Repeated(20, 1)},
      {"damage after fast commands",
       Commands()
           .Fill(100, 2)
           .Literal({1, 2, 3})
           .Back(10, 3)
           .Back(4, 200)
           .Fill(1, 1)
           .Fill(1, 1)
           .End()
           .Data,
       300, DecodeStatus::BackCopyBeforeOutput, 10,
       Repeated(100, 2) + Bytes{1, 2, 3, 1, 2, 3, 1, 2, 3, 1, 2, 3, 1}},
  };
  for (const Case& c : cases) {
    for (const auto& decoder : kDecoders) {
      SCOPED_TRACE(std::string(c.What) + " / " + decoder.Name);
      const Decoded got = Decode(decoder.Decode, c.Source, c.Limit);
      EXPECT_EQ(got.Result.Status, c.Status) << DescribeDecodeFailure(got.Result);
      EXPECT_EQ(got.Result.SourceOffset, c.SourceOffset);
      // The failing command adds nothing to the count, and the comparison below shows that it
      // leaves no partial output.
      EXPECT_EQ(got.Result.Written, c.Output.size());
      Bytes want = c.Output;
      want.resize(c.Limit + kPastLimit, kUntouched);
      EXPECT_EQ(got.Dest, want);
    }
  }
  // Copies that stop just inside the limit are not damaged.
  ExpectDecodes({"short copy ending at the limit", Commands().Literal({5}).Short(3, 7).End().Data,
                 10, Bytes{5} + Repeated(3, kUntouched), 4});
  // Distance 1 with one byte written is the farthest allowed; a distance of 2 is the damaged case
  // above.
  ExpectDecodes({"back copy of the whole output",
                 Commands().Literal({5}).Back(3, 1).Data,
                 4,
                 {5, 5, 5, 5},
                 4});
}

TEST(UncompressFrameTest, DescribesFailures) {
  // The fields are the bytes written, the status and the source offset. The count of 3 does not
  // show up in the text.
  EXPECT_EQ(DescribeDecodeFailure({3, DecodeStatus::BackCopyBeforeOutput, 17}),
            "back copy reaches before the output at source offset 17");
  EXPECT_EQ(DescribeDecodeFailure({0, DecodeStatus::SourceOverrun, 0}),
            "command reads past the end of the compressed data at source offset 0");
  EXPECT_EQ(DescribeDecodeFailure({0, DecodeStatus::CopyPastLimit, 9}),
            "copy reaches past the end of the output at source offset 9");
}

// A valid stream cut after every byte: the decoder either fails cleanly where the cut command
// begins or, once the output is full, needs no more; it never reads past the cut.
TEST(UncompressFrameTest, StreamCutAtEveryByte) {
  const ShapeFrame frame = FrameFromRows({
      "0 0 1 1 1 1 0 0 0 0 0 0",
      "0 1 5 5 5 5 1 0 0 0 0 0",
      "1 5 9 9 9 9 5 1 0 0 0 0",
      "1 5 9 9 9 9 5 1 1 0 0 0",
      "0 1 5 5 5 5 1 7 7 1 0 0",
      "0 0 1 1 1 1 7 7 7 7 1 0",
  });
  // Gives the stream to be compressed, whose length is also the limit for decoding it.
  const Bytes pixels = EncodePixelStream(frame.Indices);
  const struct {
    const char* What;
    Bytes Stream;
    std::size_t Limit;
  } cases[] = {
      {"every kind of command",
       Commands()
           .Literal({1, 2, 3, 4, 5})
           .Back(7, 5)
           .Fill(40, 9)
           .Short(20, 3)
           .Long(100, 50)
           .Literal({6, 7})
           .Back(10, 1)
           .Fill(30, 0x80)
           .Data,
       5 + 7 + 40 + 20 + 100 + 2 + 10 + 30},
      {"a compressed frame", CompressFrame(pixels), pixels.size()},
  };
  // The counts of the first stream add up to its limit, 214, so its last fill completes the output
  // without an end command.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    // The uncut stream must succeed and fill the limit exactly. Its output is the yardstick for
    // the partial results below.
    const Decoded whole = Decode(UncompressFrame, c.Stream, c.Limit);
    ASSERT_TRUE(whole.Result.Ok());
    ASSERT_EQ(whole.Result.Written, c.Limit);
    // The last command that the decoder needs: the frame's stream may end with an end command
    // that is never read.
    std::size_t needed = c.Stream.size();
    // Drops trailing bytes for as long as the shorter stream still decodes, so that a cut anywhere
    // below needed has to fail.
    while (needed > 0 &&
           Decode(UncompressFrame, Bytes(c.Stream.begin(), c.Stream.begin() + needed - 1), c.Limit)
               .Result.Ok())
      --needed;

    for (std::size_t cut = 0; cut < needed; ++cut) {
      SCOPED_TRACE("cut at " + std::to_string(cut));
      const Bytes part(c.Stream.begin(), c.Stream.begin() + cut);
      const Decoded got = Decode(UncompressFrame, part, c.Limit);
      // The reference settles which command was cut and how much came before it, so the test needs
      // no table of command boundaries.
      const Decoded want = Decode(ReferenceUncompressFrame, part, c.Limit);
      EXPECT_EQ(got.Result.Status, DecodeStatus::SourceOverrun);
      EXPECT_LE(got.Result.SourceOffset, cut);
      EXPECT_EQ(got.Result.SourceOffset, want.Result.SourceOffset);
      EXPECT_EQ(got.Result.Written, want.Result.Written);
      EXPECT_EQ(got.Dest, want.Dest);
      // What was written before the cut must be the start of the full output.
      EXPECT_TRUE(
          std::equal(got.Dest.begin(), got.Dest.begin() + got.Result.Written, whole.Dest.begin()));
    }
  }
}

// Random command streams with many overlapping and forward copies.
Bytes RandomCommands(std::mt19937& Random, std::size_t Limit) {
  Commands c;
  // The write position as if nothing were clipped, kept so that copies can be aimed relative to
  // it.
  std::size_t write = 0;
  const auto pick = [&](unsigned Low, unsigned High) {
    // Both ends are included.
    return std::uniform_int_distribution<unsigned>(Low, High)(Random);
  };
  // The counts sit on and beside 4, 8, 16, 32 and 64, where a loop that copies in blocks would
  // change its path.
  const unsigned counts[] = {1, 2, 3, 4, 5, 7, 8, 9, 15, 16, 17, 31, 32, 33, 63, 64, 100, 300};
  while (write < Limit + 20) {  // runs past the limit: clipping is exercised too
    const unsigned count = counts[pick(0, std::size(counts) - 1)];
    const unsigned near = pick(0, 5);  // distance 0 (a no-op), 1-4 (overlap) or further
    // Larger distances need at least 5 bytes of output, or the range passed to pick would be
    // upside down. The cap of 4095 is the farthest a back copy can encode.
    const unsigned distance =
        near < 5 || write < 5 ? near : pick(5, std::min<std::size_t>(write, 4095));
    // Until something has been written, the choice is limited to literal runs and fills.
    switch (write == 0 ? pick(0, 1) : pick(0, 5)) {
      case 0: {
        // Kept to 1-63, the lengths that a literal command can encode.
        Bytes values(std::clamp(count, 1u, 63u));
        for (auto& v : values)
          v = pick(0, 255);
        c.Literal(values);
        write += values.size();
        break;
      }
      case 1:
        c.Fill(count, pick(0, 255));
        write += count;
        break;
      case 2:
        // Capped at the bytes written, so the copy cannot reach before the output.
        c.Back(std::clamp(count, 3u, 10u), std::min<std::size_t>(distance, write));
        write += std::clamp(count, 3u, 10u);
        break;
      case 3: {
        const unsigned n = std::clamp(count, 3u, 64u);
        // Mostly behind the write point; sometimes at or past it.
        const std::size_t from =
            pick(0, 7) ? write - std::min<std::size_t>(distance, write) : write + pick(0, 3);
        // The source is held low enough to end by the limit, as a copy past it would count as
        // damage and stop the stream early. When the count is at least the limit, position 0 is
        // used and clipping does the rest.
        c.Short(n, std::min(from, Limit > n ? Limit - n : 0));
        write += n;
        break;
      }
      case 4: {
        const std::size_t from =
            pick(0, 7) ? write - std::min<std::size_t>(distance, write) : write + pick(0, 3);
        c.Long(count, std::min(from, Limit > count ? Limit - count : 0));
        write += count;
        break;
      }
      default:
        // Now and then adds a long copy and a fill of length 0, which must change nothing. Other
        // draws of this case add no command, and the loop simply goes round again.
        if (pick(0, 40) == 0) c.Long(0, pick(0, 0xFFFF)).Fill(0, 1);
        break;
    }
  }
  // Half the streams have no end command. They are still complete, because the commands overrun
  // the limit and the output fills first.
  if (pick(0, 1)) c.End();
  return c.Data;
}

// Compares status, source offset, count and memory with the reference for the three loop settings.
// A failed assertion leaves this function but not the test that called it.
void ExpectSameAsReference(const Bytes& Source, std::size_t Limit, std::mt19937& Random) {
  // Dest at every alignment inside an aligned buffer, holding random bytes beforehand.
  alignas(64) static std::uint8_t fast[70000 + 64], slow[70000 + 64];
  ASSERT_LE(Limit + 3 + kPastLimit, sizeof fast);
  // Both buffers start with the same bytes, since a copy from past the write point reads what Dest
  // held and must give the same result in both.
  for (std::size_t i = 0; i < Limit + 3 + kPastLimit; ++i)
    fast[i] = slow[i] = Random();
  GuardedBytes source(Source);
  const std::size_t size = Limit + 3 + kPastLimit;
  const Bytes before(slow, slow + size);
  // The start moves by 0 to 3 bytes, which is what the 3 extra bytes in the size are for.
  for (std::size_t align = 0; align < 4; ++align) {
    SCOPED_TRACE("alignment " + std::to_string(align));
    // Decoding changes the buffer, so the starting bytes are restored before each run.
    std::copy(before.begin(), before.end(), slow);
    const DecodeResult want =
        ReferenceUncompressFrame(source.Data(), Source.size(), slow + align, Limit);
    for (const DecodeLoop loop : {DecodeLoop::Chosen, DecodeLoop::Portable, DecodeLoop::Masked}) {
      SCOPED_TRACE("loop " + std::to_string(static_cast<int>(loop)));
      std::copy(before.begin(), before.end(), fast);
      const DecodeResult got =
          UncompressFrame(source.Data(), Source.size(), fast + align, Limit, loop);
      ASSERT_EQ(got.Status, want.Status);
      ASSERT_EQ(got.SourceOffset, want.SourceOffset);
      ASSERT_EQ(got.Written, want.Written);
      // Compares the whole used area, so a stray write before Dest or just after the limit is
      // caught as well.
      ASSERT_EQ(0, std::memcmp(fast, slow, size));
    }
  }
}

TEST(UncompressFrameTest, SameAsReferenceOnRandomCommandStreams) {
  // A fixed seed, so a failing round comes up again on the next run with the same standard
  // library.
  std::mt19937 random(20261222);
  const std::size_t limits[] = {1, 7, 40, 64, 65, 200, 1000, 4096, 65535};
  for (std::size_t limit : limits) {
    // The largest limit gets 20 rounds instead of 200, because its streams are far longer.
    for (int round = 0; round < (limit > 4096 ? 20 : 200); ++round) {
      SCOPED_TRACE("limit " + std::to_string(limit) + " round " + std::to_string(round));
      ExpectSameAsReference(RandomCommands(random, limit), limit, random);
    }
  }
}

// Nothing makes these bytes valid, so the decoders must also agree on how and where they fail.
// Empty sources and limits of 0 fall within the ranges.
TEST(UncompressFrameTest, SameAsReferenceOnArbitraryBytes) {
  std::mt19937 random(7);
  for (int round = 0; round < 3000; ++round) {
    Bytes source(std::uniform_int_distribution<std::size_t>(0, 300)(random));
    for (auto& b : source)
      b = random();
    const std::size_t limit = std::uniform_int_distribution<std::size_t>(0, 2000)(random);
    SCOPED_TRACE("round " + std::to_string(round));
    ExpectSameAsReference(source, limit, random);
  }
}

// Fills and copies of 31, 32, 33 and 100 bytes from every source offset near the write point,
// at every alignment.
TEST(UncompressFrameTest, SameAsReferenceForEveryCountAndOffset) {
  std::mt19937 random(3);
  // Seventy distinct values, so a copy from the wrong offset shows in the output.
  Bytes prefix(70);
  for (std::size_t i = 0; i < prefix.size(); ++i)
    prefix[i] = i + 1;
  const std::size_t limit = 400;
  for (unsigned count : {31u, 32u, 33u, 100u}) {
    // Offsets below 70 read the prefix and overlap the output when they are close to it. 70 is the
    // write point itself, and later ones read what Dest held.
    for (unsigned from = 0; from < 80; ++from) {
      SCOPED_TRACE("count " + std::to_string(count) + " from " + std::to_string(from));
      Commands base;
      // Two runs, 63 and 7 bytes, since one literal command holds at most 63.
      base.Literal(Bytes(prefix.begin(), prefix.begin() + 63))
          .Literal(Bytes(prefix.begin() + 63, prefix.end()));
      // Copies of the same prefix, so the commands are tested from the same write position.
      Commands fill = base, shortCopy = base, longCopy = base, back = base;
      fill.Fill(count, from).End();
      // The farthest source ends at 79 + 100 = 179, well inside the limit of 400, so none of these
      // copies counts as damaged.
      longCopy.Long(count, from).End();
      ExpectSameAsReference(fill.Data, limit, random);
      ExpectSameAsReference(longCopy.Data, limit, random);
      if (count <= 64)
        ExpectSameAsReference(shortCopy.Short(count, from).End().Data, limit, random);
      // A back copy stores a distance, so the offset becomes 70 - from. This covers distances 10
      // down to 0, from no overlap to leaving the bytes as they were.
      if (from >= 60 && from <= 70)
        ExpectSameAsReference(back.Back(10, 70 - from).End().Data, limit, random);
    }
  }
}

}  // namespace
