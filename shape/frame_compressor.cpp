// The frame compressor.
//
// Optimal parse: Cost[i], the least price of producing the stream from position i on, is found
// for i = n - 1 down to 0 as the least, over every command that can start at i, of the
// command's price plus Cost[i + its length]; a command's price is its size in bytes plus half a
// byte, so that of two parses of nearly the same size the one of fewer commands wins. Every length
// a command allows is tried, through sliding-window minima of Cost, so the parse is exact for the
// matches the finder reports. The finder reports, for each position, the longest earlier match
// anywhere (short and long copies name absolute positions) and the longest within back-copy reach
// (4095 bytes, up to 10 long); all shorter lengths of a match are matches too. Earlier positions
// are kept in binary trees in suffix order, one per hash of their first four bytes; inserting a
// position at its tree's root walks past its nearest neighbours in that order, which share the most
// with it. Positions that start a run of four or more equal bytes are filed by the byte and the
// run's length instead, so a run does not fill a tree with copies of itself. The walk is cut
// after a few steps, so on data with very many repeats it may miss the longest match. Each
// window of the parse keeps its keys beside its ends in a ring, so a step costs a few compares
// however long the matches are.
#include "shape/frame_compressor.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cstddef>
#include <cstring>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "shape/compressor_yardstick.h"
#include "shape/frame_commands.h"

