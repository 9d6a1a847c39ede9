// The .cur, .ani and X cursor file readers on files built here from their parts: every bit
// depth's pixels, the mask and the alpha, several sizes with their hotspots; an animation's
// steps, rates, BMP and PNG frames and chunk layouts; X cursor images of several nominal sizes
// among comments; tables of damaged files each refused by the fault's name and the byte where it
// lies.
#include "cursor/cursor_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "imagefile/png_writer.h"
#include "platform/bitmap.h"
#include "shape/format.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// One BMP image of a .cur: Values top row first (palette indices at 1, 4 and 8 bits a pixel,
// 0xRRGGBB at 24, 0xAARRGGBB at 32), Mask top row first (1: transparent).
struct BitmapParts {
  // Height counts the picture's rows alone; BitmapImage doubles it for the header. Values and Mask
  // must each hold Width * Height entries without row padding, since they are indexed unchecked.
  int Width, Height, Bits;
  std::vector<std::uint32_t> Palette;  // 0xRRGGBB
  std::vector<std::uint32_t> Values;
  std::vector<int> Mask;
};

// Appends one row in BMP layout: pixels packed into bytes, then zeros up to a multiple of 4 bytes.
// Three pixels 0, 1, 2 at 4 bits each become 01 20, then 00 00. The mask rows go through here too,
// at 1 bit a pixel.
void PutRow(Bytes& Out, const std::uint32_t* Values, int Width, int Bits) {
  const std::size_t start = Out.size();
  if (Bits <= 8) {
    // Starts zeroed so that pixels can be ORed in. The size rounds up: 3 pixels at 1 bit take (3 +
    // 7) / 8 = 1 byte.
    Bytes row((Width * Bits + 7) / 8);
    // The leftmost pixel takes the highest bits of its byte: at 4 bits pixel 0 is shifted by 4 and
    // pixel 1 by 0. A value must fit in Bits, or it would spill into its neighbour.
    for (int x = 0; x < Width; ++x)
      row[x * Bits / 8] |= std::uint8_t(Values[x] << (8 - Bits - (x * Bits) % 8));
    Out.insert(Out.end(), row.begin(), row.end());
  } else {
    // The low byte goes first, so 0xFF0000 at 24 bits is written 00 00 FF, which is BMP's blue,
    // green, red order. At 32 bits the alpha byte comes last.
    for (int x = 0; x < Width; ++x)
      for (int byte = 0; byte < Bits / 8; ++byte)
        Out.push_back(std::uint8_t(Values[x] >> 8 * byte));
  }
  // Counted from the row's own start, so the padding does not depend on what Out held before.
  while ((Out.size() - start) % 4 != 0)
    Out.push_back(0);
}

// Builds the image as it lies inside a .cur: a 40-byte header, the palette, the colour rows and
// the mask rows, with no BMP file header in front. The damage cases below patch it by offset:
// width at 4, height at 8, bits at 14, compression at 16, palette count at 32, palette from 40.
Bytes BitmapImage(const BitmapParts& P) {
  Bytes out;
  // The stored height covers the colour rows and the mask rows together, so a picture 4 high says
  // 8.
  for (std::uint32_t v : {40u, std::uint32_t(P.Width), std::uint32_t(2 * P.Height)})
    AppendU32(out, v);
  AppendU16(out, 1);
  AppendU16(out, P.Bits);
  // The first zero is the compression field (none). The palette count is explicit, so a palette
  // shorter than the bit depth allows, such as 2 colours at 8 bits, ends after its own entries.
  for (std::uint32_t v : {0u, 0u, 0u, 0u, std::uint32_t(P.Palette.size()), 0u})
    AppendU32(out, v);
  for (std::uint32_t c : P.Palette)
    AppendU32(out, c);
  // BMP stores the bottom row first while Values has the top row first, hence the backward loop.
  for (int y = P.Height - 1; y >= 0; --y)
    PutRow(out, &P.Values[std::size_t(y) * P.Width], P.Width, P.Bits);
  // The mask follows in the same bottom-up order. Its rows are padded to 4 bytes as well, so a 4 x
  // 4 picture has a 16-byte mask.
  for (int y = P.Height - 1; y >= 0; --y) {
    std::vector<std::uint32_t> row(P.Mask.begin() + y * P.Width,
                                   P.Mask.begin() + (y + 1) * P.Width);
    PutRow(out, row.data(), P.Width, 1);
  }
  return out;
}

// Width and Height go only into the directory entry and need not match the header inside Image, so
// a test can write 0 there for a side of 256.
struct EntryParts {
  int Width, Height, HotX, HotY;
  Bytes Image;
};

// Lays out a 6-byte header, 16 bytes for each directory entry, then the images in entry order.
// Type 2 is a cursor and 1 an icon; in an icon the two hotspot fields hold colour planes and bits
// a pixel instead. Within an entry the hotspot is at 4, the size at 8 and the offset at 12.
Bytes CurFile(const std::vector<EntryParts>& Entries, int Type = 2) {
  Bytes out;
  AppendU16(out, 0);
  AppendU16(out, Type);
  AppendU16(out, Entries.size());
  // Offset of the next image from the start of the file. With two entries the first image lies at
  // 6 + 32 = 38. The sum holds only while the images are appended below in the order of the
  // entries.
  std::uint32_t at = 6 + 16 * Entries.size();
  for (const EntryParts& e : Entries) {
    // The directory has one byte for each side; 256 does not fit and is written as 0.
    out.push_back(std::uint8_t(e.Width));
    out.push_back(std::uint8_t(e.Height));
    out.push_back(0);
    out.push_back(0);
    AppendU16(out, e.HotX);
    AppendU16(out, e.HotY);
    AppendU32(out, e.Image.size());
    AppendU32(out, at);
    at += e.Image.size();
  }
  for (const EntryParts& e : Entries)
    out.insert(out.end(), e.Image.begin(), e.Image.end());
  return out;
}

