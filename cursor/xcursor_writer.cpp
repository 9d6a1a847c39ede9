#include "cursor/xcursor_writer.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <stdexcept>

#ifdef QCP_HAVE_XCURSOR
#include <X11/Xcursor/Xcursor.h>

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
  if (Length < 0) return -1;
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
  return kFileHeaderSize +
         Frames * (kTocEntrySize + kImageHeaderSize + std::uint64_t{4} * Width * Height);
}

std::vector<std::uint8_t> XcursorFileBytes(std::span<const CursorPicture> Frames,
                                           CursorHotspot Hotspot, int DelayMs) {
  CheckCursorPictures(Frames, Hotspot, kMaxXcursorSide);
  const int width = Frames.front().Width, height = Frames.front().Height;
  const std::uint64_t size = XcursorFileSize(Frames.size(), width, height);
  if (size > kMaxXcursorFileSize) {
    throw CursorError("the cursor would take " + std::to_string(size) +
                      " bytes; an X cursor file holds at most " +
                      std::to_string(kMaxXcursorFileSize));
  }
#ifdef QCP_HAVE_XCURSOR
  const std::unique_ptr<XcursorImages, ImagesDeleter> images(
      XcursorImagesCreate(static_cast<int>(Frames.size())));
  if (!images) throw std::bad_alloc();
  for (const CursorPicture& frame : Frames) {
    XcursorImage* image = XcursorImageCreate(width, height);
    if (!image) throw std::bad_alloc();
    images->images[images->nimage++] = image;  // destroyed with `images` from here on
    image->size = static_cast<XcursorDim>(std::max(width, height));
    image->xhot = static_cast<XcursorDim>(Hotspot.X);
    image->yhot = static_cast<XcursorDim>(Hotspot.Y);
    image->delay = static_cast<XcursorUInt>(DelayMs);
    for (std::size_t i = 0; i < frame.Pixels.size(); ++i)
      image->pixels[i] = Premultiplied(frame.Pixels[i]);
  }
  const std::unique_ptr<XcursorComments, CommentsDeleter> comments(XcursorCommentsCreate(0));
  if (!comments) throw std::bad_alloc();

  MemoryFile memory{{nullptr, ReadNothing, WriteToMemory, SeekInMemory}, {}, 0};
  memory.File.closure = &memory;
  memory.Bytes.reserve(size);
  if (!XcursorXcFileSave(&memory.File, comments.get(), images.get())) {
    throw std::runtime_error("libXcursor could not write the cursor");
  }
  return std::move(memory.Bytes);
#else
  (void)DelayMs;
  throw std::runtime_error("X cursor files need libXcursor, which this build lacks");
#endif
}

std::string XcursorThemeIndex(std::string_view Name) {
  return "[Icon Theme]\nName=" + std::string(Name) + "\nComment=" + std::string(Name) +
         " pointer, made with shape-tool\n";
}
