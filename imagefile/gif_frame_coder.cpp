#include "imagefile/gif_frame_coder.h"

#include <algorithm>

#include "imagefile/gif_blocks.h"
#include "parallel/parallel.h"

namespace {

// The candidates of a frame are coded on several threads when they hold this many pixels.
constexpr std::uint64_t kPixelsForThreads = 1 << 16;

// Each of Count values Scale times over, into Out.
void Enlarge(const std::uint8_t* Values, std::size_t Count, int Scale, std::uint8_t* Out) {
  for (std::size_t x = 0; x < Count; ++x) {
    for (int k = 0; k < Scale; ++k)
      *Out++ = Values[x];
  }
}

}  // namespace

GifSharedWork::GifSharedWork(int Width, int Height, int Scale, int Jobs)
    : width_(Width), height_(Height), scale_(Scale), spaces_(std::max(1, Jobs)) {}

GifSharedWork::~GifSharedWork() = default;

GifSharedWork::Space& GifSharedWork::At(std::size_t K) {
  if (!spaces_[K]) {
    spaces_[K] = std::make_unique<Space>();
    spaces_[K]->Scratch.resize(3 * std::size_t(width_));
    spaces_[K]->Row.resize(width_);
    spaces_[K]->RowAlternatives.resize(width_);
    spaces_[K]->Indices.resize(std::size_t(width_) * scale_);
    spaces_[K]->Alternatives.resize(std::size_t(width_) * scale_);
  }
  return *spaces_[K];
}

const GifCensus& GifSharedWork::Census(const GifPicture* Base, const GifPicture* Target) {
  if (Target != target_) {
    censuses_.clear();
    codings_.clear();
    target_ = Target;
  }
  for (const auto& [base, census] : censuses_) {
    if (base == Base) return *census;
  }
  GifRect area = ChangedArea(Base, *Target, width_, height_);
  // A frame that changes nothing still needs a pixel for its delay: one that stays the same.
  if (area.Empty()) area = {0, 0, 1, 1};
  censuses_.emplace_back(Base, std::make_unique<GifCensus>(CountPixels(Base, *Target, area)));
  return *censuses_.back().second;
}

GifFrameCoder::GifFrameCoder(int Width, int Height, int Scale, std::span<const TColor> Colors,
                             std::span<const int> Order, int LoopCount, int Background,
                             GifSharedWork& Shared)
    : scale_(Scale), shared_(Shared) {
  std::vector<TColor> table(Order.size());
  entry_.fill(-1);
  for (std::size_t r = 0; r < Order.size(); ++r) {
    table[r] = Colors[Order[r]];
    name_[Order[r]] = static_cast<std::uint8_t>(r);
    entry_[r] = Order[r];
  }
  entries_ = static_cast<int>(Order.size());
  for (int bits = 2; bits <= 8; ++bits) {
    for (std::size_t r = std::size_t{1} << bits; r < Order.size(); ++r)
      beyond_[bits].set(Order[r]);
  }
  const int tableBits = GifTableBits(table.size());
  AppendGifHeader(bytes_);
  AppendGifScreenDescriptor(bytes_, Width * Scale, Height * Scale, tableBits,
                            Background >= 0 ? name_[Background] : 0);
  AppendGifColorTable(bytes_, table, tableBits);
  AppendGifLoopExtension(bytes_, LoopCount);
}

void GifFrameCoder::Add(PicturePtr Target, int DelayCentiseconds) {
  if (!pending_.Target) {
    // Nothing is on screen yet: the first frame covers the canvas.
    std::vector<Candidate> candidates = Plan(shared_.Census(nullptr, Target.get()));
    Hold(Target, nullptr, std::move(candidates[CodeAll(candidates)]), DelayCentiseconds);
    return;
  }
  // Against what the last frame shows, or against what it covered; the first smallest wins.
  std::vector<Candidate> candidates = Plan(shared_.Census(pending_.Target.get(), Target.get()));
  const std::size_t againstLast = candidates.size();
  if (pending_.Base && pending_.Base != pending_.Target) {
    for (Candidate& candidate : Plan(shared_.Census(pending_.Base.get(), Target.get())))
      candidates.push_back(std::move(candidate));
  }
  const std::size_t best = CodeAll(candidates);
  const bool restore = best >= againstLast;
  const PicturePtr base = restore ? pending_.Base : pending_.Target;
  Flush(restore);
  Hold(Target, base, std::move(candidates[best]), DelayCentiseconds);
}

