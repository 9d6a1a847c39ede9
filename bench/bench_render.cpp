// DrawFrame against its floor: a plain loop that expands the same palette indices into an
// array of colour values. Both in pixels per second; the ratio of their times per pixel is
// printed at the end.
//
// Frames: cursors of 24, 32 and 48 pixels (an arrow on a background of index 0, as the sample
// cursor is drawn), the sample cursor's whole animation when its library is built, and the
// largest frame the format holds, 65535 x 255. Shape files named on the command line (by
// bench/theme_cursors: cursor animations and photographs) add one set of frames a group: every
// frame of the group's files (files before any --group=NAME form the group "shape_files").
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/shape_file_groups.h"
#include "platform/bitmap.h"
#include "sample/sample_cursor.h"
#include "shape/frame_compressor.h"
#include "shape/frame_decompressor.h"
#include "shape/frame_pixels.h"
#include "shape/frame_renderer.h"
#include "shape/frame_renderer_impl.h"
#include "shape/shape_file.h"
#include "shape/shape_writer.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

ShapeFileGroups gShapeFiles;  // named on the command line

// One or more frames, painted one after another in each iteration.
struct BenchFrame {
  std::string Name;
  std::vector<FileImage> Shapes;  // shape files holding the frames
  Bytes Indices;  // what DrawFrame paints, file by file, frame by frame, row-major: the floor's
};

BenchFrame MakeBenchFrame(std::string Name, std::vector<FileImage> Shapes);

FileImage ImageOf(const Bytes& Content) {
  FileImage image{std::make_unique<std::uint8_t[]>(Content.size()), Content.size()};
  std::copy(Content.begin(), Content.end(), image.Bytes.get());
  return image;
}

std::vector<TColor> BenchPalette() {
  std::vector<TColor> palette(kPaletteEntries);
  for (int i = 0; i < kPaletteEntries; ++i)
    palette[i] = MakeColor(std::uint8_t(i), std::uint8_t(i * 3), std::uint8_t(255 - i));
  return palette;
}

// The palette indices DrawFrame paints for every frame of the shape files, read back through a
// colour table whose entry i is i.
BenchFrame MakeBenchFrame(std::string Name, std::vector<FileImage> Shapes) {
  std::vector<TColor> identity(kPaletteEntries);
  for (int i = 0; i < kPaletteEntries; ++i)
    identity[i] = TColor(i);
  BenchFrame bench{std::move(Name), std::move(Shapes), {}};
  TBitmap bitmap;
  for (const FileImage& shape : bench.Shapes) {
    for (int frame = 0; frame < GetFrameCount(&shape); ++frame) {
      DrawFrame(&shape, identity.data(), frame, &bitmap, [](std::string_view) {});
      for (TColor c : bitmap.Pixels())
        bench.Indices.push_back(std::uint8_t(c));
    }
  }
  return bench;
}

std::vector<FileImage> OneShape(const Bytes& Content) {
  std::vector<FileImage> shapes;
  shapes.push_back(ImageOf(Content));
  return shapes;
}

// An arrow pointing up-left: outline 15, body shaded 100-160, background 0.
BenchFrame Cursor(int Size) {
  ShapeFrame frame{Size, Size, Bytes(std::size_t(Size) * Size, 0)};
  for (int y = 0; y < Size; ++y)
    for (int x = 0; x < Size; ++x) {
      const bool inside = x <= y && x + y / 2 < Size * 3 / 4;
      const bool edge = x == 0 || x == y || x + y / 2 == Size * 3 / 4 - 1;
      if (inside) frame.Indices[std::size_t(y) * Size + x] = edge ? 15 : 100 + (x + y) % 60;
    }
  const std::vector<ShapeFrame> frames{frame};
  return MakeBenchFrame("cursor" + std::to_string(Size), OneShape(WriteShapeFile(frames)));
}

