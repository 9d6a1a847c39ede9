// The loaders on arbitrary file bytes: the input is written to a file, read back as a file
// image and as a palette, and every frame of it is looked up. Every reader stays inside the
// image (ASan), and what they return agrees with the bytes.
#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "shape/shape_file.h"

namespace {

[[noreturn]] void Fail(const char* What) {
  std::fprintf(stderr, "fuzz_loaders: %s\n", What);
  std::abort();
}

// One file for the whole run, rewritten for every input.
const std::string& InputFile() {
  static const std::string name = [] {
    char path[] = "/tmp/fuzz_loaders_XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0) Fail("cannot create a temporary file");
    close(fd);
    std::atexit([] { unlink(InputFile().c_str()); });
    return std::string(path);
  }();
  return name;
}

void WriteInput(const std::uint8_t* Data, std::size_t Size) {
  const int fd = open(InputFile().c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
  if (fd < 0) Fail("cannot open the temporary file");
  for (std::size_t done = 0; done < Size;) {
    const ssize_t n = write(fd, Data + done, Size - done);
    if (n <= 0) Fail("cannot write the temporary file");
    done += std::size_t(n);
  }
  close(fd);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  WriteInput(Data, Size);

  FileImagePtr image(LoadFileImage(InputFile()));
  if (Size == 0) {
    if (image) Fail("an empty file loaded");
  } else {
    if (!image) Fail("a readable file did not load");
    if (image->Size != Size || std::memcmp(image->Bytes.get(), Data, Size) != 0)
      Fail("file image differs from the file");
  }

  PalettePtr palette(LoadPalette(InputFile()));
  if (bool(palette) != (Size >= kPaletteFileSize)) Fail("palette loaded or refused wrongly");
  if (palette) {
    for (int i = 0; i < kPaletteEntries; ++i)
      if (palette[i] != MakeColor(std::uint8_t(Data[3 * i] * 4), std::uint8_t(Data[3 * i + 1] * 4),
                                  std::uint8_t(Data[3 * i + 2] * 4)))
        Fail("colour table entry differs from the file");
  }

  if (!image) return 0;
  const int count = GetFrameCount(image.get());
  if (IsShowableShapeFile(image.get()) != (count > 0)) Fail("showable disagrees with the count");
  for (int i = -1; i <= count; ++i) {
    const FrameRecord record = LookUpFrame(*image, i);
    if ((i < 0 || i >= count) && record.Status != FrameLookupStatus::NoSuchFrame)
      Fail("a frame outside the count was found");
    if (!record.Ok()) continue;
    if (record.Offset + kRecordHeaderSize > Size) Fail("record header outside the image");
    if (record.Data.data() != image->Bytes.get() + record.Offset + kRecordHeaderSize ||
        record.Data.size() != Size - record.Offset - kRecordHeaderSize)
      Fail("compressed data does not run to the end of the image");
  }
  return 0;
}
