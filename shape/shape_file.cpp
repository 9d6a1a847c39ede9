#include "shape/shape_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <string_view>
#include <vector>

bool EqualIgnoringAsciiCase(std::string_view A, std::string_view B) {
  auto lower = [](unsigned char C) { return C >= 'A' && C <= 'Z' ? C + ('a' - 'A') : C; };
  return A.size() == B.size() && std::equal(A.begin(), A.end(), B.begin(),
                                            [&](char X, char Y) { return lower(X) == lower(Y); });
}

namespace {

// The first entry of `FileName`'s directory, in byte order, whose name matches its last
// component ignoring ASCII case; empty when there is none.
std::string FindCaseInsensitiveMatch(const std::string& FileName) {
  const auto slash = FileName.rfind('/');
  const std::string dir = slash == std::string::npos ? "." : FileName.substr(0, slash + 1);
  const std::string_view base = slash == std::string::npos
                                    ? std::string_view(FileName)
                                    : std::string_view(FileName).substr(slash + 1);
  if (base.empty()) return {};

  DIR* d = opendir(dir.c_str());
  if (!d) return {};
  std::vector<std::string> matches;
  while (const dirent* entry = readdir(d)) {
    if (EqualIgnoringAsciiCase(entry->d_name, base)) matches.emplace_back(entry->d_name);
  }
  closedir(d);
  if (matches.empty()) return {};
  const std::string& first = *std::min_element(matches.begin(), matches.end());
  return slash == std::string::npos ? first : dir + first;
}

void SetReason(std::string* Reason, const char* Text) {
  if (Reason) *Reason = Text;
}

int OpenForReading(const std::string& FileName) {
  // O_NONBLOCK keeps a FIFO in place of the file from blocking the open; it has no effect on
  // the reads of a regular file.
  return open(FileName.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
}

class FileDescriptor {
 public:
  explicit FileDescriptor(int Fd) : fd_(Fd) {}
  ~FileDescriptor() {
    if (fd_ >= 0) close(fd_);
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

}  // namespace

std::string FindDataFile(const std::string& FileName) {
  struct stat st;
  if (lstat(FileName.c_str(), &st) == 0) return FileName;
  std::string match = FindCaseInsensitiveMatch(FileName);
  return match.empty() ? FileName : match;
}

FileImage* LoadFileImage(const std::string& FileName, std::string* Reason) {
  // No lock is taken: unlike systems with mandatory share modes, Linux lets another process
  // write the file while we read it, and we simply read what is there at that moment.
  int raw = OpenForReading(FileName);
  int open_error = errno;
  if (raw < 0 && open_error == ENOENT) {
    const std::string match = FindCaseInsensitiveMatch(FileName);
    if (!match.empty()) {
      raw = OpenForReading(match);
      open_error = errno;
    }
  }
  if (raw < 0) {
    SetReason(Reason, std::strerror(open_error));
    return nullptr;
  }
  FileDescriptor fd(raw);

  struct stat st;
  if (fstat(fd.get(), &st) != 0) {
    SetReason(Reason, std::strerror(errno));
    return nullptr;
  }
  if (S_ISDIR(st.st_mode)) {
    SetReason(Reason, std::strerror(EISDIR));
    return nullptr;
  }
  if (!S_ISREG(st.st_mode)) {
    SetReason(Reason, "not a regular file");
    return nullptr;
  }
  if (st.st_size == 0) {
    SetReason(Reason, "empty file");
    return nullptr;
  }
  if (st.st_size < 0 || st.st_size > kMaxFileImageSize) {
    SetReason(Reason, "file is 2 GiB or larger");
    return nullptr;
  }

  const auto size = static_cast<std::size_t>(st.st_size);
  std::unique_ptr<std::uint8_t[]> bytes(new (std::nothrow) std::uint8_t[size]);
  if (!bytes) {
    SetReason(Reason, std::strerror(ENOMEM));
    return nullptr;
  }
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = read(fd.get(), bytes.get() + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      SetReason(Reason, std::strerror(errno));
      return nullptr;
    }
    if (n == 0) {
      SetReason(Reason, "file shrank while it was read");
      return nullptr;
    }
    done += static_cast<std::size_t>(n);
  }
  return new FileImage{std::move(bytes), size};
}

void FreeFileImage(FileImage* Image) {
  delete Image;
}

void BuildColorTable(std::span<const std::uint8_t, kPaletteFileSize> PaletteBytes, TColor* Table) {
  for (int i = 0; i < kPaletteEntries; ++i) {
    const auto component = [&](int k) {
      return static_cast<std::uint8_t>(PaletteBytes[3 * i + k] * 4);
    };
    Table[i] = MakeColor(component(0), component(1), component(2));
  }
}

TColor* LoadPalette(const std::string& FileName, std::string* Reason) {
  FileImagePtr image(LoadFileImage(FileName, Reason));
  if (!image) return nullptr;
  if (image->Size < kPaletteFileSize) {
    SetReason(Reason, "palette file is shorter than 768 bytes");
    return nullptr;
  }
  auto* table = new (std::nothrow) TColor[kPaletteEntries];
  if (!table) {
    SetReason(Reason, std::strerror(ENOMEM));
    return nullptr;
  }
  BuildColorTable(image->View().first<kPaletteFileSize>(), table);
  return table;
}

void FreePalette(TColor* Palette) {
  delete[] Palette;
}

int GetFrameCount(const FileImage* ShapeFile) {
  if (!ShapeFile || ShapeFile->Size < kShapeHeaderSize) return 0;
  return static_cast<int>(ReadU16(ShapeFile->Bytes.get()));
}

bool IsShowableShapeFile(const FileImage* ShapeFile) {
  return GetFrameCount(ShapeFile) > 0;
}

std::uint64_t OffsetTableEnd(const FileImage* ShapeFile) {
  return kShapeHeaderSize + kOffsetEntrySize * std::uint64_t(GetFrameCount(ShapeFile));
}

bool HasWholeOffsetTable(const FileImage* ShapeFile) {
  return ShapeFile && OffsetTableEnd(ShapeFile) <= ShapeFile->Size;
}

const char* DescribeFrameLookupStatus(FrameLookupStatus Status) {
  switch (Status) {
    case FrameLookupStatus::Ok:
      return "ok";
    case FrameLookupStatus::NoSuchFrame:
      return "no such frame";
    case FrameLookupStatus::TableEntryOutside:
      return "offset table entry lies past the end of the file";
    case FrameLookupStatus::RecordHeaderOutside:
      return "frame record lies past the end of the file";
  }
  return "unknown";
}

FrameRecord LookUpFrame(const FileImage& ShapeFile, int Index) {
  FrameRecord record;
  if (Index < 0 || Index >= GetFrameCount(&ShapeFile)) return record;

  // 64-bit arithmetic throughout: an entry of 0xFFFFFFFF lies past the end, never at offset 1.
  const std::uint64_t size = ShapeFile.Size;
  const std::uint64_t entry = kShapeHeaderSize + kOffsetEntrySize * std::uint64_t(Index);
  if (entry + kOffsetEntrySize > size) {
    record.Status = FrameLookupStatus::TableEntryOutside;
    return record;
  }
  const std::uint8_t* bytes = ShapeFile.Bytes.get();
  record.Offset = std::uint64_t{ReadU32(bytes + entry)} + kShapeHeaderSize;
  if (record.Offset + kRecordHeaderSize > size) {
    record.Status = FrameLookupStatus::RecordHeaderOutside;
    return record;
  }
  const std::uint8_t* header = bytes + record.Offset;
  record.Width = static_cast<std::uint16_t>(ReadU16(header + kRecordWidthAt));
  record.Height = header[kRecordHeightAt];
  record.StreamLength = static_cast<std::uint16_t>(ReadU16(header + kRecordStreamLengthAt));
  record.Data = ShapeFile.View().subspan(record.Offset + kRecordHeaderSize);
  record.Status = FrameLookupStatus::Ok;
  return record;
}

FrameCanvas CanvasOfFrames(const FileImage& ShapeFile) {
  FrameCanvas canvas;
  for (int i = 0; i < GetFrameCount(&ShapeFile); ++i) {
    const FrameRecord record = LookUpFrame(ShapeFile, i);
    if (!record.Ok()) continue;
    canvas.Width = std::max<int>(canvas.Width, record.Width);
    canvas.Height = std::max<int>(canvas.Height, record.Height);
  }
  return canvas;
}
