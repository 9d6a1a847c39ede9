// CompressFrame (optimal parse) against LZ4 HC at its highest level on the same pixel streams:
// encoding speed in MB/s of input and compressed size. The size ratios are printed at the end.
//
// Inputs: the sample cursor's frames; large frames drawn here (a shaded, dithered sphere with
// flat panels, a sparse sprite sheet with long runs of index 0, a photo-like grainy gradient);
// and a full 65535-byte stream of noise, the worst case for both.
#include <benchmark/benchmark.h>
#include <lz4.h>
#include <lz4hc.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <map>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "sample/sample_cursor.h"
#include "shape/frame_compressor.h"
#include "shape/frame_decompressor.h"
#include "shape/pixel_stream.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// One benchmark case. MakeInput adds up the totals over all the streams while building the case,
// and the timed code only reads them.
struct Input {
  std::string Name;
  std::vector<Bytes> Streams;  // pixel streams
  std::size_t StreamBytes = 0;
  std::size_t OurBytes = 0;
  std::size_t Lz4Bytes = 0;
};

// The buffer has LZ4_compressBound bytes, the most LZ4 can need for this length, so lack of room
// cannot make the call fail. The result is then cut to the length LZ4 returned.
Bytes CompressLz4Hc(const Bytes& Stream) {
  Bytes out(LZ4_compressBound(static_cast<int>(Stream.size())));
  const int n = LZ4_compress_HC(
      reinterpret_cast<const char*>(Stream.data()), reinterpret_cast<char*>(out.data()),
      static_cast<int>(Stream.size()), static_cast<int>(out.size()), LZ4HC_CLEVEL_MAX);
  if (n <= 0 && !Stream.empty()) throw std::runtime_error("LZ4_compress_HC failed");
  out.resize(n);
  return out;
}

// Compresses each stream once with both methods, outside any timing, to get the sizes. A frame
// that does not decode back to its input throws, so no speed or ratio is reported for a broken
// encoder.
Input MakeInput(std::string Name, std::vector<Bytes> Streams) {
  Input in{std::move(Name), std::move(Streams)};
  for (const Bytes& stream : in.Streams) {
    const Bytes ours = CompressFrame(stream);
    Bytes back(stream.size());
    const DecodeResult r = UncompressFrame(ours.data(), ours.size(), back.data(), back.size());
    // The length is checked as well as the bytes: back starts out as zeros, so a decode that
    // stopped short of a tail of zeros would still compare equal.
    if (!r.Ok() || r.Written != stream.size() || back != stream)
      throw std::runtime_error(in.Name + ": CompressFrame does not round-trip");
    in.StreamBytes += stream.size();
    in.OurBytes += ours.size();
    in.Lz4Bytes += CompressLz4Hc(stream).size();
  }
  return in;
}

// --- Frames --------------------------------------------------------------------------------

std::vector<Bytes> SampleStreams() {
  std::vector<Bytes> streams;
  for (const ShapeFrame& frame : DrawSampleCursor())
    streams.push_back(EncodePixelStream(frame.Indices));
  return streams;
}

