// The frame renderer as a template over the bitmap type, so that the per-pixel canvas call is a
// plain inlinable call for our own TBitmap, and tests can paint into a bitmap that fails on
// purpose. DrawFrame (frame_renderer.h) is DrawFrameInto instantiated with TBitmap.
//
// The bitmap type needs SetSize(int Width, int Height) and Canvas(), returning a pointer to a
// surface with SetPixel(int X, int Y, TColor Color).
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <exception>
#include <limits>
#include <memory>
#include <new>
#include <optional>
#include <string>

#include "shape/frame_decompressor.h"
#include "shape/frame_renderer.h"
#include "shape/shape_file.h"

namespace frame_renderer_detail {

// Sets pixels X ... X + Count - 1 of row Y to `Color`, in that order; four calls an iteration,
// so that the loop's own test is made once for four pixels.
template <class Canvas>
inline void PaintRun(Canvas* Surface, int X, int Y, int Count, TColor Color) {
  int x = X;
  const int stop = X + Count;
  for (; stop - x >= 4; x += 4) {
    Surface->SetPixel(x, Y, Color);
    Surface->SetPixel(x + 1, Y, Color);
    Surface->SetPixel(x + 2, Y, Color);
    Surface->SetPixel(x + 3, Y, Color);
  }
  for (; x < stop; ++x)
    Surface->SetPixel(x, Y, Color);
}

// Whether one of the four bytes at `At` is 0.
inline bool HasZeroByte(const std::uint8_t* At) {
  std::uint32_t v;
  std::memcpy(&v, At, sizeof v);
  return ((v - 0x01010101u) & ~v & 0x80808080u) != 0;
}

// Walks the pixel stream in `Stream` (`Size` bytes, followed by one 0 byte that stops a stretch
// of single pixels without a bounds check per byte) and sets each of the Width x Height pixels
// once, row by row. Past the end of the stream every byte reads as 0, so a stream that ends early
// paints the rest of the frame in palette index 0; nothing past the 0 byte is ever read.
template <class Canvas>
void PaintPixelStream(const std::uint8_t* Stream, std::size_t Size, int Width, int Height,
                      const TColor* Palette, Canvas* Surface) {
  const TColor zeroColor = Palette[0];
  const std::uint8_t* p = Stream;  // the next byte to take; never past `end`
  const std::uint8_t* const end = Stream + Size;

  int run = 0;  // pixels still owed to the current zero run; carried across rows
  for (int y = 0; y < Height; ++y) {
    int x = 0;
    while (x < Width) {
      if (run > 0) {
        // The run goes on: paint as much of it as this row holds.
        const int count = run < Width - x ? run : Width - x;
        run -= count;
        PaintRun(Surface, x, y, count, zeroColor);
        x += count;
        continue;
      }
      if (*p != 0) {
        // Single pixels up to the next 0 (at the latest the one at `end`) or the row's end:
        // four at a time while four bytes of the stream are left and none of them is 0.
        const std::ptrdiff_t room = std::min<std::ptrdiff_t>(Width - x, end - p);
        if (room >= 4 && !HasZeroByte(p)) {
          const std::uint8_t* const last = p + (room - 4);  // the last start of four bytes
          do {
            Surface->SetPixel(x, y, Palette[p[0]]);
            Surface->SetPixel(x + 1, y, Palette[p[1]]);
            Surface->SetPixel(x + 2, y, Palette[p[2]]);
            Surface->SetPixel(x + 3, y, Palette[p[3]]);
            x += 4;
            p += 4;
          } while (p <= last && !HasZeroByte(p));
        }
        for (std::uint8_t b = *p; b != 0 && x < Width; b = *++p) {
          Surface->SetPixel(x, y, Palette[b]);
          ++x;
        }
        continue;
      }
      if (p == end) {
        // Past the stream every item reads as a zero run of count 0: the rest is index 0.
        run = std::numeric_limits<int>::max();
        continue;
      }
      // A zero run of count c paints c pixels, one when c is 0. A 0 in the stream's last byte
      // takes its count from past the end: 0.
      const bool hasCount = p + 1 < end;
      run = hasCount && p[1] != 0 ? p[1] : 1;
      p += hasCount ? 2 : 1;
    }
  }
}

// Why a frame failed: a fixed text, or one built at run time.
struct Failure {
  const char* Fixed = nullptr;
  std::string Text;

  std::string_view Reason() const { return Fixed ? std::string_view(Fixed) : Text; }
};

}  // namespace frame_renderer_detail

template <class Bitmap>
void DrawFrameInto(const FileImage* ShapeFile, const TColor* Palette, std::int32_t FrameIndex,
                   Bitmap& Target, const FrameFailureReport& Report) {
  using frame_renderer_detail::Failure;
  if (!Palette || !ShapeFile) return;

  const int frameCount = GetFrameCount(ShapeFile);
  const std::int32_t index = BringFrameIndexIntoRange(FrameIndex, frameCount);

  // Not guarded: a failure to empty the bitmap passes to the caller.
  Target.SetSize(0, 0);

  std::optional<Failure> failure;
  try {
    // No frame to name: the offset table has no entry to read.
    if (frameCount == 0) return;

    const FrameRecord record = LookUpFrame(*ShapeFile, index);
    if (!record.Ok()) {
      failure = Failure{DescribeFrameLookupStatus(record.Status), {}};
    } else if (record.Width != 0 && record.Height != 0) {
      const int width = record.Width;
      const int height = record.Height;
      // Room for every pixel and for every byte the decompressor may write, zero-filled so
      // that bytes it does not write read as 0, and one more 0 that ends the painter's reads.
      // Zeroed before decoding, not after: a copy may read bytes of the output not yet written.
      const std::size_t size =
          std::max(std::size_t(width) * std::size_t(height), std::size_t(record.StreamLength));
      const std::unique_ptr<std::uint8_t[]> buffer(new (std::nothrow) std::uint8_t[size + 1]());
      if (!buffer) {
        failure = Failure{"no memory for the decode buffer", {}};
      } else {
        const DecodeResult decoded = UncompressFrame(record.Data.data(), record.Data.size(),
                                                     buffer.get(), record.StreamLength);
        if (!decoded.Ok()) {
          failure = Failure{nullptr, DescribeDecodeFailure(decoded)};
        } else {
          Target.SetSize(width, height);
          // The bytes past those written are zeros, which paint as the end of the stream does.
          const std::size_t written = std::min(decoded.Written, std::size_t(record.StreamLength));
          frame_renderer_detail::PaintPixelStream(buffer.get(), written, width, height, Palette,
                                                  Target.Canvas());
        }
      }
    }
  } catch (const std::bad_alloc&) {
    failure = Failure{"out of memory", {}};
  } catch (const std::exception& error) {
    failure = Failure{"painting failed", {}};
    try {
      failure->Text = error.what();
      failure->Fixed = nullptr;
    } catch (...) {
    }
  } catch (...) {
    failure = Failure{"painting failed", {}};
  }
  // Outside the guarded steps, so a report that throws is not reported a second time.
  if (failure && Report) Report(failure->Reason());
}
