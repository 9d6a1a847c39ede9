/*
 * Turns a frame index into decoded bytes, with failures carried as a status in the result. Decode
 * does the shared work: it fixes the index, looks up the record and decompresses into stream_.
 * Stream exposes that buffer as a view, while Indices expands it into indices_, the second buffer.
 * Since both views point into the decoder, the one-off functions copy the bytes before their local
 * decoder is destroyed.
 */
#include "shape/frame_pixels.h"

#include <new>

std::int32_t BringFrameIndexIntoRange(std::int32_t FrameIndex, int FrameCount) {
  // Two signed comparisons in this order; n - 1 is computed in 64 bits so that no count
  // overflows it.
  const std::int64_t last = std::int64_t{FrameCount} - 1;
  // With 5 frames, index 7 becomes 0 and -3 becomes 4. With no frames, a negative index comes out
  // as -1, so callers must rule out that case first, as Decode does.
  if (FrameIndex > last) FrameIndex = 0;
  if (FrameIndex < 0) FrameIndex = static_cast<std::int32_t>(last);
  return FrameIndex;
}

std::string DescribeFrameFailure(const FrameResult& Result) {
  switch (Result.Status) {
    case FrameStatus::Ok:
      return "ok";
    case FrameStatus::NoFrames:
      return "the shape file holds no frames";
    case FrameStatus::TableEntryOutside:
      return DescribeFrameLookupStatus(FrameLookupStatus::TableEntryOutside);
    case FrameStatus::RecordHeaderOutside:
      return DescribeFrameLookupStatus(FrameLookupStatus::RecordHeaderOutside);
    case FrameStatus::DamagedData:
      return DescribeDecodeFailure(Result.Decoded);
    case FrameStatus::NoMemory:
      return "no memory for the decode buffer";
  }
  return "unknown failure";
}

bool FrameDecoder::Buffer::Reserve(std::size_t Needed) {
  if (Needed <= Size) return true;
  Bytes.reset();  // the old block goes first, so the two never take memory at once
  // If the allocation below fails, Size matches the empty pointer and a later call tries again.
  // Growing discards the old contents.
  Size = 0;
  Bytes.reset(new (std::nothrow) std::uint8_t[Needed]);
  if (!Bytes) return false;
  Size = Needed;
  return true;
}

FrameResult FrameDecoder::Decode(const FileImage& ShapeFile, std::int32_t FrameIndex,
                                 EmptyFrame Empty) {
  FrameResult result;
  const int count = GetFrameCount(&ShapeFile);
  // The status is still NoFrames, the value a FrameResult starts with.
  if (count == 0) return result;  // no offset table entry to read
  result.Index = BringFrameIndexIntoRange(FrameIndex, count);

  const FrameRecord record = LookUpFrame(ShapeFile, result.Index);
  if (!record.Ok()) {
    result.Status = record.Status == FrameLookupStatus::TableEntryOutside
                        ? FrameStatus::TableEntryOutside
                        : FrameStatus::RecordHeaderOutside;
    return result;
  }
  result.Width = record.Width;
  result.Height = record.Height;
  result.StreamLength = record.StreamLength;
  result.Status = FrameStatus::Ok;
  // Decoded.Written stays 0 here, so Stream's view is empty even when stream_ still holds an
  // earlier frame.
  if (Empty == EmptyFrame::Skip && (record.Width == 0 || record.Height == 0)) return result;

  // Zeroed before decoding, not after: a copy may read bytes of the output not yet written.
  const std::size_t size = record.StreamLength + kPixelStreamPadding;
  if (!stream_.Reserve(size)) {
    result.Status = FrameStatus::NoMemory;
    return result;
  }
  std::memset(stream_.Bytes.get(), 0, size);
  // The limit is StreamLength, not size, which keeps the padding zero.
  result.Decoded = UncompressFrame(record.Data.data(), record.Data.size(), stream_.Bytes.get(),
                                   record.StreamLength);
  if (!result.Decoded.Ok()) result.Status = FrameStatus::DamagedData;
  return result;
}

FrameView FrameDecoder::Stream(const FileImage& ShapeFile, std::int32_t FrameIndex,
                               EmptyFrame Empty) {
  FrameView view{Decode(ShapeFile, FrameIndex, Empty), {}};
  // stream_.Bytes is null when a new decoder's first frame was skipped as empty.
  if ((view.Ok() || view.Status == FrameStatus::DamagedData) && stream_.Bytes)
    view.Bytes = {stream_.Bytes.get(), view.Decoded.Written};
  return view;
}

namespace {

// Palette indices into a flat block of bytes.
struct IndexSink {
  std::uint8_t* Out;
  void Zeros(std::size_t At, std::size_t Count) { std::memset(Out + At, 0, Count); }
  void Singles(std::size_t At, const std::uint8_t* Bytes, std::size_t Count) {
    std::memcpy(Out + At, Bytes, Count);
  }
};

}  // namespace

FrameView FrameDecoder::Indices(const FileImage& ShapeFile, std::int32_t FrameIndex) {
  FrameView view{Decode(ShapeFile, FrameIndex, EmptyFrame::Skip), {}};
  if (!view.Ok()) return view;
  // Widened before multiplying, so the product cannot overflow int.
  const std::size_t pixels = std::size_t(view.Width) * std::size_t(view.Height);
  if (pixels == 0) return view;
  if (!indices_.Reserve(pixels)) {
    view.Status = FrameStatus::NoMemory;
    return view;
  }
  IndexSink sink{indices_.Bytes.get()};
  // indices_ is not cleared, so a pixel left unwritten here would show old data.
  ExpandPixelStream(stream_.Bytes.get(), view.Decoded.Written, pixels, sink);
  view.Bytes = {indices_.Bytes.get(), pixels};
  return view;
}

namespace {

// Bytes of a damaged frame are copied too. If the copy fails, NoMemory replaces whatever status
// the view had.
FrameBytes Copied(const FrameView& View) {
  FrameBytes copy{static_cast<const FrameResult&>(View), {}};
  try {
    copy.Bytes.assign(View.Bytes.begin(), View.Bytes.end());
  } catch (const std::bad_alloc&) {
    copy.Status = FrameStatus::NoMemory;
  }
  return copy;
}

}  // namespace

FrameBytes DecodeFrameStream(const FileImage& ShapeFile, std::int32_t FrameIndex) {
  FrameDecoder decoder;
  return Copied(decoder.Stream(ShapeFile, FrameIndex));
}

FrameBytes DecodeFrameIndices(const FileImage& ShapeFile, std::int32_t FrameIndex) {
  FrameDecoder decoder;
  return Copied(decoder.Indices(ShapeFile, FrameIndex));
}

FrameResult FirstDamagedFrame(const FileImage& ShapeFile) {
  FrameDecoder decoder;
  const int count = GetFrameCount(&ShapeFile);
  for (int i = 0; i < count; ++i) {
    const FrameView frame = decoder.Stream(ShapeFile, i);
    // Returning a FrameResult drops the view's span, which would dangle once the local decoder is
    // gone.
    if (!frame.Ok()) return frame;
  }
  FrameResult none;
  // Needed because the default status, NoFrames, would read as a failure.
  none.Status = FrameStatus::Ok;
  return none;
}
