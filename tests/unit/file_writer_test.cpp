// The file writer's content gathered before it is written (descriptors, devices, files written in
// place): beyond the budget in memory it goes through a nameless file and comes out whole.
#include "imagefile/file_writer.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "tests/support/fixtures.h"

namespace {

// Content of `Size` bytes, different at every position within a 251-byte cycle.
Bytes Pattern(std::size_t Size, std::uint8_t Seed) {
  Bytes bytes(Size);
  for (std::size_t i = 0; i < std::min<std::size_t>(Size, 251); ++i)
    bytes[i] = static_cast<std::uint8_t>((i + Seed) % 251);
  for (std::size_t done = 251; done < Size; done *= 2)
    std::memcpy(bytes.data() + done, bytes.data(), std::min(done, Size - done));
  return bytes;
}

TEST(FileWriterTest, ContentBeyondTheMemoryBudgetComesOutWholeWhereTheDescriptorStands) {
  const TempDir dir;
  const std::string path = dir.Write("out", Bytes{'h', 'e', 'a', 'd'});
  for (const std::size_t size : {std::size_t{1000}, kStagingBudget + 3 * (1 << 20) + 5}) {
    SCOPED_TRACE(size);
    const int fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    const Bytes first = Pattern(size / 2, 1);
    const Bytes second = Pattern(size - size / 2, 2);
    const Bytes header = Pattern(7, 3);
    {
      FileReplacement file("/dev/fd/" + std::to_string(fd));
      file.Write(first);
      file.Write(second);
      file.WriteAt(size / 2 - 3, header);  // across the two parts
      file.Commit();
    }
    close(fd);
    Bytes expected = first;
    expected.insert(expected.end(), second.begin(), second.end());
    std::copy(header.begin(), header.end(), expected.begin() + (size / 2 - 3));
    Bytes written(4 + expected.size() + 1);  // one byte more, to see that nothing follows
    const int in = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    written.resize(static_cast<std::size_t>(
        std::max<ssize_t>(0, pread(in, written.data(), written.size(), 0))));
    close(in);
    ASSERT_EQ(written.size(), 4 + expected.size());
    EXPECT_EQ(std::memcmp(written.data() + 4, expected.data(), expected.size()), 0);
    EXPECT_EQ(Bytes(written.begin(), written.begin() + 4), (Bytes{'h', 'e', 'a', 'd'}));
    WriteBytes(path, Bytes{'h', 'e', 'a', 'd'});
  }
}

TEST(FileWriterTest, WritingPastTheWrittenContentIsRefused) {
  const TempDir dir;
  FileReplacement file(dir / "out");
  file.Write(Bytes(4));
  EXPECT_THROW(file.WriteAt(2, Bytes(3)), EFCreateError);
}

}  // namespace
