#include "imagefile/gif_writer.h"

#include <gif_lib.h>

#include <string>

namespace {

int AppendToVector(GifFileType* Gif, const GifByteType* Data, int Length) {
  auto* out = static_cast<std::vector<std::uint8_t>*>(Gif->UserData);
  out->insert(out->end(), Data, Data + Length);
  return Length;
}

std::string Reason(int ErrorCode) {
  const char* text = GifErrorString(ErrorCode);
  return text ? text : "error " + std::to_string(ErrorCode);
}

}  // namespace

GifWriter::GifWriter(int Width, int Height, int Scale, std::span<const TColor, 256> Colors,
                     int LoopCount)
    : width_(Width), height_(Height), scale_(Scale), line_(std::size_t(Width) * Scale) {
  int error = 0;
  gif_.reset(EGifOpen(&bytes_, AppendToVector, &error));
  if (!gif_) throw GifError("cannot start GIF: " + Reason(error));
  EGifSetGifVersion(gif_.get(), true);  // GIF89a: frame delays and the loop extension

  GifColorType colors[256];
  for (int i = 0; i < 256; ++i) {
    colors[i] = {static_cast<GifByteType>(Colors[i] & 0xFF),
                 static_cast<GifByteType>(Colors[i] >> 8 & 0xFF),
                 static_cast<GifByteType>(Colors[i] >> 16 & 0xFF)};
  }
  ColorMapObject* map = GifMakeMapObject(256, colors);
  if (!map) throw GifError("cannot start GIF: out of memory");
  const int result = EGifPutScreenDesc(gif_.get(), width_ * scale_, height_ * scale_, 8, 0, map);
  GifFreeMapObject(map);  // giflib keeps its own copy
  Check(result, "screen descriptor");

  // The application extension that makes readers loop: "NETSCAPE2.0", sub-block 1, count.
  static const GifByteType kLoopApplication[] = "NETSCAPE2.0";
  GifByteType loop[3] = {1, static_cast<GifByteType>(LoopCount & 0xFF),
                         static_cast<GifByteType>(LoopCount >> 8 & 0xFF)};
  Check(EGifPutExtensionLeader(gif_.get(), APPLICATION_EXT_FUNC_CODE), "loop extension");
  Check(EGifPutExtensionBlock(gif_.get(), 11, kLoopApplication), "loop extension");
  Check(EGifPutExtensionBlock(gif_.get(), 3, loop), "loop extension");
  Check(EGifPutExtensionTrailer(gif_.get()), "loop extension");
}

void GifWriter::Closer::operator()(GifFileType* Gif) const {
  EGifCloseFile(Gif, nullptr);
}

void GifWriter::Check(int GifResult, const char* What) {
  if (GifResult != GIF_ERROR) return;
  throw GifError(std::string("cannot write GIF ") + What + ": " + Reason(gif_->Error));
}

void GifWriter::AddFrame(std::span<const std::uint8_t> Indices, int DelayCentiseconds) {
  // Every frame covers the whole screen, so the previous one needs no disposal.
  GraphicsControlBlock control{};
  control.DisposalMode = DISPOSE_DO_NOT;
  control.UserInputFlag = false;
  control.DelayTime = DelayCentiseconds;
  control.TransparentColor = NO_TRANSPARENT_COLOR;
  GifByteType extension[4];
  EGifGCBToExtension(&control, extension);
  Check(EGifPutExtension(gif_.get(), GRAPHICS_EXT_FUNC_CODE, sizeof extension, extension),
        "frame delay");
  Check(EGifPutImageDesc(gif_.get(), 0, 0, width_ * scale_, height_ * scale_, false, nullptr),
        "image descriptor");
  for (int y = 0; y < height_; ++y) {
    const std::uint8_t* row = Indices.data() + std::size_t(y) * width_;
    for (int x = 0; x < width_; ++x) {
      for (int k = 0; k < scale_; ++k)
        line_[std::size_t(x) * scale_ + k] = row[x];
    }
    for (int k = 0; k < scale_; ++k) {
      Check(EGifPutLine(gif_.get(), line_.data(), static_cast<int>(line_.size())), "pixels");
    }
  }
}

std::vector<std::uint8_t> GifWriter::Finish() {
  int error = 0;
  const int result = EGifCloseFile(gif_.release(), &error);  // frees it whatever the result
  if (result == GIF_ERROR) throw GifError("cannot finish GIF: " + Reason(error));
  return std::move(bytes_);
}
