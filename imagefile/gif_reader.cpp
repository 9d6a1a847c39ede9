// Placeholder until the reader lands: every GIF is refused.
#include "imagefile/gif_reader.h"

bool IsGif(std::span<const std::uint8_t> FileStart) {
  return FileStart.size() >= 6 && FileStart[0] == 'G' && FileStart[1] == 'I' &&
         FileStart[2] == 'F' && FileStart[3] == '8' &&
         (FileStart[4] == '7' || FileStart[4] == '9') && FileStart[5] == 'a';
}

GifInfo ReadGifInfo(std::span<const std::uint8_t>) {
  throw ImageError("GIF pictures cannot be read yet");
}

struct GifFrames::State {};

GifFrames::GifFrames(std::span<const std::uint8_t>, int, int) {
  throw ImageError("GIF pictures cannot be read yet");
}

GifFrames::~GifFrames() = default;

int GifFrames::Width() const {
  return 0;
}

int GifFrames::Height() const {
  return 0;
}

bool GifFrames::Next(RgbaImage&) {
  return false;
}