constexpr std::uint32_t kRed = 0xFF0000, kGreen = 0x00FF00, kBlue = 0x0000FF, kWhite = 0xFFFFFF;

// 3 x 2, so that every row is padded; the middle of the bottom row shows through the mask.
const std::vector<int> kMask = {0, 0, 0, 0, 1, 0};

// Expected holds 0xAARRGGBB pixels, top row first, with the mask already applied.
struct DepthCase {
  const char* Name;
  BitmapParts Parts;
  std::vector<std::uint32_t> Expected;
};

// Each depth is read back through a one-entry file. The 3 x 2 size leaves part-filled bytes at 1
// and 4 bits and padding at 24, so a wrong row stride shows up as wrong pixels.
TEST(CurReader, EveryBitDepth) {
  // The fifth pixel is masked and must come out as 0, alpha and colour both. Its stored value is
  // blue or green in the cases that use this list, so only the mask can make it 0.
  const std::vector<std::uint32_t> shown = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF,
                                            0xFFFFFFFF, 0,          0xFFFF0000};
  const DepthCase cases[] = {
      {"1 bit",
       {3, 2, 1, {0, kWhite}, {0, 1, 1, 1, 0, 0}, kMask},
       {0xFF000000, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0, 0xFF000000}},
      {"4 bits", {3, 2, 4, {kRed, kGreen, kBlue, kWhite}, {0, 1, 2, 3, 2, 0}, kMask}, shown},
      {"8 bits", {3, 2, 8, {kRed, kGreen, kBlue, kWhite}, {0, 1, 2, 3, 1, 0}, kMask}, shown},
      {"24 bits", {3, 2, 24, {}, {kRed, kGreen, kBlue, kWhite, kGreen, kRed}, kMask}, shown},
      // Alpha of its own: the mask is not looked at, and half-transparent pixels stay so.
      {"32 bits",
       {3, 2, 32, {}, {0xFFFF0000, 0x8000FF00, 0, 0x01FFFFFF, 0x40000000, 0xFF0000FF}, kMask},
       {0xFFFF0000, 0x8000FF00, 0, 0x01FFFFFF, 0x40000000, 0xFF0000FF}},
      // No alpha at all (every alpha byte 0): the mask decides.
      {"32 bits, alpha 0",
       {3, 2, 32, {}, {kRed, kGreen, kBlue, kWhite, kGreen, kRed}, kMask},
       shown},
  };
  for (const DepthCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::vector<CursorImage> images =
        ReadCurFile(CurFile({{3, 2, 1, 1, BitmapImage(c.Parts)}}));
    // Fatal, because the lines below index images[0].
    ASSERT_EQ(images.size(), 1u);
    EXPECT_EQ(images[0].Picture.Width, 3);
    EXPECT_EQ(images[0].Picture.Height, 2);
    EXPECT_EQ(images[0].Picture.Pixels, c.Expected);
    EXPECT_EQ(images[0].Hotspot.X, 1);
    EXPECT_EQ(images[0].Hotspot.Y, 1);
  }
}

// A square 24-bit picture of one colour. The all-zero mask makes it opaque, so kRed is read back
// as 0xFFFF0000.
BitmapParts Solid(int Side, std::uint32_t Colour) {
  return {Side,
          Side,
          24,
          {},
          std::vector<std::uint32_t>(Side * Side, Colour),
          std::vector<int>(Side * Side, 0)};
}

// The 256 image has 0 x 0 in its directory entry, and its hotspot (200, 255) lies inside the
// picture only if the size is taken as 256. The sizes are out of order to show that images come
// back in directory order.
TEST(CurReader, SeveralSizesEachWithItsHotspot) {
  const Bytes file = CurFile({{16, 16, 3, 4, BitmapImage(Solid(16, kRed))},
                              {0, 0, 200, 255, BitmapImage(Solid(256, kBlue))},
                              {32, 32, 31, 0, BitmapImage(Solid(32, kGreen))}});
  const std::vector<CursorImage> images = ReadCurFile(file);
  ASSERT_EQ(images.size(), 3u);
  const int sides[] = {16, 256, 32}, hotX[] = {3, 200, 31}, hotY[] = {4, 255, 0};
  const std::uint32_t colours[] = {0xFFFF0000, 0xFF0000FF, 0xFF00FF00};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(images[i].Picture.Width, sides[i]);
    EXPECT_EQ(images[i].Hotspot.X, hotX[i]);
    EXPECT_EQ(images[i].Hotspot.Y, hotY[i]);
    EXPECT_EQ(images[i].Picture.Pixels.front(), colours[i]);
    EXPECT_EQ(images[i].Picture.Pixels.back(), colours[i]);
  }
}

