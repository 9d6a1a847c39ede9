// The frame decompressor: expands a frame's command stream into its pixel stream.
//
// The commands and their bytes are listed in shape/frame_commands.h.
//
// Safe decoding: the decoder never reads outside Source or the output, and never writes outside
// the output. Data that would make it do so is reported, with the offset of the command.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

enum class DecodeStatus : std::uint8_t {
  Ok,
  SourceOverrun,         // a command, operand or literal byte lies past the end of Source
  BackCopyBeforeOutput,  // a back copy's distance exceeds the write point
  CopyPastLimit,         // a short or long copy's position plus its count exceeds Limit
};

struct DecodeResult {
  std::size_t Written = 0;  // bytes written; on failure, those written before the command
  DecodeStatus Status = DecodeStatus::Ok;
  std::size_t SourceOffset = 0;  // on failure: offset in Source of the damaged command

  bool Ok() const { return Status == DecodeStatus::Ok; }
};

// Expands `Source` (`SourceLength` bytes) into `Dest`, which holds at least `Limit` bytes.
// Stops at the end command or when `Limit` bytes are written. Bytes of Dest past the result's
// Written are left as they were.
DecodeResult UncompressFrame(const std::uint8_t* Source, std::size_t SourceLength,
                             std::uint8_t* Dest, std::size_t Limit);

// Which of the two fast loops decodes: the one the decoder chooses (large frames are timed,
// see frame_decompressor.cpp), or one of them, for tests and fuzzers. Masked runs the portable
// loop where the processor lacks AVX-512. The result is the same for every choice.
enum class DecodeLoop : std::uint8_t { Chosen, Portable, Masked };
DecodeResult UncompressFrame(const std::uint8_t* Source, std::size_t SourceLength,
                             std::uint8_t* Dest, std::size_t Limit, DecodeLoop Loop);

const char* DescribeDecodeStatus(DecodeStatus Status);

// "back copy reaches before the output at source offset 17"
std::string DescribeDecodeFailure(const DecodeResult& Result);
