// Reading the cursor files people already have: .cur (and .ico), .ani and X cursor files, from
// bytes in memory, with no outside library but the build's PNG decoder.
//
// .cur / .ico:
//   ICONDIR        reserved 0, type 2 (a cursor; 1, an icon, is read too), the entry count
//   ICONDIRENTRY   16 bytes each: width and height (a byte each, 0 meaning 256), colours,
//                  reserved, the hotspot's x and y (16 bits each; an icon's planes and bit
//                  count instead), the image's size and its file offset
//   an image       a PNG file, or a BITMAPINFOHEADER (40 bytes or more) with the height doubled,
//                  1, 4 or 8 bits a pixel with a palette of blue, green, red, unused, or 24 or 32
//                  bits of blue, green, red (, alpha), uncompressed rows bottom-up padded to 32
//                  bits, then the AND mask, 1 bit a pixel, set where the pixel is transparent
//
// .ani (RIFF: each chunk a 4-byte id, a 32-bit size, the data, padded to an even size):
//   RIFF "ACON"
//     "anih"       36 bytes or more: its size, the frame count, the step count, width, height,
//                  bit count, planes, the display rate in jiffies of 1/60 s, flags (1: the frames
//                  are cursor or icon files, 2: a "seq " chunk orders them)
//     "rate"       optional: a rate in jiffies a step
//     "seq "       optional: the frame that each step shows
//     LIST "fram"  the frames: "icon" chunks, each a .cur or .ico file
//   Other chunks are skipped. The RIFF size bounds the chunks when it ends within the file, the
//   file's end when it runs past it. After an odd chunk the next one starts after the pad byte,
//   unless it fits better right after the data (writers that leave the pad out): there a chunk
//   of a known id, or the end, where after the pad byte none fits or one of an unknown id.
//
// Every picture comes out as straight-alpha 0xAARRGGBB, a fully transparent pixel as 0. The
// image's own header gives its size (the entry's bytes are nominal). Limits: sides of 1 to
// kMaxWindowsCursorSide, and at most kMaxCursorReadPixels pixels in all in one read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "cursor/cursor_writer.h"

// Why a cursor file is refused: one value a distinct fault, each with a short name.
enum class CursorFault {
  // .cur / .ico
  kNotCursorFile,       // no ICONDIR of a cursor or an icon
  kNoImages,            // an entry count of 0
  kDirectoryTruncated,  // the entries run past the file
  kEntryEmpty,          // an image of 0 bytes
  kEntryPastFile,       // an image's bytes run past the file
  kImageHeaderTruncated,
  kUnsupportedHeader,  // a bitmap header of another size than BITMAPINFOHEADER's or larger
  kBadImageSize,       // a side of 0, negative, or a height that is not doubled
  kImageTooLarge,      // a side over kMaxWindowsCursorSide
  kUnsupportedBits,    // bits a pixel other than 1, 4, 8, 24, 32
  kUnsupportedCompression,
  kPaletteTruncated,
  kPixelsTruncated,
  kMaskTruncated,
  kColourPastPalette,  // a pixel's index past the palette's colours
  kHotspotOutside,
  kDamagedPng,
  kTooManyPixels,  // more than kMaxCursorReadPixels in one read
  // .ani
  kNotAniFile,          // no RIFF "ACON"
  kChunkTruncated,      // a chunk's header or data runs past its list
  kNoAniHeader,         // no "anih" before the frames
  kBadAniHeader,        // an "anih" of another size than 36 bytes
  kNoFrames,            // a frame count of 0, or no LIST "fram"
  kFrameCountMismatch,  // "anih" counts other frames than LIST "fram" holds
  kNotIconChunk,        // a chunk in LIST "fram" that is no "icon"
  kNoSteps,             // a step count of 0
  kRateTruncated,       // a "rate" of fewer entries than steps
  kSequenceTruncated,   // a "seq " of fewer entries than steps
  kStepPastFrames,      // a "seq " entry naming a frame that is not there
  kTooManySteps,        // more than kMaxAniSteps
  kRawAniFrames,        // raw bitmap frames rather than cursor files ("anih" flag 1 unset)
  // X cursor files
  kNotXcursorFile,    // no "Xcur" header
  kBadXcursorHeader,  // a header length under 16 bytes, or past the file
  kTocTruncated,      // the table of contents runs past the file
  kTooManyTocEntries,
  kXcursorChunkPastFile,
  kXcursorChunkMismatch,  // a chunk whose type or subtype is not its table entry's
  kBadXcursorImage,       // an image header under 36 bytes, a side of 0 or over 32767
  kNoXcursorImages,
};