// The 1 and 32 stand where a cursor has its hotspot, but in an icon they are planes and bits.
// Taken as a hotspot, 32 would lie outside the 8 x 8 picture; the centre is 8 / 2 = 4.
TEST(CurReader, AnIconsHotspotIsItsCentre) {
  const std::vector<CursorImage> images =
      ReadCurFile(CurFile({{8, 8, 1, 32, BitmapImage(Solid(8, kRed))}}, 1));
  ASSERT_EQ(images.size(), 1u);
  EXPECT_EQ(images[0].Hotspot.X, 4);
  EXPECT_EQ(images[0].Hotspot.Y, 4);
}

// A good two-entry file, damaged one way per case.
const Bytes kGood = CurFile(
    {{4, 4, 1, 1,
      BitmapImage(
          {4, 4, 8, {kRed, kGreen}, std::vector<std::uint32_t>(16, 1), std::vector<int>(16, 0)})},
     {2, 2, 0, 0, BitmapImage(Solid(2, kBlue))}});
// Here 38: the header and two directory entries.
constexpr std::size_t kImage0 = 6 + 2 * 16;  // the first image's bytes
// Reads the first entry's size field. Its image is 40 + 8 (two colours) + 16 (pixels) + 16 (mask)
// = 80 bytes, so this is 118. It must stay defined after kGood, because namespace-scope objects in
// one file are initialized in order of definition.
const std::size_t kImage1 = kImage0 + ReadU32(kGood.data() + 6 + 8);

// Damage edits a copy of a good file in place. Offset is counted from the start of the file and
// names the place the reader reports, which is not necessarily the byte that was changed.
struct DamageCase {
  const char* Name;
  std::function<void(Bytes&)> Damage;
  CursorFault Fault;
  std::uint64_t Offset;
};

// Each case's damage done to Good must make Read refuse it with the case's fault and offset.
template <std::size_t N, class Reader>
void ExpectRefused(const Bytes& Good, const DamageCase (&Cases)[N], Reader Read) {
  for (const DamageCase& c : Cases) {
    SCOPED_TRACE(c.Name);
    // A fresh copy for each case, so damage does not add up from one case to the next.
    Bytes file = Good;
    c.Damage(file);
    try {
      Read(file);
      // Reached only if Read did not throw. The failure is not fatal, so the remaining cases still
      // run.
      ADD_FAILURE() << "accepted";
    } catch (const CursorReadError& e) {
      // Compared as text, so a mismatch prints the two fault names rather than numbers.
      EXPECT_EQ(CursorFaultName(e.Fault()), std::string(CursorFaultName(c.Fault))) << e.what();
      EXPECT_EQ(e.Offset(), c.Offset) << e.what();
    }
  }
}

void Put32(Bytes& F, std::size_t At, std::uint32_t V) {
  PutU32(F, At, V);
}

// The first entry is at 6 and the second at 22. An entry reaching past the file is reported at its
// size field, even when the offset field was the one changed: the second entry's offset is at 34,
// the report at 30. Faults in height and width both report the width field at kImage0 + 4.
TEST(CurReader, DamagedFilesAreRefusedByName) {
  const Bytes pngHeadOnly = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13, 'I', 'H'};
  const DamageCase cases[] = {
      {"empty file", [](Bytes& F) { F.clear(); }, CursorFault::kNotCursorFile, 0},
      {"a bitmap's type", [](Bytes& F) { F[2] = 3; }, CursorFault::kNotCursorFile, 0},
      {"no entries", [](Bytes& F) { F[4] = 0; }, CursorFault::kNoImages, 4},
      {"more entries than bytes", [](Bytes& F) { F[4] = 200; }, CursorFault::kDirectoryTruncated,
       6},
      {"directory cut", [](Bytes& F) { F.resize(20); }, CursorFault::kDirectoryTruncated, 6},
      {"size 0", [](Bytes& F) { Put32(F, 6 + 8, 0); }, CursorFault::kEntryEmpty, 14},
      {"entry past the file", [](Bytes& F) { Put32(F, 22 + 12, 1u << 20); },
       CursorFault::kEntryPastFile, 30},
      {"entry size past the file", [](Bytes& F) { Put32(F, 22 + 8, 0xFFFFFFFF); },
       CursorFault::kEntryPastFile, 30},
      {"file cut in the last image", [](Bytes& F) { F.pop_back(); }, CursorFault::kEntryPastFile,
       30},
      {"core header", [](Bytes& F) { Put32(F, kImage0, 12); }, CursorFault::kUnsupportedHeader,
       kImage0},
      {"header past the image", [](Bytes& F) { Put32(F, kImage0, 4000); },
       CursorFault::kImageHeaderTruncated, kImage0},
      {"width 0", [](Bytes& F) { Put32(F, kImage0 + 4, 0); }, CursorFault::kBadImageSize,
       kImage0 + 4},
      {"height not doubled", [](Bytes& F) { Put32(F, kImage0 + 8, 7); }, CursorFault::kBadImageSize,
       kImage0 + 4},
      {"top-down rows", [](Bytes& F) { Put32(F, kImage0 + 8, std::uint32_t(-8)); },
       CursorFault::kBadImageSize, kImage0 + 4},
      {"32767 wide", [](Bytes& F) { Put32(F, kImage0 + 4, 32767); }, CursorFault::kImageTooLarge,
       kImage0 + 4},
      {"16 bits", [](Bytes& F) { F[kImage0 + 14] = 16; }, CursorFault::kUnsupportedBits,
       kImage0 + 14},
      {"run-length coded", [](Bytes& F) { F[kImage0 + 16] = 1; },
       CursorFault::kUnsupportedCompression, kImage0 + 16},
      {"palette past the image", [](Bytes& F) { Put32(F, kImage0 + 32, 200); },
       CursorFault::kPaletteTruncated, kImage0 + 40},
      {"index past the palette", [](Bytes& F) { F[kImage0 + 40 + 8] = 2; },
       CursorFault::kColourPastPalette, kImage0 + 48},
      {"pixels past the image", [](Bytes& F) { Put32(F, kImage0 + 8, 2 * 40); },
       CursorFault::kPixelsTruncated, kImage0 + 48},
      {"mask cut", [](Bytes& F) { Put32(F, 6 + 8, ReadU32(F.data() + 6 + 8) - 1); },
       CursorFault::kMaskTruncated, kImage0 + 48 + 16},
      {"hotspot outside", [](Bytes& F) { F[6 + 4] = 4; }, CursorFault::kHotspotOutside, 10},
      {"a PNG that is no PNG",
       [&](Bytes& F) {
         // Replaces the second image with 14 bytes that start with the PNG signature and stop
         // inside the first chunk. The entry's size is set to match, so the directory check passes
         // and the PNG itself is what fails.
         F.resize(kImage1);
         F.insert(F.end(), pngHeadOnly.begin(), pngHeadOnly.end());
         Put32(F, 22 + 8, pngHeadOnly.size());
       },
       CursorFault::kDamagedPng, kImage1},
  };
  // ReadCurFile is also called with three arguments in this file, so a lambda pins down the
  // one-argument call.
  ExpectRefused(kGood, cases, [](const Bytes& F) { ReadCurFile(F); });
  // The undamaged file is accepted, which shows that the refusals above come from the damage.
  EXPECT_EQ(ReadCurFile(kGood).size(), 2u);
}

