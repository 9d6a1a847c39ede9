#include "imagefile/gif_frame_coder.h"

#include <algorithm>
#include <optional>

#include "imagefile/gif_blocks.h"
#include "imagefile/gif_threads.h"

namespace {

// The candidates of a frame are coded on several threads when they hold this many pixels.
constexpr std::uint64_t kPixelsForThreads = 1 << 16;
// Candidates of up to this many pixels are kept in the memo.
constexpr std::uint64_t kMemoPixels = 1 << 16;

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

GifWorkspaces::GifWorkspaces(int Width, int Scale, int Jobs)
    : width_(Width), scale_(Scale), spaces_(std::max(1, Jobs)) {}

GifWorkspaces::~GifWorkspaces() = default;

GifWorkspaces::Space& GifWorkspaces::At(std::size_t K) {
  if (!spaces_[K]) {
    spaces_[K] = std::make_unique<Space>();
    spaces_[K]->Row.resize(width_);
    spaces_[K]->RowAlternatives.resize(width_);
    spaces_[K]->Indices.resize(std::size_t(width_) * scale_);
    spaces_[K]->Alternatives.resize(std::size_t(width_) * scale_);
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
    Hold(Target, nullptr, std::move(candidates[CodeAll(candidates)]), DelayCentiseconds);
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
  const std::size_t best = CodeAll(candidates);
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
      {&Census, Census.Area, -1, GifMinCodeSize(highest), Unchanged::AsColor, 0, false, {}}};
  for (const int transparent : TransparentChoices(Census)) {
    // All colours, or only those of the changing pixels and the transparent index.
    const int full = GifMinCodeSize(std::max(highest, transparent));
    const int least = GifMinCodeSize(std::max(Census.HighestChanging, transparent));
    std::vector<int> codeSizes{full};
    if (least < full) codeSizes.push_back(least);
    for (const int codeSize : codeSizes) {
      for (const Unchanged mode : {Unchanged::ColorFirst, Unchanged::TransparentFirst})
        plan.push_back({&Census, Census.Area, transparent, codeSize, mode, 0, false, {}});
    }
  }
  return plan;
}

// Row Y of the census as `Way` codes it: each pixel's index and its alternative.
void GifFrameCoder::WayLine(const Candidate& Way, int Y, std::uint8_t* Indices,
                            std::uint8_t* Alternatives) {
  const GifCensus& census = *Way.Census;
  const std::size_t width = census.Area.Width;
  const std::uint8_t* pixels = census.Pixels.data() + Y * width;
  if (Way.Transparent < 0) {
    std::copy(pixels, pixels + width, Indices);
    std::copy(pixels, pixels + width, Alternatives);
    return;
  }
  const std::uint8_t* stays = census.Stays.data() + Y * width;
  const auto transparent = static_cast<std::uint8_t>(Way.Transparent);
  const int limit = 1 << Way.CodeSize;
  const bool colorFirst = Way.Mode == Unchanged::ColorFirst;
  for (std::size_t x = 0; x < width; ++x) {
    const std::uint8_t pixel = pixels[x];
    const bool forced = stays[x] && pixel >= limit;
    Indices[x] = forced || (stays[x] && !colorFirst) ? transparent : pixel;
    Alternatives[x] = forced || (stays[x] && colorFirst) ? transparent : pixel;
  }
}

// Codes the pixels of Way's census as `Way` says into Way.Codes, line by line of the enlarged
// picture.
void GifFrameCoder::Code(GifWorkspaces::Space& Space, Candidate& Way) const {
  const GifCensus& census = *Way.Census;
  GifLzwEncoder& encoder = Space.Encoder;
  encoder.Start(Way.CodeSize);
  const std::size_t width = census.Area.Width, lineSize = width * scale_;
  for (int y = 0; y < census.Area.Height; ++y) {
    if (Way.Transparent < 0) {
      const std::uint8_t* pixels = census.Pixels.data() + y * width;
      std::span<const std::uint8_t> line(pixels, width);
      if (scale_ > 1) {
        Enlarge(pixels, width, scale_, Space.Indices.data());
        line = std::span(Space.Indices.data(), lineSize);
      }
      for (int k = 0; k < scale_; ++k)
        encoder.Add(line);
      continue;
    }
    WayLine(Way, y, Space.Row.data(), Space.RowAlternatives.data());
    std::span<const std::uint8_t> indices(Space.Row.data(), width),
        alternatives(Space.RowAlternatives.data(), width);
    if (scale_ > 1) {
      Enlarge(Space.Row.data(), width, scale_, Space.Indices.data());
      Enlarge(Space.RowAlternatives.data(), width, scale_, Space.Alternatives.data());
      indices = std::span(Space.Indices.data(), lineSize);
      alternatives = std::span(Space.Alternatives.data(), lineSize);
    }
    for (int k = 0; k < scale_; ++k)
      encoder.Add(indices, alternatives);
  }
  encoder.Finish(Way.Codes);
  Way.Size = Way.Codes.size();
  Way.Coded = true;
}

// Looks the candidates up in the memo of this frame's codings, coders before this one
// included; those not found are entered, to be coded.
GifFrameCoder::Recollection GifFrameCoder::Recall(const std::vector<Candidate>& Candidates) {
  GifCodingMemo& memo = spaces_.Memo;
  if (memo.Frame != frames_) {
    memo.Entries.clear();
    memo.Frame = frames_;
  }
  Recollection recalled;
  recalled.FirstNew = memo.Entries.size();
  std::vector<std::uint8_t> pixels, canonical;
  for (std::size_t i = 0; i < Candidates.size(); ++i) {
    const Candidate& way = Candidates[i];
    const std::size_t count = std::size_t(way.Area.Width) * way.Area.Height;
    if (count * scale_ * scale_ > kMemoPixels) {
      recalled.ToCode.push_back(i);
      continue;
    }
    pixels.resize(2 * count);
    for (int y = 0; y < way.Area.Height; ++y) {
      WayLine(way, y, pixels.data() + y * way.Area.Width,
              pixels.data() + count + y * way.Area.Width);
    }
    // Renamed in order of first appearance, each index before its alternative.
    std::array<std::int16_t, 256> name;
    name.fill(-1);
    std::int16_t names = 0;
    canonical.resize(2 * count);
    for (std::size_t p = 0; p < count; ++p) {
      for (const std::size_t at : {p, count + p}) {
        std::int16_t& n = name[pixels[at]];
        if (n < 0) n = names++;
        canonical[at] = static_cast<std::uint8_t>(n);
      }
    }
    const auto entry = std::find_if(memo.Entries.begin(), memo.Entries.end(), [&](const auto& E) {
      return E.CodeSize == way.CodeSize && E.Width == way.Area.Width &&
             E.Height == way.Area.Height && E.Canonical == canonical;
    });
    if (entry != memo.Entries.end()) {
      recalled.Hits.push_back(
          {i, static_cast<std::size_t>(entry - memo.Entries.begin()), entry->Pixels == pixels});
      continue;
    }
    memo.Entries.push_back(
        {way.CodeSize, way.Area.Width, way.Area.Height, pixels, canonical, i, {}});
    recalled.ToCode.push_back(i);
  }
  return recalled;
}

// Codes every candidate that the memo does not know: on as many threads as there are
// workspaces when the pixels are many, else on this one; the result is the same either way.
// Returns the first smallest, which has its codes.
std::size_t GifFrameCoder::CodeAll(std::vector<Candidate>& Candidates) {
  const Recollection recalled = Recall(Candidates);
  const std::vector<std::size_t>& toCode = recalled.ToCode;
  std::uint64_t pixels = 0;
  for (const std::size_t i : toCode)
    pixels += std::uint64_t(Candidates[i].Area.Width) * Candidates[i].Area.Height * scale_ * scale_;
  const std::size_t threads = std::min(spaces_.Count(), toCode.size());
  if (threads < 2 || pixels < kPixelsForThreads) {
    for (const std::size_t i : toCode)
      Code(spaces_.At(0), Candidates[i]);
  } else {
    for (std::size_t k = 0; k < threads; ++k)
      spaces_.At(k);
    RunGifWork(toCode.size(), threads, [&](std::size_t Worker, std::size_t Item) {
      Code(spaces_.At(Worker), Candidates[toCode[Item]]);
    });
  }
  std::vector<GifCodingMemo::Entry>& entries = spaces_.Memo.Entries;
  for (std::size_t e = recalled.FirstNew; e < entries.size(); ++e)
    entries[e].Codes = Candidates[entries[e].Owner].Codes;
  for (const Recollection::Hit& hit : recalled.Hits) {
    Candidate& way = Candidates[hit.Candidate];
    const GifCodingMemo::Entry& entry = entries[hit.Entry];
    way.Size = entry.Codes.size();
    if (hit.Same) {
      way.Codes = entry.Codes;
      way.Coded = true;
    }
  }
  ++frames_;
  std::size_t best = 0;
  for (std::size_t i = 1; i < Candidates.size(); ++i) {
    if (Candidates[i].Size < Candidates[best].Size) best = i;
  }
  if (!Candidates[best].Coded) Code(spaces_.At(0), Candidates[best]);
  return best;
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
