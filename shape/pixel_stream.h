// The pixel stream: what a frame's compressed data expands to, and what the renderer paints.
//
// A byte 1-255 is one pixel of that palette index; a 0 followed by a count c is c pixels of
// index 0 (one pixel when c is 0). Pixels go in row-major order, and a zero run goes on across
// the end of a row. A stream is at most kMaxStreamLength bytes (the record's StreamLength);
// past its end every pixel is index 0.
//
// This header holds the rule's every part: the encoder (indices to stream), the expander
// (stream to pixels) and the zero padding the expander reads into.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

#include "shape/format.h"

// The longest zero run one pair holds: its count byte.
inline constexpr std::size_t kMaxZeroRun = 255;

// Stream bytes after the bytes written that are always there and always 0.
inline constexpr std::size_t kPixelStreamPadding = 16;

// Palette indices of a frame, row-major, Width * Height of them -> its pixel stream: indices
// 1-255 as themselves, index 0 as zero runs (0, count 1-255) that go on across rows.
std::vector<std::uint8_t> EncodePixelStream(std::span<const std::uint8_t> Indices);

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
        const std::uint64_t word = ReadU64(p + count);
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
