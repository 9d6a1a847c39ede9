// The window's share of auto play, against palette-expansion floors of the same pixels.
//
// Tick: one tick as PaintCursor makes it, in the image control of the window's size (centred,
// or stretched): a fresh bitmap, DrawFrame (decode and paint), the picture handed to the image
// control, the control painted. Two frames of one size take turns, as auto play over a
// two-frame file does. Floor: the frame's palette indices expanded into an array of colours.
//
// StretchedPaint: the image control painting a new picture stretched over its 217 x 209 pixels;
// StretchedRepaint: painting the same picture again. Floor: expanding the frame's indices
// straight into the 217 x 209 destination, each destination pixel's index picked from the frame
// through row and column maps made beforehand.
//
// Run with QT_QPA_PLATFORM=offscreen (the default here). The ratios are printed at the end.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "bench/window_frames.h"
#include "platform/image.h"
#include "platform/qt/control.h"
#include "sample/sample_cursor.h"
#include "shape/frame_pixels.h"
#include "shape/frame_renderer.h"
#include "shape/shape_file.h"

namespace {

constexpr int kAreaWidth = 217, kAreaHeight = 209;  // the window's image control

struct TickCase {
  std::string Name;
  FileImage Shape;                                 // two frames of one size
  std::vector<std::vector<std::uint8_t>> Indices;  // each frame's palette indices
  int Width = 0, Height = 0;
};

TickCase MakeCase(int Width, int Height) {
  const std::vector<std::uint8_t> file = PatternShapeFile(Width, Height, 2);
  TickCase c{std::to_string(Width) + "x" + std::to_string(Height),
             {std::make_unique<std::uint8_t[]>(file.size()), file.size()},
             {},
             Width,
             Height};
  std::copy(file.begin(), file.end(), c.Shape.Bytes.get());
  for (int f = 0; f < 2; ++f)
    c.Indices.push_back(DecodeFrameIndices(c.Shape, f).Bytes);
  return c;
}

const std::vector<TickCase>& Cases() {
  static const std::vector<TickCase>* cases = [] {
    auto* list = new std::vector<TickCase>;
    for (auto [w, h] : {std::pair{32, 32}, {640, 255}, {65535, 255}})
      list->push_back(MakeCase(w, h));
    return list;
  }();
  return *cases;
}

const std::array<TColor, 256>& Palette() {
  static const std::array<TColor, 256> palette = SamplePalette();
  return palette;
}

// The image control as the window has it, and a surface of its size to paint on.
struct Control {
  explicit Control(bool Stretch) : Target(kAreaWidth, kAreaHeight, QImage::Format_RGB32) {
    Image.SetBounds(0, 0, kAreaWidth, kAreaHeight);
    Image.SetCenter(true);
    Image.SetStretch(Stretch);
    Target.fill(0);
  }
  void Paint() {
    QtWidgetOf(&Image)->render(&Target);
    benchmark::DoNotOptimize(Target.constBits());
    benchmark::ClobberMemory();
  }
  TImage Image{nullptr};
  QImage Target;
};

void BM_Tick(benchmark::State& State, const TickCase* Case, bool Stretch) {
  Control control(Stretch);
  int failures = 0, frame = 0;
  const auto report = [&](std::string_view) { ++failures; };
  for (auto _ : State) {
    auto bitmap = std::make_unique<TBitmap>();
    DrawFrame(&Case->Shape, Palette().data(), frame, bitmap.get(), report);
    control.Image.SetPicture(std::move(*bitmap));
    bitmap.reset();
    control.Paint();
    frame ^= 1;
  }
  if (failures != 0) State.SkipWithError("frame not painted");
  State.SetItemsProcessed(State.iterations() * std::int64_t(Case->Width) * Case->Height);
}

// Palette indices into colours, one look-up a pixel.
void Expand(const std::vector<std::uint8_t>& Indices, std::vector<TColor>& Out) {
  const TColor* const palette = Palette().data();
  std::transform(Indices.begin(), Indices.end(), Out.begin(),
                 [palette](std::uint8_t Index) { return palette[Index]; });
  benchmark::DoNotOptimize(Out.data());
  benchmark::ClobberMemory();
}

void BM_TickFloor(benchmark::State& State, const TickCase* Case) {
  std::vector<TColor> out(Case->Indices[0].size());
  int frame = 0;
  for (auto _ : State) {
    Expand(Case->Indices[std::size_t(frame)], out);
    frame ^= 1;
  }
  State.SetItemsProcessed(State.iterations() * std::int64_t(out.size()));
}

// Both frames painted beforehand, for the paint benchmarks.
std::vector<TBitmap> PaintedFrames(const TickCase& Case) {
  std::vector<TBitmap> frames(2);
  for (int f = 0; f < 2; ++f)
    DrawFrame(&Case.Shape, Palette().data(), f, &frames[std::size_t(f)], [](std::string_view) {});
  return frames;
}

void BM_StretchedPaint(benchmark::State& State, const TickCase* Case) {
  const std::vector<TBitmap> frames = PaintedFrames(*Case);
  Control control(true);
  std::size_t frame = 0;
  for (auto _ : State) {
    // The copy takes the block that the picture before last left, as a painted frame does.
    State.PauseTiming();
    TBitmap next;
    next.SetSizeForOverwrite(Case->Width, Case->Height);
    std::copy(frames[frame].Pixels().begin(), frames[frame].Pixels().end(),
              next.MutablePixels().begin());
    frame ^= 1;
    State.ResumeTiming();
    control.Image.SetPicture(std::move(next));
    control.Paint();
  }
  State.SetItemsProcessed(State.iterations() * kAreaWidth * kAreaHeight);
}

void BM_StretchedRepaint(benchmark::State& State, const TickCase* Case) {
  Control control(true);
  control.Image.SetPicture(PaintedFrames(*Case)[0]);
  for (auto _ : State)
    control.Paint();
  State.SetItemsProcessed(State.iterations() * kAreaWidth * kAreaHeight);
}

void BM_StretchFloor(benchmark::State& State, const TickCase* Case) {
  // Each destination pixel's place in the frame, as the stretch picks it.
  std::vector<std::size_t> rows(kAreaHeight), columns(kAreaWidth);
  for (int y = 0; y < kAreaHeight; ++y)
    rows[std::size_t(y)] = std::size_t(y * Case->Height / kAreaHeight) * Case->Width;
  for (int x = 0; x < kAreaWidth; ++x)
    columns[std::size_t(x)] = std::size_t(x) * Case->Width / kAreaWidth;
  const TColor* const palette = Palette().data();
  std::vector<TColor> out(std::size_t(kAreaWidth) * kAreaHeight);
  std::size_t frame = 0;
  for (auto _ : State) {
    const std::uint8_t* const indices = Case->Indices[frame].data();
    TColor* to = out.data();
    for (const std::size_t row : rows)
      for (const std::size_t column : columns)
        *to++ = palette[indices[row + column]];
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
    frame ^= 1;
  }
  State.SetItemsProcessed(State.iterations() * std::int64_t(out.size()));
}

// The console table, then each measured kind over its floor for every frame size.
class FloorRatios : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& Runs) override {
    ConsoleReporter::ReportRuns(Runs);
    for (const Run& run : Runs) {
      // With --benchmark_repetitions the median stands for a benchmark, else its one run.
      const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
      if (run.error_occurred || (run.run_type != Run::RT_Iteration && !median)) continue;
      const std::string& name = run.run_name.function_name;
      if (median || !fromMedian_[name]) time_[name] = run.GetAdjustedRealTime();
      fromMedian_[name] = fromMedian_[name] || median;
    }
  }

  void Finalize() override {
    ConsoleReporter::Finalize();
    const std::pair<const char*, const char*> ratios[] = {{"Tick", "TickFloor"},
                                                          {"TickStretched", "TickFloor"},
                                                          {"StretchedPaint", "StretchFloor"},
                                                          {"StretchedRepaint", "StretchFloor"}};
    std::printf(
        "\nTime over the floor's (aims: a 65535x255 tick well inside 35 ms of its 100 ms; "
        "StretchedPaint at most 1.5)\n  %-18s",
        "");
    for (const TickCase& c : Cases())
      std::printf(" %10s", c.Name.c_str());
    for (const auto& [kind, floor] : ratios) {
      std::printf("\n  %-18s", kind);
      for (const TickCase& c : Cases()) {
        const double over = time_[floor + ("/" + c.Name)];
        const double t = time_[kind + ("/" + c.Name)];
        std::printf(" %10.2f", over > 0 ? t / over : 0.0);
      }
    }
    std::printf("\n");
  }

 private:
  std::map<std::string, double> time_;  // benchmark name -> real time per iteration
  std::map<std::string, bool> fromMedian_;
};

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  for (const TickCase& c : Cases()) {
    const std::string n = "/" + c.Name;
    benchmark::RegisterBenchmark(("Tick" + n).c_str(), BM_Tick, &c, false);
    benchmark::RegisterBenchmark(("TickStretched" + n).c_str(), BM_Tick, &c, true);
    benchmark::RegisterBenchmark(("TickFloor" + n).c_str(), BM_TickFloor, &c);
    benchmark::RegisterBenchmark(("StretchedPaint" + n).c_str(), BM_StretchedPaint, &c);
    benchmark::RegisterBenchmark(("StretchedRepaint" + n).c_str(), BM_StretchedRepaint, &c);
    benchmark::RegisterBenchmark(("StretchFloor" + n).c_str(), BM_StretchFloor, &c);
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  FloorRatios reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
