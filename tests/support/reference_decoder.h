// A deliberately plain decoder of the frame command stream: one byte at a time, written to be
// read and checked by eye. The tests and the benchmark compare UncompressFrame against it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "shape/frame_decompressor.h"

// Same contract and same results as UncompressFrame, failures included.
DecodeResult ReferenceUncompressFrame(const std::uint8_t* Source, std::size_t SourceLength,
                                      std::uint8_t* Dest, std::size_t Limit);
