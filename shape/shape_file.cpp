/*
 * Loads data files into memory and reads palettes and shape frames out of them. A file is read
 * whole into a FileImage that the caller then owns; the palette loader copies the colours out and
 * lets its image go, while frame lookups need theirs to stay alive. Finding a frame leads from the
 * frame count to the offset table entry to the record header, with bounds checked before each
 * read, so a damaged entry yields a status instead of a record.
 */
#include "shape/shape_file.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <string_view>

#include "shape/file_system.h"

// The size test comes first because std::equal walks B for as long as A lasts and would run past a
// shorter B.
bool EqualIgnoringAsciiCase(std::string_view A, std::string_view B) {
  auto lower = [](unsigned char C) { return C >= 'A' && C <= 'Z' ? C + ('a' - 'A') : C; };
  return A.size() == B.size() && std::equal(A.begin(), A.end(), B.begin(),
                                            [&](char X, char Y) { return lower(X) == lower(Y); });
}

namespace {

void SetReason(std::string* Reason, const char* Text) {
  if (Reason) *Reason = Text;
}

}  // namespace

std::string FindDataFile(const std::string& FileName) {
  if (NameExists(FileName)) return FileName;
  std::string match = FindCaseInsensitiveMatch(FileName);
  return match.empty() ? FileName : match;
}

FileImage* LoadFileImage(const std::string& FileName, std::string* Reason) {
  // No lock is taken: another process may write the file while we read it, and we simply read
  // what is there at that moment.
  std::string reason;
  const auto fail = [&](const std::string& Text) -> FileImage* {
    if (Reason) *Reason = Text;
    return nullptr;
  };
  InputFile file;
  bool notFound = false;
  if (!file.Open(FileName, &reason, &notFound)) {
    // Only a missing file starts the search for another spelling; other failures are reported as
    // they are. An empty match skips the second Open, leaving the first one's reason.
    const std::string match = notFound ? FindCaseInsensitiveMatch(FileName) : std::string();
    if (match.empty() || !file.Open(match, &reason, &notFound)) return fail(reason);
  }

  FileKind kind = FileKind::Other;
  std::uint64_t fileSize = 0;
  if (!file.Describe(&kind, &fileSize, &reason)) return fail(reason);
  if (kind == FileKind::Folder) return fail(std::strerror(EISDIR));
  if (kind != FileKind::Regular) return fail("not a regular file");
  if (fileSize == 0) return fail("empty file");
  if (fileSize > static_cast<std::uint64_t>(kMaxFileImageSize)) {
    return fail("file is 2 GiB or larger");
  }

  const auto size = static_cast<std::size_t>(fileSize);
  std::unique_ptr<std::uint8_t[]> bytes(new (std::nothrow) std::uint8_t[size]);
  if (!bytes) return fail(std::strerror(ENOMEM));
  std::size_t done = 0;
  while (done < size) {
    // A read may return fewer bytes than asked for, so each call continues at `done`. Requests
    // stop at the size taken earlier: bytes appended since then are not read.
    const std::int64_t n = file.Read(bytes.get() + done, size - done, &reason);
    if (n < 0) return fail(reason);
    if (n == 0) return fail("file shrank while it was read");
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

// The count is taken as stored, even when the file is too short for that many entries; LookUpFrame
// checks each entry by itself.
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

// A file of 1 byte counts 0 frames yet fails here, since the table end is then 2.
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
  // Entry 3 takes up bytes 14 to 17, so the file needs at least 18 bytes.
  if (entry + kOffsetEntrySize > size) {
    record.Status = FrameLookupStatus::TableEntryOutside;
    return record;
  }
  const std::uint8_t* bytes = ShapeFile.Bytes.get();
  // Stored offsets count from the end of the 2-byte frame count: with one frame, a record right
  // behind the table is stored as 4 and lies at 6.
  record.Offset = std::uint64_t{ReadU32(bytes + entry)} + kShapeHeaderSize;
  if (record.Offset + kRecordHeaderSize > size) {
    record.Status = FrameLookupStatus::RecordHeaderOutside;
    return record;
  }
  const std::uint8_t* header = bytes + record.Offset;
  record.Width = static_cast<std::uint16_t>(ReadU16(header + kRecordWidthAt));
  record.Height = header[kRecordHeightAt];
  record.StreamLength = static_cast<std::uint16_t>(ReadU16(header + kRecordStreamLengthAt));
  // StreamLength is the expanded size, not the compressed one, so the view runs on over whatever
  // follows, later records included. It points into ShapeFile and must not outlive it.
  record.Data = ShapeFile.View().subspan(record.Offset + kRecordHeaderSize);
  record.Status = FrameLookupStatus::Ok;
  return record;
}

// Width and height are taken separately: frames of 10 x 3 and 4 x 20 give 10 x 20.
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