TEST(CurReader, ThePixelBudgetIsTakenBeforeAllocating) {
  // One pixel short of both images: 65536 + 4 - 1 = 65539. The first image leaves 3 and the second
  // needs 4.
  CursorPixelBudget budget(256 * 256 + 2 * 2 - 1);
  const Bytes file = CurFile(
      {{0, 0, 0, 0, BitmapImage(Solid(256, kRed))}, {2, 2, 0, 0, BitmapImage(Solid(2, kRed))}});
  try {
    // The 100 is a base added to reported offsets, as for a cursor file lying inside a larger one.
    // The expected offset is therefore 100 plus the second entry's image offset.
    ReadCurFile(file, 100, budget);
    ADD_FAILURE() << "accepted";
  } catch (const CursorReadError& e) {
    EXPECT_EQ(e.Fault(), CursorFault::kTooManyPixels) << e.what();
    EXPECT_EQ(e.Offset(), 100 + ReadU32(file.data() + 22 + 12)) << e.what();
  }
}

// ---- .ani ----

Bytes Chunk(const char* Id, const Bytes& Data, bool Pad = true) {
  Bytes out(Id, Id + 4);
  AppendU32(out, Data.size());
  out.insert(out.end(), Data.begin(), Data.end());
  if (Pad && Data.size() % 2 == 1) out.push_back(0);
  return out;
}

// The list holds copies of its parts, so a result can be assigned back to a variable that was one
// of them, as AniFile does.
Bytes Cat(std::initializer_list<Bytes> Parts) {
  Bytes out;
  for (const Bytes& part : Parts)
    out.insert(out.end(), part.begin(), part.end());
  return out;
}

Bytes Table(const std::vector<std::uint32_t>& Values) {
  Bytes out;
  for (std::uint32_t v : Values)
    AppendU32(out, v);
  return out;
}

// An animation: its frames (each a .cur), the anih fields, and "rate" / "seq " when not empty.
struct AniParts {
  // The frame count in the header comes from Frames. The step count comes from Seq, or from Frames
  // when Seq is empty; Rate does not affect it, so a Rate of another length makes a damaged file.
  std::vector<Bytes> Frames;
  std::uint32_t Jiffies = 6;
  std::vector<std::uint32_t> Rate, Seq;
  bool Pad = true;          // the pad byte after odd chunks
  std::uint32_t Flags = 0;  // 0: 1, or 3 with a "seq "
};

// The body of an "anih" chunk, nine 32-bit fields beginning with its own size of 36. The tests
// patch it by offset: frames at 4, steps at 8, flags at 32, each 8 further on from the start of
// the chunk.
Bytes AniHeader(std::uint32_t Frames, std::uint32_t Steps, std::uint32_t Jiffies,
                std::uint32_t Flags) {
  return Table({36, Frames, Steps, 0, 0, 0, 0, Jiffies, Flags});
}

