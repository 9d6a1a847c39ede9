/*
 * Builds an X cursor file in memory from frames of pictures. The overload with one hotspot and
 * delay wraps each picture as a frame of a single size and hands over to the general one. That one
 * checks its input, totals the file's size, copies the pixels into libXcursor images and has the
 * library save them through callbacks onto a byte vector. The checks and the size arithmetic
 * compile in either build, so bad input throws CursorError even without libXcursor.
 */
#include "cursor/xcursor_writer.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <stdexcept>

#ifdef QCP_HAVE_XCURSOR
#include <X11/Xcursor/Xcursor.h>

// The header cannot use libXcursor's macro, as it also compiles without the library, so its copy
// of the value is compared here.
static_assert(kMaxXcursorSide == XCURSOR_IMAGE_MAX_SIZE);
#endif

namespace {

constexpr std::uint64_t kFileHeaderSize = 16;   // magic, header size, version, entries
constexpr std::uint64_t kTocEntrySize = 12;     // type, subtype, position
constexpr std::uint64_t kImageHeaderSize = 36;  // chunk header, width, height, hotspot, delay

#ifdef QCP_HAVE_XCURSOR

// Where XcursorXcFileSave writes: a growing buffer, positioned by its seeks.
struct MemoryFile {
  XcursorFile File;
  std::vector<std::uint8_t> Bytes;
  std::size_t At = 0;
};

int WriteToMemory(XcursorFile* File, unsigned char* Buffer, int Length) {
  MemoryFile& memory = *static_cast<MemoryFile*>(File->closure);
  // Refused before the sums below, where a negative length would convert to a huge unsigned one.
  if (Length < 0) return -1;
  // Grows only when the write passes the end, so rewriting earlier bytes keeps what follows; a gap
  // left by a seek past the end is filled with zeros.
  if (memory.Bytes.size() < memory.At + Length) memory.Bytes.resize(memory.At + Length);
  std::copy(Buffer, Buffer + Length, memory.Bytes.begin() + static_cast<std::ptrdiff_t>(memory.At));
  memory.At += static_cast<std::size_t>(Length);
  return Length;
}

int SeekInMemory(XcursorFile* File, long Offset, int Whence) {
  MemoryFile& memory = *static_cast<MemoryFile*>(File->closure);
  const long base = Whence == SEEK_CUR   ? static_cast<long>(memory.At)
                    : Whence == SEEK_END ? static_cast<long>(memory.Bytes.size())
                                         : 0;
  if (base + Offset < 0) return EOF;
  memory.At = static_cast<std::size_t>(base + Offset);
  return 0;
}

int ReadNothing(XcursorFile*, unsigned char*, int) {
  return 0;
}

// Straight alpha to libXcursor's premultiplied pixels.
XcursorPixel Premultiplied(std::uint32_t Argb) {
  const std::uint32_t alpha = Argb >> 24;
  if (alpha == 0xFF) return Argb;
  // Adding 127 rounds to the nearest: at alpha 128 a component of 255 gives 32767 / 255 = 128, and
  // 1 gives 255 / 255 = 1. At alpha 0 every component becomes 0.
  const auto scale = [alpha](std::uint32_t Component) { return (Component * alpha + 127) / 255; };
  return alpha << 24 | scale(Argb >> 16 & 0xFF) << 16 | scale(Argb >> 8 & 0xFF) << 8 |
         scale(Argb & 0xFF);
}

struct ImagesDeleter {
  void operator()(XcursorImages* Images) const { XcursorImagesDestroy(Images); }
};
struct CommentsDeleter {
  void operator()(XcursorComments* Comments) const { XcursorCommentsDestroy(Comments); }
};

#endif

}  // namespace

bool XcursorWriterAvailable() {
#ifdef QCP_HAVE_XCURSOR
  return true;
#else
  return false;
#endif
}

