#include "shape/frame_decompressor.h"

// Placeholder: the decoder is being written.
DecodeResult UncompressFrame(const std::uint8_t*, std::size_t, std::uint8_t*, std::size_t) {
  return {};
}

const char* DescribeDecodeStatus(DecodeStatus) { return ""; }

std::string DescribeDecodeFailure(const DecodeResult&) { return {}; }