// 65535 x 255: a stream of the full 65535 bytes, runs of 255 between short rows of pixels;
// past its end the frame is painted in index 0, one pixel a missing zero run.
BenchFrame Largest() {
  constexpr int kWidth = 65535, kHeight = 255;
  Bytes stream;
  while (stream.size() + 22 <= 65535) {
    stream.push_back(0);
    stream.push_back(255);
    for (int i = 1; i <= 20; ++i)
      stream.push_back(std::uint8_t(i * 11));
  }
  // One frame, its record right after the table.
  constexpr std::size_t kRecord = kShapeHeaderSize + kOffsetEntrySize;
  Bytes file(kRecord + kRecordHeaderSize, 0);
  PutU16(file, 0, 1);
  PutU32(file, kShapeHeaderSize, kRecord - kShapeHeaderSize);
  PutU16(file, kRecord + kRecordWidthAt, kWidth);
  file[kRecord + kRecordHeightAt] = kHeight;
  PutU16(file, kRecord + kRecordStreamLengthAt, std::uint32_t(stream.size()));
  const Bytes data = CompressFrame(stream);
  file.insert(file.end(), data.begin(), data.end());
  return MakeBenchFrame("65535x255", OneShape(file));
}

const std::vector<BenchFrame>& Frames() {
  static const std::vector<BenchFrame>* frames = [] {
    auto* list = new std::vector<BenchFrame>;
    for (int size : {24, 32, 48})
      list->push_back(Cursor(size));
    list->push_back(MakeBenchFrame("sample", OneShape(WriteShapeFile(DrawSampleCursor()))));
    list->push_back(Largest());
    for (const auto& [group, files] : gShapeFiles) {
      std::vector<FileImage> shapes;
      for (const std::string& name : files) {
        const FileImagePtr image(LoadFileImage(name));
        if (!image) throw std::runtime_error(name + ": cannot be read");
        shapes.push_back(std::move(*image));
      }
      list->push_back(MakeBenchFrame(group, std::move(shapes)));
    }
    return list;
  }();
  return *frames;
}

// DrawFrame as outside callers call it, or with a FrameDecoder kept from call to call, as the
// window keeps one.
void BM_DrawFrame(benchmark::State& State, const BenchFrame* Frame, bool KeepDecoder) {
  const std::vector<TColor> palette = BenchPalette();
  TBitmap bitmap;  // reused, as "Save all" does
  FrameDecoder decoder;
  int failures = 0;
  const FrameFailureReport report = [&](std::string_view) { ++failures; };
  for (auto _ : State) {
    for (const FileImage& shape : Frame->Shapes) {
      for (int i = 0, count = GetFrameCount(&shape); i < count; ++i) {
        if (KeepDecoder)
          DrawFrame(&shape, palette.data(), i, &bitmap, report, decoder);
        else
          DrawFrame(&shape, palette.data(), i, &bitmap, report);
        benchmark::DoNotOptimize(bitmap.Pixels().data());
        benchmark::ClobberMemory();
      }
    }
  }
  if (failures != 0 || bitmap.Empty()) State.SkipWithError("frame not painted");
  State.SetItemsProcessed(State.iterations() * std::int64_t(Frame->Indices.size()));
}

// DrawFrame's own part without the lookup and the decompressor: sizing the bitmap and the
// paint loop, over pixel streams decoded beforehand.
void BM_Paint(benchmark::State& State, const BenchFrame* Frame) {
  struct Decoded {
    int Width, Height;
    Bytes Stream;  // followed by the zeros the painter reads
  };
  std::vector<Decoded> decoded;
  for (const FileImage& shape : Frame->Shapes) {
    for (int i = 0; i < GetFrameCount(&shape); ++i) {
      FrameBytes frame = DecodeFrameStream(shape, i);
      frame.Bytes.resize(frame.Bytes.size() + kPixelStreamPadding, 0);
      decoded.push_back({frame.Width, frame.Height, std::move(frame.Bytes)});
    }
  }
  const std::vector<TColor> palette = BenchPalette();
  TBitmap bitmap;
  for (auto _ : State) {
    for (const Decoded& d : decoded) {
      bitmap.SetSize(0, 0);
      frame_renderer_detail::PaintPixelStream(d.Stream.data(),
                                              d.Stream.size() - kPixelStreamPadding, d.Width,
                                              d.Height, palette.data(), bitmap);
      benchmark::DoNotOptimize(bitmap.Pixels().data());
      benchmark::ClobberMemory();
    }
  }
  State.SetItemsProcessed(State.iterations() * std::int64_t(Frame->Indices.size()));
}

