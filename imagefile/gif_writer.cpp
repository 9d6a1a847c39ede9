#include "imagefile/gif_writer.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <numeric>
#include <string>
#include <thread>

#include "imagefile/gif_lzw.h"
#include "shape/format.h"

namespace {

constexpr int kMaxSide = 65535;
// Animations whose frames change at most this many pixels in all are coded once for each order
// of the colour table tried.
constexpr std::uint64_t kAllOrdersUpTo = 1 << 22;
// The candidates of a frame are coded on several threads when they hold this many pixels.
constexpr std::uint64_t kPixelsForThreads = 1 << 16;

struct Rect {
  int Left = 0, Top = 0, Width = 0, Height = 0;

  bool Empty() const { return Width <= 0 || Height <= 0; }
  int Right() const { return Left + Width; }
  int Bottom() const { return Top + Height; }
};

// The smallest rectangle holding both; an empty one adds nothing.
Rect Union(const Rect& A, const Rect& B) {
  if (A.Empty()) return B;
  if (B.Empty()) return A;
  const int left = std::min(A.Left, B.Left), top = std::min(A.Top, B.Top);
  return {left, top, std::max(A.Right(), B.Right()) - left, std::max(A.Bottom(), B.Bottom()) - top};
}

// The LZW code size for indices up to Highest: the bits it takes, 2 at least.
int CodeSizeFor(int Highest) {
  int bits = 2;
  while (Highest >= 1 << bits)
    ++bits;
  return bits;
}

// The table entries that the pixels changed by one frame show, and the size of the rectangle
// around them.
struct EntrySet {
  std::bitset<256> Entries;
  std::uint64_t Area = 0;
};

// The bits a frame's codes would take with the entries in `Rank` order: enough for its
// highest entry and for a spare one (the transparent index), summed over the frames by area.
std::uint64_t ModelCost(const std::vector<int>& Rank, const std::vector<EntrySet>& Frames) {
  std::uint64_t cost = 0;
  for (const EntrySet& frame : Frames) {
    int highest = static_cast<int>(frame.Entries.count());
    for (std::size_t e = 0; e < Rank.size(); ++e) {
      if (frame.Entries.test(e)) highest = std::max(highest, Rank[e]);
    }
    cost += frame.Area * CodeSizeFor(highest);
  }
  return cost;
}

// An order of the table entries (by rank) in which frames change pixels only to the first
// entries, block by block: for each table size 4, 8, ... 128, the frames that can be made to
// fit it with one entry to spare (for a transparent index) are taken, the one that `Value`
// rates highest (from its area and the entries it adds) first. The entries left go last, those
// on the most pixels first.
template <class Rating>
std::vector<int> OrderEntries(const std::vector<std::uint64_t>& Pixels,
                              const std::vector<EntrySet>& Frames, Rating Value) {
  const int count = static_cast<int>(Pixels.size());
  std::vector<int> order;
  std::bitset<256> placed;
  std::vector<bool> done(Frames.size(), false);
  const auto place = [&](const std::bitset<256>& Entries) {
    std::vector<int> added;
    for (int e = 0; e < count; ++e) {
      if (Entries.test(e) && !placed.test(e)) added.push_back(e);
    }
    std::stable_sort(added.begin(), added.end(),
                     [&](int A, int B) { return Pixels[A] > Pixels[B]; });
    for (const int e : added) {
      order.push_back(e);
      placed.set(e);
    }
  };
  for (std::size_t size = 4; size < 256 && order.size() < std::size_t(count); size *= 2) {
    for (;;) {
      int best = -1;
      double bestValue = 0;
      for (std::size_t f = 0; f < Frames.size(); ++f) {
        if (done[f]) continue;
        const std::size_t missing = (Frames[f].Entries & ~placed).count();
        // A frame that fits already is done; so every pick places an entry, 256 at most.
        if (missing == 0) done[f] = true;
        if (missing == 0 || order.size() + missing > size - 1) continue;
        const double value = Value(Frames[f].Area, missing);
        if (best < 0 || value > bestValue) {
          best = static_cast<int>(f);
          bestValue = value;
        }
      }
      if (best < 0) break;
      place(Frames[best].Entries);
      done[best] = true;
    }
  }
  place(std::bitset<256>().set());
  return order;
}

// A few orders of the table entries, different from one another, the one that ModelCost rates
// cheapest first.
std::vector<std::vector<int>> OrdersToTry(const std::vector<std::uint64_t>& Pixels,
                                          const std::vector<EntrySet>& Frames) {
  std::vector<EntrySet> later(Frames.begin() + std::min<std::size_t>(1, Frames.size()),
                              Frames.end());
  const auto byArea = [](std::uint64_t Area, std::size_t Missing) {
    return double(Area + 1) / double(Missing + 1);
  };
  std::vector<std::vector<int>> orders = {
      OrderEntries(Pixels, Frames, byArea),
      OrderEntries(Pixels, later, byArea),
      OrderEntries(Pixels, Frames,
                   [](std::uint64_t, std::size_t Missing) { return -double(Missing); }),
      OrderEntries(Pixels, {}, [](std::uint64_t, std::size_t) { return 0.0; }),
  };
  std::vector<std::pair<std::uint64_t, std::vector<int>>> rated;
  for (std::vector<int>& order : orders) {
    if (std::any_of(rated.begin(), rated.end(), [&](const auto& R) { return R.second == order; }))
      continue;
    std::vector<int> rank(order.size());
    for (std::size_t r = 0; r < order.size(); ++r)
      rank[order[r]] = static_cast<int>(r);
    rated.emplace_back(ModelCost(rank, Frames), std::move(order));
  }
  std::stable_sort(rated.begin(), rated.end(),
                   [](const auto& A, const auto& B) { return A.first < B.first; });
  std::vector<std::vector<int>> sorted;
  for (auto& [cost, order] : rated)
    sorted.push_back(std::move(order));
  return sorted;
}

}  // namespace