namespace {

using namespace frame_command;

// The parse's price of a command: its bytes, in eighths of a byte, plus kCommandPrice for the
// command itself, which stands for the time a decoder spends on each one. Half a byte: on cursor
// frames it buys fewer, longer commands (a fifth faster to decode) for about 1 % more bytes;
// a whole byte would make them larger than LZ4 HC's.
constexpr std::uint32_t kEighths = 8;
std::uint32_t Price(int Bytes) {
  return kEighths * static_cast<std::uint32_t>(Bytes) + kCommandPrice;
}

// Match finder limits: how many earlier positions a search visits in its tree, and the match
// length past which a position inherited from the previous one is taken as good enough.
constexpr int kMaxTreeSteps = 16;
constexpr int kGoodEnoughMatch = 32;
constexpr int kHashBits = 15;   // at most
constexpr int kTreedMatch = 4;  // the trees hold positions by their first four bytes

void CheckStreamSize(std::size_t Size) {
  if (Size > kMaxStreamLength)
    throw std::length_error("pixel stream of " + std::to_string(Size) + " bytes exceeds " +
                            std::to_string(kMaxStreamLength));
}

// For every position of the stream: the longest earlier match anywhere (for short and long
// copies, which name an absolute position) and the longest within back-copy reach, up to the
// longest back copy. Matches may overlap the bytes they produce.
struct Matches {
  std::vector<std::uint16_t> Length;  // longest match found, 0 when under kMinCopy
  std::vector<std::uint16_t> Position;
  std::vector<std::uint8_t> NearLength;  // longest match within kMaxBackDistance, <= 10
  std::vector<std::uint16_t> NearDistance;
};

std::uint64_t Load64(const std::uint8_t* P) {
  std::uint64_t v;
  std::memcpy(&v, P, sizeof v);
  return v;
}

// Index of the first differing byte of two words loaded by Load64, given their xor (not 0).
int FirstDifference(std::uint64_t Diff) {
  if constexpr (std::endian::native == std::endian::little) return std::countr_zero(Diff) / 8;
  return std::countl_zero(Diff) / 8;
}

// A word loaded by Load64 turned so that unsigned order is the order of its bytes in memory.
std::uint64_t InByteOrder(std::uint64_t V) {
  if constexpr (std::endian::native == std::endian::little) return __builtin_bswap64(V);
  return V;
}

std::uint32_t Load32(const std::uint8_t* P) {
  std::uint32_t v;
  std::memcpy(&v, P, sizeof v);
  return v;
}

unsigned Hash4At(const std::uint8_t* P, unsigned Extra, int Bits) {
  return ((Load32(P) + Extra * 0x9E3779B9u) * 2654435761u) >> (32 - Bits);
}

unsigned Hash3At(const std::uint8_t* P, int Bits) {
  const std::uint32_t v = P[0] | P[1] << 8 | P[2] << 16;
  return (v * 2654435761u) >> (32 - Bits);
}

// Positions in the hash tables: a stream has at most 65535 bytes, so 0-65534, and none.
constexpr std::uint16_t kNone = 0xFFFF;

// The buffers of one compression, kept from one frame to the next: frames come in long series,
// and fresh pages cost more than the work on small frames.
struct Workspace {
  Matches Found;
  std::vector<std::uint8_t> Padded;
  std::vector<std::uint16_t> Head, Tree, LastOfThree, Run;
  std::vector<std::uint32_t> Cost, Choice, LongKeys;
  std::vector<std::uint16_t> LongEnds;
};

// The workspaces not in use, as many as compressions have run at once. They belong to the
// process and are never freed: memory freed by a thread's exit (as a thread_local workspace's
// is) crashes in free() with some C runtimes (mingw-w64's), and the system takes it back at the
// end anyway. They wait in slots taken and filled by atomic exchange, each thread trying its own
// slot first, so that threads compressing small frames side by side do not queue on a lock (a
// frame of a few pixels takes less time than a thread's sleep and wake on one); the list under
// the lock takes those that find every slot full.
struct WorkspacePool {
  struct alignas(64) Slot {
    std::atomic<Workspace*> Held{nullptr};
  };
  std::array<Slot, 64> Slots;
  std::atomic<unsigned> NextSlot{0};
  std::mutex Lock;
  std::vector<Workspace*> Free;
};

WorkspacePool& Pool() {
  static WorkspacePool* const pool = new WorkspacePool;
  return *pool;
}

// The slot a thread tries first, given out in turn on its first compression.
std::size_t OwnSlot(WorkspacePool& Pool) {
  thread_local const std::size_t own =
      Pool.NextSlot.fetch_add(1, std::memory_order_relaxed) % Pool.Slots.size();
  return own;
}

// A workspace of the pool for one compression, handed back when done.
class BorrowedWorkspace {
 public:
  BorrowedWorkspace() {
    WorkspacePool& pool = Pool();
    const std::size_t own = OwnSlot(pool), count = pool.Slots.size();
    for (std::size_t k = 0; k < count; ++k) {
      w_ = pool.Slots[(own + k) % count].Held.exchange(nullptr, std::memory_order_acquire);
      if (w_) return;
    }
    {
      const std::lock_guard<std::mutex> hold(pool.Lock);
      if (!pool.Free.empty()) {
        w_ = pool.Free.back();
        pool.Free.pop_back();
        return;
      }
    }
    w_ = new Workspace;
  }
  ~BorrowedWorkspace() {
    WorkspacePool& pool = Pool();
    const std::size_t own = OwnSlot(pool), count = pool.Slots.size();
    for (std::size_t k = 0; k < count; ++k) {
      Workspace* empty = nullptr;
      if (pool.Slots[(own + k) % count].Held.compare_exchange_strong(
              empty, w_, std::memory_order_release, std::memory_order_relaxed)) {
        return;
      }
    }
    const std::lock_guard<std::mutex> hold(pool.Lock);
    pool.Free.push_back(w_);
  }
  BorrowedWorkspace(const BorrowedWorkspace&) = delete;
  BorrowedWorkspace& operator=(const BorrowedWorkspace&) = delete;
  Workspace& get() { return *w_; }

 private:
  Workspace* w_;
};

// The matches found so far for one position.
struct Best {
  int Length = 0, Position = 0;          // the longest match anywhere
  int NearLength = 0, NearDistance = 0;  // the longest within back-copy reach, up to 10
};

// FindMatches' tables and steps for one stream.
class MatchFinder {
 public:
  MatchFinder(std::span<const std::uint8_t> S, Workspace& W);