// A lit sphere in 32 shades, ordered-dithered between them, beside flat panels with borders.
Bytes DrawSphereAndPanels(int Width, int Height) {
  // Thresholds 0 to 15, each once. A remainder of 8 exceeds eight of them, so half the pixels of a
  // 4 x 4 tile take the next shade up.
  static const int kBayer[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
  Bytes p(std::size_t(Width) * Height, 0);
  const double r = Height * 0.45, cx = Height * 0.5, cy = Height * 0.5;
  for (int y = 0; y < Height; ++y) {
    for (int x = 0; x < Width; ++x) {
      std::uint8_t& v = p[std::size_t(y) * Width + x];
      const double dx = (x - cx) / r, dy = (y - cy) / r, d2 = dx * dx + dy * dy;
      if (d2 < 1) {
        // Parts facing away from the light are clamped to 0, which gives the darkest shade, 32.
        const double light = std::max(0.0, -0.5 * dx - 0.6 * dy + 0.62 * std::sqrt(1 - d2));
        // Sixteenths of a shade: light 0.5 gives level 248, which is shade 15 with remainder 8, so
        // the pixels there are a mix of 47 and 48.
        const int level = static_cast<int>(light * 31 * 16);
        v = 32 + std::min(31, level / 16 + (level % 16 > kBayer[y % 4][x % 4]));
      } else if (x > Height && (y / 40) % 2 == 0) {
        const bool border = y % 40 == 0 || y % 40 == 39 || x == Height + 1 || x == Width - 1;
        v = border ? 1 : 200 + (y / 80) % 3;
      }
    }
  }
  return p;
}

// Sprites of 12 x 12 in a sheet: most of it index 0, so zero runs cross the rows.
Bytes DrawSpriteSheet(int Width, int Height, unsigned Seed) {
  // The fixed seed gives the same sheet on every run, so sizes can be compared between runs.
  std::mt19937 random(Seed);
  Bytes p(std::size_t(Width) * Height, 0);
  // Steps of 20 rows and 24 columns leave gaps of 8 rows and 12 columns between sprites; the loop
  // bounds keep each sprite wholly inside the sheet.
  for (int sy = 2; sy + 12 < Height; sy += 20) {
    for (int sx = 4; sx + 12 < Width; sx += 24) {
      const int colour = 64 + random() % 64;
      for (int y = 0; y < 12; ++y) {
        for (int x = 0; x < 12; ++x) {
          // A disc reaching 5 pixels from its centre at (6, 6), with a cross of index 1 through
          // it.
          if ((x - 6) * (x - 6) + (y - 6) * (y - 6) < 30) {
            p[std::size_t(sy + y) * Width + sx + x] = x == 6 || y == 6 ? 1 : colour + (x + y) % 4;
          }
        }
      }
    }
  }
  return p;
}

// A diagonal gradient over 48 shades with grain on one pixel in five.
Bytes DrawGrainyGradient(int Width, int Height, unsigned Seed) {
  std::mt19937 random(Seed);
  Bytes p(std::size_t(Width) * Height);
  for (int y = 0; y < Height; ++y) {
    for (int x = 0; x < Width; ++x) {
      // x + y is at most Width + Height - 2, so the shade runs from 100 to 147.
      int v = 100 + (x + y) * 48 / (Width + Height);
      // The grain adds -1, 0 or 1, so a third of the chosen pixels keep their shade. The cast
      // makes the subtraction signed.
      if (random() % 5 == 0) v += static_cast<int>(random() % 3) - 1;
      p[std::size_t(y) * Width + x] = static_cast<std::uint8_t>(v);
    }
  }
  return p;
}

// Cuts a stream to the longest the format allows. Losing the tail does no harm here, since the
// streams are only compressed and compared, never painted.
Bytes Cut(Bytes Stream) {
  if (Stream.size() > kMaxStreamLength) Stream.resize(kMaxStreamLength);
  return Stream;
}

// Built on the first call, which main makes before any timing. The vector then stays unchanged
// until exit, so the references held by the registered benchmarks remain valid.
const std::vector<Input>& Inputs() {
  static const std::vector<Input> inputs = [] {
    std::vector<Input> v;
    v.push_back(MakeInput("sample_cursor", SampleStreams()));
    v.push_back(MakeInput("sphere_panels_256x255",
                          {Cut(EncodePixelStream(DrawSphereAndPanels(256, 255)))}));
    v.push_back(
        MakeInput("sprite_sheet_600x255", {Cut(EncodePixelStream(DrawSpriteSheet(600, 255, 3)))}));
    v.push_back(MakeInput("grainy_gradient_256x255",
                          {Cut(EncodePixelStream(DrawGrainyGradient(256, 255, 5)))}));
    std::mt19937 random(7);
    Bytes noise(kMaxStreamLength);
    // Values run from 1 to 255; no byte is 0.
    for (std::uint8_t& b : noise)
      b = static_cast<std::uint8_t>(1 + random() % 255);
    v.push_back(MakeInput("noise_65535", {noise}));
    return v;
  }();
  return inputs;
}

// --- Benchmarks ----------------------------------------------------------------------------

enum class Method { Ours, Lz4Hc };
// Indexed by Method, so the order must match the enum.
const char* const kMethodNames[] = {"CompressFrame", "LZ4_compress_HC_max"};

// One iteration compresses every stream of the input, which is why the byte count is iterations
// times StreamBytes. Both methods' times include allocating their output.
void Measure(benchmark::State& State, const Input& In, Method How) {
  for (auto _ : State) {
    for (const Bytes& stream : In.Streams) {
      if (How == Method::Ours) {
        benchmark::DoNotOptimize(CompressFrame(stream));
      } else {
        benchmark::DoNotOptimize(CompressLz4Hc(stream));
      }
    }
  }
  State.SetBytesProcessed(State.iterations() * In.StreamBytes);
  State.counters["stream_bytes"] = In.StreamBytes;
  State.counters["packed_bytes"] = How == Method::Ours ? In.OurBytes : In.Lz4Bytes;
}

// Used both to register a benchmark and to find its time in the summary, so the two always agree.
std::string Name(const Input& In, Method How) {
  return "compress/" + In.Name + "/" + kMethodNames[static_cast<int>(How)];
}

// Keeps each run's time per iteration for the summary.
class SummaryReporter : public benchmark::ConsoleReporter {
 public:
  // Skips failed runs and aggregates; with repetitions, the last run's time stays. Settings such
  // as MinTime add a suffix to benchmark_name(), and the summary's lookup would then miss.
  void ReportRuns(const std::vector<Run>& Runs) override {
    for (const Run& run : Runs) {
      if (run.run_type == Run::RT_Iteration && !run.error_occurred)
        microseconds_[run.benchmark_name()] = run.GetAdjustedRealTime();
    }
    ConsoleReporter::ReportRuns(Runs);
  }

  void PrintSummary() const {
    std::printf(
        "\nCompressed size, CompressFrame against LZ4 HC (max level); ratio < 1: ours is "
        "smaller\n");
    std::printf("%-24s %9s %9s %9s %7s %10s %10s\n", "input", "stream", "ours", "LZ4 HC", "ratio",
                "ours MB/s", "LZ4 MB/s");
    std::size_t stream = 0, ours = 0, lz4 = 0;
    for (const Input& in : Inputs()) {
      // A benchmark that did not run, for example because of a filter, shows 0.0; its sizes are
      // still printed, as they come from MakeInput.
      const auto mbs = [&](Method How) {
        const auto it = microseconds_.find(Name(in, How));
        return it == microseconds_.end() ? 0.0 : in.StreamBytes / it->second;  // bytes per µs
      };
      std::printf("%-24s %9zu %9zu %9zu %7.3f %10.1f %10.1f\n", in.Name.c_str(), in.StreamBytes,
                  in.OurBytes, in.Lz4Bytes, double(in.OurBytes) / in.Lz4Bytes, mbs(Method::Ours),
                  mbs(Method::Lz4Hc));
      // The total ratio is taken from summed bytes, so large inputs weigh more than they would in
      // a mean of the ratios.
      stream += in.StreamBytes, ours += in.OurBytes, lz4 += in.Lz4Bytes;
    }
    std::printf("%-24s %9zu %9zu %9zu %7.3f\n", "total", stream, ours, lz4, double(ours) / lz4);
  }

 private:
  // Time per iteration by benchmark name. It is in microseconds only because main registers with
  // that unit; another unit would make the MB/s figures wrong.
  std::map<std::string, double> microseconds_;
};

}  // namespace

int main(int argc, char** argv) {
  for (const Input& in : Inputs()) {
    for (Method how : {Method::Ours, Method::Lz4Hc}) {
      // The input is captured by reference, but the method by value, because the loop variable is
      // gone by the time the benchmark runs.
      benchmark::RegisterBenchmark(Name(in, how).c_str(), [&in, how](benchmark::State& State) {
        Measure(State, in, how);
      })->Unit(benchmark::kMicrosecond);
    }
  }
  benchmark::Initialize(&argc, argv);
  // Initialize has already removed the options it knows, so whatever is left is a mistake.
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  SummaryReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintSummary();
  benchmark::Shutdown();
  return 0;
}
