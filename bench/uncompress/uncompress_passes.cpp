// UncompressFrame over the sample cursor's frames, timed by the program itself, for comparing
// builds that Google Benchmark does not reach (the Windows build under Wine): the frames are
// compressed as the sample file holds them, then decoded in passes over all of them for about
// `SECONDS` each; the fastest of `REPEATS` passes is printed as nanoseconds a frame and megabytes
// of output a second, on one line that the side-by-side script reads.
//
// Usage: uncompress_passes [SECONDS] [REPEATS]   (0.2 and 15 when not given)
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "sample/sample_cursor.h"
#include "shape/frame_compressor.h"
#include "shape/frame_decompressor.h"
#include "shape/pixel_stream.h"

int main(int argc, char** argv) {
  const double seconds = argc > 1 ? std::atof(argv[1]) : 0.2;
  const int repeats = argc > 2 ? std::atoi(argv[2]) : 15;
  if (seconds <= 0 || repeats < 1) {
    std::fprintf(stderr, "usage: uncompress_passes [SECONDS] [REPEATS]\n");
    return 2;
  }

  struct Frame {
    std::vector<std::uint8_t> Compressed;
    std::size_t Size;
  };
  std::vector<Frame> frames;
  std::size_t largest = 0, outputBytes = 0;
  for (const ShapeFrame& frame : DrawSampleCursor()) {
    const std::vector<std::uint8_t> pixels = EncodePixelStream(frame.Indices);
    frames.push_back({CompressFrame(pixels), pixels.size()});
    largest = std::max(largest, pixels.size());
    outputBytes += pixels.size();
  }
  std::vector<std::uint8_t> out(largest);

  using Clock = std::chrono::steady_clock;
  double best = 1e30;  // seconds for one pass over every frame
  std::uint64_t check = 0;
  for (int repeat = 0; repeat < repeats; ++repeat) {
    std::uint64_t passes = 0;
    const Clock::time_point start = Clock::now();
    Clock::duration spent{};
    do {
      for (const Frame& frame : frames) {
        const DecodeResult result = UncompressFrame(
            frame.Compressed.data(), frame.Compressed.size(), out.data(), frame.Size);
        if (!result.Ok() || result.Written != frame.Size) {
          std::fprintf(stderr, "uncompress_passes: %s\n", DescribeDecodeFailure(result).c_str());
          return 1;
        }
        check += out[frame.Size / 2];
      }
      ++passes;
      spent = Clock::now() - start;
    } while (std::chrono::duration<double>(spent).count() < seconds);
    best = std::min(best, std::chrono::duration<double>(spent).count() / passes);
  }
  // The check sum keeps the decoding from being optimised away.
  std::printf("frames %zu  ns/frame %.1f  MB/s %.1f  (check %llu)\n", frames.size(),
              best * 1e9 / frames.size(), outputBytes / best / 1e6,
              static_cast<unsigned long long>(check % 1000));
  return 0;
}
