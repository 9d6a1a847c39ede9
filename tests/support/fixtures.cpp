/*
 * Builds test input and puts it on disk. Frames come from text rows or from a single index; whole
 * files come either from the real shape writer or from raw records laid out by hand, so a test can
 * also make files whose fields disagree. Packed feeds RecordFileOf, and the resulting bytes go on
 * to FileImageOf or WriteBytes. Problems in the rows or in file access are reported as test
 * expectations that do not stop the helper, so a caller still gets a value back after a failure.
 */
#include "tests/support/fixtures.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <iterator>
#include <sstream>

#include "shape/frame_compressor.h"

ShapeFrame FrameFromRows(std::initializer_list<std::string_view> Rows) {
  ShapeFrame frame;
  for (const std::string_view row : Rows) {
    std::istringstream numbers{std::string(row)};
    int width = 0;
    // Extraction stops both at the end of the text and at a bad word; only the former sets eof,
    // which the check after the loop uses to tell them apart.
    for (int index; numbers >> index; ++width) {
      EXPECT_TRUE(index >= 0 && index <= 255) << "index " << index << " in row \"" << row << "\"";
      frame.Indices.push_back(static_cast<std::uint8_t>(index));
    }
    EXPECT_TRUE(numbers.eof()) << "not a number in row \"" << row << "\"";
    // Height is still 0 only for the first row, which therefore sets the width that later rows are
    // held to.
    if (frame.Height == 0) frame.Width = width;
    EXPECT_EQ(width, frame.Width) << "row \"" << row << "\" differs in length from the first";
    ++frame.Height;
  }
  return frame;
}

ShapeFrame FlatFrame(int Width, int Height, std::uint8_t Index) {
  return {Width, Height, Bytes(std::size_t(Width) * std::size_t(Height), Index)};
}

Bytes ShapeFileOf(std::initializer_list<ShapeFrame> Frames) {
  return WriteShapeFile(std::span<const ShapeFrame>(Frames.begin(), Frames.size()));
}

RawRecord Packed(int Width, int Height, const Bytes& Stream) {
  // StreamLength is the size before compression, not the size of the stored data.
  return {Width, Height, int(Stream.size()), CompressFrame(Stream)};
}

Bytes RecordFileOf(const std::vector<RawRecord>& Records) {
  Bytes file(kShapeHeaderSize + kOffsetEntrySize * Records.size());
  PutU16(file, 0, std::uint32_t(Records.size()));
  for (std::size_t i = 0; i < Records.size(); ++i) {
    const RawRecord& r = Records[i];
    const std::size_t at = file.size();
    // Offsets count from the end of the header: with two records the first entry is 2 *
    // kOffsetEntrySize.
    PutU32(file, kShapeHeaderSize + kOffsetEntrySize * i, std::uint32_t(at - kShapeHeaderSize));
    file.resize(at + kRecordHeaderSize);
    PutU16(file, at + kRecordWidthAt, std::uint32_t(r.Width));
    file[at + kRecordHeightAt] = std::uint8_t(r.Height);
    PutU16(file, at + kRecordStreamLengthAt, std::uint32_t(r.StreamLength));
    file.insert(file.end(), r.Compressed.begin(), r.Compressed.end());
  }
  return file;
}

FileImage FileImageOf(std::span<const std::uint8_t> Content) {
  FileImage image{std::make_unique<std::uint8_t[]>(Content.size()), Content.size()};
  std::copy(Content.begin(), Content.end(), image.Bytes.get());
  return image;
}

void WriteBytes(const std::filesystem::path& Path, std::span<const std::uint8_t> Content) {
  std::ofstream out(Path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(Content.data()),
            static_cast<std::streamsize>(Content.size()));
  EXPECT_TRUE(out.good()) << "cannot write " << Path;
}

Bytes ReadBytes(const std::filesystem::path& Path) {
  std::ifstream in(Path, std::ios::binary);
  EXPECT_TRUE(in.good()) << "cannot read " << Path;
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TempDir::TempDir() {
  // The process id separates test programs running at once, and the counter separates directories
  // within one process.
  static std::atomic<int> serial{0};
  const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string name = test ? std::string(test->test_suite_name()) + "." + test->name() : "qcp";
  std::replace(name.begin(), name.end(), '/', '_');  // parameterised tests: "Suite/Test/3"
  path_ = std::filesystem::temp_directory_path() /
          (name + "." + std::to_string(::getpid()) + "." + std::to_string(serial++));
  // A process id can come round again, so leftovers under the same name are cleared first.
  std::filesystem::remove_all(path_);
  std::filesystem::create_directories(path_);
}

TempDir::~TempDir() {
  // With an error code the removal reports failure there instead of throwing from a destructor.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::string TempDir::Write(const std::string& Name, std::span<const std::uint8_t> Content) const {
  const std::filesystem::path path = path_ / Name;
  WriteBytes(path, Content);
  return path.string();
}