GifColorUse::GifColorUse(int CanvasWidth, int CanvasHeight)
    : width_(CanvasWidth), height_(CanvasHeight) {}

void GifColorUse::Note(const GifFrame& Frame) {
  const bool first = changes_.empty();
  if (first) canvas_.assign(std::size_t(width_) * height_, 0);
  // Only the last frame's area and this one's can change.
  const Rect here{Frame.Left, Frame.Top, Frame.Width, Frame.Height};
  const Rect area = first ? Rect{0, 0, width_, height_}
                          : Union(Rect{last_.Left, last_.Top, last_.Width, last_.Height}, here);
  Change change;
  int left = width_, right = 0, top = height_, bottom = 0;
  for (int y = area.Top; y < area.Bottom(); ++y) {
    std::uint8_t* row = canvas_.data() + std::size_t(y) * width_;
    for (int x = area.Left; x < area.Right(); ++x) {
      const bool inside = y >= here.Top && y < here.Bottom() && x >= here.Left && x < here.Right();
      const std::uint8_t index =
          inside ? Frame.Indices[std::size_t(y - here.Top) * here.Width + x - here.Left] : 0;
      if (!first && row[x] == index) continue;
      change.Indices.set(index);
      ++pixels_[index];
      row[x] = index;
      left = std::min(left, x);
      right = std::max(right, x + 1);
      top = std::min(top, y);
      bottom = y + 1;
    }
  }
  if (left < right) change.Area = std::uint64_t(right - left) * (bottom - top);
  changes_.push_back(change);
  last_ = {Frame.Left, Frame.Top, Frame.Width, Frame.Height, {}};
}

// A frame as the canvas shows it, in table entries: its rectangle's pixels, the background
// colour elsewhere.
struct GifWriter::Picture {
  Rect Area;
  std::vector<std::uint8_t> Pixels;
  std::uint8_t Background = 0;

  // Columns X0 ... X1 - 1 of row Y into Out.
  void ReadRow(int Y, int X0, int X1, std::uint8_t* Out) const {
    if (Y < Area.Top || Y >= Area.Bottom() || X1 <= Area.Left || X0 >= Area.Right()) {
      std::fill(Out, Out + (X1 - X0), Background);
      return;
    }
    const int from = std::max(X0, Area.Left), to = std::min(X1, Area.Right());
    std::fill(Out, Out + (from - X0), Background);
    const std::uint8_t* row = Pixels.data() + std::size_t(Y - Area.Top) * Area.Width;
    std::copy(row + (from - Area.Left), row + (to - Area.Left), Out + (from - X0));
    std::fill(Out + (to - X0), Out + (X1 - X0), Background);
  }
};

// One colour table order and the frames coded with it.
struct GifWriter::Layout {
  std::array<std::int16_t, 256> TableIndex;  // palette index -> table entry, -1 if not shown
  std::uint8_t Background = 0;               // the table entry of palette index 0
  std::unique_ptr<Coder> Frames;
};

