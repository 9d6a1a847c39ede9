#include "shape/frame_decompressor.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "shape/format.h"
#include "shape/frame_commands.h"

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

}  // namespace

DecodeResult UncompressFrame(const std::uint8_t* Source, std::size_t SourceLength,
                             std::uint8_t* Dest, std::size_t Limit) {
  std::size_t read = 0;   // offset in Source of the next command
  std::size_t write = 0;  // the write point
  for (;;) {
    // Away from the end of Source: one load for the command and its operands, and a branch
    // per kind of command, the common kinds first. A back copy, literal run or short copy
    // that would be clipped, and anything unusual, damaged data included, is left to the
    // careful step below, which reports it.
    while (write < Limit && SourceLength - read >= kWordBytes) {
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
