// From a shape file and a frame index to the frame's pixels: the one place that looks a frame
// up, sizes and clears the decode buffer, decompresses and expands the pixel stream.
//
// The frame index is brought into range first (BringFrameIndexIntoRange: past the last frame
// means frame 0, then a negative index means the last frame), so every index names a frame of
// a file that has any.
//
// Decode buffer: StreamLength + kPixelStreamPadding bytes, all zero before decoding, so bytes
// that the decompressor does not write (a copy from a position not yet written, or everything
// after an early end command) read as 0, and at least kPixelStreamPadding zero bytes follow
// the bytes written. Nothing reads past the buffer. Expanding the stream to indices reads as
// far as the frame's pixels need: past the bytes written every pixel is index 0.
//
// Plain C++ without threads or files: the same code runs in a WebAssembly build.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "shape/frame_decompressor.h"
#include "shape/shape_file.h"

// The frame that `FrameIndex` selects among `FrameCount` frames: an index past the last frame
// selects frame 0, then a negative one selects the last frame. No modulo.
std::int32_t BringFrameIndexIntoRange(std::int32_t FrameIndex, int FrameCount);

enum class FrameStatus : std::uint8_t {
  Ok,
  NoFrames,             // the shape file holds no frames, so no index names one
  TableEntryOutside,    // the offset table entry lies past the end of the image
  RecordHeaderOutside,  // the 10-byte record header reaches past the end of the image
  DamagedData,          // the compressed data is damaged: see Decoded
  NoMemory,             // no memory for the decode buffer or the indices
};

// What one call found. Width, Height and StreamLength are valid once the record was read
// (every status but NoFrames, TableEntryOutside and RecordHeaderOutside).
struct FrameResult {
  FrameStatus Status = FrameStatus::NoFrames;
  std::int32_t Index = 0;  // the frame looked up, after bringing the index into range
  int Width = 0;
  int Height = 0;
  std::size_t StreamLength = 0;
  DecodeResult Decoded;  // the decompressor's result, when it ran

  bool Ok() const { return Status == FrameStatus::Ok; }
};

// A frame's bytes held by a FrameDecoder: valid until its next call.
struct FrameView : FrameResult {
  std::span<const std::uint8_t> Bytes;
};

// A frame's bytes owned by the result, for one-off use.
struct FrameBytes : FrameResult {
  std::vector<std::uint8_t> Bytes;
};

// What went wrong, as the failure report shows it: "frame record lies past the end of the
// file", "back copy reaches before the output at source offset 17". "ok" for a frame that is Ok.
std::string DescribeFrameFailure(const FrameResult& Result);

// Stream bytes after the bytes written that are always there and always 0.
inline constexpr std::size_t kPixelStreamPadding = 16;

// Whether a frame of width or height 0, which has no pixels, is decompressed all the same.
enum class EmptyFrame : bool { Decode, Skip };

// Decodes frames into buffers that it keeps between calls, so that showing frame after frame
// allocates only when a frame needs more room than any before it.
class FrameDecoder {
 public:
  // The frame's pixel stream: the Decoded.Written bytes that the decompressor wrote (limit
  // StreamLength), followed in memory by at least kPixelStreamPadding zero bytes. A frame of
  // width or height 0 is decoded too, unless `Empty` says Skip (then it is Ok with no bytes).
  // On DamagedData, Bytes holds what was written before the damage.
  FrameView Stream(const FileImage& ShapeFile, std::int32_t FrameIndex,
                   EmptyFrame Empty = EmptyFrame::Decode);

  // The frame's Width x Height palette indices, row-major. A frame of width or height 0 is Ok
  // with no bytes and is not decompressed.
  FrameView Indices(const FileImage& ShapeFile, std::int32_t FrameIndex);

 private:
  struct Buffer {
    std::unique_ptr<std::uint8_t[]> Bytes;
    std::size_t Size = 0;
    // Room for `Needed` bytes; false when no memory is left for them.
    bool Reserve(std::size_t Needed);
  };
  FrameResult Decode(const FileImage& ShapeFile, std::int32_t FrameIndex, EmptyFrame Empty);
  Buffer stream_;
  Buffer indices_;
};

// FrameDecoder's Stream and Indices for one frame, the bytes copied out (NoMemory when there
// is no room for the copy).
FrameBytes DecodeFrameStream(const FileImage& ShapeFile, std::int32_t FrameIndex);
FrameBytes DecodeFrameIndices(const FileImage& ShapeFile, std::int32_t FrameIndex);

// Walks a pixel stream over a frame of `Pixels` pixels in row-major order, calling
// `Out.Zeros(Position, Count)` for pixels of index 0 and `Out.Singles(Position, Bytes, Count)`
// for pixels whose indices are the `Count` stream bytes at `Bytes` (none of them 0). Together
// the calls cover positions 0 ... Pixels - 1 once each, in order; a zero run goes on across
// rows, and past the end of the stream every pixel is index 0. `Stream` holds `Size` bytes
// followed by kPixelStreamPadding zero bytes, as FrameDecoder::Stream gives it; the walk reads
// whole words there but never past them.
template <class Sink>
void ExpandPixelStream(const std::uint8_t* Stream, std::size_t Size, std::size_t Pixels,
                       Sink& Out) {
  const std::uint8_t* p = Stream;  // the next byte to take; never past `end`
  const std::uint8_t* const end = Stream + Size;
  std::size_t at = 0;
  while (at < Pixels) {
    const std::size_t left = Pixels - at;
    if (*p != 0) {
      // Single pixels up to the next 0, found a word at a time: at the latest the 0 at `end`,
      // so no word starts past it and each ends inside the padding.
      std::size_t count = 0;
      for (;;) {
        std::uint64_t word;
        std::memcpy(&word, p + count, sizeof word);
        if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap64(word);
        // The lowest byte that is 0 sets its top bit here, and no byte below it does.
        const std::uint64_t zeros = (word - 0x0101010101010101u) & ~word & 0x8080808080808080u;
        if (zeros != 0) {
          count += static_cast<std::size_t>(std::countr_zero(zeros)) / 8;
          break;
        }
        count += sizeof word;
      }
      count = std::min(count, left);
      Out.Singles(at, p, count);
      at += count;
      p += count;
      continue;
    }
    if (p == end) {
      Out.Zeros(at, left);  // past the stream every item is a zero run
      return;
    }
    // A zero run of count c paints c pixels, one when c is 0. A 0 in the stream's last byte
    // takes its count from past the end: 0.
    const bool hasCount = p + 1 < end;
    const std::size_t run = hasCount && p[1] != 0 ? p[1] : 1;
    p += hasCount ? 2 : 1;
    const std::size_t count = std::min(run, left);
    Out.Zeros(at, count);
    at += count;
  }
}
