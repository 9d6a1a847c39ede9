// Packing on several jobs: what the frames that wait their turn hold. The heap's live bytes are
// counted by the operators new and delete of this program.
#include "pack/pack.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "imagefile/bmp_writer.h"

namespace {

std::atomic<std::int64_t> liveBytes{0}, peakBytes{0};

void* Take(std::size_t Size) {
  // The size before the block, on 16 bytes to keep its alignment.
  auto* block = static_cast<std::size_t*>(std::malloc(Size + 16));
  if (!block) throw std::bad_alloc();
  *block = Size;
  const std::int64_t live = liveBytes += static_cast<std::int64_t>(Size);
  std::int64_t peak = peakBytes.load();
  while (live > peak && !peakBytes.compare_exchange_weak(peak, live)) {
  }
  return reinterpret_cast<char*>(block) + 16;
}

void Give(void* P) {
  if (!P) return;
  auto* block = reinterpret_cast<std::size_t*>(static_cast<char*>(P) - 16);
  liveBytes -= static_cast<std::int64_t>(*block);
  std::free(block);
}

}  // namespace

void* operator new(std::size_t Size) {
  return Take(Size);
}
void* operator new[](std::size_t Size) {
  return Take(Size);
}
void* operator new(std::size_t Size, const std::nothrow_t&) noexcept {
  try {
    return Take(Size);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
void* operator new[](std::size_t Size, const std::nothrow_t&) noexcept {
  try {
    return Take(Size);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
void operator delete(void* P, const std::nothrow_t&) noexcept {
  Give(P);
}
void operator delete[](void* P, const std::nothrow_t&) noexcept {
  Give(P);
}
void operator delete(void* P) noexcept {
  Give(P);
}
void operator delete[](void* P) noexcept {
  Give(P);
}
void operator delete(void* P, std::size_t) noexcept {
  Give(P);
}
void operator delete[](void* P, std::size_t) noexcept {
  Give(P);
}

namespace {

class Discard : public ShapeSink {
 public:
  void Write(std::span<const std::uint8_t>) override {}
  void WriteAt(std::uint64_t, std::span<const std::uint8_t>) override {}
  void Restart() override {}
};

// A picture of 1024 x 255 pixels: its top 32 rows in 32,767 colours, one a pixel (a different
// set for each picture), the rest black like its top-left pixel, which the palette's entry 0
// takes (so that the frame's pixel stream stays short).
std::vector<std::uint8_t> ColourfulBmp(int Picture) {
  std::vector<TColor> pixels(1024 * 255);
  for (std::size_t i = 0; i < pixels.size(); ++i) {
    const std::uint32_t v =
        i == 0 || i >= 32 * 1024 ? 0 : static_cast<std::uint32_t>(i + 977 * Picture);
    pixels[i] = MakeColor(static_cast<std::uint8_t>(4 * (v & 63)),
                          static_cast<std::uint8_t>(4 * (v >> 6 & 63)),
                          static_cast<std::uint8_t>(4 * (v >> 12 & 63)));
  }
  return EncodeBmp(pixels, 1024, 255);
}

// The first frame's file is read only once every other frame's has been: on two jobs, the other
// frames all wait for it, their colours counted. What they hold meanwhile stays far below what
// their colour counts would take (some 2 MB each).
TEST(PackOnJobs, FramesWaitingForTheFirstHoldNoColourCounts) {
  constexpr int kFrames = 8;
  std::vector<std::vector<std::uint8_t>> files;
  std::vector<PackSource> sources;
  for (int p = 0; p < kFrames; ++p) {
    files.push_back(ColourfulBmp(p));
    sources.push_back(
        LookAtPicture("p" + std::to_string(p) + ".bmp", files.back(), files.back().size()));
  }
  std::mutex lock;
  std::condition_variable changed;
  int othersRead = 0;
  bool palettePass = true, waited = false;
  const ImageLoader load = [&](std::size_t Source) {
    {
      std::unique_lock<std::mutex> hold(lock);
      if (palettePass && Source == 0) {
        waited = changed.wait_for(hold, std::chrono::seconds(30),
                                  [&] { return othersRead == kFrames - 1; });
      } else if (palettePass) {
        ++othersRead;
        changed.notify_all();
      }
    }
    const std::vector<std::uint8_t>& bytes = files[Source];
    FileImagePtr image(new FileImage{std::make_unique<std::uint8_t[]>(bytes.size()), bytes.size()});
    std::copy(bytes.begin(), bytes.end(), image->Bytes.get());
    return image;
  };
  std::int64_t palettePeak = 0;
  const std::int64_t before = liveBytes.load();
  peakBytes = before;
  PackRun run{.Jobs = 2, .Budget = 1ull << 30, .Progress = {}};
  run.Progress = [&](std::size_t Done, std::size_t Count) {
    if (Done == Count && palettePass) {
      palettePeak = peakBytes.load() - before;
      std::lock_guard<std::mutex> hold(lock);
      palettePass = false;
    }
  };
  Discard shape;
  PackFrames(sources, load, nullptr, shape, run);
  EXPECT_TRUE(waited) << "the first frame's read was not held until the others'";
  // Two pictures being read (1 MB each as RGBA) and their files: a few MB.
  EXPECT_LT(palettePeak, 8 << 20) << palettePeak << " bytes held at once";
}

}  // namespace