  // The matches of every position, in W.Found.
  const Matches& Run();

 private:
  // Common prefix of the suffixes at From and At (From < At), from Known on, up to Max.
  int Extend(int From, int At, int Known, int Max) const;
  // The back-copy distance that matched last, tried again at I.
  void TryLastDistance(int I, int Room, int Distance, Best& B) const;
  // Files I at the root of its tree and, walking down, finds its longest matches there.
  void SearchTree(int I, int Room, Best& B);
  void WalkAndSplit(int Root, int I, int Room, int NearWanted, Best& B);
  // The last position with the same three bytes as I, for short back copies.
  void TryLastOfThree(int I, int Room, Best& B);

  Workspace& w_;
  const int n_;
  int bits_ = 0;
  const std::uint8_t* s_ = nullptr;  // the stream, padded with 8 zeros
  std::uint16_t* head_ = nullptr;    // tree roots by hash
  // Children of tree node q, side by side: the less suffix at 2q, the greater at 2q + 1.
  std::uint16_t* child_ = nullptr;
  std::uint16_t* lastOfThree_ = nullptr;
  std::uint16_t* run_ = nullptr;  // run_[i]: how many bytes from i on equal s_[i] (<= 65535)
};

MatchFinder::MatchFinder(std::span<const std::uint8_t> S, Workspace& W)
    : w_(W), n_(static_cast<int>(S.size())) {
  Matches& m = W.Found;
  m.Length.assign(n_, 0);
  m.Position.assign(n_, 0);
  m.NearLength.assign(n_, 0);
  m.NearDistance.assign(n_, 0);
  if (n_ < kMinCopy) return;

  // Hash tables about twice the stream's size: small frames do not pay for clearing big ones.
  bits_ = std::clamp(static_cast<int>(std::bit_width(static_cast<unsigned>(n_))) + 1, 8, kHashBits);
  W.Head.assign(std::size_t{1} << bits_, kNone);
  W.Tree.resize(2 * std::size_t(n_));
  W.LastOfThree.assign(std::size_t{1} << bits_, kNone);
  head_ = W.Head.data();
  child_ = W.Tree.data();
  lastOfThree_ = W.LastOfThree.data();
  // Padded so that comparisons read whole words up to the stream's end.
  W.Padded.assign(S.begin(), S.end());
  W.Padded.resize(S.size() + 8, 0);
  s_ = W.Padded.data();

  W.Run.resize(n_);
  run_ = W.Run.data();
  run_[n_ - 1] = 1;
  for (int i = n_ - 2; i >= 0; --i)
    run_[i] = s_[i] == s_[i + 1] ? static_cast<std::uint16_t>(run_[i + 1] + 1) : 1;
}

int MatchFinder::Extend(int From, int At, int Known, int Max) const {
  for (; Known < Max; Known += 8) {
    const std::uint64_t diff = Load64(s_ + From + Known) ^ Load64(s_ + At + Known);
    if (diff != 0) return std::min(Known + FirstDifference(diff), Max);
  }
  return Max;
}

void MatchFinder::TryLastDistance(int I, int Room, int Distance, Best& B) const {
  // Skipped when that is the carried match, or the carried match makes the longest back copy
  // already.
  const bool carried =
      B.Length > 0 && (I - B.Position == Distance ||
                       (B.Length >= kMaxBackCopy && I - B.Position <= kMaxBackDistance));
  if (Distance > 0 && Distance <= I && !carried) {
    const int l = Extend(I - Distance, I, 0, std::min(kMaxBackCopy, Room));
    if (l >= kMinCopy) B.NearLength = l, B.NearDistance = Distance;
    if (l >= kMinCopy && l > B.Length) {  // as the longest match, in full
      B.Position = I - Distance;
      B.Length = l == kMaxBackCopy ? Extend(B.Position, I, l, Room) : l;
    }
  }
  if (B.Length > 0 && I - B.Position <= kMaxBackDistance &&
      std::min(B.Length, kMaxBackCopy) > B.NearLength)
    B.NearLength = std::min(B.Length, kMaxBackCopy), B.NearDistance = I - B.Position;
}

void MatchFinder::SearchTree(int I, int Room, Best& B) {
  if (Room < kTreedMatch) return;
  // Inside a run, a candidate can only match past the run's end if its own run has as many
  // bytes left, and shorter matches are the run itself (distance 1, or a fill): positions that
  // start with four equal bytes are filed by their byte and run length alone.
  const unsigned h = Hash4At(s_ + I, run_[I] >= kTreedMatch ? run_[I] : 0, bits_);
  const int nearWanted = std::min(kMaxBackCopy, Room);
  // Inside a long match a position is neither searched nor filed: its bytes are filed already,
  // at the match's source.
  if (B.Length >= kGoodEnoughMatch && B.NearLength == nearWanted) return;
  const int root = head_[h];
  head_[h] = static_cast<std::uint16_t>(I);
  WalkAndSplit(root, I, Room, nearWanted, B);
}

// I becomes the root of the tree that Root held: the walk from the old root towards I's place
// meets I's nearest neighbours in suffix order, and so its longest earlier match, unless it is
// cut short. Every node passed goes to I's less or greater side.
void MatchFinder::WalkAndSplit(int Root, int I, int Room, int NearWanted, Best& B) {
  std::uint16_t* lessHole = &child_[2 * I];
  std::uint16_t* greaterHole = &child_[2 * I + 1];
  int lessLen = 0, greaterLen = 0;  // what the last nodes on each side share with I
  int q = Root;
  for (int steps = 0; q != kNone; ++steps) {
    if (steps >= kMaxTreeSteps) {
      q = kNone;
      break;
    }
    // The common prefix of q's suffix and I's, and which is less: both from the first words
    // that differ. Meanwhile q's children, whichever side it falls on, are fetched.
    __builtin_prefetch(&child_[2 * q]);
    int l = std::min(lessLen, greaterLen);
    std::uint64_t qWord = 0, iWord = 0;
    for (; l < Room; l += 8) {
      qWord = Load64(s_ + q + l), iWord = Load64(s_ + I + l);
      if (qWord != iWord) break;
    }
    l = l < Room ? std::min(l + FirstDifference(qWord ^ iWord), Room) : Room;
    // Kept by selection: whether a node beats the best so far is hard to foretell.
    const bool longer = (l > B.Length) & (l >= kMinCopy);
    B.Length = longer ? l : B.Length;
    B.Position = longer ? q : B.Position;
    const int nearL = std::min(l, NearWanted);
    const bool nearer = (I - q <= kMaxBackDistance) & (nearL > B.NearLength) & (l >= kMinCopy);
    B.NearLength = nearer ? nearL : B.NearLength;
    B.NearDistance = nearer ? I - q : B.NearDistance;
    if (l == Room) {  // I's whole suffix: q is I from now on, as far as later ones see
      *lessHole = child_[2 * q];
      *greaterHole = child_[2 * q + 1];
      return;
    }
    if (InByteOrder(qWord) < InByteOrder(iWord)) {
      *lessHole = static_cast<std::uint16_t>(q);
      lessHole = &child_[2 * q + 1];
      lessLen = l;
      q = *lessHole;
    } else {
      *greaterHole = static_cast<std::uint16_t>(q);
      greaterHole = &child_[2 * q];
      greaterLen = l;
      q = *greaterHole;
    }
  }
  *lessHole = *greaterHole = kNone;
}

void MatchFinder::TryLastOfThree(int I, int Room, Best& B) {
  if (Room < kMinCopy) return;
  // Tried only when the tree found nothing: three-byte matches are worth a back copy.
  const unsigned h3 = Hash3At(s_ + I, bits_);
  const int q = lastOfThree_[h3];
  if (q != kNone && (B.NearLength < kMinCopy || B.Length < kMinCopy)) {
    const int l = Extend(q, I, 0, std::min(kMaxBackCopy, Room));
    if (l >= kMinCopy && I - q <= kMaxBackDistance && l > B.NearLength)
      B.NearLength = l, B.NearDistance = I - q;
    if (l >= kMinCopy && l > B.Length)
      B.Length = l == kMaxBackCopy ? Extend(q, I, l, Room) : l, B.Position = q;
  }
  lastOfThree_[h3] = static_cast<std::uint16_t>(I);
}

const Matches& MatchFinder::Run() {
  Matches& m = w_.Found;
  if (n_ < kMinCopy) return m;
  Best last;             // the previous position's matches
  int lastDistance = 0;  // the back-copy distance that matched last
  for (int i = 0; i < n_; ++i) {
    const int room = n_ - i;
    Best b;
    // The previous position's match, one byte on, is still a match here, one shorter: it ended
    // where the bytes differ or the stream does.
    if (last.Length - 1 >= kMinCopy) b.Position = last.Position + 1, b.Length = last.Length - 1;
    TryLastDistance(i, room, lastDistance, b);
    SearchTree(i, room, b);
    TryLastOfThree(i, room, b);

    m.Length[i] = static_cast<std::uint16_t>(b.Length);
    m.Position[i] = static_cast<std::uint16_t>(b.Position);
    m.NearLength[i] = static_cast<std::uint8_t>(b.NearLength);
    m.NearDistance[i] = static_cast<std::uint16_t>(b.NearDistance);
    last = b;
    if (b.NearLength > 0) lastDistance = b.NearDistance;
  }
  return m;
}

const Matches& FindMatches(std::span<const std::uint8_t> S, Workspace& W) {
  return MatchFinder(S, W).Run();
}

enum class Op : std::uint8_t { Literal, Fill, BackCopy, ShortCopy, LongCopy };

struct Step {
  Op Kind = Op::Literal;
  int Length = 0;
};

class Emitter {
 public:
  explicit Emitter(std::span<const std::uint8_t> S, const Matches& M) : s_(S), m_(M) {}

