// The web page decodes PNG pictures with stb_image, the tool with libpng: both must give every
// kind of PNG the same RGBA values, or the page would pack other bytes than the tool.
#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "imagefile/image_reader.h"
#include "imagefile/png_reader.h"

namespace {

// The tables fill this by position, so the order of the fields matters, and a new flag belongs at
// the end with a default of false.
struct PngKind {
  std::string Name;
  int Width, Height, Depth, ColorType;
  bool Interlaced = false;
  bool Trns = false;   // a tRNS chunk: entries of the palette, or one colour
  bool Gamma = false;  // a gAMA chunk, which neither decoder applies
};

// libpng calls this many times for one file, so each call appends. The vector is the pointer
// MakePng gave to png_set_write_fn, and it has to stay where it is until png_write_end has run.
void WriteToVector(png_structp Png, png_bytep Data, png_size_t Length) {
  auto* out = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(Png));
  out->insert(out->end(), Data, Data + Length);
}

// A PNG of the kind, its samples counting up through every value of its depth (a 16-bit gray
// picture of 256 x 256 holds each 16-bit value once) with a stride that mixes them.
std::vector<std::uint8_t> MakePng(const PngKind& Kind) {
  std::vector<std::uint8_t> out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_set_write_fn(png, &out, WriteToVector, nullptr);
  // This has to come before png_set_IHDR, which checks the size against the limits and would
  // refuse the row of 2^24 + 1 pixels.
  png_set_user_limits(png, PNG_UINT_31_MAX, PNG_UINT_31_MAX);
  png_set_IHDR(png, info, Kind.Width, Kind.Height, Kind.Depth, Kind.ColorType,
               Kind.Interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  // This is the size of a palette that uses every index of the depth, 16 at 4 bits. The other
  // colour types do not depend on it.
  const int entries = 1 << Kind.Depth;
  if (Kind.ColorType == PNG_COLOR_TYPE_PALETTE) {
    std::vector<png_color> palette(static_cast<std::size_t>(entries));
    // The products wrap at 256: entry 7 is (259, 178, 707), stored as (3, 178, 195). As 37 is odd,
    // no two of up to 256 entries share a red, so a wrong index shows as a wrong colour.
    for (int i = 0; i < entries; ++i)
      palette[i] = {png_byte(i * 37), png_byte(255 - i * 11), png_byte(i * 101)};
    png_set_PLTE(png, info, palette.data(), entries);
  }
  if (Kind.Trns) {
    // Only the first half of the palette gets an alpha, from 0 for entry 0. PNG takes the entries
    // past the end of tRNS as opaque, so a short chunk is tested too.
    std::vector<png_byte> alpha(static_cast<std::size_t>(entries / 2));
    for (std::size_t i = 0; i < alpha.size(); ++i)
      alpha[i] = png_byte(i * 53);
    // The fields are index, red, green, blue and gray: an RGB picture is matched against 3, 5, 7
    // and a gray one against 3.
    png_color_16 colour{0, 3, 5, 7, 3};
    if (Kind.ColorType == PNG_COLOR_TYPE_PALETTE)
      png_set_tRNS(png, info, alpha.data(), static_cast<int>(alpha.size()), nullptr);
    else
      png_set_tRNS(png, info, nullptr, 0, &colour);
  }
  if (Kind.Gamma) {
    png_set_gAMA(png, info, 0.7);
  }
  // The palette, tRNS and gAMA are written here, so they must all be set by now.
  png_write_info(png, info);
  // Rows are in the file's packed form, with no transformation: 19 gray pixels of 4 bits take 10
  // bytes.
  const std::size_t rowBytes = png_get_rowbytes(png, info);
  std::vector<std::vector<png_byte>> rows(static_cast<std::size_t>(Kind.Height),
                                          std::vector<png_byte>(rowBytes));
  // The count runs on from row to row, so rows do not simply repeat. Value 21, a multiple of 7,
  // gives the byte 3, while value 2 gives 302, kept as 46.
  std::uint32_t value = 0;
  for (auto& row : rows) {
    for (auto& byte : row) {
      // Small values often, so that a tRNS colour of 3, 5, 7 is met.
      byte = png_byte(value % 7 == 0 ? (value / 7) % 8 : value * 151 + (value >> 8));
      ++value;
    }
  }
  // Replaces the pattern with the sample 256 * y + x, high byte first as PNG stores it: row 1,
  // column 2 holds 258.
  if (Kind.Depth == 16 && Kind.ColorType == PNG_COLOR_TYPE_GRAY && Kind.Width == 256) {
    for (std::size_t y = 0; y < rows.size(); ++y) {
      for (std::size_t x = 0; x < 256; ++x)
        rows[y][2 * x] = png_byte(y), rows[y][2 * x + 1] = png_byte(x);
    }
  }
  std::vector<png_bytep> pointers;
  for (auto& row : rows)
    pointers.push_back(row.data());
  // The rows are given whole even when interlaced; png_write_image goes over them once a pass and
  // libpng picks the pixels.
  if (Kind.Interlaced) png_set_interlace_handling(png);
  png_write_image(png, pointers.data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

// A private ancillary chunk put before the header chunk, which libpng skips.
std::vector<std::uint8_t> WithChunkBeforeHeader(std::vector<std::uint8_t> File) {
  // A length of 3, the type and three data bytes. The small first letter of the type marks the
  // chunk as ancillary, so a decoder that does not know it may skip it.
  std::vector<std::uint8_t> chunk{0, 0, 0, 3, 'p', 'r', 'V', 't', 1, 2, 3};
  // A chunk's CRC covers its type and data but not its length, hence 7 bytes from offset 4; it is
  // stored high byte first.
  const uLong crc = crc32(0, chunk.data() + 4, 7);
  for (int shift = 24; shift >= 0; shift -= 8)
    chunk.push_back(std::uint8_t(crc >> shift));
  // The first 8 bytes are the PNG signature, which must stay in front.
  File.insert(File.begin() + 8, chunk.begin(), chunk.end());
  return File;
}

TEST(PngDecoders, StbGivesLibpngsValuesForEveryKind) {
  const PngKind kinds[] = {
      {"rgb 8", 13, 9, 8, PNG_COLOR_TYPE_RGB},
      {"rgba 8, partial alpha", 13, 9, 8, PNG_COLOR_TYPE_RGBA},
      {"rgb 16", 17, 11, 16, PNG_COLOR_TYPE_RGB},
      {"rgba 16", 17, 11, 16, PNG_COLOR_TYPE_RGBA},
      {"gray 16, every value", 256, 256, 16, PNG_COLOR_TYPE_GRAY},
      {"gray alpha 16", 9, 7, 16, PNG_COLOR_TYPE_GRAY_ALPHA},
      {"gray 1", 19, 5, 1, PNG_COLOR_TYPE_GRAY},
      {"gray 2", 19, 5, 2, PNG_COLOR_TYPE_GRAY},
      {"gray 4", 19, 5, 4, PNG_COLOR_TYPE_GRAY},
      {"gray 8", 19, 5, 8, PNG_COLOR_TYPE_GRAY},
      {"gray alpha 8", 19, 5, 8, PNG_COLOR_TYPE_GRAY_ALPHA},
      {"palette 8", 21, 6, 8, PNG_COLOR_TYPE_PALETTE},
      {"palette 4 with tRNS", 21, 6, 4, PNG_COLOR_TYPE_PALETTE, false, true},
      {"palette 8 with tRNS", 21, 6, 8, PNG_COLOR_TYPE_PALETTE, false, true},
      {"palette 1", 21, 6, 1, PNG_COLOR_TYPE_PALETTE},
      {"gray 8 with tRNS", 19, 5, 8, PNG_COLOR_TYPE_GRAY, false, true},
      {"gray 4 with tRNS", 19, 5, 4, PNG_COLOR_TYPE_GRAY, false, true},
      {"rgb 8 with tRNS", 13, 9, 8, PNG_COLOR_TYPE_RGB, false, true},
      {"rgb 16 with tRNS", 13, 9, 16, PNG_COLOR_TYPE_RGB, false, true},
      {"rgba 8 interlaced", 23, 17, 8, PNG_COLOR_TYPE_RGBA, true},
      {"palette 2 interlaced with tRNS", 23, 17, 2, PNG_COLOR_TYPE_PALETTE, true, true},
      {"rgb 16 interlaced", 23, 17, 16, PNG_COLOR_TYPE_RGB, true},
      {"rgb 8 with gamma chunks", 13, 9, 8, PNG_COLOR_TYPE_RGB, false, false, true},
      {"one pixel", 1, 1, 8, PNG_COLOR_TYPE_RGBA, true},
      // Past libpng's default limit of a million pixels a side, and stb_image's of 2^24.
      {"gray 1, a row of 2^24 + 1", (1 << 24) + 1, 1, 1, PNG_COLOR_TYPE_GRAY},
      {"gray 1, a column of 1,000,001", 1, 1'000'001, 1, PNG_COLOR_TYPE_GRAY},
  };
  for (const PngKind& kind : kinds) {
    for (const bool chunkFirst : {false, true}) {
      SCOPED_TRACE(kind.Name + (chunkFirst ? ", a chunk before the header" : ""));
      std::vector<std::uint8_t> file = MakePng(kind);
      if (chunkFirst) file = WithChunkBeforeHeader(file);
      const RgbaImage byLibpng = DecodeImage(file, kind.Width, kind.Height);
      const RgbaImage byStb = DecodePngWithStb(file, {kind.Width, kind.Height});
      ASSERT_EQ(byStb.Width, byLibpng.Width);
      ASSERT_EQ(byStb.Height, byLibpng.Height);
      ASSERT_EQ(byStb.Pixels.size(), byLibpng.Pixels.size());
      // Differences are counted, so that a bad kind gives one failure and not one for each pixel.
      // The size checks above keep both indexes in range.
      std::size_t differing = 0;
      for (std::size_t i = 0; i < byStb.Pixels.size(); ++i) {
        const RgbaPixel &a = byStb.Pixels[i], &b = byLibpng.Pixels[i];
        differing += a.R != b.R || a.G != b.G || a.B != b.B || a.A != b.A;
      }
      EXPECT_EQ(differing, 0u);
    }
  }
}

// The expected value is v * 255 / 65535 rounded to nearest: 128 gives 0 and 129 gives 1, where
// keeping the high byte alone would give 0 for both. The largest product, 16,744,192 with the
// rounding term, fits 32 bits.
TEST(PngDecoders, SixteenBitsScaleAsLibpngScales) {
  for (std::uint32_t v = 0; v < 65536; ++v)
    ASSERT_EQ(Scale16To8(std::uint16_t(v)), (v * 255 + 32767) / 65535) << v;
}

// The file with the CRC of its chunk `Type` made wrong.
std::vector<std::uint8_t> WithWrongCrc(std::vector<std::uint8_t> File, const char* Type) {
  // A chunk is 12 bytes besides its data: length, type and CRC. IHDR, at 8 with 13 bytes of data,
  // has its CRC at 29, and the next chunk starts at 33.
  for (std::size_t at = 8; at + 12 <= File.size();) {
    const std::size_t length = std::size_t{File[at]} << 24 | std::size_t{File[at + 1]} << 16 |
                               std::size_t{File[at + 2]} << 8 | File[at + 3];
    if (std::memcmp(File.data() + at + 4, Type, 4) == 0) {
      // Flipping one bit makes the CRC differ whatever it was, and leaves the data intact, so only
      // the check can fail.
      File[at + 8 + length] ^= 1;
      return File;
    }
    at += 12 + length;
  }
  // Marks the test as failed but does not stop it; the file goes back unchanged.
  ADD_FAILURE() << "no " << Type << " chunk";
  return File;
}

TEST(PngDecoders, WrongCrcsAsLibpngTakesThem) {
  // A critical chunk's: refused in libpng's words; an ancillary one's (tRNS): the chunk left out.
  const PngKind trns{"palette 8 with tRNS", 21, 6, 8, PNG_COLOR_TYPE_PALETTE, false, true};
  for (const char* type : {"IHDR", "PLTE", "IDAT", "IEND"}) {
    SCOPED_TRACE(type);
    const std::vector<std::uint8_t> file = WithWrongCrc(MakePng(trns), type);
    std::string byLibpng, byStb;
    try {
      DecodeImage(file, 4096, 4096);
    } catch (const ImageError& error) {
      byLibpng = error.what();
    }
    try {
      DecodePngWithStb(file, {trns.Width, trns.Height});
    } catch (const ImageError& error) {
      byStb = error.what();
    }
    EXPECT_EQ(byStb, byLibpng);
    // Had neither decoder thrown, both messages would be empty and equal, so this is what proves
    // the refusal.
    EXPECT_NE(byStb, "");
  }
  const std::vector<std::uint8_t> file = WithWrongCrc(MakePng(trns), "tRNS");
  const RgbaImage byLibpng = DecodeImage(file, 4096, 4096);
  const RgbaImage byStb = DecodePngWithStb(file, {trns.Width, trns.Height});
  ASSERT_EQ(byStb.Pixels.size(), byLibpng.Pixels.size());
  for (std::size_t i = 0; i < byStb.Pixels.size(); ++i) {
    const RgbaPixel &a = byStb.Pixels[i], &b = byLibpng.Pixels[i];
    ASSERT_TRUE(a.R == b.R && a.G == b.G && a.B == b.B && a.A == b.A) << i;
    // The intact file has transparent entries, so opaque pixels throughout show that the chunk was
    // dropped and not applied.
    EXPECT_EQ(a.A, 255) << i;
  }
}

TEST(PngDecoders, DamagedPngIsRefused) {
  std::vector<std::uint8_t> file = MakePng({"rgb 8", 13, 9, 8, PNG_COLOR_TYPE_RGB});
  // The cut takes away the closing IEND chunk and more, while the signature and header at the
  // front remain.
  file.resize(file.size() / 2);
  EXPECT_THROW(DecodePngWithStb(file, {13, 9}), ImageError);
}

}  // namespace
