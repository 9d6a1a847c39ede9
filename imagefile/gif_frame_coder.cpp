#include "imagefile/gif_frame_coder.h"

#include <algorithm>
#include <optional>

#include "imagefile/gif_blocks.h"
#include "imagefile/gif_threads.h"

namespace {

// The candidates of a frame are coded on several threads when they hold this many pixels.
constexpr std::uint64_t kPixelsForThreads = 1 << 16;

// Entries that may serve as the transparent index: the lowest that no changing pixel shows
// (so the code size stays small), and the one that most pixels that stay the same show (so
// they need no second index). Never one that a changing pixel shows: that pixel would show
// what was there before.
std::vector<int> TransparentChoices(const GifCensus& C) {
  std::vector<int> choices;
  if (C.HighestStaying < 0) return choices;
  int lowest = -1, most = -1;
  for (int i = 0; i < 256; ++i) {
    if (C.Changing.test(i)) continue;
    if (lowest < 0) lowest = i;
    if (C.Staying[i] > 0 && (most < 0 || C.Staying[i] > C.Staying[most])) most = i;
  }
  for (const int choice : {lowest, most}) {
    if (choice >= 0 && std::find(choices.begin(), choices.end(), choice) == choices.end())
      choices.push_back(choice);
  }
  return choices;
}

// Each of Count values Scale times over, into Out.
void Enlarge(const std::uint8_t* Values, std::size_t Count, int Scale, std::uint8_t* Out) {
  for (std::size_t x = 0; x < Count; ++x) {
    for (int k = 0; k < Scale; ++k)
      *Out++ = Values[x];
  }
}

}  // namespace

GifWorkspaces::GifWorkspaces(int LineWidth, int Jobs)
    : lineWidth_(LineWidth), spaces_(std::max(1, Jobs)) {}

GifWorkspaces::~GifWorkspaces() = default;

GifWorkspaces::Space& GifWorkspaces::At(std::size_t K) {
  if (!spaces_[K]) {
    spaces_[K] = std::make_unique<Space>();
    spaces_[K]->Indices.resize(lineWidth_);
    spaces_[K]->Alternatives.resize(lineWidth_);
  }
  return *spaces_[K];
}

GifFrameCoder::GifFrameCoder(int Width, int Height, int Scale, std::span<const TColor> Table,
                             int LoopCount, std::uint8_t Background, GifWorkspaces& Spaces)
    : width_(Width), height_(Height), scale_(Scale), spaces_(Spaces) {
  const int tableBits = GifTableBits(Table.size());
  AppendGifHeader(bytes_);
  AppendGifScreenDescriptor(bytes_, Width * Scale, Height * Scale, tableBits, Background);
  AppendGifColorTable(bytes_, Table, tableBits);
  AppendGifLoopExtension(bytes_, LoopCount);
}

void GifFrameCoder::Add(PicturePtr Target, int DelayCentiseconds) {
  if (!pending_.Target) {
    // Nothing is on screen yet: the first frame covers the canvas.
    const GifCensus census = Survey(nullptr, *Target);
    std::vector<Candidate> candidates = Plan(census);
    CodeAll(candidates);
    Hold(Target, nullptr, std::move(candidates.front()), DelayCentiseconds);
    return;
  }
  // Against what the last frame shows, or against what it covered; the first smallest wins.
  const GifCensus overLast = Survey(pending_.Target.get(), *Target);
  std::vector<Candidate> candidates = Plan(overLast);
  const std::size_t againstLast = candidates.size();
  std::optional<GifCensus> overBase;
  if (pending_.Base && pending_.Base != pending_.Target) {
    overBase = Survey(pending_.Base.get(), *Target);
    for (Candidate& candidate : Plan(*overBase))
      candidates.push_back(std::move(candidate));
  }
  CodeAll(candidates);
  std::size_t best = 0;
  for (std::size_t i = 1; i < candidates.size(); ++i) {
    if (candidates[i].Codes.size() < candidates[best].Codes.size()) best = i;
  }
  const bool restore = best >= againstLast;
  const PicturePtr base = restore ? pending_.Base : pending_.Target;
  Flush(restore);
  Hold(Target, base, std::move(candidates[best]), DelayCentiseconds);
}

void GifFrameCoder::Hold(PicturePtr Target, PicturePtr Base, Candidate Coded, int Delay) {
  Coded.Census = nullptr;  // gone with the call that made it
  pending_ = {std::move(Target), std::move(Base), std::move(Coded), Delay};
}

std::vector<std::uint8_t> GifFrameCoder::Finish() {
  if (pending_.Target) Flush(false);
  AppendGifTrailer(bytes_);
  return std::move(bytes_);
}

