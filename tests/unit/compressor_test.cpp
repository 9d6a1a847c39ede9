// The pixel-stream encoder and the frame compressor, checked through the decompressor.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "sample/sample_cursor.h"
#include "shape/compressor_yardstick.h"
#include "shape/frame_compressor.h"
#include "shape/frame_decompressor.h"
#include "shape/pixel_stream.h"
#include "tests/support/fixtures.h"

namespace {

Bytes Text(const std::string& S) {
  return Bytes(S.begin(), S.end());
}

// The last repetition is cut off at Size. Pattern must not be empty unless Size is 0, since its
// length is the divisor.
Bytes Repeat(const Bytes& Pattern, std::size_t Size) {
  Bytes out(Size);
  for (std::size_t i = 0; i < Size; ++i)
    out[i] = Pattern[i % Pattern.size()];
  return out;
}

// Values run from 0 to Alphabet - 1, so an alphabet of 1 gives a flat stream of zeros. Alphabet
// must be above 0. The same seed gives the same bytes on each run, so a failure can be repeated.
Bytes Noise(std::size_t Size, int Alphabet, unsigned Seed) {
  std::mt19937 rng(Seed);
  Bytes out(Size);
  for (std::uint8_t& b : out)
    b = static_cast<std::uint8_t>(rng() % Alphabet);
  return out;
}

// Runs, pieces repeated from anywhere earlier, and short noise, mixed at random.
Bytes Patchwork(std::size_t Size, unsigned Seed) {
  std::mt19937 rng(Seed);
  Bytes out;
  while (out.size() < Size) {
    const unsigned pick = rng() % 10;
    // Three picks in ten make a run and three a copy; the rest, and copies wanted before 17 bytes
    // exist, make noise.
    if (pick < 3) {
      out.insert(out.end(), 1 + rng() % 300, static_cast<std::uint8_t>(rng() % 4));
    } else if (pick < 6 && out.size() > 16) {
      const std::size_t from = rng() % out.size(), count = 3 + rng() % 200;
      // One byte is appended for each byte read, so from + k stays inside the vector even when the
      // piece runs past the old end. It then repeats itself, as an overlapping copy command does.
      for (std::size_t k = 0; k < count; ++k)
        out.push_back(out[from + k]);  // may overlap what it appends
    } else {
      // May add nothing; the outer loop simply picks again. Sixteen values keep chance repeats
      // likely.
      for (unsigned k = rng() % 12; k > 0; --k)
        out.push_back(static_cast<std::uint8_t>(rng() % 16));
    }
  }
  // The last piece may overshoot, so the excess is cut off.
  out.resize(Size);
  return out;
}

// The pixel stream of a mostly empty frame: long zero runs crossing rows, a few dots.
Bytes SparseFrameStream(int Width, int Height, unsigned Seed) {
  std::mt19937 rng(Seed);
  ShapeFrame frame = FlatFrame(Width, Height, 0);
  // About one pixel in 97 becomes a dot, and 1 + rng() % 255 keeps the dots from being 0. The
  // result is the encoded stream, so its length is not Width * Height.
  for (std::uint8_t& index : frame.Indices)
    if (rng() % 97 == 0) index = static_cast<std::uint8_t>(1 + rng() % 255);
  return EncodePixelStream(frame.Indices);
}

// Checks the command stream against what the compressor promises beyond decoding right:
// counts that add up to Length without relying on clipping, no copy from at or after the write
// point (distance 0 would read unwritten bytes), and one end command, at the very end.
void ExpectWellFormed(const Bytes& C, std::size_t Length) {
  // Only positions are tracked and nothing is expanded; ExpectDecodesTo checks the bytes
  // themselves.
  std::size_t write = 0, read = 0;
  auto u16 = [&C](std::size_t At) { return std::size_t(C[At] | C[At + 1] << 8); };
  // Each command moves read past its operands, so an 0x80 among literal data is not taken for the
  // end.
  while (read < C.size() && C[read] != 0x80) {
    const std::uint8_t command = C[read];
    const std::size_t at = read;
    std::size_t count = 0, from = write;
    if (command < 0x80) {
      ASSERT_LT(read + 1, C.size());
      // For example 0x10 0x01 is a count of 1 + 3 = 4 at distance 1.
      count = (command >> 4) + 3;
      const std::size_t distance = (command & 0x0F) * 256 + C[read + 1];
      ASSERT_TRUE(distance >= 1 && distance <= write) << "back copy at " << at;
      read += 2;
    } else if (command < 0xC0) {
      // At least 1, because 0x80 ends the loop. A literal run that claims more bytes than there
      // are carries read past the end, and the last check then fails.
      count = command & 0x3F;
      read += 1 + count;
    } else if (command < 0xFE) {
      ASSERT_LT(read + 2, C.size());
      // 0xC0 to 0xFD give counts of 3 to 64.
      count = (command & 0x3F) + 3, from = u16(read + 1);
      ASSERT_LT(from, write) << "short copy at " << at;
      read += 3;
    } else {
      // One check serves both commands: for a long copy this is its last operand byte, for a fill
      // it is the next command, which must exist because the end command has yet to come.
      ASSERT_LT(read + 4, C.size());
      count = u16(read + 1);
      ASSERT_GT(count, 0u) << "empty fill or long copy at " << at;
      if (command == 0xFF) {
        from = u16(read + 3);
        ASSERT_LT(from, write) << "long copy at " << at;
      }
      read += command == 0xFF ? 5 : 4;
    }
    // A failed assertion leaves only this function, so callers carry on with their other checks.
    ASSERT_LE(write + count, Length) << "command at " << at << " relies on clipping";
    write += count;
  }
  EXPECT_EQ(write, Length);
  EXPECT_EQ(read + 1, C.size()) << "the end command must be the last byte, and present";
}

// Expands with the real decoder into a buffer that starts with other bytes and has a guard.
void ExpectDecodesTo(const Bytes& C, const Bytes& Stream) {
  constexpr std::size_t kGuard = 64;
  // Bytes the decoder skips keep this value, so they show up as wrong unless the stream holds the
  // same value there.
  Bytes dest(Stream.size() + kGuard, 0xA5);
  const DecodeResult r = UncompressFrame(C.data(), C.size(), dest.data(), Stream.size());
  ASSERT_TRUE(r.Ok()) << DescribeDecodeFailure(r);
  EXPECT_EQ(r.Written, Stream.size());
  const auto end = dest.begin() + static_cast<std::ptrdiff_t>(Stream.size());
  // Finds the first difference, so a failure reports one position instead of printing up to 65535
  // bytes.
  const auto [mismatch, _] = std::mismatch(Stream.begin(), Stream.end(), dest.begin());
  EXPECT_TRUE(mismatch == Stream.end()) << "first wrong byte at " << mismatch - Stream.begin();
  // The guard must be untouched, which shows that nothing was written in it past the limit.
  EXPECT_TRUE(std::all_of(end, dest.end(), [](std::uint8_t b) { return b == 0xA5; }));
}

// Zeros become a 0 and a count of at most 255, and other indices stand for themselves. In example
// 2 the five zeros of the first row join the one that opens the second, giving 0, 6. 600 zeros
// split into 255 + 255 + 90.
TEST(EncodePixelStreamTest, WritesZeroRunsThatCrossRows) {
  struct Case {
    const char* Name;
    ShapeFrame Frame;
    Bytes Stream;
  } const cases[] = {
      {"example 1", FrameFromRows({"3 7 7 3", "0 0 0 0"}), {3, 7, 7, 3, 0, 4}},
      {"example 2",
       FrameFromRows({"0 0 0 0 0", "0 9 9 0 0", "0 0 0 4 4"}),
       {0, 6, 9, 9, 0, 5, 4, 4}},
      // The worked example writes its first run with count 0; we always write the true count.
      {"example 3", FrameFromRows({"0 8 0 8", "0 0 0 0"}), {0, 1, 8, 0, 1, 8, 0, 4}},
      {"no pixels", FlatFrame(0, 5, 0), {}},
      {"no zeros", FrameFromRows({"1 255", "128 2"}), {1, 255, 128, 2}},
      {"one zero", FrameFromRows({"0"}), {0, 1}},
      {"255 zeros", FlatFrame(255, 1, 0), {0, 255}},
      {"256 zeros", FlatFrame(16, 16, 0), {0, 255, 0, 1}},
      {"600 zeros", FlatFrame(600, 1, 0), {0, 255, 0, 255, 0, 90}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(EncodePixelStream(c.Frame.Indices), c.Stream) << c.Name;
}

// Expands a pixel stream the way the renderer walks it, for frames given by their pixel count.
Bytes PaintIndices(const Bytes& Stream, std::size_t Pixels) {
  Bytes indices;
  for (std::size_t at = 0; indices.size() < Pixels && at < Stream.size(); ++at) {
    if (Stream[at] != 0) {
      indices.push_back(Stream[at]);
      continue;
    }
    // A count of 0, or a 0 with no count after it, paints one pixel. The run is also cut at the
    // number of pixels still wanted.
    const std::size_t count = at + 1 < Stream.size() ? Stream[++at] : 0;
    indices.insert(indices.end(),
                   std::min(std::max<std::size_t>(count, 1), Pixels - indices.size()), 0);
  }
  return indices;
}

TEST(EncodePixelStreamTest, StreamPaintsTheFrameBack) {
  std::mt19937 rng(7);
  for (int trial = 0; trial < 200; ++trial) {
    Bytes indices(rng() % 2000);
    // Drawn anew for each trial, so frames range from no zeros to nearly all zeros.
    const unsigned zeros = rng() % 100;  // percent
    for (std::uint8_t& index : indices)
      index = rng() % 100 < zeros ? 0 : static_cast<std::uint8_t>(1 + rng() % 255);
    const Bytes stream = EncodePixelStream(indices);
    ASSERT_EQ(PaintIndices(stream, indices.size()), indices) << "trial " << trial;
  }
}

struct StreamCase {
  std::string Name;
  Bytes Stream;
};

// Collects streams that push the encoder to its limits: empty and full length, flat, random,
// periodic and far repeats, and bytes that look like the end command.
std::vector<StreamCase> StructuredStreams() {
  std::vector<StreamCase> cases = {
      {"empty", {}},
      {"one end-command byte", {0x80}},
      {"two bytes", {1, 1}},
      {"three equal bytes", {5, 5, 5}},
      {"flat 65535 of 0x80", Bytes(65535, 0x80)},
      {"flat 65535 of 0", Bytes(65535, 0)},
      {"noise 65535", Noise(65535, 256, 1)},
      {"noise of 3 values", Noise(65535, 3, 2)},
      {"noise of 0x7F-0x81",
       [] {
         // Shifts 0, 1 and 2 to 0x7F, 0x80 and 0x81, the values on and around the end command.
         Bytes b = Noise(20000, 3, 3);
         for (std::uint8_t& x : b)
           x += 0x7F;
         return b;
       }()},
      {"period 1 after noise",
       [] {
         Bytes b = Noise(100, 256, 4);
         b.resize(5000, b.back());
         return b;
       }()},
      {"noise repeated from 40000 back",
       [] {
         Bytes b = Noise(25535, 256, 5);
         // A separate copy is needed, because inserting a vector's own range into itself is not
         // allowed.
         const Bytes copy = b;
         b.insert(b.end(), copy.begin(), copy.end());
         // 25535 + 25535 + 14465 makes 65535. The repeats lie 25535 bytes back, beyond the 4095 a
         // back copy can reach.
         b.insert(b.end(), copy.begin(), copy.begin() + 14465);
         return b;
       }()},
      {"zero runs of a sparse 255-row frame", SparseFrameStream(200, 255, 6)},
      {"zero runs of a wide frame", SparseFrameStream(65535, 1, 7)},
      {"patchwork 65535", Patchwork(65535, 8)},
      {"patchwork 4097", Patchwork(4097, 9)},
  };
  // Most of these sit at a command's limit: 10 is the longest back copy, 63 the longest literal
  // run, 64 the longest short copy and 4095 the farthest back copy.
  for (const std::size_t period : {2, 3, 4, 10, 11, 63, 64, 65, 4095, 4096, 4097, 30000})
    cases.push_back(
        {"period " + std::to_string(period), Repeat(Noise(period, 256, period), 65535)});
  for (const ShapeFrame& frame : DrawSampleCursor())
    cases.push_back(
        {"sample frame " + std::to_string(cases.size()), EncodePixelStream(frame.Indices)});
  return cases;
}

TEST(CompressFrameTest, RoundTripsStructuredStreams) {
  for (const StreamCase& c : StructuredStreams()) {
    SCOPED_TRACE(c.Name);
    const Bytes optimal = CompressFrame(c.Stream);
    const Bytes greedy = CompressFrameGreedy(c.Stream);
    // The shape of the commands is checked apart from decoding, since the decoder clips counts at
    // the limit and would hide an oversized one.
    ExpectWellFormed(optimal, c.Stream.size());
    ExpectWellFormed(greedy, c.Stream.size());
    ExpectDecodesTo(optimal, c.Stream);
    ExpectDecodesTo(greedy, c.Stream);
    EXPECT_LE(ParsePrice(optimal), ParsePrice(greedy));
  }
}

TEST(CompressFrameTest, RoundTripsRandomShortStreams) {
  std::mt19937 rng(11);
  for (int trial = 0; trial < 3000; ++trial) {
    // Odd trials use noise of one to six values and even ones patchwork, both 0 to 399 bytes long.
    const Bytes stream =
        trial % 2 ? Noise(rng() % 400, 1 + rng() % 6, rng()) : Patchwork(rng() % 400, rng());
    SCOPED_TRACE("trial " + std::to_string(trial));
    const Bytes optimal = CompressFrame(stream);
    ExpectWellFormed(optimal, stream.size());
    ExpectDecodesTo(optimal, stream);
    ASSERT_LE(ParsePrice(optimal), ParsePrice(CompressFrameGreedy(stream)));
    // Assertions inside the helpers return only from the helper, so the loop looks for failures
    // itself and stops at the first bad trial.
    if (HasFatalFailure() || HasNonfatalFailure()) break;
  }
}

TEST(CompressFrameTest, FindsTheFewestBytes) {
  struct Case {
    const char* Name;
    Bytes Stream;
    // Includes the end command. The pair costs 3 for its literal, 3 for one overlapping short copy
    // and 1 for the end; back copies reach only 10 bytes each, so two would be needed and the
    // total would be 8. 64 bytes of noise need a second literal command: 2 + 64 + 1 = 67.
    std::size_t Size;
  } const cases[] = {
      {"empty: the end command alone", {}, 1},
      {"one byte: literal, end", Text("A"), 3},
      {"10 equal: literal, back copy of 9 (or a fill)", Bytes(10, 'A'), 5},
      {"1000 equal: fill", Bytes(1000, 'A'), 5},
      {"pair times 10: literal pair, short copy of 18", Repeat(Text("AB"), 20), 7},
      {"63 bytes of noise: one literal run", Noise(63, 256, 12), 65},
      {"64 bytes of noise: two literal runs", Noise(64, 256, 12), 67},
  };
  for (const Case& c : cases)
    EXPECT_EQ(CompressFrame(c.Stream).size(), c.Size) << c.Name;
}

TEST(CompressFrameTest, BeatsGreedyWhereALiteralByteBuysACheaperCopy) {
  // Greedy takes the longest command at each point: "b", then a fill of five (4 bytes).
  // One more literal byte lets a back copy of distance 1 (2 bytes) make the rest.
  const Bytes stream = Text("baaaaa");
  EXPECT_EQ(CompressFrame(stream), (Bytes{0x82, 'b', 'a', 0x10, 0x01, 0x80}));
  // Five bytes at 8 each plus two commands; the end command counts in neither part.
  EXPECT_EQ(ParsePrice(CompressFrame(stream)), 8 * 5 + 2 * kCommandPrice);
  // 2 bytes for the literal, 4 for the fill and 1 for the end.
  EXPECT_EQ(CompressFrameGreedy(stream).size(), 7u);

  std::uint64_t optimal = 0, greedy = 0;
  for (const ShapeFrame& frame : DrawSampleCursor()) {
    const Bytes s = EncodePixelStream(frame.Indices);
    optimal += ParsePrice(CompressFrame(s));
    greedy += ParsePrice(CompressFrameGreedy(s));
  }
  // Strictly less in total, so at least one frame must gain; equal prices throughout would fail.
  EXPECT_LT(optimal, greedy) << "on the sample cursor";
}

TEST(CompressFrameTest, RefusesStreamsLongerThanARecordHolds) {
  // 65535 is the largest length that fits the record's 16-bit field; one byte more must throw in
  // both compressors.
  EXPECT_NO_THROW(CompressFrame(Bytes(65535, 1)));
  EXPECT_THROW(CompressFrame(Bytes(65536, 1)), std::length_error);
  EXPECT_THROW(CompressFrameGreedy(Bytes(65536, 1)), std::length_error);
}

}  // namespace
