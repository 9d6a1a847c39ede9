// The .ani reader: the RIFF chunks laid out within their list, then the header, the rate and
// sequence tables and the frames, each size checked against its chunk before it is used.
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>

#include "cursor/cursor_reader.h"
#include "cursor/read_fault.h"
#include "shape/format.h"

namespace {

using cursor_read::Num;
using cursor_read::Refuse;

constexpr std::size_t kChunkHeader = 8, kAniHeaderSize = 36;
constexpr std::uint32_t kFlagCursorFiles = 1;

bool IdIs(const std::uint8_t* P, const char* Id) {
  return std::memcmp(P, Id, 4) == 0;
}

// A chunk: where its header starts in the file, its id, and its data.
struct Chunk {
  std::size_t At = 0;
  const std::uint8_t* Id = nullptr;
  std::span<const std::uint8_t> Data;
};

// How well a chunk could start at Pos of a list ending at End: 2 for the end itself or a chunk
// of an id this reader knows, 1 for four printable bytes of another id, 0 otherwise; a chunk
// only when its size fits in the list.
int ChunkStartScore(std::span<const std::uint8_t> File, std::size_t Pos, std::size_t End) {
  if (Pos == End) return 2;
  if (Pos > End || End - Pos < kChunkHeader) return 0;
  if (ReadU32(File.data() + Pos + 4) > End - Pos - kChunkHeader) return 0;
  const std::uint8_t* id = File.data() + Pos;
  for (const char* known : {"icon", "anih", "rate", "seq ", "LIST"})
    if (IdIs(id, known)) return 2;
  for (int i = 0; i < 4; ++i)
    if (id[i] < 0x20 || id[i] > 0x7E) return 0;
  return 1;
}

// The chunks of File[Begin, End) that Keep takes, up to Most of them: what is kept stays small
// whatever the list holds. A chunk whose data runs past End is given, cut, as Truncated, and
// ends the list; so do fewer than 8 bytes left after the last chunk.
struct ChunkList {
  std::vector<Chunk> Chunks;
  std::optional<Chunk> Truncated;
};

template <class Keeper>
ChunkList Chunks(std::span<const std::uint8_t> File, std::size_t Begin, std::size_t End,
                 std::size_t Most, Keeper Keep) {
  ChunkList list;
  std::size_t pos = Begin;
  while (pos < End && list.Chunks.size() < Most) {
    if (End - pos < kChunkHeader) {
      list.Truncated = Chunk{pos, nullptr, {}};
      break;
    }
    const std::uint64_t size = ReadU32(File.data() + pos + 4);
    const std::size_t dataAt = pos + kChunkHeader;
    if (size > End - dataAt) {
      list.Truncated = Chunk{pos, File.data() + pos, File.subspan(dataAt, End - dataAt)};
      break;
    }
    const Chunk chunk{pos, File.data() + pos, File.subspan(dataAt, size)};
    if (Keep(chunk, list.Chunks)) list.Chunks.push_back(chunk);
    const std::size_t next = dataAt + size;
    // RIFF pads an odd chunk to an even size; some writers leave the pad byte out, so
    // the next chunk is taken to start where it fits better, after the pad byte on a tie.
    if (size % 2 == 1 && ChunkStartScore(File, next + 1, End) >= ChunkStartScore(File, next, End))
      pos = next + 1;
    else
      pos = next;
  }
  return list;
}

// The first chunk of List with Id (and, for a LIST, list type Type).
const Chunk* Find(const std::vector<Chunk>& List, const char* Id, const char* Type = nullptr) {
  for (const Chunk& chunk : List) {
    if (!IdIs(chunk.Id, Id)) continue;
    if (!Type) return &chunk;
    if (chunk.Data.size() >= 4 && IdIs(chunk.Data.data(), Type)) return &chunk;
  }
  return nullptr;
}

// A truncated chunk is refused when it is one the reader needs, and otherwise ends the list.
void RefuseIfNeeded(const std::optional<Chunk>& Truncated) {
  if (!Truncated) return;
  const Chunk& c = *Truncated;
  if (!c.Id) return;  // a few bytes after the last chunk
  const bool listOfFrames = IdIs(c.Id, "LIST") && c.Data.size() >= 4 && IdIs(c.Data.data(), "fram");
  if (IdIs(c.Id, "anih") || IdIs(c.Id, "rate") || IdIs(c.Id, "seq ") || listOfFrames ||
      (IdIs(c.Id, "LIST") && c.Data.size() < 4))
    Refuse(CursorFault::kChunkTruncated, c.At,
           std::string(reinterpret_cast<const char*>(c.Id), 4) + " of " + Num(ReadU32(c.Id + 4)) +
               " bytes with " + Num(c.Data.size()) + " left");
}

std::vector<std::uint32_t> Table(const Chunk& C, std::size_t Count, CursorFault Short) {
  if (C.Data.size() / 4 < Count)
    Refuse(Short, C.At, Num(C.Data.size() / 4) + " entries for " + Num(Count) + " steps");
  std::vector<std::uint32_t> out(Count);
  for (std::size_t i = 0; i < Count; ++i)
    out[i] = ReadU32(C.Data.data() + 4 * i);
  return out;
}

}  // namespace

bool LooksLikeAniFile(std::span<const std::uint8_t> File) {
  return File.size() >= 12 && IdIs(File.data(), "RIFF") && IdIs(File.data() + 8, "ACON");
}

