#include "tests/support/reference_decoder.h"

#include <algorithm>

DecodeResult ReferenceUncompressFrame(const std::uint8_t* Source, std::size_t SourceLength,
                                      std::uint8_t* Dest, std::size_t Limit) {
  std::size_t read = 0;   // offset in Source of the next byte to read
  std::size_t write = 0;  // the write point
  for (;;) {
    if (write == Limit) return {write, DecodeStatus::Ok, 0};
    const std::size_t command = read;
    const auto fail = [&](DecodeStatus Status) { return DecodeResult{write, Status, command}; };
    // Bytes of the command that must exist in Source, the command byte included.
    const auto have = [&](std::size_t Bytes) { return SourceLength - read >= Bytes; };

    if (!have(1)) return fail(DecodeStatus::SourceOverrun);
    const std::uint8_t op = Source[read];
    const std::size_t room = Limit - write;

    if (op == 0x80) return {write, DecodeStatus::Ok, 0};

    if (op >= 0x81 && op <= 0xBF) {  // literal run
      const std::size_t count = std::min<std::size_t>(op & 0x3F, room);
      if (!have(1 + count)) return fail(DecodeStatus::SourceOverrun);
      for (std::size_t k = 0; k < count; ++k)
        Dest[write + k] = Source[read + 1 + k];
      read += 1 + count;
      write += count;
      continue;
    }

    if (op == 0xFE) {  // fill
      if (!have(4)) return fail(DecodeStatus::SourceOverrun);
      const std::size_t operand = Source[read + 1] | Source[read + 2] << 8;
      const std::uint8_t value = Source[read + 3];
      const std::size_t count = std::min(operand, room);
      for (std::size_t k = 0; k < count; ++k)
        Dest[write + k] = value;
      read += 4;
      write += count;
      continue;
    }

    // The three copies: find where the copy reads from and how many bytes it moves.
    std::size_t start = 0;
    std::size_t count = 0;
    if (op < 0x80) {  // back copy
      if (!have(2)) return fail(DecodeStatus::SourceOverrun);
      const std::size_t distance = (op & 0x0F) * 256 + Source[read + 1];
      count = std::min<std::size_t>((op >> 4) + 3, room);
      if (distance > write) return fail(DecodeStatus::BackCopyBeforeOutput);
      start = write - distance;
      read += 2;
    } else if (op == 0xFF) {  // long copy
      if (!have(5)) return fail(DecodeStatus::SourceOverrun);
      const std::size_t operand = Source[read + 1] | Source[read + 2] << 8;
      start = Source[read + 3] | Source[read + 4] << 8;
      count = std::min(operand, room);
      if (count > 0 && start + count > Limit) return fail(DecodeStatus::CopyPastLimit);
      read += 5;
    } else {  // short copy, 0xC0-0xFD
      if (!have(3)) return fail(DecodeStatus::SourceOverrun);
      start = Source[read + 1] | Source[read + 2] << 8;
      count = std::min<std::size_t>((op & 0x3F) + 3, room);
      if (start + count > Limit) return fail(DecodeStatus::CopyPastLimit);
      read += 3;
    }
    // The copy rule, literally: output byte write + k takes what byte start + k holds now.
    for (std::size_t k = 0; k < count; ++k)
      Dest[write + k] = Dest[start + k];
    write += count;
  }
}
