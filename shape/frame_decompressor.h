// The frame decompressor: expands a frame's command stream into its pixel stream.
//
// Commands (one command byte, then its operands):
//   0x00-0x7F  back copy   count (cmd >> 4) + 3, distance (cmd & 0x0F) * 256 + next byte
//   0x80       end
//   0x81-0xBF  literal run count cmd & 0x3F, the literal bytes follow
//   0xC0-0xFD  short copy  count (cmd & 0x3F) + 3, 16-bit absolute output position
//   0xFE       fill        16-bit count, value byte
//   0xFF       long copy   16-bit count, 16-bit absolute output position
// Every count is cut to the room left in the output. Copies run forward byte by byte, so an
// overlapping copy repeats a pattern (distance 1 repeats the last byte).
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

const char* DescribeDecodeStatus(DecodeStatus Status);

// "back copy reaches before the output at source offset 17"
std::string DescribeDecodeFailure(const DecodeResult& Result);
