// The frame renderer as a template over the bitmap type, so that tests can paint into a bitmap
// that fails on purpose. DrawFrame (frame_renderer.h) is DrawFrameInto instantiated with TBitmap.
//
// The bitmap type needs SetSize(int Width, int Height) and Canvas(), returning a pointer to a
// surface with SetPixel(int X, int Y, TColor Color). A bitmap that also has
// SetSizeForOverwrite(int, int) and MutablePixels() (a row-major block of Width * Height colour
// values) is painted straight into that block, without the white fill.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <exception>
#include <new>
#include <optional>
#include <string>

#include "shape/frame_pixels.h"
#include "shape/frame_renderer.h"
#include "shape/shape_file.h"

namespace frame_renderer_detail {

// Colours into a row-major block: a zero run is one fill, however many rows it covers, and
// single pixels are one table look-up each.
struct FlatPainter {
  TColor* Out;
  const TColor* Palette;

  void Zeros(std::size_t At, std::size_t Count) {
    TColor* const to = Out + At;
    const TColor color = Palette[0];
    if (Count < 8) {
      for (std::size_t k = 0; k < Count; ++k)
        to[k] = color;
      return;
    }
    // Blocks of eight, the last one ending at the run's end: wide stores at any optimisation,
    // from a value the compiler keeps in a register.
    using Four = TColor __attribute__((vector_size(16)));
    const Four four = {color, color, color, color};
    for (std::size_t k = 0; k + 8 <= Count; k += 8) {
      std::memcpy(to + k, &four, sizeof four);
      std::memcpy(to + k + 4, &four, sizeof four);
    }
    std::memcpy(to + Count - 8, &four, sizeof four);
    std::memcpy(to + Count - 4, &four, sizeof four);
  }
  void Singles(std::size_t At, const std::uint8_t* Bytes, std::size_t Count) {
    TColor* const to = Out + At;
    for (std::size_t k = 0; k < Count; ++k)
      to[k] = Palette[Bytes[k]];
  }
};

// Colours through the drawing surface, one call a pixel, row by row. The positions come in
// order, so the column and row only move forward.
template <class Canvas>
struct CanvasPainter {
  Canvas* Surface;
  const TColor* Palette;
  int Width;
  int X = 0;
  int Y = 0;

  void Set(TColor Color) {
    Surface->SetPixel(X, Y, Color);
    if (++X == Width) {
      X = 0;
      ++Y;
    }
  }
  void Zeros(std::size_t, std::size_t Count) {
    for (std::size_t k = 0; k < Count; ++k)
      Set(Palette[0]);
  }
  void Singles(std::size_t, const std::uint8_t* Bytes, std::size_t Count) {
    for (std::size_t k = 0; k < Count; ++k)
      Set(Palette[Bytes[k]]);
  }
};

template <class Bitmap>
concept FlatBitmap = requires(Bitmap& B) {
  B.SetSizeForOverwrite(0, 0);
  { B.MutablePixels().data() } -> std::convertible_to<TColor*>;
};

// Sizes `Target` to Width x Height and paints the pixel stream into it (`Size` bytes followed
// by kPixelStreamPadding zeros; see ExpandPixelStream).
template <class Bitmap>
void PaintPixelStream(const std::uint8_t* Stream, std::size_t Size, int Width, int Height,
                      const TColor* Palette, Bitmap& Target) {
  const std::size_t pixels = std::size_t(Width) * std::size_t(Height);
  if constexpr (FlatBitmap<Bitmap>) {
    Target.SetSizeForOverwrite(Width, Height);  // every pixel is painted below
    FlatPainter painter{Target.MutablePixels().data(), Palette};
    ExpandPixelStream(Stream, Size, pixels, painter);
  } else {
    Target.SetSize(Width, Height);
    CanvasPainter<std::remove_pointer_t<decltype(Target.Canvas())>> painter{Target.Canvas(),
                                                                            Palette, Width};
    ExpandPixelStream(Stream, Size, pixels, painter);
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
                   Bitmap& Target, const FrameFailureReport& Report, FrameDecoder& Decoder) {
  using frame_renderer_detail::Failure;
  if (!Palette || !ShapeFile) return;

  // Not guarded: a failure to empty the bitmap passes to the caller.
  Target.SetSize(0, 0);

  std::optional<Failure> failure;
  try {
    const FrameView frame = Decoder.Stream(*ShapeFile, FrameIndex, EmptyFrame::Skip);
    if (frame.Ok()) {
      if (frame.Width != 0 && frame.Height != 0)
        frame_renderer_detail::PaintPixelStream(frame.Bytes.data(), frame.Bytes.size(), frame.Width,
                                                frame.Height, Palette, Target);
    } else if (frame.Status != FrameStatus::NoFrames) {  // no frame to name, nothing to report
      failure = Failure{nullptr, DescribeFrameFailure(frame)};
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

template <class Bitmap>
void DrawFrameInto(const FileImage* ShapeFile, const TColor* Palette, std::int32_t FrameIndex,
                   Bitmap& Target, const FrameFailureReport& Report) {
  FrameDecoder decoder;
  DrawFrameInto(ShapeFile, Palette, FrameIndex, Target, Report, decoder);
}
