// UncompressFrame in bytes of output per second, side by side with the byte-at-a-time
// reference decoder, with memcpy of the same output size and with LZ4's decoder on the same
// pixel streams (compressed by LZ4_compress_HC at its highest level). The ratios are printed
// at the end, then the compressed sizes: CompressFrame's next to LZ4 HC's and LZ4's.
//
// Inputs: the sample cursor's frames; anti-aliased arrow cursors with a shadow drawn here, as
// cursor themes draw them; 8-bit pictures drawn here (smooth shapes, dithering, flat areas) of
// about 16 KiB and 64 KiB; a 65535-byte stream of fills and long copies; and streams of
// overlapping copies with distance 1, 2 and 3. Shape files named on the command line (for
// example by bench/theme_cursors, from the installed cursor themes and photographs) add inputs:
// the pixel streams of all their frames, compressed as `pack` compresses them, one input a
// group (files before any --group=NAME form the group "shape_files").
#include <benchmark/benchmark.h>
#include <lz4.h>
#include <lz4hc.h>
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/shape_file_groups.h"
#include "sample/sample_cursor.h"
#include "shape/frame_compressor.h"
#include "shape/frame_decompressor.h"
#include "shape/frame_pixels.h"
#include "shape/pixel_stream.h"
#include "shape/shape_file.h"
#include "tests/support/reference_decoder.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// One input: pixel streams, each with our compressed form and LZ4's.
struct Stream {
  Bytes Pixels;
  Bytes Ours;
  Bytes Lz4;
};

struct Input {
  std::string Name;
  std::vector<Stream> Streams;
  std::size_t OutputBytes = 0;
  std::size_t OurBytes = 0;
  std::size_t Lz4Bytes = 0;      // LZ4 HC at its highest level: what the decoder reads
  std::size_t Lz4FastBytes = 0;  // LZ4's default compressor
};

Bytes CompressLz4(const Bytes& Pixels) {
  Bytes out(LZ4_compressBound(Pixels.size()));
  const int n = LZ4_compress_HC(reinterpret_cast<const char*>(Pixels.data()),
                                reinterpret_cast<char*>(out.data()), Pixels.size(), out.size(),
                                LZ4HC_CLEVEL_MAX);
  if (n <= 0 && !Pixels.empty()) throw std::runtime_error("LZ4_compress_HC failed");
  out.resize(n);
  return out;
}

std::size_t Lz4FastSize(const Bytes& Pixels) {
  Bytes out(LZ4_compressBound(Pixels.size()));
  return LZ4_compress_default(reinterpret_cast<const char*>(Pixels.data()),
                              reinterpret_cast<char*>(out.data()), Pixels.size(), out.size());
}

Bytes Expand(const Bytes& Commands, std::size_t Limit) {
  Bytes out(Limit);
  const DecodeResult r =
      ReferenceUncompressFrame(Commands.data(), Commands.size(), out.data(), Limit);
  if (!r.Ok() || r.Written != Limit) throw std::runtime_error(DescribeDecodeFailure(r));
  return out;
}

Input MakeInput(std::string Name, const std::vector<Bytes>& PixelStreams) {
  Input in{std::move(Name), {}, 0, 0, 0, 0};
  for (const Bytes& pixels : PixelStreams) {
    Stream s{pixels, CompressFrame(pixels), CompressLz4(pixels)};
    if (Expand(s.Ours, pixels.size()) != pixels)
      throw std::runtime_error(in.Name + ": CompressFrame does not round-trip");
    in.OutputBytes += pixels.size();
    in.OurBytes += s.Ours.size();
    in.Lz4Bytes += s.Lz4.size();
    in.Lz4FastBytes += Lz4FastSize(pixels);
    in.Streams.push_back(std::move(s));
  }
  return in;
}

// From command streams built directly, for inputs whose commands are the point.
Input MakeInputFromCommands(std::string Name, const Bytes& Commands, std::size_t Limit) {
  Input in{std::move(Name), {}, Limit, Commands.size(), 0, 0};
  Stream s{Expand(Commands, Limit), Commands, {}};
  s.Lz4 = CompressLz4(s.Pixels);
  in.Lz4Bytes = s.Lz4.size();
  in.Lz4FastBytes = Lz4FastSize(s.Pixels);
  in.Streams.push_back(std::move(s));
  return in;
}

// --- Pictures ------------------------------------------------------------------------------