  void Emit(int At, Step St) {
    const int l = St.Length;
    switch (St.Kind) {
      case Op::Literal:
        out_.push_back(static_cast<std::uint8_t>(kLiteralBase | l));
        out_.insert(out_.end(), s_.begin() + At, s_.begin() + At + l);
        break;
      case Op::Fill:
        out_.insert(out_.end(), {kFill, Lo(l), Hi(l), s_[At]});
        break;
      case Op::BackCopy: {
        const int d = m_.NearDistance[At];
        out_.insert(out_.end(),
                    {static_cast<std::uint8_t>((l - kMinCopy) << kBackCountShift | d >> 8), Lo(d)});
        break;
      }
      case Op::ShortCopy: {
        const int p = m_.Position[At];
        out_.insert(out_.end(),
                    {static_cast<std::uint8_t>(kShortCopyBase | (l - kMinCopy)), Lo(p), Hi(p)});
        break;
      }
      case Op::LongCopy: {
        const int p = m_.Position[At];
        out_.insert(out_.end(), {kLongCopy, Lo(l), Hi(l), Lo(p), Hi(p)});
        break;
      }
    }
  }

  std::vector<std::uint8_t> Finish() {
    out_.push_back(kEnd);
    return std::move(out_);
  }

 private:
  static std::uint8_t Lo(int V) { return static_cast<std::uint8_t>(V & 0xFF); }
  static std::uint8_t Hi(int V) { return static_cast<std::uint8_t>(V >> 8 & 0xFF); }