// Writes "anih", "rate", "seq " and the frame list in that order inside a RIFF chunk of form ACON.
// Pad is passed on only for the icon chunks and the list, since the other inner chunks are whole
// 32-bit words and so even in length.
Bytes AniFile(const AniParts& P) {
  Bytes icons = {'f', 'r', 'a', 'm'};
  for (const Bytes& frame : P.Frames)
    icons = Cat({icons, Chunk("icon", frame, P.Pad)});
  const std::uint32_t steps = P.Seq.empty() ? P.Frames.size() : P.Seq.size();
  // Flag 1 says the frames are icon or cursor files, flag 2 that a "seq " chunk is present.
  const std::uint32_t flags = P.Flags ? P.Flags : P.Seq.empty() ? 1 : 3;
  Bytes body = Cat(
      {{'A', 'C', 'O', 'N'}, Chunk("anih", AniHeader(P.Frames.size(), steps, P.Jiffies, flags))});
  if (!P.Rate.empty()) body = Cat({body, Chunk("rate", Table(P.Rate))});
  if (!P.Seq.empty()) body = Cat({body, Chunk("seq ", Table(P.Seq))});
  body = Cat({body, Chunk("LIST", icons, P.Pad)});
  return Chunk("RIFF", body);
}

Bytes SolidCur(int Side, std::uint32_t Colour, int HotX, int HotY) {
  return CurFile({{Side, Side, HotX, HotY, BitmapImage(Solid(Side, Colour))}});
}

// A .cur whose one image is a PNG of Side x Side in Colour.
Bytes PngCur(int Side, std::uint32_t Colour, int HotX, int HotY) {
  TBitmap bitmap;
  bitmap.SetSize(Side, Side);
  for (int y = 0; y < Side; ++y)
    for (int x = 0; x < Side; ++x)
      bitmap.Canvas()->SetPixel(x, y, Colour);
  return CurFile({{Side, Side, HotX, HotY, SaveBitmapToPngBytes(bitmap)}});
}

// A .cur of odd size: bytes after its images are not looked at.
Bytes OddCur(int Side, std::uint32_t Colour) {
  Bytes file = SolidCur(Side, Colour, 0, 0);
  // At side 4 the file is 22 + 40 + 48 + 16 = 126 bytes, so one byte is added. The odd length is
  // what brings the pad byte of the icon chunk into play.
  if (file.size() % 2 == 0) file.push_back(0xEE);
  return file;
}

// Offset of the first match at or after From, or the file's size if there is none. It compares raw
// bytes and knows nothing of chunk boundaries, so data that happens to contain the id would match
// too.
std::size_t Find(const Bytes& F, const char* Id, std::size_t From = 0) {
  for (std::size_t i = From; i + 4 <= F.size(); ++i)
    if (std::memcmp(F.data() + i, Id, 4) == 0) return i;
  return F.size();
}

// Three frames told apart by side and colour, and five steps. Both lists go by step, not by frame:
// step 1 shows frame 2 for 2 jiffies, then step 2 shows it again for 3.
const AniParts kAnimation = {{SolidCur(2, kRed, 0, 1), PngCur(3, kGreen, 1, 2), OddCur(4, kBlue)},
                             6,
                             {1, 2, 3, 4, 5},
                             {0, 2, 2, 1, 0}};

TEST(AniReader, StepsShowTheirFramesForTheirRates) {
  for (bool pad : {true, false}) {
    SCOPED_TRACE(pad ? "odd chunks padded" : "odd chunks without their pad byte");
    AniParts parts = kAnimation;
    parts.Pad = pad;
    const Bytes file = AniFile(parts);
    const AniCursor ani = ReadAniFile(file);
    ASSERT_EQ(ani.Frames.size(), 3u);
    const std::uint32_t colours[] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF};
    const int sides[] = {2, 3, 4}, hotX[] = {0, 1, 0}, hotY[] = {1, 2, 0};
    for (int i = 0; i < 3; ++i) {
      // Fatal, since the next line takes the frame's first image.
      ASSERT_EQ(ani.Frames[i].size(), 1u);
      const CursorImage& image = ani.Frames[i][0];
      EXPECT_EQ(image.Picture.Width, sides[i]);
      EXPECT_EQ(image.Picture.Pixels, std::vector<std::uint32_t>(sides[i] * sides[i], colours[i]));
      EXPECT_EQ(image.Hotspot.X, hotX[i]);
      EXPECT_EQ(image.Hotspot.Y, hotY[i]);
    }
    std::vector<std::pair<std::size_t, std::uint32_t>> steps;
    for (const AniStep& step : ani.Steps)
      steps.emplace_back(step.Frame, step.Jiffies);
    EXPECT_EQ(steps, (std::vector<std::pair<std::size_t, std::uint32_t>>{
                         {0, 1}, {2, 2}, {2, 3}, {1, 4}, {0, 5}}));
  }
}