// The sample cursor's frames, drawn in-process by the sample data generator.
std::vector<Bytes> CursorStreams() {
  std::vector<Bytes> streams;
  for (const ShapeFrame& frame : DrawSampleCursor())
    streams.push_back(EncodePixelStream(frame.Indices));
  return streams;
}

// Arrow cursors of Size x Size pixels as themes draw them: an outline and a body shaded top to
// bottom, both anti-aliased (4 x 4 samples a pixel give 16 levels of each), a soft shadow down
// and right, background index 0. Eight frames a size, the shading moving as in an animation.
std::vector<Bytes> ArrowCursorStreams() {
  std::vector<Bytes> streams;
  for (const int size : {24, 32, 48, 64}) {
    const auto inArrow = [size](double X, double Y, double Grow) {
      const double s = size * 0.8;
      return X >= -Grow && Y >= -Grow && X <= Y + Grow && X + Y / 2 <= s * 0.75 + Grow &&
             Y <= s + Grow;
    };
    for (int frame = 0; frame < 8; ++frame) {
      Bytes indices(std::size_t(size) * size, 0);
      for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
          int body = 0, outline = 0, shadow = 0;
          for (int sy = 0; sy < 4; ++sy) {
            for (int sx = 0; sx < 4; ++sx) {
              const double px = x + (sx + 0.5) / 4 - 1, py = y + (sy + 0.5) / 4 - 1;
              if (inArrow(px, py, -1))
                ++body;
              else if (inArrow(px, py, 0))
                ++outline;
              else if (inArrow(px - 2, py - 2, 0.5))
                ++shadow;
            }
          }
          std::uint8_t& v = indices[std::size_t(y) * size + x];
          if (body == 16)
            v = 64 + (y * 24 / size + frame) % 24;  // shaded body
          else if (body > 0)
            v = 96 + body;  // body against the outline
          else if (outline > 0)
            v = 16 + outline;  // outline against the air
          else if (shadow > 0)
            v = 40 + shadow;  // shadow against the air
        }
      }
      streams.push_back(EncodePixelStream(indices));
    }
  }
  return streams;
}

