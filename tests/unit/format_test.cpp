// The format's little-endian byte helpers and the colour channel helpers.
#include "shape/format.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/color.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(ByteHelpersTest, LowByteFirst) {
  Bytes at(7, 0xAA);
  // The buffer is wider than the two values, so the 0xAA left at offset 0 shows that the writes
  // stay inside their own two and four bytes.
  PutU16(at, 1, 0x12345678);  // only the low 16 bits
  PutU32(at, 3, 0x89ABCDEF);
  EXPECT_EQ(at, (Bytes{0xAA, 0x78, 0x56, 0xEF, 0xCD, 0xAB, 0x89}));
  EXPECT_EQ(ReadU16(at.data() + 1), 0x5678u);
  EXPECT_EQ(ReadU32(at.data() + 3), 0x89ABCDEFu);

  // Appending must keep the byte already there and then give the same bytes as the writes in
  // place, so both forms are held to one expected layout.
  Bytes appended{0xAA};
  AppendU16(appended, 0x12345678);
  AppendU32(appended, 0x89ABCDEF);
  EXPECT_EQ(appended, (Bytes{0xAA, 0x78, 0x56, 0xEF, 0xCD, 0xAB, 0x89}));
}

TEST(ColorTest, ChannelsComeBackFromMakeColor) {
  const struct Case {
    std::uint8_t R, G, B;
    TColor Packed;
  } cases[] = {{0, 0, 0, 0}, {0x12, 0x34, 0x56, 0x563412}, {255, 255, 255, 0xFFFFFF}, {1, 0, 0, 1}};
  // Red sits in bits 0-7, green in 8-15 and blue in 16-23, so 0x12, 0x34, 0x56 pack to 0x563412.
  for (const Case& c : cases) {
    EXPECT_EQ(MakeColor(c.R, c.G, c.B), c.Packed);
    EXPECT_EQ(RedOf(c.Packed), c.R);
    EXPECT_EQ(GreenOf(c.Packed), c.G);
    EXPECT_EQ(BlueOf(c.Packed), c.B);
  }
  EXPECT_EQ(RedOf(0xFF000000), 0);  // bits 24-31 belong to no channel
}

}  // namespace