std::uint64_t XcursorFileSize(std::size_t Frames, int Width, int Height) {
  // The 64-bit 4 comes first so that the whole product is 64-bit. One 32 x 32 frame takes 16 + 12
  // + 36 + 4096 = 4160 bytes.
  return kFileHeaderSize +
         Frames * (kTocEntrySize + kImageHeaderSize + std::uint64_t{4} * Width * Height);
}

std::vector<std::uint8_t> XcursorFileBytes(std::span<const CursorPicture> Frames,
                                           CursorHotspot Hotspot, int DelayMs) {
  CheckCursorPictures(Frames, Hotspot, kMaxXcursorSide);
  std::vector<CursorFrame> frames;
  frames.reserve(Frames.size());
  for (const CursorPicture& picture : Frames)
    frames.push_back({{picture, Hotspot}});
  return XcursorFileBytes(frames, std::vector<int>(Frames.size(), DelayMs));
}

std::vector<std::uint8_t> XcursorFileBytes(std::span<const CursorFrame> Frames,
                                           std::span<const int> DelaysMs) {
  CheckCursorFrames(Frames, kMaxXcursorSide);
  if (DelaysMs.size() != Frames.size()) throw CursorError("a cursor has one delay a frame");
  std::uint64_t size = kFileHeaderSize, images = 0;
  for (const CursorFrame& frame : Frames) {
    for (const SizedPicture& picture : frame) {
      size += XcursorFileSize(1, picture.Picture.Width, picture.Picture.Height) - kFileHeaderSize;
      ++images;
    }
  }
  // One picture of 32767 x 32767 takes 4294705220 bytes and just fits; a second does not. As each
  // image adds at least 48 bytes, passing this also keeps the image count within the int that
  // XcursorImagesCreate takes.
  if (size > kMaxXcursorFileSize) {
    throw CursorError("the cursor would take " + std::to_string(size) +
                      " bytes; an X cursor file holds at most " +
                      std::to_string(kMaxXcursorFileSize));
  }
#ifdef QCP_HAVE_XCURSOR
  const std::unique_ptr<XcursorImages, ImagesDeleter> all(
      XcursorImagesCreate(static_cast<int>(images)));
  if (!all) throw std::bad_alloc();
  // Size by size, each in frame order: the order in which libXcursor plays the images of a size.
  for (std::size_t k = 0; k < Frames.front().size(); ++k) {
    for (std::size_t n = 0; n < Frames.size(); ++n) {
      const SizedPicture& picture = Frames[n][k];
      const int width = picture.Picture.Width, height = picture.Picture.Height;
      XcursorImage* image = XcursorImageCreate(width, height);
      if (!image) throw std::bad_alloc();
      // nimage counts only the slots filled so far, so a throw midway destroys just those images.
      all->images[all->nimage++] = image;  // destroyed with `all` from here on
      image->size = static_cast<XcursorDim>(std::max(width, height));
      image->xhot = static_cast<XcursorDim>(picture.Hotspot.X);
      image->yhot = static_cast<XcursorDim>(picture.Hotspot.Y);
      image->delay = static_cast<XcursorUInt>(DelaysMs[n]);
      for (std::size_t i = 0; i < picture.Picture.Pixels.size(); ++i)
        image->pixels[i] = Premultiplied(picture.Picture.Pixels[i]);
    }
  }
  const std::unique_ptr<XcursorComments, CommentsDeleter> comments(XcursorCommentsCreate(0));
  if (!comments) throw std::bad_alloc();

  MemoryFile memory{{nullptr, ReadNothing, WriteToMemory, SeekInMemory}, {}, 0};
  // The callbacks find the buffer through this pointer, so memory must stay where it is until the
  // save returns.
  memory.File.closure = &memory;
  memory.Bytes.reserve(size);
  if (!XcursorXcFileSave(&memory.File, comments.get(), all.get())) {
    throw std::runtime_error("libXcursor could not write the cursor");
  }
  // A member is not moved out implicitly on return; without std::move the whole file would be
  // copied.
  return std::move(memory.Bytes);
#else
  (void)images;
  throw std::runtime_error("X cursor files need libXcursor, which this build lacks");
#endif
}
