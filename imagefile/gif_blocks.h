// The blocks of a GIF file, one function each, in the order a file holds them: the header, the
// logical screen descriptor and its colour table, the loop extension, then for every frame a
// graphic control extension, an image descriptor and the image data, and the trailer last.
// Each appends its bytes to `Out`; what goes into them is the writer's choice.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "platform/color.h"

// The smallest number of bits, 1 to 8, whose table of 2^bits entries holds `Entries` colours.
int GifTableBits(std::size_t Entries);

void AppendGifHeader(std::vector<std::uint8_t>& Out);

// A global colour table of 2^TableBits entries follows; Background is its entry for the
// canvas.
void AppendGifScreenDescriptor(std::vector<std::uint8_t>& Out, int Width, int Height, int TableBits,
                               std::uint8_t Background);

// The colours of `Table`, then black up to 2^TableBits entries.
void AppendGifColorTable(std::vector<std::uint8_t>& Out, std::span<const TColor> Table,
                         int TableBits);

// LoopCount as GIF stores it: 0 loops forever.
void AppendGifLoopExtension(std::vector<std::uint8_t>& Out, int LoopCount);

// What a frame does after its delay, as the graphic control extension says it.
enum class GifDisposal : std::uint8_t { Leave = 1, RestorePrevious = 3 };

// Transparent: the table entry that leaves what is below, -1 for none.
void AppendGifGraphicControl(std::vector<std::uint8_t>& Out, GifDisposal Disposal,
                             int DelayCentiseconds, int Transparent);

// A frame's rectangle on the screen, with no local colour table, not interlaced.
void AppendGifImageDescriptor(std::vector<std::uint8_t>& Out, int Left, int Top, int Width,
                              int Height);

// LZW codes as GIF image data holds them: the code size byte, the codes in sub-blocks of at
// most 255 bytes each with its length in front, and an empty sub-block.
void AppendGifImageData(std::vector<std::uint8_t>& Out, int MinCodeSize,
                        std::span<const std::uint8_t> Codes);

void AppendGifTrailer(std::vector<std::uint8_t>& Out);