void GifFrameCoder::Hold(PicturePtr Target, PicturePtr Base, Candidate Coded, int Delay) {
  Coded.Census = nullptr;  // the shared work forgets it with the next frame
  pending_ = {std::move(Target), std::move(Base), std::move(Coded), Delay};
}

std::vector<std::uint8_t> GifFrameCoder::Finish() {
  if (pending_.Target) Flush(false);
  AppendGifTrailer(bytes_);
  return std::move(bytes_);
}

// The ways of coding the pixels of a census to try, before coding. Table entries that may
// serve as the transparent index: the lowest that no changing pixel shows (so the code size
// stays small), and the one that most pixels that stay the same show (so they need no second
// index). Never one that a changing pixel shows: that pixel would show what was there before.
std::vector<GifFrameCoder::Candidate> GifFrameCoder::Plan(const GifCensus& Census) const {
  int highestChanging = -1, highestStaying = -1, lowest = -1, most = -1;
  std::uint32_t mostPixels = 0;
  // Past the table's entries no pixel shows a name.
  for (int name = 0; name < entries_; ++name) {
    const int entry = entry_[name];
    const bool changing = Census.Changing.test(entry);
    const std::uint32_t staying = Census.Staying[entry];
    if (changing) highestChanging = name;
    if (staying > 0) highestStaying = name;
    if (changing) continue;
    if (lowest < 0) lowest = name;
    if (staying > mostPixels) {
      most = name;
      mostPixels = staying;
    }
  }
  if (lowest < 0) lowest = entries_;
  const int highest = std::max(highestChanging, highestStaying);
  std::vector<Candidate> plan;
  plan.reserve(9);
  plan.push_back(
      {&Census, Census.Area, -1, GifMinCodeSize(highest), Unchanged::AsColor, 0, false, {}});
  if (highestStaying < 0) return plan;
  for (const int transparent : {lowest, most != lowest ? most : -1}) {
    if (transparent < 0) continue;
    // All colours, or only those of the changing pixels and the transparent index.
    const int full = GifMinCodeSize(std::max(highest, transparent));
    const int least = GifMinCodeSize(std::max(highestChanging, transparent));
    for (const int codeSize : {full, least < full ? least : 0}) {
      if (codeSize == 0) continue;
      for (const Unchanged mode : {Unchanged::ColorFirst, Unchanged::TransparentFirst})
        plan.push_back({&Census, Census.Area, transparent, codeSize, mode, 0, false, {}});
    }
  }
  return plan;
}

GifSharedWork::Way GifFrameCoder::KeyOf(const Candidate& Way) const {
  const GifCensus& census = *Way.Census;
  GifSharedWork::Way key{Way.Census, Way.CodeSize, static_cast<int>(Way.Mode), -1, {}};
  if (Way.Transparent < 0) return key;
  const int entry = entry_[Way.Transparent];
  key.Transparent = entry >= 0 && census.Stay.test(entry) ? entry : GifSharedWork::Way::kUnseen;
  key.Beyond = census.Stay & beyond_[Way.CodeSize];
  return key;
}

