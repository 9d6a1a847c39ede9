// The GIF reader of pack on arbitrary file bytes. It stays inside the input (ASan) and frees
// what it takes (LSan); every frame it gives is the canvas size; when ReadGifInfo and GifFrames
// both read a file, they agree on its size and its number of frames (and the reader reads no
// file that ReadGifInfo refuses); a canvas one pixel over the limits is refused. The limits are
// pack's height and a width of 2048: every frame is a copy of the whole canvas, and pack's
// 65535 wide canvases would make runs slow for no more code reached (frame rectangles up to
// 65535 wide still meet the clipping).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <span>

#include "imagefile/gif_reader.h"
#include "shape/format.h"

namespace {

constexpr int kMaxWidth = 2048;
constexpr int kMaxHeight = kMaxFrameHeight;

[[noreturn]] void Fail(const char* What) {
  std::fprintf(stderr, "fuzz_gif_reader: %s\n", What);
  std::abort();
}

// The frames GifFrames gives within the limits, or nothing when it refuses the file.
std::optional<std::size_t> CountFrames(std::span<const std::uint8_t> File,
                                       const std::optional<GifInfo>& Info) {
  std::size_t count = 0;
  try {
    GifFrames frames(File, kMaxWidth, kMaxHeight);
    if (frames.Width() > kMaxWidth || frames.Height() > kMaxHeight)
      Fail("a canvas over the limits was accepted");
    if (Info && (frames.Width() != Info->Width || frames.Height() != Info->Height))
      Fail("info and reader disagree on the canvas");
    RgbaImage frame;
    while (frames.Next(frame)) {
      if (frame.Width != frames.Width() || frame.Height != frames.Height() ||
          frame.Pixels.size() != std::size_t(frame.Width) * std::size_t(frame.Height))
        Fail("a frame is not the canvas size");
      if (frames.DelayMs() < 0) Fail("a negative delay");
      ++count;
    }
  } catch (const ImageError&) {
    return std::nullopt;
  }
  return count;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  const std::span<const std::uint8_t> file(Data, Size);
  std::optional<GifInfo> info;
  try {
    info = ReadGifInfo(file);
  } catch (const ImageError&) {
  }
  const std::optional<std::size_t> frames = CountFrames(file, info);
  if (!info) {
    if (frames) Fail("the reader read a file that info refuses");
    return 0;
  }

  if (info->Frames == 0 || info->MinDelayMs > info->MaxDelayMs) Fail("info out of order");
  if (frames && *frames != info->Frames) Fail("info and reader disagree on the frame count");
  if (info->Width <= kMaxWidth && info->Height <= kMaxHeight) {
    try {
      GifFrames tooSmall(file, info->Width - 1, info->Height);
      Fail("a canvas one pixel too wide was accepted");
    } catch (const ImageError&) {
    }
    try {
      GifFrames tooSmall(file, info->Width, info->Height - 1);
      Fail("a canvas one pixel too high was accepted");
    } catch (const ImageError&) {
    }
  }
  return 0;
}