// The fault's short name: "entry past the file".
const char* CursorFaultName(CursorFault Fault);

// A refused cursor file: the fault, the byte of the file where it was found, and a sentence
// ("entry past the file at byte 6: an image of 4000 bytes at 22 in a file of 300").
class CursorReadError : public std::runtime_error {
 public:
  CursorReadError(CursorFault Fault, std::uint64_t Offset, const std::string& Detail);
  CursorFault Fault() const { return Fault_; }
  std::uint64_t Offset() const { return Offset_; }

 private:
  CursorFault Fault_;
  std::uint64_t Offset_;
};

// The pixels of one read, in all: the pictures of a file must fit in memory together.
inline constexpr std::uint64_t kMaxCursorReadPixels = std::uint64_t{1} << 26;

// One picture of a cursor file and its hotspot.
struct CursorImage {
  CursorPicture Picture;
  CursorHotspot Hotspot;
};

// What is left of a read's pixel budget: every picture takes its share before it is allocated.
class CursorPixelBudget {
 public:
  explicit CursorPixelBudget(std::uint64_t Pixels = kMaxCursorReadPixels) : Left_(Pixels) {}
  // Takes Width x Height pixels, or throws kTooManyPixels at Offset.
  void Take(std::uint64_t Width, std::uint64_t Height, std::uint64_t Offset);

 private:
  std::uint64_t Left_;
};

// The pictures of a .cur (or .ico) file, in the order of its entries. An icon's hotspot is its
// picture's centre. Throws CursorReadError; `Base` is added to the offsets it names (the file's
// place in a larger one).
std::vector<CursorImage> ReadCurFile(std::span<const std::uint8_t> File, std::uint64_t Base = 0);
std::vector<CursorImage> ReadCurFile(std::span<const std::uint8_t> File, std::uint64_t Base,
                                     CursorPixelBudget& Budget);

// True when File starts as a .cur or .ico file does.
bool LooksLikeCurFile(std::span<const std::uint8_t> File);

// The most steps an animation may have.
inline constexpr std::size_t kMaxAniSteps = 65535;

// What an .ani file shows: its frames, each the pictures of one .cur or .ico file, and its
// steps in order, each a frame and how long it shows. A frame shown at several steps is read
// once.
struct AniStep {
  std::size_t Frame = 0;
  std::uint32_t Jiffies = 0;
};
struct AniCursor {
  std::vector<std::vector<CursorImage>> Frames;
  std::vector<AniStep> Steps;
};

// Reads an .ani file. Throws CursorReadError.
AniCursor ReadAniFile(std::span<const std::uint8_t> File);

// True when File starts as an .ani file does: RIFF ... ACON.
bool LooksLikeAniFile(std::span<const std::uint8_t> File);

// X cursor files (little-endian 32-bit fields):
//   header         "Xcur", its length in bytes (16 or more), version, the entry count
//   table          at the header's length, an entry a chunk: type, subtype, position
//   chunk          at its position: its header's length, type and subtype (its table entry's),
//                  version; then for an image (type 0xFFFD0002, subtype its nominal size, a
//                  header of 36 bytes or more): width and height (1 to 32767), the hotspot, the
//                  delay in ms, then width x height pixels of premultiplied 0xAARRGGBB after the
//                  chunk's header
// Comments (type 0xFFFE0001) and chunks of other types are skipped. Images come in table order,
// each with straight alpha, its colour divided by its alpha and rounded to the nearest.
inline constexpr int kMaxXcursorSide = 32767;
inline constexpr std::uint32_t kMaxXcursorTocEntries = 0x10000;

struct XcursorFileImage {
  CursorImage Image;
  std::uint32_t NominalSize = 0;
  std::uint32_t DelayMs = 0;
};

// Reads an X cursor file. Throws CursorReadError.
std::vector<XcursorFileImage> ReadXcursorFile(std::span<const std::uint8_t> File);

// True when File starts as an X cursor file does ("Xcur").
bool LooksLikeXcursorFile(std::span<const std::uint8_t> File);