// Codes the frames into the file's bytes, holding the last frame back until the next one
// decides its disposal.
class GifWriter::Coder {
 public:
  using PicturePtr = std::shared_ptr<const Picture>;

  Coder(int Width, int Height, int Scale, std::span<const TColor> Table, int LoopCount,
        std::uint8_t Background, int Jobs)
      : width_(Width), height_(Height), scale_(Scale), spaces_(std::max(1, Jobs)) {
    int tableBits = 1;
    while (1u << tableBits < Table.size())
      ++tableBits;
    static const char kHeader[] = "GIF89a";
    bytes_.insert(bytes_.end(), kHeader, kHeader + 6);
    AppendU16(bytes_, Width * Scale);
    AppendU16(bytes_, Height * Scale);
    // A global table of 2^tableBits entries; colour resolution stated as the same bits.
    bytes_.push_back(static_cast<std::uint8_t>(0x80 | (tableBits - 1) << 4 | (tableBits - 1)));
    bytes_.push_back(Background);
    bytes_.push_back(0);  // no pixel aspect ratio
    for (int i = 0; i < 1 << tableBits; ++i) {
      const TColor color = i < static_cast<int>(Table.size()) ? Table[i] : 0;
      bytes_.push_back(RedOf(color));
      bytes_.push_back(GreenOf(color));
      bytes_.push_back(BlueOf(color));
    }
    // The application extension that makes readers loop: "NETSCAPE2.0", sub-block 1, count.
    static const char kLoop[] = "\x21\xFF\x0BNETSCAPE2.0\x03\x01";
    bytes_.insert(bytes_.end(), kLoop, kLoop + 16);
    AppendU16(bytes_, LoopCount);
    bytes_.push_back(0);
  }

  void Add(PicturePtr Target, int DelayCentiseconds) {
    if (!pending_.Target) {
      // Nothing is on screen yet: the first frame covers the canvas.
      std::vector<Candidate> candidates = Plan(nullptr, *Target);
      CodeAll(candidates, *Target);
      pending_ = {Target, nullptr, std::move(candidates.front()), DelayCentiseconds};
      return;
    }
    // Against what the last frame shows, or against what it covered; the first smallest wins.
    std::vector<Candidate> candidates = Plan(pending_.Target.get(), *Target);
    const std::size_t againstLast = candidates.size();
    if (pending_.Base && pending_.Base != pending_.Target) {
      for (Candidate& candidate : Plan(pending_.Base.get(), *Target))
        candidates.push_back(std::move(candidate));
    }
    CodeAll(candidates, *Target);
    std::size_t best = 0;
    for (std::size_t i = 1; i < candidates.size(); ++i) {
      if (candidates[i].Codes.size() < candidates[best].Codes.size()) best = i;
    }
    const bool restore = best >= againstLast;
    const PicturePtr base = restore ? pending_.Base : pending_.Target;
    Flush(restore);
    pending_ = {Target, base, std::move(candidates[best]), DelayCentiseconds};
  }

  std::vector<std::uint8_t> Finish() {
    if (pending_.Target) Flush(false);
    bytes_.push_back(0x3B);
    return std::move(bytes_);
  }

 private:
  // How pixels that stay the same are coded: as their colour, or as either their colour or
  // the transparent index (whichever continues the LZW string; the first when neither does).
  // A colour beyond the code size is always coded as the transparent index.
  enum class Unchanged { AsColor, ColorFirst, TransparentFirst };

  // One way of coding a frame's pixels, and what it gives.
  struct Candidate {
    const Picture* Base = nullptr;  // what is on screen before it, null for nothing
    Rect Area;
    int Transparent = -1;  // the transparent table entry, -1 for none
    int CodeSize = 2;
    Unchanged Mode = Unchanged::AsColor;
    std::vector<std::uint8_t> Codes;
  };

  struct Pending {
    PicturePtr Target;  // what the frame shows
    PicturePtr Base;    // what was on screen before it
    Candidate Coded;
    int Delay = 0;
  };

  // What one coding thread works in: its LZW dictionary and rows of pixels.
  struct Workspace {
    GifLzwEncoder Encoder;
    std::vector<std::uint8_t> TargetRow, BaseRow, Indices, Alternatives;

