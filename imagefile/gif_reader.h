// Reading animated GIFs for pack: every frame as a browser shows it, composited on the GIF's
// canvas (the logical screen) with its disposal methods, transparency, frame rectangles,
// interlacing and local or global colour tables. Our own reader, without outside libraries, so
// that every build reads a GIF to the same pixels.
//
// Disposal as browsers do it: "none" and "leave" keep the frame on the canvas, "restore to
// previous" puts back what it covered, "restore to background" makes its rectangle
// transparent. The canvas starts transparent.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "imagefile/image_reader.h"

// Whether `FileStart` begins with a GIF signature ("GIF87a" or "GIF89a").
bool IsGif(std::span<const std::uint8_t> FileStart);

// What a GIF declares, found by walking its blocks without decoding image data.
struct GifInfo {
  int Width = 0;  // the canvas
  int Height = 0;
  std::size_t Frames = 0;  // image descriptors
  // The least and the largest delay over the frames, in milliseconds (a frame without a graphic
  // control extension counts as 0 ms).
  int MinDelayMs = 0;
  int MaxDelayMs = 0;
};

// Throws ImageError for a file that is no GIF, has no frame, or whose blocks are cut short or
// damaged.
GifInfo ReadGifInfo(std::span<const std::uint8_t> File);

// The frames of a GIF one after another. `File` must outlive the reader.
class GifFrames {
 public:
  // Reads the header; a canvas wider than MaxWidth or higher than MaxHeight, or of no pixels,
  // is refused before anything is decoded. Throws ImageError.
  GifFrames(std::span<const std::uint8_t> File, int MaxWidth, int MaxHeight);
  GifFrames(const GifFrames&) = delete;
  GifFrames& operator=(const GifFrames&) = delete;
  ~GifFrames();

  int Width() const;
  int Height() const;

  // The canvas once the next frame is drawn on it, into `Frame` (the canvas size, alpha 0 where
  // nothing is drawn); false after the last frame. Throws ImageError for damaged data, after
  // which it gives false.
  bool Next(RgbaImage& Frame);

  // The delay of the frame Next() last gave, in milliseconds (0 without a graphic control
  // extension).
  int DelayMs() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};
