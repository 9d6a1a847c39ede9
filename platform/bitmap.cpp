#include "platform/bitmap.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <filesystem>
#include <system_error>

namespace {

// White pixels to copy from: growing the pixels by copies of this block whitens them in one pass,
// where a resize would zero-fill them first.
constexpr std::array<TColor, 1024> kWhiteBlock = [] {
  std::array<TColor, 1024> block{};
  block.fill(kNewBitmapColor);
  return block;
}();

}  // namespace

void TBitmap::SetSize(int Width, int Height) {
  const bool some = Width > 0 && Height > 0;
  const std::size_t width = some ? static_cast<std::size_t>(Width) : 0;
  const std::size_t height = some ? static_cast<std::size_t>(Height) : 0;
  // Empty first: when the allocation fails the bitmap is left at 0 x 0, never with a size that
  // claims more pixels than it holds.
  width_ = height_ = 0;
  const std::size_t n = width * height;
  pixels_.clear();
  pixels_.reserve(n);
  while (pixels_.size() < n) {
    const std::size_t part = std::min(n - pixels_.size(), kWhiteBlock.size());
    pixels_.insert(pixels_.end(), kWhiteBlock.begin(), kWhiteBlock.begin() + part);
  }
  width_ = width;
  height_ = height;
}

namespace {

void PutU16(std::vector<std::uint8_t>& Out, std::size_t At, std::uint32_t V) {
  Out[At] = V & 0xFF;
  Out[At + 1] = V >> 8 & 0xFF;
}

void PutU32(std::vector<std::uint8_t>& Out, std::size_t At, std::uint32_t V) {
  PutU16(Out, At, V & 0xFFFF);
  PutU16(Out, At + 2, V >> 16);
}

}  // namespace

std::vector<std::uint8_t> TBitmap::SaveToBytes() const {
  if (Empty()) return {};
  const std::size_t rowBytes = 3 * width_;
  const std::size_t stride = (rowBytes + 3) & ~std::size_t{3};
  const std::size_t imageBytes = stride * height_;
  constexpr std::size_t kFileHeader = 14, kInfoHeader = 40;
  // The header's sizes are 32-bit fields: refuse a picture they cannot describe.
  if (imageBytes > 0xFFFFFFFFu - kFileHeader - kInfoHeader)
    throw std::length_error("bitmap too large for a BMP file");
  std::vector<std::uint8_t> out(kFileHeader + kInfoHeader + imageBytes, 0);

  // BITMAPFILEHEADER
  out[0] = 'B';
  out[1] = 'M';
  PutU32(out, 2, static_cast<std::uint32_t>(out.size()));  // file size
  PutU32(out, 10, kFileHeader + kInfoHeader);              // offset of the pixel data
  // BITMAPINFOHEADER
  PutU32(out, 14, kInfoHeader);                             // header size
  PutU32(out, 18, static_cast<std::uint32_t>(width_));      // width
  PutU32(out, 22, static_cast<std::uint32_t>(height_));     // height > 0: rows bottom-up
  PutU16(out, 26, 1);                                       // planes
  PutU16(out, 28, 24);                                      // bits per pixel
  PutU32(out, 30, 0);                                       // BI_RGB, uncompressed
  PutU32(out, 34, static_cast<std::uint32_t>(imageBytes));  // image size
  PutU32(out, 38, 3780);                                    // 96 dpi horizontally
  PutU32(out, 42, 3780);                                    // and vertically
  // colours used / important: 0, no colour table

  std::uint8_t* p = out.data() + kFileHeader + kInfoHeader;
  for (std::size_t y = height_; y-- > 0;) {
    const TColor* row = pixels_.data() + y * width_;
    for (std::size_t x = 0; x < width_; ++x) {
      *p++ = row[x] >> 16 & 0xFF;  // blue
      *p++ = row[x] >> 8 & 0xFF;   // green
      *p++ = row[x] & 0xFF;        // red
    }
    p += stride - rowBytes;
  }
  return out;
}

namespace {

[[noreturn]] void ThrowCreateError(const std::string& FileName, int Error) {
  std::error_code ec;
  std::filesystem::path full = std::filesystem::absolute(FileName, ec);
  const std::string shown = ec ? FileName : full.lexically_normal().string();
  throw EFCreateError("Cannot create file \"" + shown + "\". " +
                      std::system_category().message(Error));
}

}  // namespace

void SaveBytesToFile(const std::string& FileName, std::span<const std::uint8_t> Bytes) {
  const int fd = open(FileName.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) ThrowCreateError(FileName, errno);
  // A file cut short by a failed write is removed rather than left as a damaged picture; only a
  // regular file, never a device such as /dev/full.
  struct stat st;
  const bool removable = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  const auto fail = [&](int Error) {
    if (removable) unlink(FileName.c_str());
    ThrowCreateError(FileName, Error);
  };
  std::size_t done = 0;
  while (done < Bytes.size()) {
    const ssize_t n = write(fd, Bytes.data() + done, Bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      const int error = n < 0 ? errno : EIO;
      close(fd);
      fail(error);
    }
    done += static_cast<std::size_t>(n);
  }
  // close() reports a failed write-back on some file systems (NFS, full quotas); check it too.
  if (close(fd) != 0) fail(errno);
}

void TBitmap::SaveToFile(const std::string& FileName) const {
  SaveBytesToFile(FileName, SaveToBytes());
}