    Workspace(int Width, int Scale)
        : TargetRow(Width),
          BaseRow(Width),
          Indices(std::size_t(Width) * Scale),
          Alternatives(std::size_t(Width) * Scale) {}
  };

  Workspace& Space(std::size_t Index) {
    if (!spaces_[Index]) spaces_[Index] = std::make_unique<Workspace>(width_, scale_);
    return *spaces_[Index];
  }

  // The rectangle where Target differs from Base (the whole canvas when there is no base).
  Rect ChangedArea(const Picture* Base, const Picture& Target) {
    std::vector<std::uint8_t>& baseRow = Space(0).BaseRow;
    std::vector<std::uint8_t>& targetRow = Space(0).TargetRow;
    if (!Base) return {0, 0, width_, height_};
    const Rect area = Union(Base->Area, Target.Area);
    int left = width_, right = 0, top = height_, bottom = 0;
    for (int y = area.Top; y < area.Bottom(); ++y) {
      Base->ReadRow(y, area.Left, area.Right(), baseRow.data());
      Target.ReadRow(y, area.Left, area.Right(), targetRow.data());
      const auto [b, t] =
          std::mismatch(baseRow.begin(), baseRow.begin() + area.Width, targetRow.begin());
      if (b == baseRow.begin() + area.Width) continue;
      int last = area.Width;
      while (baseRow[last - 1] == targetRow[last - 1])
        --last;
      left = std::min(left, area.Left + static_cast<int>(b - baseRow.begin()));
      right = std::max(right, area.Left + last);
      top = std::min(top, y);
      bottom = y + 1;
    }
    if (left >= right) return {};
    return {left, top, right - left, bottom - top};
  }

  // What the pixels of an area show: the entries of pixels that change, and how many pixels
  // that stay the same show each entry.
  struct Census {
    std::bitset<256> Changing;
    std::array<std::uint32_t, 256> Staying{};
    int HighestChanging = -1, HighestStaying = -1;
  };

  Census Count(const Picture* Base, const Picture& Target, const Rect& Area) {
    std::vector<std::uint8_t>& baseRow = Space(0).BaseRow;
    std::vector<std::uint8_t>& targetRow = Space(0).TargetRow;
    Census census;
    for (int y = Area.Top; y < Area.Bottom(); ++y) {
      Target.ReadRow(y, Area.Left, Area.Right(), targetRow.data());
      if (Base) Base->ReadRow(y, Area.Left, Area.Right(), baseRow.data());
      for (int x = 0; x < Area.Width; ++x) {
        const std::uint8_t index = targetRow[x];
        if (Base && baseRow[x] == index) {
          ++census.Staying[index];
          census.HighestStaying = std::max<int>(census.HighestStaying, index);
        } else {
          census.Changing.set(index);
          census.HighestChanging = std::max<int>(census.HighestChanging, index);
        }
      }
    }
    return census;
  }