  std::span<const std::uint8_t> s_;
  const Matches& m_;
  std::vector<std::uint8_t> out_;
};

// The least of a key over a window of positions that slides towards the start of the stream:
// both of its ends only move down. Front: the nearest position, back: the least key, the
// farthest among equals (longer commands decode faster). Keys are kept beside their positions,
// in a ring of Size slots (a power of two above the most positions the window holds).
class SlidingLeast {
 public:
  SlidingLeast(std::uint32_t* Keys, std::uint16_t* Ends, unsigned Size)
      : keys_(Keys), ends_(Ends), mask_(Size - 1) {}

  void Add(int End, std::uint32_t Key) {  // End below every position added so far
    while (back_ != front_ && keys_[front_ & mask_] > Key)
      ++front_;
    --front_;
    keys_[front_ & mask_] = Key;
    ends_[front_ & mask_] = static_cast<std::uint16_t>(End);
  }
  void DropAbove(int Hi) {
    while (back_ != front_ && ends_[(back_ - 1) & mask_] > Hi)
      --back_;
  }
  void Clear() { back_ = front_; }
  bool Empty() const { return back_ == front_; }
  int Least() const { return ends_[(back_ - 1) & mask_]; }

 private:
  std::uint32_t* keys_;
  std::uint16_t* ends_;
  unsigned mask_;
  unsigned front_ = 0, back_ = 0;  // the window is [front_, back_), modulo the ring's size
};

// A ring for a SlidingLeast, on the stack for the short windows.
template <unsigned kSize>
struct Ring {
  std::uint32_t Keys[kSize];
  std::uint16_t Ends[kSize];
  SlidingLeast Window() { return SlidingLeast(Keys, Ends, kSize); }
};

}  // namespace

