// From a shape file and a frame index to the frame's pixels: the one place that looks a frame
// up, sizes and clears the decode buffer, decompresses and expands the pixel stream.
//
// The frame index is brought into range first (BringFrameIndexIntoRange: past the last frame
// means frame 0, then a negative index means the last frame), so every index names a frame of
// a file that has any.
//
// Decode buffer: StreamLength + kPixelStreamPadding bytes, all zero before decoding, so bytes
// that the decompressor does not write (a copy from a position not yet written, or everything
// after an early end command) read as 0, and at least kPixelStreamPadding zero bytes follow
// the bytes written. Nothing reads past the buffer. Expanding the stream to indices reads as
// far as the frame's pixels need: past the bytes written every pixel is index 0.
//
// Plain C++ without threads or files: the same code runs in a WebAssembly build.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "shape/frame_decompressor.h"
#include "shape/pixel_stream.h"
#include "shape/shape_file.h"

// The frame that `FrameIndex` selects among `FrameCount` frames: an index past the last frame
// selects frame 0, then a negative one selects the last frame. No modulo.
std::int32_t BringFrameIndexIntoRange(std::int32_t FrameIndex, int FrameCount);

enum class FrameStatus : std::uint8_t {
  Ok,
  NoFrames,             // the shape file holds no frames, so no index names one
  TableEntryOutside,    // the offset table entry lies past the end of the image
  RecordHeaderOutside,  // the 10-byte record header reaches past the end of the image
  DamagedData,          // the compressed data is damaged: see Decoded
  NoMemory,             // no memory for the decode buffer or the indices
};

// What one call found. Width, Height and StreamLength are valid once the record was read
// (every status but NoFrames, TableEntryOutside and RecordHeaderOutside).
struct FrameResult {
  FrameStatus Status = FrameStatus::NoFrames;
  std::int32_t Index = 0;  // the frame looked up, after bringing the index into range
  int Width = 0;
  int Height = 0;
  std::size_t StreamLength = 0;
  DecodeResult Decoded;  // the decompressor's result, when it ran

  bool Ok() const { return Status == FrameStatus::Ok; }
};

// A frame's bytes held by a FrameDecoder: valid until its next call.
struct FrameView : FrameResult {
  std::span<const std::uint8_t> Bytes;
};

// A frame's bytes owned by the result, for one-off use.
struct FrameBytes : FrameResult {
  std::vector<std::uint8_t> Bytes;
};

// What went wrong, as the failure report shows it: "frame record lies past the end of the
// file", "back copy reaches before the output at source offset 17". "ok" for a frame that is Ok.
std::string DescribeFrameFailure(const FrameResult& Result);

// Whether a frame of width or height 0, which has no pixels, is decompressed all the same.
enum class EmptyFrame : bool { Decode, Skip };

// Decodes frames into buffers that it keeps between calls, so that showing frame after frame
// allocates only when a frame needs more room than any before it.
class FrameDecoder {
 public:
  // The frame's pixel stream: the Decoded.Written bytes that the decompressor wrote (limit
  // StreamLength), followed in memory by at least kPixelStreamPadding zero bytes. A frame of
  // width or height 0 is decoded too, unless `Empty` says Skip (then it is Ok with no bytes).
  // On DamagedData, Bytes holds what was written before the damage.
  FrameView Stream(const FileImage& ShapeFile, std::int32_t FrameIndex,
                   EmptyFrame Empty = EmptyFrame::Decode);

  // The frame's Width x Height palette indices, row-major. A frame of width or height 0 is Ok
  // with no bytes and is not decompressed.
  FrameView Indices(const FileImage& ShapeFile, std::int32_t FrameIndex);

 private:
  struct Buffer {
    std::unique_ptr<std::uint8_t[]> Bytes;
    std::size_t Size = 0;
    // Room for `Needed` bytes; false when no memory is left for them.
    bool Reserve(std::size_t Needed);
  };
  FrameResult Decode(const FileImage& ShapeFile, std::int32_t FrameIndex, EmptyFrame Empty);
  Buffer stream_;
  Buffer indices_;
};

// FrameDecoder's Stream and Indices for one frame, the bytes copied out (NoMemory when there
// is no room for the copy).
FrameBytes DecodeFrameStream(const FileImage& ShapeFile, std::int32_t FrameIndex);
FrameBytes DecodeFrameIndices(const FileImage& ShapeFile, std::int32_t FrameIndex);

// The first frame of `ShapeFile`, in order, whose pixel stream does not decode (frames of width
// or height 0 included), with DescribeFrameFailure telling why; Ok when every frame decodes,
// and when there are none. A file cut short anywhere in its frames fails here.
FrameResult FirstDamagedFrame(const FileImage& ShapeFile);