  // Entries that may serve as the transparent index: the lowest that no changing pixel shows
  // (so the code size stays small), and the one that most pixels that stay the same show (so
  // they need no second index). Never one that a changing pixel shows: that pixel would show
  // what was there before.
  static std::vector<int> TransparentChoices(const Census& C) {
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

  // Codes the pixels of Way.Area as `Way` says into Way.Codes.
  void Code(Workspace& Space, const Picture& Target, Candidate& Way) const {
    const Picture* base = Way.Base;
    const Rect& area = Way.Area;
    Space.Encoder.Start(Way.CodeSize, &Way.Codes);
    const auto transparent = static_cast<std::uint8_t>(Way.Transparent);
    const int limit = 1 << Way.CodeSize;
    const std::size_t lineSize = std::size_t(area.Width) * scale_;
    for (int y = area.Top; y < area.Bottom(); ++y) {
      Target.ReadRow(y, area.Left, area.Right(), Space.TargetRow.data());
      if (base) base->ReadRow(y, area.Left, area.Right(), Space.BaseRow.data());
      for (int x = 0; x < area.Width; ++x) {
        std::uint8_t index = Space.TargetRow[x], alternative = index;
        if (base && Way.Transparent >= 0 && Space.BaseRow[x] == index) {
          if (index >= limit) {
            index = alternative = transparent;
          } else if (Way.Mode == Unchanged::ColorFirst) {
            alternative = transparent;
          } else if (Way.Mode == Unchanged::TransparentFirst) {
            index = transparent;
          }
        }
        std::fill_n(Space.Indices.begin() + std::size_t(x) * scale_, scale_, index);
        std::fill_n(Space.Alternatives.begin() + std::size_t(x) * scale_, scale_, alternative);
      }
      for (int k = 0; k < scale_; ++k) {
        Space.Encoder.Add(std::span(Space.Indices.data(), lineSize),
                          std::span(Space.Alternatives.data(), lineSize));
      }
    }
    Space.Encoder.Finish();
  }

  // The ways of coding Target over Base to try, before coding.
  std::vector<Candidate> Plan(const Picture* Base, const Picture& Target) {
    Rect area = ChangedArea(Base, Target);
    // A frame that changes nothing still needs a pixel for its delay: one that stays the same.
    if (area.Empty()) area = {0, 0, 1, 1};
    const Census census = Count(Base, Target, area);
    const int highest = std::max(census.HighestChanging, census.HighestStaying);

    std::vector<Candidate> plan{{Base, area, -1, CodeSizeFor(highest), Unchanged::AsColor, {}}};
    for (const int transparent : TransparentChoices(census)) {
      // All colours, or only those of the changing pixels and the transparent index.
      const int full = CodeSizeFor(std::max(highest, transparent));
      const int least = CodeSizeFor(std::max(census.HighestChanging, transparent));
      std::vector<int> codeSizes{full};
      if (least < full) codeSizes.push_back(least);
      for (const int codeSize : codeSizes) {
        for (const Unchanged mode : {Unchanged::ColorFirst, Unchanged::TransparentFirst})
          plan.push_back({Base, area, transparent, codeSize, mode, {}});
      }
    }
    return plan;
  }

  // Codes every candidate: on as many threads as there are workspaces when the pixels are
  // many, else on this one. The result is the same either way.
  void CodeAll(std::vector<Candidate>& Candidates, const Picture& Target) {
    std::uint64_t pixels = 0;
    for (const Candidate& candidate : Candidates)
      pixels += std::uint64_t(candidate.Area.Width) * candidate.Area.Height * scale_ * scale_;
    const std::size_t threads = std::min(spaces_.size(), Candidates.size());
    if (threads < 2 || pixels < kPixelsForThreads) {
      for (Candidate& candidate : Candidates)
        Code(Space(0), Target, candidate);
      return;
    }
    for (std::size_t k = 0; k < threads; ++k)
      Space(k);  // allocated here, not on the threads
    std::atomic<std::size_t> next{0};
    std::vector<std::exception_ptr> failures(threads);
    std::vector<std::thread> workers;
    for (std::size_t k = 0; k < threads; ++k) {
      workers.emplace_back([&, k] {
        try {
          for (std::size_t i = next++; i < Candidates.size(); i = next++)
            Code(*spaces_[k], Target, Candidates[i]);
        } catch (...) {
          failures[k] = std::current_exception();
          next = Candidates.size();
        }
      });
    }
    for (std::thread& worker : workers)
      worker.join();
    for (const std::exception_ptr& failure : failures) {
      if (failure) std::rethrow_exception(failure);
    }
  }

  // Writes the held-back frame, leaving it on screen or restoring what it covered.
  void Flush(bool RestorePrevious) {
    const Candidate& coded = pending_.Coded;
    const int disposal = RestorePrevious ? 3 : 1;
    const std::uint8_t control[] = {
        0x21, 0xF9, 4, static_cast<std::uint8_t>(disposal << 2 | (coded.Transparent >= 0))};
    bytes_.insert(bytes_.end(), control, control + 4);
    AppendU16(bytes_, pending_.Delay);
    bytes_.push_back(static_cast<std::uint8_t>(std::max(coded.Transparent, 0)));
    bytes_.push_back(0);

    bytes_.push_back(0x2C);
    AppendU16(bytes_, coded.Area.Left * scale_);
    AppendU16(bytes_, coded.Area.Top * scale_);
    AppendU16(bytes_, coded.Area.Width * scale_);
    AppendU16(bytes_, coded.Area.Height * scale_);
    bytes_.push_back(0);  // no local table, not interlaced
    AppendGifImageData(coded.CodeSize, coded.Codes, bytes_);
    pending_ = {};
  }

  int width_, height_, scale_;
  std::vector<std::uint8_t> bytes_;
  Pending pending_;
  std::vector<std::unique_ptr<Workspace>> spaces_;  // one for each thread that may code
};

GifWriter::GifWriter(int Width, int Height, int Scale, std::span<const TColor, 256> Colors,
                     const GifColorUse& Use, int LoopCount, int Jobs)
    : width_(Width), height_(Height) {
  if (Width < 1 || Height < 1 || Scale < 1 || std::int64_t{Width} * Scale > kMaxSide ||
      std::int64_t{Height} * Scale > kMaxSide) {
    throw GifError("a GIF screen is 1 to 65535 pixels a side");
  }
  // One table entry for each colour shown, indices of the same colour sharing it.
  std::bitset<256> shown;
  for (const GifColorUse::Change& change : Use.Changes())
    shown |= change.Indices;
  std::vector<TColor> table;
  std::vector<std::uint64_t> pixels;
  std::array<int, 256> entryOf{};
  for (int i = 0; i < 256; ++i) {
    if (!shown.test(i)) continue;
    const auto found = std::find(table.begin(), table.end(), Colors[i]);
    entryOf[i] = static_cast<int>(found - table.begin());
    if (found == table.end()) {
      table.push_back(Colors[i]);
      pixels.push_back(0);
    }
    pixels[entryOf[i]] += Use.Pixels()[i];
  }
  if (table.empty()) {
    table.push_back(Colors[0]);
    pixels.push_back(0);
  }
  std::vector<EntrySet> frames;
  for (const GifColorUse::Change& change : Use.Changes()) {
    EntrySet entries{{}, change.Area};
    for (int i = 0; i < 256; ++i) {
      if (change.Indices.test(i)) entries.Entries.set(entryOf[i]);
    }
    frames.push_back(entries);
  }
  // Small animations are coded in every order and the smallest file is kept; larger ones in
  // the order the model rates cheapest.
  std::vector<std::vector<int>> orders = OrdersToTry(pixels, frames);
  std::uint64_t work = 0;
  for (const EntrySet& frame : frames)
    work += frame.Area * std::uint64_t(Scale) * Scale;
  if (work > kAllOrdersUpTo) orders.resize(1);
  for (const std::vector<int>& order : orders) {
    auto layout = std::make_unique<Layout>();
    std::vector<int> rank(table.size());
    std::vector<TColor> sorted(table.size());
    for (std::size_t r = 0; r < order.size(); ++r) {
      rank[order[r]] = static_cast<int>(r);
      sorted[r] = table[order[r]];
    }
    layout->TableIndex.fill(-1);
    for (int i = 0; i < 256; ++i) {
      if (shown.test(i)) layout->TableIndex[i] = static_cast<std::int16_t>(rank[entryOf[i]]);
    }
    layout->Background = static_cast<std::uint8_t>(std::max<int>(layout->TableIndex[0], 0));
    layout->Frames =
        std::make_unique<Coder>(Width, Height, Scale, sorted, LoopCount, layout->Background, Jobs);
    layouts_.push_back(std::move(layout));
  }
}

GifWriter::~GifWriter() = default;

void GifWriter::AddFrame(const GifFrame& Frame, int DelayCentiseconds) {
  if (Frame.Width < 0 || Frame.Height < 0 || Frame.Left < 0 || Frame.Top < 0 ||
      Frame.Left + Frame.Width > width_ || Frame.Top + Frame.Height > height_ ||
      Frame.Indices.size() != std::size_t(Frame.Width) * Frame.Height) {
    throw GifError("frame outside the GIF canvas");
  }
  for (const auto& layout : layouts_) {
    auto picture = std::make_shared<Picture>();
    picture->Area = {Frame.Left, Frame.Top, Frame.Width, Frame.Height};
    picture->Background = layout->Background;
    picture->Pixels.resize(Frame.Indices.size());
    std::transform(
        Frame.Indices.begin(), Frame.Indices.end(), picture->Pixels.begin(),
        [&](std::uint8_t Index) {
          if (layout->TableIndex[Index] < 0) {
            throw GifError("palette index " + std::to_string(Index) + " was not counted as shown");
          }
          return static_cast<std::uint8_t>(layout->TableIndex[Index]);
        });
    layout->Frames->Add(std::move(picture), DelayCentiseconds);
  }
}

std::vector<std::uint8_t> GifWriter::Finish() {
  std::vector<std::uint8_t> smallest;
  for (const auto& layout : layouts_) {
    std::vector<std::uint8_t> bytes = layout->Frames->Finish();
    if (smallest.empty() || bytes.size() < smallest.size()) smallest = std::move(bytes);
  }
  layouts_.clear();
  return smallest;
}