AniCursor ReadAniFile(std::span<const std::uint8_t> File) {
  if (!LooksLikeAniFile(File)) Refuse(CursorFault::kNotAniFile, 0, "");
  // The RIFF size bounds the chunks, or the file's end where the size runs past it.
  const std::uint64_t riffEnd = std::uint64_t{kChunkHeader} + ReadU32(File.data() + 4);
  const std::size_t end = riffEnd < File.size() ? std::size_t(riffEnd) : File.size();
  if (end < 12) Refuse(CursorFault::kNotAniFile, 4, "a RIFF size of " + Num(riffEnd - 8));
  // Only the first chunk of each id the reader uses is kept (a later one is not read).
  const ChunkList top =
      Chunks(File, 12, end, SIZE_MAX, [](const Chunk& C, const std::vector<Chunk>& Kept) {
        if (IdIs(C.Id, "LIST"))
          return C.Data.size() >= 4 && IdIs(C.Data.data(), "fram") && !Find(Kept, "LIST", "fram");
        for (const char* id : {"anih", "rate", "seq "})
          if (IdIs(C.Id, id)) return !Find(Kept, id);
        return false;
      });

  const Chunk* anih = Find(top.Chunks, "anih");
  const Chunk* fram = Find(top.Chunks, "LIST", "fram");
  const Chunk* rate = Find(top.Chunks, "rate");
  const Chunk* seq = Find(top.Chunks, "seq ");
  RefuseIfNeeded(top.Truncated);
  if (!anih) Refuse(CursorFault::kNoAniHeader, 12, "");
  if (anih->Data.size() < kAniHeaderSize)
    Refuse(CursorFault::kBadAniHeader, anih->At, Num(anih->Data.size()) + " bytes");
  const std::uint8_t* h = anih->Data.data();
  const std::uint32_t frameCount = ReadU32(h + 4), stepCount = ReadU32(h + 8);
  const std::uint32_t jiffies = ReadU32(h + 28), flags = ReadU32(h + 32);
  if (!(flags & kFlagCursorFiles)) Refuse(CursorFault::kRawAniFrames, anih->At + 8 + 32, "");
  if (frameCount == 0) Refuse(CursorFault::kNoFrames, anih->At + 8 + 4, "a frame count of 0");
  if (!fram) Refuse(CursorFault::kNoFrames, 12, "no LIST fram");

  // Without "seq " each frame is a step, in order; with it, its entries are the steps.
  const std::size_t steps = seq ? stepCount : frameCount;
  if (steps == 0) Refuse(CursorFault::kNoSteps, anih->At + 8 + 8, "a step count of 0");
  if (steps > kMaxAniSteps)
    Refuse(CursorFault::kTooManySteps, seq ? anih->At + 8 + 8 : anih->At + 8 + 4,
           Num(steps) + " steps, more than " + Num(kMaxAniSteps));

  // Each frame is a chunk of 8 bytes or more: a count the list cannot hold is refused before
  // anything is allocated for it.
  const std::size_t framBegin = fram->At + kChunkHeader + 4;
  const std::size_t framEnd = framBegin + fram->Data.size() - 4;
  if (frameCount > (framEnd - framBegin) / kChunkHeader)
    Refuse(CursorFault::kFrameCountMismatch, anih->At + 8 + 4,
           Num(frameCount) + " frames in a list of " + Num(framEnd - framBegin) + " bytes");
  const ChunkList icons = Chunks(File, framBegin, framEnd, frameCount,
                                 [](const Chunk&, const std::vector<Chunk>&) { return true; });
  if (icons.Chunks.size() < frameCount) {
    if (icons.Truncated && icons.Truncated->Id)
      Refuse(CursorFault::kChunkTruncated, icons.Truncated->At,
             "icon of " + Num(ReadU32(icons.Truncated->Id + 4)) + " bytes with " +
                 Num(icons.Truncated->Data.size()) + " left");
    Refuse(CursorFault::kFrameCountMismatch, fram->At,
           Num(frameCount) + " frames counted, " + Num(icons.Chunks.size()) + " in the list");
  }

  AniCursor ani;
  ani.Steps.resize(steps);
  if (seq) {
    const std::vector<std::uint32_t> order = Table(*seq, steps, CursorFault::kSequenceTruncated);
    for (std::size_t i = 0; i < steps; ++i) {
      if (order[i] >= frameCount)
        Refuse(CursorFault::kStepPastFrames, seq->At + kChunkHeader + 4 * i,
               "step " + Num(i) + " shows frame " + Num(order[i]) + " of " + Num(frameCount));
      ani.Steps[i].Frame = order[i];
    }
  } else {
    for (std::size_t i = 0; i < steps; ++i)
      ani.Steps[i].Frame = i;
  }
  if (rate) {
    const std::vector<std::uint32_t> rates = Table(*rate, steps, CursorFault::kRateTruncated);
    for (std::size_t i = 0; i < steps; ++i)
      ani.Steps[i].Jiffies = rates[i];
  } else {
    for (AniStep& step : ani.Steps)
      step.Jiffies = jiffies;
  }

  CursorPixelBudget budget;
  ani.Frames.reserve(frameCount);
  for (std::uint32_t i = 0; i < frameCount; ++i) {
    const Chunk& icon = icons.Chunks[i];
    if (!IdIs(icon.Id, "icon"))
      Refuse(CursorFault::kNotIconChunk, icon.At,
             "frame " + Num(i) + " is a " + std::string(reinterpret_cast<const char*>(icon.Id), 4) +
                 " chunk");
    ani.Frames.push_back(ReadCurFile(icon.Data, icon.At + kChunkHeader, budget));
  }
  return ani;
}
