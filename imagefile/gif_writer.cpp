/*
 * Turns frames of palette indices into a GIF in two passes over the same frames. GifColorUse first
 * notes every frame in order, comparing each with the one before to learn which colours the
 * changes need. GifWriter's constructor builds the colour table from those counts and sets up one
 * coder for each table order tried. AddFrame translates a frame to table entries once and hands it
 * to each coder, and Finish keeps the shortest result.
 */
#include "imagefile/gif_writer.h"

#include <algorithm>
#include <string>

#include "imagefile/gif_color_order.h"
#include "imagefile/gif_frame_coder.h"
#include "imagefile/gif_picture.h"

namespace {

constexpr int kMaxSide = 65535;
// Animations whose frames change at most this many pixels in all are coded once for each order
// of the colour table tried.
constexpr std::uint64_t kAllOrdersUpTo = 1 << 22;

void CheckInside(const GifFrame& Frame, int Width, int Height) {
  if (Frame.Width < 0 || Frame.Height < 0 || Frame.Left < 0 || Frame.Top < 0 ||
      Frame.Left + Frame.Width > Width || Frame.Top + Frame.Height > Height ||
      Frame.Indices.size() != std::size_t(Frame.Width) * Frame.Height) {
    throw GifError("frame outside the GIF canvas");
  }
}

}  // namespace

GifColorUse::GifColorUse(int CanvasWidth, int CanvasHeight)
    : width_(CanvasWidth), height_(CanvasHeight) {}

void GifColorUse::Note(const GifFrame& Frame) {
  CheckInside(Frame, width_, height_);
  auto picture = std::make_shared<GifPicture>();
  picture->Area = {Frame.Left, Frame.Top, Frame.Width, Frame.Height};
  picture->Pixels.assign(Frame.Indices.begin(), Frame.Indices.end());
  // last_ is still null on the first frame, which makes the whole canvas count as changed. It may
  // move on to this picture only after both calls have compared against it.
  const GifRect area = ChangedArea(last_.get(), *picture, width_, height_);
  const GifCensus census = CountPixels(last_.get(), *picture, area);
  changes_.push_back({census.Changing, area.Empty() ? 0 : std::uint64_t(area.Width) * area.Height});
  for (int i = 0; i < 256; ++i)
    pixels_[i] += census.ChangingPixels[i];
  last_ = std::move(picture);
}

GifWriter::GifWriter(int Width, int Height, int Scale, std::span<const TColor, 256> Colors,
                     const GifColorUse& Use, int LoopCount, int Jobs)
    : width_(Width), height_(Height) {
  // Widened to 64 bits before multiplying, so a large Scale cannot wrap past the limit: 40000 x 2
  // gives 80000 and is refused.
  if (Width < 1 || Height < 1 || Scale < 1 || std::int64_t{Width} * Scale > kMaxSide ||
      std::int64_t{Height} * Scale > kMaxSide) {
    throw GifError("a GIF screen is 1 to 65535 pixels a side");
  }
  // Made before the coders, which are handed a reference to it; declared ahead of them, it is also
  // destroyed after them.
  shared_ = std::make_unique<GifSharedWork>(Width, Height, Scale, Jobs);
  const GifTableEntries entries = GifTableEntriesOf(Colors, Use);
  entryOf_.fill(-1);
  for (int i = 0; i < 256; ++i) {
    if (entries.Shown.test(i)) entryOf_[i] = static_cast<std::int16_t>(entries.EntryOf[i]);
  }
  // Palette index 0 shows where frames leave the canvas; when it is not shown, nothing is left.
  background_ = static_cast<std::uint8_t>(std::max<int>(entryOf_[0], 0));
  // Small animations are coded in every order and the smallest file is kept; larger ones in
  // the order the model rates cheapest.
  std::vector<std::vector<int>> orders = GifTableOrders(entries);
  // Pixels to code over all frames, at the file's scale. At Scale 1, 104 frames each changing 200
  // x 200 make 4,160,000, under the limit of 4,194,304, so every order is tried; one more frame
  // makes 4,200,000 and leaves just the first order.
  std::uint64_t work = 0;
  for (const GifColorUse::Change& frame : entries.Frames)
    work += frame.Area * std::uint64_t(Scale) * Scale;
  if (work > kAllOrdersUpTo) orders.resize(1);
  for (const std::vector<int>& order : orders) {
    coders_.push_back(std::make_unique<GifFrameCoder>(Width, Height, Scale, entries.Colors, order,
                                                      LoopCount, entryOf_[0], *shared_));
  }
}

GifWriter::~GifWriter() = default;

void GifWriter::AddFrame(const GifFrame& Frame, int DelayCentiseconds) {
  CheckInside(Frame, width_, height_);
  auto picture = std::make_shared<GifPicture>();
  picture->Area = {Frame.Left, Frame.Top, Frame.Width, Frame.Height};
  picture->Background = background_;
  picture->Pixels.resize(Frame.Indices.size());
  std::transform(
      Frame.Indices.begin(), Frame.Indices.end(), picture->Pixels.begin(), [&](std::uint8_t Index) {
        // Thrown before a coder sees the picture, so a refused frame is added to none of them.
        if (entryOf_[Index] < 0) {
          throw GifError("palette index " + std::to_string(Index) + " was not counted as shown");
        }
        return static_cast<std::uint8_t>(entryOf_[Index]);
      });
  for (const auto& coder : coders_)
    coder->Add(picture, DelayCentiseconds);
}

std::vector<std::uint8_t> GifWriter::Finish() {
  std::vector<std::uint8_t> smallest;
  for (const auto& coder : coders_) {
    std::vector<std::uint8_t> bytes = coder->Finish();
    if (smallest.empty() || bytes.size() < smallest.size()) smallest = std::move(bytes);
  }
  // With no coders left, a second call returns no bytes.
  coders_.clear();
  return smallest;
}