// The decompressor alone over the same frames, into one buffer: with the floor, the least that
// painting from the compressed data can cost while the two run one after the other.
void BM_Decode(benchmark::State& State, const BenchFrame* Frame) {
  std::vector<FrameRecord> records;
  for (const FileImage& shape : Frame->Shapes)
    for (int i = 0; i < GetFrameCount(&shape); ++i)
      records.push_back(LookUpFrame(shape, i));
  Bytes out(kMaxStreamLength + kPixelStreamPadding);
  for (auto _ : State) {
    for (const FrameRecord& r : records)
      benchmark::DoNotOptimize(
          UncompressFrame(r.Data.data(), r.Data.size(), out.data(), r.StreamLength));
    benchmark::ClobberMemory();
  }
  State.SetItemsProcessed(State.iterations() * std::int64_t(Frame->Indices.size()));
}

void BM_Floor(benchmark::State& State, const BenchFrame* Frame) {
  const std::vector<TColor> palette = BenchPalette();
  std::vector<TColor> out(Frame->Indices.size());
  for (auto _ : State) {
    const std::uint8_t* in = Frame->Indices.data();
    TColor* to = out.data();
    for (std::size_t i = 0, n = Frame->Indices.size(); i < n; ++i)
      to[i] = palette[in[i]];
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  State.SetItemsProcessed(State.iterations() * std::int64_t(Frame->Indices.size()));
}

// The console output, then for each set of frames the time per pixel of DrawFrame and of Paint
// over the floor's.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& Runs) override {
    ConsoleReporter::ReportRuns(Runs);
    // With --benchmark_repetitions the median stands for the benchmark; otherwise its one run.
    for (const Run& run : Runs) {
      if (run.error_occurred) continue;
      const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
      if (run.run_type != Run::RT_Iteration && !median) continue;
      const std::string name = run.run_name.function_name;
      const std::size_t slash = name.find('/');
      if (slash == std::string::npos) continue;
      const std::string frames = name.substr(slash + 1), kind = name.substr(0, slash);
      if (median || !medians_.count(name)) times_[frames][kind] = run.GetAdjustedRealTime();
      if (median) medians_.insert(name);
    }
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    std::printf(
        "\nTime per pixel over the floor's, and DrawFrame's over the decompressor's and the "
        "floor's together:\n");
    std::printf("  %-12s %9s %13s %9s %9s %15s\n", "frames", "DrawFrame", "kept decoder", "Paint",
                "Decode", "over decode+floor");
    for (const auto& [frame, times] : times_) {
      const auto floor = times.find("Floor");
      if (floor == times.end()) continue;
      auto ratio = [&](const char* Name) {
        const auto it = times.find(Name);
        return it == times.end() ? 0.0 : it->second / floor->second;
      };
      const double decode = ratio("Decode");
      std::printf("  %-12s %9.2f %13.2f %9.2f %9.2f %15.2f\n", frame.c_str(), ratio("DrawFrame"),
                  ratio("DrawFrameKept"), ratio("Paint"), decode,
                  decode == 0 ? 0.0 : ratio("DrawFrame") / (1 + decode));
    }
  }

 private:
  std::map<std::string, std::map<std::string, double>> times_;  // frames -> kind -> time
  std::set<std::string> medians_;
};

}  // namespace

int main(int argc, char** argv) {
  gShapeFiles = TakeShapeFileGroups(argc, argv);
  for (const BenchFrame& frame : Frames()) {
    benchmark::RegisterBenchmark(("DrawFrame/" + frame.Name).c_str(), BM_DrawFrame, &frame, false);
    benchmark::RegisterBenchmark(("DrawFrameKept/" + frame.Name).c_str(), BM_DrawFrame, &frame,
                                 true);
    benchmark::RegisterBenchmark(("Paint/" + frame.Name).c_str(), BM_Paint, &frame);
    benchmark::RegisterBenchmark(("Decode/" + frame.Name).c_str(), BM_Decode, &frame);
    benchmark::RegisterBenchmark(("Floor/" + frame.Name).c_str(), BM_Floor, &frame);
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
