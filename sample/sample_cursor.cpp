#include "sample/sample_cursor.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "shape/shape_file.h"

namespace {

struct Point {
  double X, Y;
};

// The arrow, tip first, in pixels; the tip sits at (3, 3) of the frame.
constexpr Point kArrow[] = {{0, 0},     {0, 24},    {6, 18.5}, {10, 27.5},
                            {14, 25.5}, {10, 16.5}, {17, 16.5}};
constexpr Point kArrowAt = {3, 3};
constexpr Point kShadowOffset = {2, 2};
constexpr Point kSpinnerCentre = {30.5, 30.5};
constexpr double kSpinnerRadius = 6;
constexpr int kSpinnerDots = 8;

// Even-odd rule for the pixel centre (X, Y) against the arrow moved by At.
bool InArrow(double X, double Y, Point At) {
  bool inside = false;
  const int n = static_cast<int>(std::size(kArrow));
  for (int a = 0, b = n - 1; a < n; b = a++) {
    const Point p{kArrow[a].X + At.X, kArrow[a].Y + At.Y};
    const Point q{kArrow[b].X + At.X, kArrow[b].Y + At.Y};
    if ((p.Y > Y) != (q.Y > Y) && X < (q.X - p.X) * (Y - p.Y) / (q.Y - p.Y) + p.X) inside = !inside;
  }
  return inside;
}

bool InArrowPixel(int X, int Y) {
  return InArrow(X + 0.5, Y + 0.5, kArrowAt);
}

std::uint8_t Shade(int Base, double Level) {
  const int step = static_cast<int>(std::lround(std::clamp(Level, 0.0, 1.0) * (kSampleShades - 1)));
  return static_cast<std::uint8_t>(Base + step);
}

TColor Mix(TColor A, TColor B, double T) {
  auto channel = [&](int Shift) {
    const double a = A >> Shift & 0xFF, b = B >> Shift & 0xFF;
    return static_cast<std::uint8_t>(std::lround(a + (b - a) * T));
  };
  return MakeColor(channel(0), channel(8), channel(16));
}

// Hue 0-1 at full saturation, then scaled by Value.
TColor Hue(double H, double Value) {
  auto channel = [&](double Offset) {
    const double k = std::fmod(H * 6 + Offset, 6);
    const double c = 1 - std::clamp(std::min(k, 4 - k), 0.0, 1.0);
    return static_cast<std::uint8_t>(std::lround(255 * Value * c));
  };
  return MakeColor(channel(5), channel(3), channel(1));
}

}  // namespace

std::array<TColor, 256> SamplePalette() {
  std::array<TColor, 256> colors{};
  const TColor slate = MakeColor(44, 54, 82);
  colors[0] = slate;
  colors[kSampleOutline] = MakeColor(8, 8, 16);
  colors[kSampleShadow] = MakeColor(24, 29, 46);
  for (int i = 3; i < kSampleBody; ++i)  // spare: greys
    colors[i] = Mix(MakeColor(0, 0, 0), MakeColor(255, 255, 255), (i - 3) / 12.0);
  for (int i = 0; i < kSampleShades; ++i) {
    const double t = i / double(kSampleShades - 1);
    colors[kSampleBody + i] = Mix(MakeColor(150, 180, 224), MakeColor(252, 252, 252), t);
    colors[kSampleGold + i] = Mix(MakeColor(200, 140, 40), MakeColor(255, 244, 180), t);
    colors[kSampleSpinner + i] = Mix(slate, MakeColor(170, 250, 255), t);
  }
  for (int i = 64; i < 256; ++i) {
    const int hue = (i - 64) / 16, level = (i - 64) % 16;
    colors[i] = Hue(hue / 12.0, (level + 1) / 16.0);
  }
  return colors;
}

ShapeFrame DrawSampleFrame(int Index) {
  const int size = kSampleFrameSize;
  ShapeFrame frame{size, size, std::vector<std::uint8_t>(std::size_t(size) * size, 0)};
  auto pixel = [&](int X, int Y) -> std::uint8_t& {
    return frame.Indices[std::size_t(Y) * size + X];
  };
  const double phase = double(Index % kSampleFrameCount) / kSampleFrameCount;

  // Drop shadow, then the arrow over it: outline where a neighbour lies outside, else the body,
  // lit from the top left, with a band of gold light sweeping down it once a cycle.
  const double band = -2 + phase * 52;  // along x + y
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) {
      const Point shadowAt{kArrowAt.X + kShadowOffset.X, kArrowAt.Y + kShadowOffset.Y};
      if (InArrow(x + 0.5, y + 0.5, shadowAt)) pixel(x, y) = kSampleShadow;
      if (!InArrowPixel(x, y)) continue;
      const bool edge = !InArrowPixel(x - 1, y) || !InArrowPixel(x + 1, y) ||
                        !InArrowPixel(x, y - 1) || !InArrowPixel(x, y + 1);
      if (edge) {
        pixel(x, y) = kSampleOutline;
        continue;
      }
      const double light = std::abs(x + y - band);
      if (light < 3.5)
        pixel(x, y) = Shade(kSampleGold, 1 - light / 3.5);
      else
        pixel(x, y) = Shade(kSampleBody, 1 - (x + y) / 40.0);
    }

  // Spinner: eight dots on a circle, the lit one going round once every eight frames with a
  // fading tail; the lit dot is larger. Dot edges blend into the background through the range.
  const int lead = Index % kSpinnerDots;
  for (int k = 0; k < kSpinnerDots; ++k) {
    const double angle = 2 * std::numbers::pi * k / kSpinnerDots - std::numbers::pi / 2;
    const Point c{kSpinnerCentre.X + kSpinnerRadius * std::cos(angle),
                  kSpinnerCentre.Y + kSpinnerRadius * std::sin(angle)};
    const int behind = (lead - k + kSpinnerDots) % kSpinnerDots;
    const double brightness = 1 - behind / double(kSpinnerDots);
    const double radius = behind == 0 ? 2.3 : 1.7;
    for (int y = int(c.Y - radius) - 1; y <= int(c.Y + radius) + 1; ++y)
      for (int x = int(c.X - radius) - 1; x <= int(c.X + radius) + 1; ++x) {
        if (x < 0 || y < 0 || x >= size || y >= size) continue;
        const double d = std::hypot(x + 0.5 - c.X, y + 0.5 - c.Y);
        const double cover = std::clamp(radius + 0.5 - d, 0.0, 1.0);
        if (cover > 0) pixel(x, y) = Shade(kSampleSpinner, 0.15 + 0.85 * brightness * cover);
      }
  }
  return frame;
}

std::vector<ShapeFrame> DrawSampleCursor() {
  std::vector<ShapeFrame> frames;
  for (int i = 0; i < kSampleFrameCount; ++i)
    frames.push_back(DrawSampleFrame(i));
  return frames;
}