std::vector<std::uint8_t> CompressFrame(std::span<const std::uint8_t> Stream) {
  CheckStreamSize(Stream.size());
  const int n = static_cast<int>(Stream.size());
  BorrowedWorkspace borrowed;
  Workspace& w = borrowed.get();
  const Matches& m = FindMatches(Stream, w);
  const std::uint8_t* s = Stream.data();

  // Cost[i]: least price that produces Stream[i..n) with Stream[0..i) already written; decided
  // from the end backwards, so every command's outcome Cost[i + length] is known. Choice[i]:
  // the first command of that, as length << 3 | kind.
  w.Cost.resize(n + 1);
  w.Choice.resize(n);
  std::uint32_t* cost = w.Cost.data();
  std::uint32_t* choice = w.Choice.data();
  cost[n] = 0;

  // Each command kind reaches a window of ends i + length, of which the one with the least
  // Cost wins. For literal runs (1 + length bytes) the key is Cost[j] + j eighths. The windows of
  // copies end at i + the match length, which falls by at most one from one position to the next
  // (the match at i, one byte on, is a match at i + 1), so their ends only move down too. Were that
  // ever not so, a window would only miss ends: every end it offers is still a valid length.
  // A window that a short match empties is cleared: it refills from its lower end.
  Ring<64> literalRing, backRing, shortRing;
  const unsigned longSize = std::bit_ceil(static_cast<unsigned>(n) + 1);
  w.LongKeys.resize(longSize);
  w.LongEnds.resize(longSize);
  SlidingLeast literals = literalRing.Window(), backCopies = backRing.Window(),
               shortCopies = shortRing.Window(),
               longCopies(w.LongKeys.data(), w.LongEnds.data(), longSize);

  int bestInRun = n;  // least Cost[j] over (i, end of the run of equal bytes that holds i]
  for (int i = n - 1; i >= 0; --i) {
    if (i + 1 < n && s[i + 1] != s[i])
      bestInRun = i + 1;
    else if (cost[i + 1] < cost[bestInRun])
      bestInRun = i + 1;

    literals.Add(i + 1, cost[i + 1] + kEighths * static_cast<std::uint32_t>(i + 1));
    literals.DropAbove(i + kMaxLiteral);
    int end = literals.Least();
    std::uint32_t best = cost[end] + Price(1 + end - i);
    Op kind = Op::Literal;
    auto consider = [&](Op Kind, std::uint32_t Size, int End) {
      const std::uint32_t total = Size + cost[End];
      if (total < best || (total == best && End > end)) best = total, end = End, kind = Kind;
    };
    consider(Op::Fill, Price(kFillSize), bestInRun);

    const int len = m.Length[i], nearLen = m.NearLength[i];
    if (nearLen >= kMinCopy) {
      backCopies.Add(i + kMinCopy, cost[i + kMinCopy]);
      backCopies.DropAbove(i + nearLen);
      consider(Op::BackCopy, Price(kBackCopySize), backCopies.Least());
    } else {
      backCopies.Clear();
    }
    if (len >= kMinCopy) {
      shortCopies.Add(i + kMinCopy, cost[i + kMinCopy]);
      shortCopies.DropAbove(i + std::min(len, kMaxShortCopy));
      consider(Op::ShortCopy, Price(kShortCopySize), shortCopies.Least());
    } else {
      shortCopies.Clear();
    }
    if (len > kMaxShortCopy) {
      longCopies.Add(i + kMaxShortCopy + 1, cost[i + kMaxShortCopy + 1]);
      longCopies.DropAbove(i + len);
      consider(Op::LongCopy, Price(kLongCopySize), longCopies.Least());
    } else {
      longCopies.Clear();
    }
    cost[i] = best;
    choice[i] = static_cast<std::uint32_t>(end - i) << 3 | static_cast<std::uint32_t>(kind);
  }

  Emitter out(Stream, m);
  for (int i = 0; i < n;) {
    const Step step{static_cast<Op>(choice[i] & 7), static_cast<int>(choice[i] >> 3)};
    out.Emit(i, step);
    i += step.Length;
  }
  return out.Finish();
}