// Row Y of the census as `Way` codes it: each pixel's table entry and its alternative, into
// Space.Row and Space.RowAlternatives.
void GifFrameCoder::WayLine(const Candidate& Way, int Y, GifSharedWork::Space& Space) const {
  const std::size_t width = Way.Area.Width;
  const auto [pixels, stays] = Way.Census->Row(Y, Space.Scratch.data());
  std::uint8_t *indices = Space.Row.data(), *alternatives = Space.RowAlternatives.data();
  if (Way.Transparent < 0) {
    for (std::size_t x = 0; x < width; ++x)
      indices[x] = alternatives[x] = name_[pixels[x]];
    return;
  }
  const auto transparent = static_cast<std::uint8_t>(Way.Transparent);
  const int limit = 1 << Way.CodeSize;
  const bool colorFirst = Way.Mode == Unchanged::ColorFirst;
  for (std::size_t x = 0; x < width; ++x) {
    const std::uint8_t name = name_[pixels[x]];
    const bool kept = stays[x];
    const bool forced = kept && name >= limit;
    indices[x] = forced || (kept && !colorFirst) ? transparent : name;
    alternatives[x] = forced || (kept && colorFirst) ? transparent : name;
  }
}

// Codes the pixels of Way's census as `Way` says into Way.Codes, line by line of the enlarged
// picture; gives up once the codes reach GiveUpAt bytes, leaving in Way.Size how many they
// reached. Returns whether it coded them all.
bool GifFrameCoder::Code(GifSharedWork::Space& Space, Candidate& Way, std::size_t GiveUpAt) const {
  GifLzwEncoder& encoder = Space.Encoder;
  const std::size_t width = Way.Area.Width, lineSize = width * scale_;
  encoder.Start(Way.CodeSize, GiveUpAt, std::uint64_t(lineSize) * Way.Area.Height * scale_);
  for (int y = 0; y < Way.Area.Height && !encoder.GaveUp(); ++y) {
    WayLine(Way, y, Space);
    std::span<const std::uint8_t> indices(Space.Row.data(), width),
        alternatives(Space.RowAlternatives.data(), width);
    if (scale_ > 1) {
      Enlarge(Space.Row.data(), width, scale_, Space.Indices.data());
      indices = std::span(Space.Indices.data(), lineSize);
      if (Way.Transparent >= 0) {
        Enlarge(Space.RowAlternatives.data(), width, scale_, Space.Alternatives.data());
        alternatives = std::span(Space.Alternatives.data(), lineSize);
      }
    }
    for (int k = 0; k < scale_; ++k) {
      if (Way.Transparent < 0) {
        encoder.Add(indices);
      } else {
        encoder.Add(indices, alternatives);
      }
    }
  }
  if (encoder.GaveUp()) {
    Way.Size = encoder.Written();
    return false;
  }
  encoder.Finish(Way.Codes);
  Way.Size = Way.Codes.size();
  Way.Coded = true;
  return true;
}

