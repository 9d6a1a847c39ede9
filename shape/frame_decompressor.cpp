#include "shape/frame_decompressor.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <type_traits>

#include "shape/format.h"
#include "shape/frame_commands.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define QCP_MASKED_DECODER 1
#include <cpuid.h>
#include <immintrin.h>
#else
#define QCP_MASKED_DECODER 0
#endif

namespace {

using namespace frame_command;
using Byte = std::uint8_t;

// Copies N bytes (1-15) where a block move gives the copy rule's bytes: From at or after To,
// or ending at or before To, or in another buffer. Every load happens before the first store
// and exactly the N bytes at To are written.
inline void MoveUpTo15(Byte* To, const Byte* From, std::size_t N) {
  if (N >= 8) {
    std::uint64_t head, tail;
    std::memcpy(&head, From, 8);
    std::memcpy(&tail, From + N - 8, 8);
    std::memcpy(To, &head, 8);
    std::memcpy(To + N - 8, &tail, 8);
  } else if (N >= 4) {
    std::uint32_t head, tail;
    std::memcpy(&head, From, 4);
    std::memcpy(&tail, From + N - 4, 4);
    std::memcpy(To, &head, 4);
    std::memcpy(To + N - 4, &tail, 4);
  } else {
    const Byte first = From[0], middle = From[N / 2], last = From[N - 1];
    To[0] = first;
    To[N / 2] = middle;
    To[N - 1] = last;
  }
}

// The same for N of 1-64.
inline void MoveUpTo64(Byte* To, const Byte* From, std::size_t N) {
  if (N < 16) {
    MoveUpTo15(To, From, N);
  } else if (N > 32) {
    Byte head[32], tail[32];
    std::memcpy(head, From, 32);
    std::memcpy(tail, From + N - 32, 32);
    std::memcpy(To, head, 32);
    std::memcpy(To + N - 32, tail, 32);
  } else {
    Byte head[16], tail[16];
    std::memcpy(head, From, 16);
    std::memcpy(tail, From + N - 16, 16);
    std::memcpy(To, head, 16);
    std::memcpy(To + N - 16, tail, 16);
  }
}

inline void Move(Byte* To, const Byte* From, std::size_t N) {
  if (N <= 64)
    MoveUpTo64(To, From, N);
  else
    std::memmove(To, From, N);
}

// Writes N bytes of Value: word pairs within the N bytes for up to 64, memset beyond.
inline void Fill(Byte* To, Byte Value, std::size_t N) {
  if (N > 64) {
    std::memset(To, Value, N);
  } else if (N >= 16) {
    Byte run[32];
    std::memset(run, Value, sizeof run);
    if (N > 32) {
      std::memcpy(To, run, 32);
      std::memcpy(To + N - 32, run, 32);
    } else {
      std::memcpy(To, run, 16);
      std::memcpy(To + N - 16, run, 16);
    }
  } else if (N >= 8) {
    const std::uint64_t run = Value * std::uint64_t{0x0101010101010101};
    std::memcpy(To, &run, 8);
    std::memcpy(To + N - 8, &run, 8);
  } else if (N >= 4) {
    const std::uint32_t run = Value * std::uint32_t{0x01010101};
    std::memcpy(To, &run, 4);
    std::memcpy(To + N - 4, &run, 4);
  } else if (N > 0) {
    To[0] = To[N / 2] = To[N - 1] = Value;
  }
}

// A copy that starts Distance (1 to N - 1) bytes before To: the last Distance bytes repeat.
// Distance 1 is a fill. Otherwise the period is copied first, then blocks that double, each
// from the pattern's start and never overlapping the bytes it writes.
void Repeat(Byte* To, std::size_t Distance, std::size_t N) {
  const Byte* pattern = To - Distance;
  if (Distance == 1) {
    Fill(To, pattern[0], N);
    return;
  }
  if (N <= 16) {
    for (std::size_t k = 0; k < N; ++k)
      To[k] = pattern[k];
    return;
  }
  for (std::size_t done = 0; done < N;) {
    const std::size_t block = std::min(done + Distance, N - done);
    Move(To + done, pattern, block);
    done += block;
  }
}

// Copies Count bytes from output offset From to the write point, by the copy rule.
inline void CopyInOutput(Byte* Dest, std::size_t Write, std::size_t From, std::size_t Count) {
  if (Count == 0 || From == Write) return;  // a copy onto itself changes nothing
  if (From < Write && Write - From < Count)
    Repeat(Dest + Write, Write - From, Count);
  else
    Move(Dest + Write, Dest + From, Count);
}

// Source bytes that let a command and its operands be read in one load.
constexpr std::size_t kWordBytes = 8;

// The portable fast loop, from Read and Write until the write point reaches Stop (at most
// Limit) or a command needs the careful step.
void FastCommands(const Byte* Source, std::size_t SourceLength, Byte* Dest, std::size_t Limit,
                  std::size_t Stop, std::size_t& Read, std::size_t& Write) {
  std::size_t read = Read, write = Write;
  // Away from the end of Source: one load for the command and its operands, and a branch
  // per kind of command, the common kinds first. A back copy, literal run or short copy
  // that would be clipped, and anything unusual, damaged data included, is left to the
  // careful step below, which reports it.
  while (write < Stop && SourceLength - read >= kWordBytes) {
    const std::uint64_t word = ReadU64(Source + read);
    const unsigned op = word & 0xFF;
    if (op == kEnd) break;
    Byte* to = Dest + write;
    const std::size_t room = Limit - write;
    std::size_t count;
    if (op < kLiteralBase) {  // back copy
      const std::size_t distance = (op & kBackDistanceMask) << 8 | (word >> 8 & 0xFF);
      count = (op >> kBackCountShift) + kMinCopy;
      if ((distance > write) | (count > room)) break;
      if (distance - 1 < count - 1)  // overlaps its own output; distance 0 goes on below
        Repeat(to, distance, count);
      else
        MoveUpTo15(to, to - distance, count);  // 3-10 bytes, no overlap
      read += kBackCopySize;
    } else if (op < kShortCopyBase) {  // literal run
      count = op & kCountMask;
      if ((count >= SourceLength - read) | (count > room)) break;
      MoveUpTo64(to, Source + read + 1, count);
      read += kLiteralRunSize + count;
    } else if (op < kFill) {  // short copy
      const std::size_t position = word >> 8 & 0xFFFF;
      count = (op & kCountMask) + kMinCopy;
      if ((position + count > Limit) | (count > room)) break;
      if (position < write && write - position < count)
        Repeat(to, write - position, count);
      else
        MoveUpTo64(to, Dest + position, count);
      read += kShortCopySize;
    } else if (op == kFill) {  // fill
      count = std::min<std::size_t>(word >> 8 & 0xFFFF, room);
      Fill(to, word >> 24 & 0xFF, count);
      read += kFillSize;
    } else {  // long copy
      count = std::min<std::size_t>(word >> 8 & 0xFFFF, room);
      const std::size_t position = word >> 24 & 0xFFFF;
      if (count > 0 && position + count > Limit) break;
      CopyInOutput(Dest, write, position, count);
      read += kLongCopySize;
    }
    write += count;
  }
  Read = read;
  Write = write;
}

// The fast loops with the copies of 1-64 bytes as one masked load and one masked store each
// (AVX-512: the bytes outside the mask are neither read nor written), so that neither the kind
// of a back copy, literal run or short copy nor its count takes a branch: the three compute
// where they read from, how many bytes and how far the source moves on by selections. They
// stop where the portable loop stops, for the careful step to take over.
#if QCP_MASKED_DECODER
// One command of those below, at `Read` and `Write`; false, having done nothing, for the end
// command and for any command the careful step must see. With `Roomy` the caller promises
// at least kRoomyOutput bytes of room and kRoomySource bytes of Source from Read on, so that
// no count is clipped and no literal run reads past Source.
constexpr std::size_t kRoomyOutput = 64;
constexpr std::size_t kRoomySource = kWordBytes + 64;

// Whether the processor and the system run the masked loop: AVX-512 BW and VL and BMI2, with
// the system saving the mask and vector registers. Asked of the processor on first use, not
// by a constructor at start: a command that decodes no large frame never asks.
bool HaveMaskedCopies() {
  static const bool have = [] {
    unsigned a, b, c, d;
    if (!__get_cpuid_count(1, 0, &a, &b, &c, &d) || !(c & bit_OSXSAVE)) return false;
    if (!__get_cpuid_count(7, 0, &a, &b, &c, &d)) return false;
    const unsigned wanted = bit_AVX512F | bit_AVX512BW | bit_AVX512VL | bit_BMI2;
    if ((b & wanted) != wanted) return false;
    unsigned low, high;
    asm("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
    const unsigned saved = 0xE6;  // SSE, AVX, opmask, upper ZMM halves, upper sixteen ZMM
    return (low & saved) == saved;
  }();
  return have;
}

// A when X < Y, otherwise B: a compare and a conditional move, never a branch.
template <class T>
[[gnu::always_inline]] inline T Below(std::size_t X, std::size_t Y, T A,
                                      std::type_identity_t<T> B) {
  asm("cmp %[y], %[x]\n\tcmovb %[a], %[b]"
      : [b] "+r"(B)
      : [a] "r"(A), [x] "r"(X), [y] "re"(Y)
      : "cc");
  return B;
}

template <bool Roomy>
[[gnu::target("avx512bw,avx512vl,bmi2"), gnu::always_inline]] inline bool MaskedCommand(
    const Byte* Source, std::size_t SourceLength, Byte* Dest, std::size_t Limit, std::size_t& Read,
    std::size_t& Write) {
  const std::size_t read = Read, write = Write;
  const std::uint64_t word = ReadU64(Source + read);
  const std::size_t op = word & 0xFF;
  Byte* to = Dest + write;
  const std::size_t room = Limit - write;
  if (op >= kFill || op == kEnd) [[unlikely]] {
    if (op == kEnd) return false;
    const std::size_t count = std::min<std::size_t>(word >> 8 & 0xFFFF, room);
    if (op == kFill) {
      Fill(to, word >> 24 & 0xFF, count);
      Read = read + kFillSize;
    } else {
      const std::size_t position = word >> 24 & 0xFFFF;
      if (count > 0 && position + count > Limit) return false;
      CopyInOutput(Dest, write, position, count);
      Read = read + kLongCopySize;
    }
    Write = write + count;
    return true;
  }
  // The selections are conditional moves, since the kind of command is what a branch would
  // guess worst. `t` below 0x40 marks a literal run.
  const std::size_t t = op - kLiteralBase, field = op & kCountMask;
  std::size_t count = Below(op, kLiteralBase, (op >> kBackCountShift) + kMinCopy,
                            Below(t, kShortCopyBase - kLiteralBase, field, field + kMinCopy));
  if constexpr (!Roomy) count = std::min(count, room);
  const std::size_t distance = (op & kBackDistanceMask) << 8 | (word >> 8 & 0xFF);
  // Where a copy reads in the output: a back copy before the output wraps around to a huge
  // offset, and fails with a short copy that reaches past the limit.
  const std::size_t offset = Below(op, kLiteralBase, write - distance, word >> 8 & 0xFFFF);
  if (Below(t, kShortCopyBase - kLiteralBase, std::size_t{0}, offset) > Limit - count) return false;
  if constexpr (!Roomy)
    if (t < kShortCopyBase - kLiteralBase && count >= SourceLength - read) return false;
  const Byte* from =
      Below(t, kShortCopyBase - kLiteralBase, Source + read + kLiteralRunSize, Dest + offset);
  const std::size_t behind =
      reinterpret_cast<std::uintptr_t>(to) - reinterpret_cast<std::uintptr_t>(from);
  if (behind - 1 < count - 1) [[unlikely]] {  // reads bytes it writes: the pattern repeats
    Repeat(to, behind, count);
  } else {
    const __mmask64 mask = _bzhi_u64(~std::uint64_t{0}, count);
    _mm512_mask_storeu_epi8(to, mask, _mm512_maskz_loadu_epi8(mask, from));
  }
  Read = read + Below(t, kShortCopyBase - kLiteralBase, kLiteralRunSize + field,
                      kBackCopySize + (op >> 7));
  Write = write + count;
  return true;
}

[[gnu::target("avx512bw,avx512vl,bmi2")]] void FastMaskedCommands(
    const Byte* Source, std::size_t SourceLength, Byte* Dest, std::size_t Limit, std::size_t Stop,
    std::size_t& Read, std::size_t& Write) {
  std::size_t read = Read, write = Write;
  // Away from both ends, then up to them.
  if (Limit >= kRoomyOutput && SourceLength >= kRoomySource) {
    const std::size_t lastWrite = std::min(Limit - kRoomyOutput, Stop - 1);
    const std::size_t lastRead = SourceLength - kRoomySource;
    while (write <= lastWrite && read <= lastRead &&
           MaskedCommand<true>(Source, SourceLength, Dest, Limit, read, write)) {
    }
  }
  while (write < Stop && SourceLength - read >= kWordBytes &&
         MaskedCommand<false>(Source, SourceLength, Dest, Limit, read, write)) {
  }
  Read = read;
  Write = write;
}
#endif

// Which fast loop runs. The portable loop's branches are guessed right on streams the branch
// predictor has learnt, such as the frames an animation shows again and again; on streams it
// cannot learn (a photograph) every wrong guess costs a pipeline, and the masked loop, which
// has no branch to guess, runs up to twice as fast, though slower than a portable loop whose
// guesses hold. So frames below kTimedFrom bytes take the portable loop. On larger ones the
// two take turns over the first kSamples blocks of kBlock bytes, timed by the time-stamp
// counter (in turns, since a picture's content changes from top to bottom), and the rest goes
// to the masked loop unless the portable one was clearly faster. Only the speed depends on the
// choice, never the output.
class LoopChooser {
 public:
  LoopChooser([[maybe_unused]] std::size_t Limit, [[maybe_unused]] DecodeLoop Loop) : stop_(Limit) {
#if QCP_MASKED_DECODER
    limit_ = Limit;
    if (Loop == DecodeLoop::Masked) {
      masked_ = HaveMaskedCopies();
    } else if (Loop == DecodeLoop::Chosen && Limit >= kTimedFrom && HaveMaskedCopies()) {
      sample_ = 1;
      stop_ = kBlock;
      start_ = __rdtsc();
    }
#endif
  }

  bool Masked() const {
    return masked_;
  }
  // Where the fast loop hands back.
  std::size_t Stop() const {
    return stop_;
  }

  // Called after every run of a fast loop, with the write point it reached.
  void Reached([[maybe_unused]] std::size_t Write) {
#if QCP_MASKED_DECODER
    if (sample_ == 0 || Write < stop_) return;
    const std::uint64_t now = __rdtsc();
    ticks_[masked_] += now - start_;
    bytes_[masked_] += Write - from_;
    if (sample_ < kSamples) {  // the other loop's turn
      ++sample_;
      masked_ = !masked_;
      from_ = Write;
      stop_ = std::min(Write + kBlock, limit_);
      start_ = now;
      return;
    }
    // Ticks per byte compared without dividing: the portable loop only when it took at most
    // two thirds of the masked loop's time.
    masked_ = 3 * ticks_[0] * bytes_[1] > 2 * ticks_[1] * bytes_[0];
    sample_ = 0;
    stop_ = limit_;
#endif
  }

 private:
  std::size_t stop_;
  bool masked_ = false;
#if QCP_MASKED_DECODER
  static constexpr std::size_t kTimedFrom = 32768;
  static constexpr std::size_t kBlock = 1024;
  static constexpr int kSamples = 4;
  std::size_t limit_ = 0;
  int sample_ = 0;  // the block being timed, 1 ... kSamples; 0 once the choice is made
  std::uint64_t start_ = 0;
  std::size_t from_ = 0;
  std::uint64_t ticks_[2] = {};  // portable, masked
  std::size_t bytes_[2] = {};
#endif
};

}  // namespace

DecodeResult UncompressFrame(const std::uint8_t* Source, std::size_t SourceLength,
                             std::uint8_t* Dest, std::size_t Limit) {
  return UncompressFrame(Source, SourceLength, Dest, Limit, DecodeLoop::Chosen);
}

DecodeResult UncompressFrame(const std::uint8_t* Source, std::size_t SourceLength,
                             std::uint8_t* Dest, std::size_t Limit, DecodeLoop Loop) {
  std::size_t read = 0;   // offset in Source of the next command
  std::size_t write = 0;  // the write point
  LoopChooser loop(Limit, Loop);
  for (;;) {
#if QCP_MASKED_DECODER
    if (loop.Masked())
      FastMaskedCommands(Source, SourceLength, Dest, Limit, loop.Stop(), read, write);
    else
#endif
      FastCommands(Source, SourceLength, Dest, Limit, loop.Stop(), read, write);
    loop.Reached(write);

    // One command of any kind, with every count clipped to the room and every read checked.
    if (write == Limit) return {write, DecodeStatus::Ok, 0};
    const auto fail = [&](DecodeStatus Status) { return DecodeResult{write, Status, read}; };
    const std::size_t available = SourceLength - read;
    if (available < 1) return fail(DecodeStatus::SourceOverrun);
    const Byte* command = Source + read;
    const unsigned op = command[0];
    const std::size_t room = Limit - write;

    if (op == kEnd) return {write, DecodeStatus::Ok, 0};

    if (op < kLiteralBase) {  // back copy
      if (available < kBackCopySize) return fail(DecodeStatus::SourceOverrun);
      const std::size_t distance = (op & kBackDistanceMask) << 8 | command[1];
      const std::size_t count = std::min<std::size_t>((op >> kBackCountShift) + kMinCopy, room);
      if (distance > write) return fail(DecodeStatus::BackCopyBeforeOutput);
      CopyInOutput(Dest, write, write - distance, count);
      read += kBackCopySize;
      write += count;
    } else if (op < kShortCopyBase) {  // literal run
      const std::size_t count = std::min<std::size_t>(op & kCountMask, room);
      if (available - kLiteralRunSize < count) return fail(DecodeStatus::SourceOverrun);
      Move(Dest + write, command + kLiteralRunSize, count);
      read += kLiteralRunSize + count;
      write += count;
    } else if (op < kFill) {  // short copy
      if (available < kShortCopySize) return fail(DecodeStatus::SourceOverrun);
      const std::size_t position = ReadU16(command + 1);
      const std::size_t count = std::min<std::size_t>((op & kCountMask) + kMinCopy, room);
      if (position + count > Limit) return fail(DecodeStatus::CopyPastLimit);
      CopyInOutput(Dest, write, position, count);
      read += kShortCopySize;
      write += count;
    } else if (op == kFill) {  // fill
      if (available < kFillSize) return fail(DecodeStatus::SourceOverrun);
      const std::size_t count = std::min<std::size_t>(ReadU16(command + 1), room);
      std::memset(Dest + write, command[3], count);
      read += kFillSize;
      write += count;
    } else {  // long copy
      if (available < kLongCopySize) return fail(DecodeStatus::SourceOverrun);
      const std::size_t count = std::min<std::size_t>(ReadU16(command + 1), room);
      const std::size_t position = ReadU16(command + 3);
      if (count > 0 && position + count > Limit) return fail(DecodeStatus::CopyPastLimit);
      CopyInOutput(Dest, write, position, count);
      read += kLongCopySize;
      write += count;
    }
  }
}

const char* DescribeDecodeStatus(DecodeStatus Status) {
  switch (Status) {
    case DecodeStatus::Ok:
      return "no failure";
    case DecodeStatus::SourceOverrun:
      return "command reads past the end of the compressed data";
    case DecodeStatus::BackCopyBeforeOutput:
      return "back copy reaches before the output";
    case DecodeStatus::CopyPastLimit:
      return "copy reaches past the end of the output";
  }
  return "unknown failure";
}

std::string DescribeDecodeFailure(const DecodeResult& Result) {
  if (Result.Ok()) return DescribeDecodeStatus(Result.Status);
  return std::string(DescribeDecodeStatus(Result.Status)) + " at source offset " +
         std::to_string(Result.SourceOffset);
}