// The pixels of Target where it differs from Base (the whole canvas when there is no base).
GifCensus GifFrameCoder::Survey(const GifPicture* Base, const GifPicture& Target) const {
  GifRect area = ChangedArea(Base, Target, width_, height_);
  // A frame that changes nothing still needs a pixel for its delay: one that stays the same.
  if (area.Empty()) area = {0, 0, 1, 1};
  return CountPixels(Base, Target, area);
}

// The ways of coding the pixels of a census to try, before coding.
std::vector<GifFrameCoder::Candidate> GifFrameCoder::Plan(const GifCensus& Census) {
  const int highest = std::max(Census.HighestChanging, Census.HighestStaying);
  std::vector<Candidate> plan{
      {&Census, Census.Area, -1, GifMinCodeSize(highest), Unchanged::AsColor, {}}};
  for (const int transparent : TransparentChoices(Census)) {
    // All colours, or only those of the changing pixels and the transparent index.
    const int full = GifMinCodeSize(std::max(highest, transparent));
    const int least = GifMinCodeSize(std::max(Census.HighestChanging, transparent));
    std::vector<int> codeSizes{full};
    if (least < full) codeSizes.push_back(least);
    for (const int codeSize : codeSizes) {
      for (const Unchanged mode : {Unchanged::ColorFirst, Unchanged::TransparentFirst})
        plan.push_back({&Census, Census.Area, transparent, codeSize, mode, {}});
    }
  }
  return plan;
}

// Codes the pixels of Way's census as `Way` says into Way.Codes, line by line of the enlarged
// picture.
void GifFrameCoder::Code(GifWorkspaces::Space& Space, Candidate& Way) const {
  const GifCensus& census = *Way.Census;
  GifLzwEncoder& encoder = Space.Encoder;
  encoder.Start(Way.CodeSize);
  const std::size_t width = census.Area.Width, lineSize = width * scale_;
  const auto transparent = static_cast<std::uint8_t>(Way.Transparent);
  const int limit = 1 << Way.CodeSize;
  for (int y = 0; y < census.Area.Height; ++y) {
    const std::uint8_t* pixels = census.Pixels.data() + y * width;
    if (Way.Transparent < 0) {
      std::span<const std::uint8_t> line(pixels, width);
      if (scale_ > 1) {
        Enlarge(pixels, width, scale_, Space.Indices.data());
        line = std::span(Space.Indices.data(), lineSize);
      }
      for (int k = 0; k < scale_; ++k)
        encoder.Add(line);
      continue;
    }
    const std::uint8_t* stays = census.Stays.data() + y * width;
    std::uint8_t* indices = Space.Indices.data();
    std::uint8_t* alternatives = Space.Alternatives.data();
    for (std::size_t x = 0; x < width; ++x) {
      std::uint8_t index = pixels[x], alternative = index;
      if (stays[x]) {
        if (index >= limit) {
          index = alternative = transparent;
        } else if (Way.Mode == Unchanged::ColorFirst) {
          alternative = transparent;
        } else {
          index = transparent;
        }
      }
      for (int k = 0; k < scale_; ++k) {
        *indices++ = index;
        *alternatives++ = alternative;
      }
    }
    for (int k = 0; k < scale_; ++k) {
      encoder.Add(std::span(Space.Indices.data(), lineSize),
                  std::span(Space.Alternatives.data(), lineSize));
    }
  }
  encoder.Finish(Way.Codes);
}

// Codes every candidate: on as many threads as there are workspaces when the pixels are
// many, else on this one. The result is the same either way.
void GifFrameCoder::CodeAll(std::vector<Candidate>& Candidates) {
  std::uint64_t pixels = 0;
  for (const Candidate& candidate : Candidates)
    pixels += std::uint64_t(candidate.Area.Width) * candidate.Area.Height * scale_ * scale_;
  const std::size_t threads = std::min(spaces_.Count(), Candidates.size());
  if (threads < 2 || pixels < kPixelsForThreads) {
    for (Candidate& candidate : Candidates)
      Code(spaces_.At(0), candidate);
    return;
  }
  for (std::size_t k = 0; k < threads; ++k)
    spaces_.At(k);
  RunGifWork(Candidates.size(), threads, [&](std::size_t Worker, std::size_t Item) {
    Code(spaces_.At(Worker), Candidates[Item]);
  });
}

// Writes the held-back frame, leaving it on screen or restoring what it covered.
void GifFrameCoder::Flush(bool RestorePrevious) {
  const Candidate& coded = pending_.Coded;
  AppendGifGraphicControl(bytes_,
                          RestorePrevious ? GifDisposal::RestorePrevious : GifDisposal::Leave,
                          pending_.Delay, coded.Transparent);
  AppendGifImageDescriptor(bytes_, coded.Area.Left * scale_, coded.Area.Top * scale_,
                           coded.Area.Width * scale_, coded.Area.Height * scale_);
  AppendGifImageData(bytes_, coded.CodeSize, coded.Codes);
  pending_ = {};
}
