// Animated GIF output through giflib: frames of palette indices on one logical screen, with
// one 256-entry global colour table, so every pixel keeps its exact colour.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <stdexcept>
#include <vector>

#include "platform/color.h"

struct GifFileType;

// Raised when giflib fails (the message carries its reason).
class GifError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class GifWriter {
 public:
  // A screen of Width x Height pixels, each frame enlarged by Scale whole pixels (so the file
  // is Width * Scale x Height * Scale); LoopCount as GIF stores it (0: loop forever).
  GifWriter(int Width, int Height, int Scale, std::span<const TColor, 256> Colors, int LoopCount);
  GifWriter(const GifWriter&) = delete;
  GifWriter& operator=(const GifWriter&) = delete;

  // Adds one frame: Width * Height palette indices, row-major, shown for DelayCentiseconds.
  void AddFrame(std::span<const std::uint8_t> Indices, int DelayCentiseconds);

  // Ends the file and hands back its bytes; the writer is spent afterwards.
  std::vector<std::uint8_t> Finish();

 private:
  void Check(int GifResult, const char* What);

  struct Closer {
    void operator()(GifFileType* Gif) const;
  };

  int width_, height_, scale_;
  std::vector<std::uint8_t> bytes_;
  std::vector<std::uint8_t> line_;
  std::unique_ptr<GifFileType, Closer> gif_;
};