std::vector<std::uint8_t> CompressFrameGreedy(std::span<const std::uint8_t> Stream) {
  CheckStreamSize(Stream.size());
  const int n = static_cast<int>(Stream.size());
  BorrowedWorkspace borrowed;
  const Matches& m = FindMatches(Stream, borrowed.get());
  Emitter out(Stream, m);

  int literalStart = 0;
  auto flushLiterals = [&](int End) {
    for (int at = literalStart; at < End; at += kMaxLiteral)
      out.Emit(at, Step{Op::Literal, std::min(kMaxLiteral, End - at)});
  };
  for (int i = 0; i < n;) {
    int run = 1;
    while (i + run < n && Stream[i + run] == Stream[i])
      ++run;
    // The longest command here, in its cheapest form; taken when it beats literal bytes.
    const int len = m.Length[i];
    Step step{Op::Fill, run};
    int cost = kFillSize;
    if (len > run || (len == run && len <= kMaxShortCopy)) {
      if (len <= kMaxBackCopy && m.NearLength[i] == len)
        step = Step{Op::BackCopy, len}, cost = kBackCopySize;
      else if (len <= kMaxShortCopy)
        step = Step{Op::ShortCopy, len}, cost = kShortCopySize;
      else
        step = Step{Op::LongCopy, len}, cost = kLongCopySize;
    }
    if (step.Length < kMinCopy || cost >= step.Length) {
      ++i;
      continue;
    }
    flushLiterals(i);
    out.Emit(i, step);
    i += step.Length;
    literalStart = i;
  }
  flushLiterals(n);
  return out.Finish();
}

std::uint64_t ParsePrice(std::span<const std::uint8_t> Compressed) {
  std::uint64_t price = 0;
  for (std::size_t at = 0; at < Compressed.size() && Compressed[at] != kEnd;) {
    const std::uint8_t op = Compressed[at];
    const std::size_t size = CommandSize(op);
    price += Price(static_cast<int>(size));
    at += size;
  }
  return price;
}