// Finds the first smallest candidate and its codes. A candidate the shared work has coded
// already (in this order or another) takes that coding's size; the others are coded, those
// likely smallest first, each given up once it is sure to be larger. When the pixels to code
// are many, they are coded in full on as many threads as there are workspaces instead; the
// result is the same either way.
std::size_t GifFrameCoder::CodeAll(std::vector<Candidate>& Candidates) {
  std::vector<GifSharedWork::Coding>& codings = shared_.Codings();
  std::vector<std::size_t> entry(Candidates.size()), toCode;
  std::uint64_t pixels = 0;
  for (std::size_t i = 0; i < Candidates.size(); ++i) {
    const GifSharedWork::Way key = KeyOf(Candidates[i]);
    const auto same = [&](const GifSharedWork::Coding& C) { return C.Key == key; };
    entry[i] = std::find_if(codings.begin(), codings.end(), same) - codings.begin();
    if (entry[i] == codings.size()) codings.push_back({key, nullptr, -1, 0, false, {}});
    // One candidate of each coding not known in full, for the threads.
    const auto sameEntry = [&](std::size_t C) { return entry[C] == entry[i]; };
    if (!codings[entry[i]].Exact && std::none_of(toCode.begin(), toCode.end(), sameEntry)) {
      toCode.push_back(i);
      pixels +=
          std::uint64_t(Candidates[i].Area.Width) * Candidates[i].Area.Height * scale_ * scale_;
    }
  }
  const std::size_t threads = std::min(shared_.Spaces(), toCode.size());
  if (threads >= 2 && pixels >= kPixelsForThreads) {
    for (std::size_t k = 0; k < threads; ++k)
      shared_.At(k);
    RunOnThreads(toCode.size(), threads, [&](std::size_t Worker, std::size_t Item) {
      Code(shared_.At(Worker), Candidates[toCode[Item]], SIZE_MAX);
    });
    for (const std::size_t i : toCode)
      Remember(codings[entry[i]], Candidates[i]);
  }
  // TransparentFirst, then ColorFirst, then AsColor: the order in which they most often win.
  std::vector<std::size_t> order(Candidates.size());
  for (std::size_t i = 0; i < order.size(); ++i)
    order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&](std::size_t A, std::size_t B) {
    return Candidates[A].Mode > Candidates[B].Mode;
  });
  std::size_t best = Candidates.size();
  // Whether `Size` bytes for candidate I would win over the best so far.
  const auto wins = [&](std::size_t Size, std::size_t I) {
    return best == Candidates.size() || Size < Candidates[best].Size ||
           (Size == Candidates[best].Size && I < best);
  };
  for (const std::size_t i : order) {
    Candidate& way = Candidates[i];
    GifSharedWork::Coding& coding = codings[entry[i]];
    if (!way.Coded && coding.Exact) {
      way.Size = coding.Codes.size();
      if (Alike(coding, way)) {
        way.Codes = coding.Codes;
        way.Coded = true;
      }
    } else if (!way.Coded) {
      // At least coding.Size bytes: given up before.
      if (!wins(coding.Size, i)) continue;
      const std::size_t giveUpAt =
          best == Candidates.size() ? SIZE_MAX : Candidates[best].Size + (i < best ? 1 : 0);
      if (!Code(shared_.At(0), way, giveUpAt)) {
        coding.Size = std::max(coding.Size, way.Size);
        continue;
      }
      Remember(coding, way);
    }
    if (wins(way.Size, i)) best = i;
  }
  Candidate& winner = Candidates[best];
  if (!winner.Coded) {
    // The codes of the same pixels named by another order: renamed to this one's names.
    const GifSharedWork::Coding& coding = codings[entry[best]];
    std::array<std::uint8_t, 256> rename;
    for (int n = 0; n < 256; ++n)
      rename[n] = static_cast<std::uint8_t>(n);
    const std::bitset<256> shown = winner.Census->Changing | winner.Census->Stay;
    for (int e = 0; e < entries_; ++e) {
      if (shown.test(e)) rename[(*coding.Names)[e]] = name_[e];
    }
    if (winner.Transparent >= 0)
      rename[coding.TransparentName] = static_cast<std::uint8_t>(winner.Transparent);
    GifRenameIndices(coding.Codes, winner.CodeSize, rename, winner.Codes);
    winner.Coded = true;
  }
  return best;
}

// Keeps the codes of a candidate coded in full for the candidates of other orders.
void GifFrameCoder::Remember(GifSharedWork::Coding& Coding, const Candidate& Way) const {
  Coding.Names = &name_;
  Coding.TransparentName = Way.Transparent;
  Coding.Size = Way.Size;
  Coding.Exact = true;
  Coding.Codes = Way.Codes;
}

// Whether a coding in another order gives the same codes as `Way`: when every entry the census
// shows, and the transparent one, are named alike.
bool GifFrameCoder::Alike(const GifSharedWork::Coding& Coding, const Candidate& Way) const {
  if (Coding.TransparentName != Way.Transparent) return false;
  const std::bitset<256> shown = Way.Census->Changing | Way.Census->Stay;
  for (int e = 0; e < entries_; ++e) {
    if (shown.test(e) && (*Coding.Names)[e] != name_[e]) return false;
  }
  return true;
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