// An empty Rate or Seq leaves its chunk out. Without rates each step takes the header's 6 jiffies;
// without a sequence the steps are frames 0, 1, 2 in order.
TEST(AniReader, WithoutRateOrSequence) {
  struct Case {
    const char* Name;
    std::vector<std::uint32_t> Rate, Seq;
    std::vector<std::pair<std::size_t, std::uint32_t>> Steps;
  };
  const Case cases[] = {
      {"neither: every frame once, at the header's rate", {}, {}, {{0, 6}, {1, 6}, {2, 6}}},
      {"rate only", {9, 8, 7}, {}, {{0, 9}, {1, 8}, {2, 7}}},
      {"sequence only", {}, {1, 1, 0, 2}, {{1, 6}, {1, 6}, {0, 6}, {2, 6}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    AniParts parts = kAnimation;
    parts.Rate = c.Rate;
    parts.Seq = c.Seq;
    std::vector<std::pair<std::size_t, std::uint32_t>> steps;
    // Looping over a data member of the returned object keeps the whole temporary alive until the
    // loop ends.
    for (const AniStep& step : ReadAniFile(AniFile(parts)).Steps)
      steps.emplace_back(step.Frame, step.Jiffies);
    EXPECT_EQ(steps, c.Steps);
  }
}

// The middle frame becomes a type 1 file, so its hotspot is the centre, 6 / 2 = 3, and not the
// zeros in its entry.
TEST(AniReader, AFrameMayBeAnIcon) {
  AniParts parts = kAnimation;
  parts.Frames[1] = CurFile({{6, 6, 0, 0, BitmapImage(Solid(6, kGreen))}}, 1);
  const AniCursor ani = ReadAniFile(AniFile(parts));
  ASSERT_EQ(ani.Frames.size(), 3u);
  EXPECT_EQ(ani.Frames[1][0].Picture.Width, 6);
  EXPECT_EQ(ani.Frames[1][0].Hotspot.X, 3);
  EXPECT_EQ(ani.Frames[1][0].Hotspot.Y, 3);
}

TEST(AniReader, ARiffSizeThatDisagreesWithTheFile) {
  const Bytes good = AniFile(kAnimation);
  struct Case {
    const char* Name;
    std::uint32_t RiffSize;
    Bytes After;
  };
  // The second case's size is exact, leaving out the 8 bytes of id and size. Read as a chunk, the
  // nine bytes after it would have the size 0x08070605, far past the end, so the file is accepted
  // only if they are ignored.
  const Case cases[] = {
      {"past the end: the chunks run to the file's end", 0xFFFFFFF0, {}},
      {"short of the end: bytes after it are not chunks",
       std::uint32_t(good.size() - 8),
       {1, 2, 3, 4, 5, 6, 7, 8, 9}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    Bytes file = Cat({good, c.After});
    PutU32(file, 4, c.RiffSize);
    EXPECT_EQ(ReadAniFile(file).Steps.size(), 5u);
  }
}

TEST(AniReader, DamagedFilesAreRefusedByName) {
  const Bytes good = AniFile(kAnimation);
  // Offsets of the chunk ids; a chunk's size field is 4 further on and its data 8.
  const std::size_t anih = Find(good, "anih"), rate = Find(good, "rate"), seq = Find(good, "seq ");
  const std::size_t list = Find(good, "LIST"), icon0 = Find(good, "icon"),
                    icon1 = Find(good, "icon", icon0 + 4), icon2 = Find(good, "icon", icon1 + 4);
  // The PNG frame's image, and the size field of its .cur entry.
  const std::size_t png = Find(good, "\x89PNG"), pngSize = icon1 + 8 + 6 + 8;
  // Four rates against the five steps that Seq gives.
  AniParts parts = kAnimation;
  parts.Rate = {1, 2, 3, 4};
  const Bytes shortRate = AniFile(parts);
  // Six steps counted, six rates, five sequence entries.
  parts.Rate = {1, 2, 3, 4, 5, 6};
  Bytes shortSeq = AniFile(parts);
  // Raises the step count from 5 to 6. With six rates present the rate chunk is long enough, so
  // the sequence is the one that falls short.
  PutU32(shortSeq, Find(shortSeq, "anih") + 8 + 8, 6);
  // Offsets inside a frame are expected as positions in the whole .ani file, not in the frame. A
  // missing header or frame list is reported at 12, where the first chunk starts. A frame count of
  // 4 is reported at the list, but one too large for the list to hold is reported at the count
  // itself.
  const DamageCase cases[] = {
      {"not RIFF", [](Bytes& F) { F[0] = 'X'; }, CursorFault::kNotAniFile, 0},
      {"RIFF of another form", [](Bytes& F) { F[8] = 'W'; }, CursorFault::kNotAniFile, 0},
      {"no header", [&](Bytes& F) { F[anih] = 'x'; }, CursorFault::kNoAniHeader, 12},
      {"header of 0 bytes", [&](Bytes& F) { PutU32(F, anih + 4, 0); }, CursorFault::kBadAniHeader,
       anih},
      {"header cut", [&](Bytes& F) { F.resize(anih + 20); }, CursorFault::kChunkTruncated, anih},
      {"raw bitmap frames", [&](Bytes& F) { F[anih + 8 + 32] = 2; }, CursorFault::kRawAniFrames,
       anih + 40},
      {"0 frames", [&](Bytes& F) { PutU32(F, anih + 8 + 4, 0); }, CursorFault::kNoFrames,
       anih + 12},
      {"0 steps", [&](Bytes& F) { PutU32(F, anih + 8 + 8, 0); }, CursorFault::kNoSteps, anih + 16},
      {"more frames counted than listed", [&](Bytes& F) { PutU32(F, anih + 8 + 4, 4); },
       CursorFault::kFrameCountMismatch, list},
      {"more frames than the list can hold", [&](Bytes& F) { PutU32(F, anih + 8 + 4, 0xFFFFFF); },
       CursorFault::kFrameCountMismatch, anih + 12},
      {"more steps than the limit", [&](Bytes& F) { PutU32(F, anih + 8 + 8, 70000); },
       CursorFault::kTooManySteps, anih + 16},
      {"rate of fewer entries than steps", [&](Bytes& F) { F = shortRate; },
       CursorFault::kRateTruncated, Find(shortRate, "rate")},
      {"sequence of fewer entries than steps", [&](Bytes& F) { F = shortSeq; },
       CursorFault::kSequenceTruncated, Find(shortSeq, "seq ")},
      {"a step past the frames", [&](Bytes& F) { PutU32(F, seq + 8 + 12, 3); },
       CursorFault::kStepPastFrames, seq + 8 + 12},
      {"rate chunk past the end", [&](Bytes& F) { PutU32(F, rate + 4, 0x10000); },
       CursorFault::kChunkTruncated, rate},
      {"no frame list", [&](Bytes& F) { F[list + 8] = 'F'; }, CursorFault::kNoFrames, 12},
      {"frame list cut", [&](Bytes& F) { F.resize(icon2 + 20); }, CursorFault::kChunkTruncated,
       list},
      {"icon chunk past its list", [&](Bytes& F) { PutU32(F, icon2 + 4, 0x1000); },
       CursorFault::kChunkTruncated, icon2},
      {"a frame that is no icon chunk", [&](Bytes& F) { F[icon1] = 'I'; },
       CursorFault::kNotIconChunk, icon1},
      {"a frame that is no cursor file", [&](Bytes& F) { F[icon0 + 8 + 2] = 7; },
       CursorFault::kNotCursorFile, icon0 + 8},
      {"a cursor entry past its frame", [&](Bytes& F) { PutU32(F, icon0 + 8 + 6 + 12, 0x100); },
       CursorFault::kEntryPastFile, icon0 + 8 + 6 + 8},
      {"a PNG frame that is no PNG", [&](Bytes& F) { PutU32(F, pngSize, 16); },
       CursorFault::kDamagedPng, png},
  };
  ExpectRefused(good, cases, [](const Bytes& F) { ReadAniFile(F); });
}

// ---- X cursor files ----

constexpr std::uint32_t kXImage = 0xFFFD0002, kXComment = 0xFFFE0001;

// One chunk of an X cursor file: an image (Nominal, Width x Height, its hotspot, delay and
// premultiplied pixels) or a comment.
struct XChunk {
  // For an image Subtype is the nominal size; for a comment it is 1. Both are written twice, in
  // the table and in the chunk's header, and must agree.
  std::uint32_t Type, Subtype;
  Bytes Body;  // after the 16 bytes of the chunk's header
};

// The five fields take 20 bytes, so with the chunk's 16 the pixels start at 36. Width * Height is
// not checked against the number of Pixels.
XChunk XImage(std::uint32_t Nominal, std::uint32_t Width, std::uint32_t Height, std::uint32_t HotX,
              std::uint32_t HotY, std::uint32_t Delay, const std::vector<std::uint32_t>& Pixels) {
  return {kXImage, Nominal, Cat({Table({Width, Height, HotX, HotY, Delay}), Table(Pixels)})};
}

XChunk XComment(const std::string& Text) {
  Bytes body;
  AppendU32(body, Text.size());
  body.insert(body.end(), Text.begin(), Text.end());
  return {kXComment, 1, body};
}

// Writes a 16-byte header, a table of 12 bytes an entry (type, subtype, position), then the chunks
// in the same order.
Bytes XcursorFile(const std::vector<XChunk>& Chunks) {
  Bytes out = {'X', 'c', 'u', 'r'};
  for (std::uint32_t v : {16u, 0x10000u, std::uint32_t(Chunks.size())})
    AppendU32(out, v);
  // Position of the next chunk. Nothing is aligned: after a one-letter comment of 16 + 5 bytes the
  // next chunk starts at an odd offset.
  std::uint32_t at = 16 + 12 * Chunks.size();
  for (const XChunk& c : Chunks) {
    for (std::uint32_t v : {c.Type, c.Subtype, at})
      AppendU32(out, v);
    at += 16 + c.Body.size();
  }
  for (const XChunk& c : Chunks) {
    // The header size takes in the fields before the data: 16 + 20 for an image, 16 + 4 for a
    // comment's length.
    const std::uint32_t header = c.Type == kXImage ? 36 : 20;
    out = Cat({out, Table({header, c.Type, c.Subtype, 1}), c.Body});
  }
  return out;
}

TEST(XcursorReader, ImagesInTableOrderCommentsSkipped) {
  // Premultiplied: half-transparent red, a quarter-transparent grey, transparent, opaque blue.
  const Bytes file = XcursorFile(
      {XComment("made here"), XImage(32, 2, 2, 1, 0, 40, {0x80800000, 0x40202020, 0, 0xFF0000FF}),
       XComment("another"), XImage(16, 1, 1, 1, 1, 0, {0xFF00FF00})});
  const std::vector<XcursorFileImage> images = ReadXcursorFile(file);
  ASSERT_EQ(images.size(), 2u);
  EXPECT_EQ(images[0].NominalSize, 32u);
  EXPECT_EQ(images[0].DelayMs, 40u);
  EXPECT_EQ(images[0].Image.Hotspot.X, 1);
  EXPECT_EQ(images[0].Image.Hotspot.Y, 0);
  // The colours are divided by their alpha again: 0x80 at alpha 0x80 becomes 0xFF, and 0x20 at
  // alpha 0x40 gives 32 * 255 / 64 = 127.5, rounded up to 0x80. Alpha 0 gives 0.
  EXPECT_EQ(images[0].Image.Picture.Pixels,
            (std::vector<std::uint32_t>{0x80FF0000, 0x40808080, 0, 0xFF0000FF}));
  // A hotspot on the far edge (X takes it) is the last pixel.
  EXPECT_EQ(images[1].NominalSize, 16u);
  EXPECT_EQ(images[1].Image.Hotspot.X, 0);
  EXPECT_EQ(images[1].Image.Hotspot.Y, 0);
  EXPECT_EQ(images[1].Image.Picture.Pixels, std::vector<std::uint32_t>{0xFF00FF00});
}

TEST(XcursorReader, DamagedFilesAreRefusedByName) {
  const Bytes good = XcursorFile(
      {XComment("c"), XImage(24, 2, 2, 0, 0, 0, {1u << 24, 2u << 24, 3u << 24, 4u << 24})});
  // Here 61. From this point the subtype is at 8, width at 16, height at 20, the hotspot's X at 24
  // and the pixels at 36.
  const std::size_t image = 16 + 2 * 12 + 16 + 5;  // after the comment's chunk
  // A side of 32767 is still allowed and 32768 is not. 32767 x 32767 pixels need 4294705156 bytes,
  // just under 2^32, so that case must fail on the file's length. The hotspot case uses 3 on a
  // picture 2 wide, because 2 would be the far edge, which is accepted.
  const DamageCase cases[] = {
      {"no magic", [](Bytes& F) { F[0] = 'x'; }, CursorFault::kNotXcursorFile, 0},
      {"cut in the header", [](Bytes& F) { F.resize(10); }, CursorFault::kBadXcursorHeader, 0},
      {"header of 8 bytes", [](Bytes& F) { PutU32(F, 4, 8); }, CursorFault::kBadXcursorHeader, 4},
      {"header past the file", [](Bytes& F) { PutU32(F, 4, 1u << 20); },
       CursorFault::kBadXcursorHeader, 4},
      {"table past the file", [](Bytes& F) { PutU32(F, 12, 1000); }, CursorFault::kTocTruncated,
       16},
      {"too many table entries", [](Bytes& F) { PutU32(F, 12, 0x7FFFFFFF); },
       CursorFault::kTooManyTocEntries, 12},
      {"image chunk past the file", [](Bytes& F) { PutU32(F, 16 + 12 + 8, 1u << 20); },
       CursorFault::kXcursorChunkPastFile, 36},
      {"chunk of another size than listed", [&](Bytes& F) { PutU32(F, image + 8, 25); },
       CursorFault::kXcursorChunkMismatch, image + 4},
      {"image header of 20 bytes", [&](Bytes& F) { PutU32(F, image, 20); },
       CursorFault::kBadXcursorImage, image},
      {"width 0", [&](Bytes& F) { PutU32(F, image + 16, 0); }, CursorFault::kBadXcursorImage,
       image + 16},
      {"32768 high", [&](Bytes& F) { PutU32(F, image + 20, 32768); }, CursorFault::kBadXcursorImage,
       image + 16},
      {"32767 x 32767 in a small file",
       [&](Bytes& F) {
         PutU32(F, image + 16, 32767);
         PutU32(F, image + 20, 32767);
       },
       CursorFault::kXcursorChunkPastFile, image + 16},
      {"pixels cut", [](Bytes& F) { F.pop_back(); }, CursorFault::kXcursorChunkPastFile,
       image + 16},
      {"hotspot past the image", [&](Bytes& F) { PutU32(F, image + 24, 3); },
       CursorFault::kHotspotOutside, image + 24},
      {"only a comment", [](Bytes& F) { PutU32(F, 12, 1); }, CursorFault::kNoXcursorImages, 12},
  };
  ExpectRefused(good, cases, [](const Bytes& F) { ReadXcursorFile(F); });
  // The comment chunk does not count as an image, so the undamaged file yields one.
  EXPECT_EQ(ReadXcursorFile(good).size(), 1u);
}

TEST(CursorReaders, EachFileIsKnownByItsFirstBytes) {
  struct Case {
    const char* Name;
    Bytes File;
    bool Cur, Ani, Xcursor;
  };
  // An icon counts as a .cur file. RIFF alone does not make an animation, as the form after the
  // size must match too, and three bytes that begin like a cursor are not enough.
  const Case cases[] = {
      {"cursor", SolidCur(2, kRed, 0, 0), true, false, false},
      {"icon", CurFile({{2, 2, 0, 0, BitmapImage(Solid(2, kRed))}}, 1), true, false, false},
      {"animation", AniFile(kAnimation), false, true, false},
      {"X cursor", XcursorFile({XImage(1, 1, 1, 0, 0, 0, {0})}), false, false, true},
      {"RIFF of another form",
       {'R', 'I', 'F', 'F', 4, 0, 0, 0, 'W', 'A', 'V', 'E'},
       false,
       false,
       false},
      {"too short", {0, 0, 2}, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    // All three checks run on each file, so one that matches two formats fails as well.
    EXPECT_EQ(LooksLikeCurFile(c.File), c.Cur);
    EXPECT_EQ(LooksLikeAniFile(c.File), c.Ani);
    EXPECT_EQ(LooksLikeXcursorFile(c.File), c.Xcursor);
  }
}

}  // namespace