// A picture of Width x Height indices: a smooth radial gradient, an ordered-dither band, flat
// rectangles, a ring of background (index 0) and some grain.
Bytes DrawPicture(int Width, int Height, unsigned Seed) {
  static const int kBayer[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
  std::mt19937 random(Seed);
  Bytes p(Width * Height);
  const double cx = Width * 0.4, cy = Height * 0.55;
  for (int y = 0; y < Height; ++y) {
    for (int x = 0; x < Width; ++x) {
      const double r = std::hypot(x - cx, y - cy) / Width;
      std::uint8_t v;
      if (r > 0.42 && r < 0.47) {
        v = 0;  // background ring
      } else if (x > Width * 3 / 4 && y < Height / 3) {
        v = 200 + (x / 16 + y / 16) % 4;  // flat tiles
      } else if (y > Height * 4 / 5) {
        const int level = x * 64 / Width;  // dithered ramp between neighbouring shades
        v = 64 + level / 16 + (level % 16 > kBayer[y % 4][x % 4]);
      } else {
        v = 100 + static_cast<int>(r * 40) % 40;  // smooth rings of shades
        if (random() % 23 == 0) v ^= 1;           // grain
      }
      p[y * Width + x] = v;
    }
  }
  return p;
}

std::vector<Bytes> PictureStreams(int Width, int Height, std::size_t Target) {
  std::vector<Bytes> streams;
  for (unsigned seed = 1; seed <= 4; ++seed) {
    Bytes s = EncodePixelStream(DrawPicture(Width, Height, seed));
    s.resize(std::min(s.size(), Target));  // 64 KiB: the format's limit of 65535 bytes
    streams.push_back(std::move(s));
  }
  return streams;
}

// --- Command streams -----------------------------------------------------------------------

struct CommandWriter {
  Bytes Data;
  std::size_t Written = 0;

  void Literal(std::mt19937& Random, std::size_t N) {
    Data.push_back(0x80 | N);
    for (std::size_t i = 0; i < N; ++i)
      Data.push_back(Random() % 255 + 1);
    Written += N;
  }
  void Fill(std::size_t N, std::uint8_t Value) {
    Data.insert(Data.end(), {0xFE, std::uint8_t(N), std::uint8_t(N >> 8), Value});
    Written += N;
  }
  void Long(std::size_t N, std::size_t From) {
    Data.insert(Data.end(), {0xFF, std::uint8_t(N), std::uint8_t(N >> 8), std::uint8_t(From),
                             std::uint8_t(From >> 8)});
    Written += N;
  }
  void Short(std::size_t N, std::size_t From) {
    Data.insert(Data.end(),
                {std::uint8_t(0xC0 | (N - 3)), std::uint8_t(From), std::uint8_t(From >> 8)});
    Written += N;
  }
  void Back(std::size_t N, std::size_t Distance) {
    Data.insert(Data.end(), {std::uint8_t((N - 3) << 4 | Distance >> 8), std::uint8_t(Distance)});
    Written += N;
  }
};

constexpr std::size_t kFullStream = 65535;

// Fills of 64-2000 bytes and long copies of 256-4000 bytes from far back, a few literals.
CommandWriter FillsAndLongCopies() {
  std::mt19937 random(11);
  CommandWriter w;
  w.Literal(random, 63);
  while (w.Written < kFullStream) {
    const std::size_t room = kFullStream - w.Written;
    if (random() % 2 && w.Written >= 4096) {
      const std::size_t n = std::min<std::size_t>(256 + random() % 3745, room);
      w.Long(n, random() % (w.Written - n));  // ends before the write point
    } else {
      w.Fill(std::min<std::size_t>(64 + random() % 1937, room), random() % 256);
    }
    if (w.Written < kFullStream && random() % 4 == 0)
      w.Literal(random, std::min<std::size_t>(1 + random() % 8, kFullStream - w.Written));
  }
  w.Data.push_back(0x80);
  return w;
}

// Patterns of period Distance continued by overlapping back, short and long copies.
CommandWriter OverlappingCopies(std::size_t Distance) {
  std::mt19937 random(13 + Distance);
  CommandWriter w;
  while (w.Written < kFullStream - 1100) {
    w.Literal(random, Distance);
    switch (random() % 3) {
      case 0:
        for (int i = random() % 4; i >= 0; --i)
          w.Back(3 + random() % 8, Distance);
        break;
      case 1:
        w.Short(3 + random() % 62, w.Written - Distance);
        break;
      default:
        w.Long(65 + random() % 900, w.Written - Distance);
        break;
    }
  }
  w.Data.push_back(0x80);
  return w;
}

ShapeFileGroups gShapeFiles;  // named on the command line

// The pixel stream of every frame of every shape file named.
std::vector<Bytes> ShapeFileStreams(const std::vector<std::string>& Files) {
  std::vector<Bytes> streams;
  for (const std::string& name : Files) {
    const FileImagePtr image(LoadFileImage(name));
    if (!image) throw std::runtime_error(name + ": cannot be read");
    for (int i = 0; i < GetFrameCount(image.get()); ++i) {
      FrameBytes frame = DecodeFrameStream(*image, i);
      if (!frame.Ok()) throw std::runtime_error(name + ": " + DescribeFrameFailure(frame));
      streams.push_back(std::move(frame.Bytes));
    }
  }
  return streams;
}

const std::vector<Input>& Inputs() {
  static const std::vector<Input> inputs = [] {
    std::vector<Input> v;
    for (const auto& [group, files] : gShapeFiles)
      v.push_back(MakeInput(group, ShapeFileStreams(files)));
    v.push_back(MakeInput("sample_cursor", CursorStreams()));
    v.push_back(MakeInput("arrow_cursors", ArrowCursorStreams()));
    v.push_back(MakeInput("picture_16k", PictureStreams(128, 142, 16384)));
    v.push_back(MakeInput("picture_64k", PictureStreams(288, 255, kFullStream)));
    const CommandWriter fills = FillsAndLongCopies();
    v.push_back(MakeInputFromCommands("fills_long_copies", fills.Data, fills.Written));
    for (std::size_t d = 1; d <= 3; ++d) {
      const CommandWriter w = OverlappingCopies(d);
      v.push_back(MakeInputFromCommands("overlap_d" + std::to_string(d), w.Data, w.Written));
    }
    return v;
  }();
  return inputs;
}

// --- The limit ---------------------------------------------------------------------------

// The fastest loop over the same commands this program knows, as a measure of what the command
// stream itself costs: no check of any kind (the streams here are known to be sound), a branch
// per kind of command, every copy of 1-64 bytes one masked load and store (as the decoder
// promises, no byte past the output is written; the source is padded for the command word's
// load), so no count
// takes a branch; a copy that reads bytes it writes goes byte by byte. What it cannot shorten
// is the chain that every command's position depends on the previous command's size, a
// literal run's on its count. With whole 64-byte copies that may run past the count (the
// promise broken) it is about a tenth faster on cursor frames. x86-64 with AVX-512 only;
// elsewhere the row is left out.
constexpr std::size_t kSlack = 64;

#if defined(__x86_64__) && defined(__GNUC__)
constexpr bool kHaveLimit = true;

[[gnu::target("avx512bw,avx512vl,bmi2")]] void UncheckedDecode(const std::uint8_t* Source,
                                                               std::uint8_t* Dest,
                                                               std::size_t Limit) {
  const std::uint8_t* in = Source;
  std::size_t write = 0;
  while (write < Limit) {
    std::uint64_t word;
    std::memcpy(&word, in, 8);
    const std::size_t op = word & 0xFF;
    std::uint8_t* to = Dest + write;
    if (op >= 0xFE) {  // fill, long copy
      const std::size_t count = std::min<std::size_t>(word >> 8 & 0xFFFF, Limit - write);
      if (op == 0xFE) {
        std::memset(to, word >> 24 & 0xFF, count);
      } else {
        const std::uint8_t* from = Dest + (word >> 24 & 0xFFFF);
        for (std::size_t k = 0; k < count; ++k)
          to[k] = from[k];
      }
      in += op == 0xFE ? 4 : 5;
      write += count;
      continue;
    }
    if (op == 0x80) break;
    const bool literal = op - 0x80 < 0x40, back = op < 0x80;
    const std::size_t field = op & 0x3F;
    const std::size_t count = back ? (op >> 4) + 3 : literal ? field : field + 3;
    const std::size_t distance = (op & 0x0F) << 8 | (word >> 8 & 0xFF);
    const std::uint8_t* from = literal ? in + 1
                               : back  ? to - distance
                                       : Dest + (word >> 8 & 0xFFFF);
    if (std::size_t(to - from) - 1 < count - 1) {
      for (std::size_t k = 0; k < count; ++k)
        to[k] = from[k];
    } else {
      const __mmask64 mask = _bzhi_u64(~std::uint64_t{0}, count);
      _mm512_mask_storeu_epi8(to, mask, _mm512_maskz_loadu_epi8(mask, from));
    }
    in += literal ? 1 + field : back ? 2 : 3;
    write += count;
  }
}
#else
constexpr bool kHaveLimit = false;
void UncheckedDecode(const std::uint8_t*, std::uint8_t*, std::size_t) {}
#endif

// --- Benchmarks ----------------------------------------------------------------------------

enum class Method { Ours, Reference, Memcpy, Lz4, Limit };
const char* const kMethodNames[] = {"UncompressFrame", "reference", "memcpy", "LZ4_decompress_safe",
                                    "limit"};

void Measure(benchmark::State& State, const Input& In, Method How) {
  Bytes out(kFullStream + kSlack);
  std::vector<Bytes> padded;  // the limit's sources, with room to read past their ends
  if (How == Method::Limit)
    for (const Stream& s : In.Streams) {
      padded.push_back(s.Ours);
      padded.back().resize(s.Ours.size() + kSlack);
      UncheckedDecode(padded.back().data(), out.data(), s.Pixels.size());
      if (!std::equal(s.Pixels.begin(), s.Pixels.end(), out.begin()))
        return State.SkipWithError("the limit's loop decodes wrongly");
    }
  std::size_t index = 0;
  for (auto _ : State) {
    index = 0;
    for (const Stream& s : In.Streams) {
      switch (How) {
        case Method::Ours:
          benchmark::DoNotOptimize(
              UncompressFrame(s.Ours.data(), s.Ours.size(), out.data(), s.Pixels.size()));
          break;
        case Method::Reference:
          benchmark::DoNotOptimize(
              ReferenceUncompressFrame(s.Ours.data(), s.Ours.size(), out.data(), s.Pixels.size()));
          break;
        case Method::Memcpy:
          std::memcpy(out.data(), s.Pixels.data(), s.Pixels.size());
          break;
        case Method::Lz4:
          benchmark::DoNotOptimize(LZ4_decompress_safe(reinterpret_cast<const char*>(s.Lz4.data()),
                                                       reinterpret_cast<char*>(out.data()),
                                                       s.Lz4.size(), s.Pixels.size()));
          break;
        case Method::Limit:
          UncheckedDecode(padded[index++].data(), out.data(), s.Pixels.size());
          break;
      }
      benchmark::ClobberMemory();
    }
  }
  State.SetBytesProcessed(State.iterations() * In.OutputBytes);
  State.counters["out_bytes"] = In.OutputBytes;
  State.counters["in_bytes"] = How == Method::Lz4 ? In.Lz4Bytes : In.OurBytes;
}

// Collects each measurement's fastest time per iteration for the ratio summary.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& Runs) override {
    for (const Run& run : Runs) {
      if (run.run_type == Run::RT_Iteration && !run.error_occurred) {
        const auto [it, first] =
            seconds_.emplace(run.run_name.function_name, run.GetAdjustedRealTime());
        if (!first) it->second = std::min(it->second, run.GetAdjustedRealTime());
      }
    }
    ConsoleReporter::ReportRuns(Runs);
  }

  void PrintRatios() const {
    std::printf("\nUncompressFrame speed as a multiple of each other method (fastest rounds):\n");
    std::printf("%-20s %12s %12s %12s %12s %10s %10s\n", "input", "reference", "LZ4", "memcpy",
                "limit", "ours MB/s", "LZ4 MB/s");
    for (const Input& in : Inputs()) {
      const auto time = [&](Method How) {
        const auto it = seconds_.find(Name(in, How));
        return it == seconds_.end() ? 0.0 : it->second;
      };
      const double ours = time(Method::Ours);
      if (ours == 0) continue;
      const auto ratio = [&](Method How) { return time(How) / ours; };
      // Times are in the reporter's unit (ns per iteration); bytes per ns = GB/s.
      const auto mbs = [&](Method How) {
        return time(How) == 0 ? 0.0 : in.OutputBytes / time(How) * 1000.0;
      };
      std::printf("%-20s %11.2fx %11.2fx %11.2fx %11.2fx %10.0f %10.0f\n", in.Name.c_str(),
                  ratio(Method::Reference), ratio(Method::Lz4), ratio(Method::Memcpy),
                  ratio(Method::Limit), mbs(Method::Ours), mbs(Method::Lz4));
    }
  }

  static void PrintSizes() {
    std::printf(
        "\nCompressed sizes in bytes (CompressFrame prices a command at its bytes + %.3g):\n",
        kCommandPrice / 8.0);
    std::printf("%-20s %10s %10s %10s %10s %14s\n", "input", "output", "ours", "LZ4 HC", "LZ4",
                "ours / LZ4 HC");
    for (const Input& in : Inputs()) {
      std::printf("%-20s %10zu %10zu %10zu %10zu %13.3fx\n", in.Name.c_str(), in.OutputBytes,
                  in.OurBytes, in.Lz4Bytes, in.Lz4FastBytes,
                  double(in.OurBytes) / double(in.Lz4Bytes));
    }
    std::printf("(fills_long_copies and overlap_*: ours is the command stream built by hand)\n");
  }

  static std::string Name(const Input& In, Method How) {
    return "decode/" + In.Name + "/" + kMethodNames[static_cast<int>(How)];
  }

 private:
  std::map<std::string, double> seconds_;
};

}  // namespace

int main(int argc, char** argv) {
  gShapeFiles = TakeShapeFileGroups(argc, argv);
  // Every measurement several times over, in rounds, so that a spell of load on a shared
  // machine does not fall on one method only; the summary takes each one's fastest round.
  constexpr int kRounds = 5;
  for (int round = 0; round < kRounds; ++round) {
    for (const Input& in : Inputs()) {
      for (Method how :
           {Method::Ours, Method::Reference, Method::Memcpy, Method::Lz4, Method::Limit}) {
        if (how == Method::Limit && !kHaveLimit) continue;
        benchmark::RegisterBenchmark(
            RatioReporter::Name(in, how).c_str(),
            [&in, how](benchmark::State& State) { Measure(State, in, how); })
            ->Unit(benchmark::kNanosecond)
            ->MinTime(0.1);
      }
    }
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintRatios();
  RatioReporter::PrintSizes();
  benchmark::Shutdown();
  return 0;
}
