// The data files of a command: loading the shape file and the palette with messages for the
// user, and writing the command's output to a file or to standard output.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "shape/shape_file.h"

// Loads a shape file of at least 2 bytes (so that it has a frame count). Throws DataError
// ("cannot read shape file "x": No such file or directory") otherwise.
FileImagePtr LoadShapeFileOrFail(const std::string& FileName);

// Throws DataError unless the shape file holds at least one frame.
void RequireFrames(const FileImage& ShapeFile, const std::string& FileName);

// Throws DataError, naming the declared frame count and the file size, when the offset table
// that the frame count declares does not fit in the file: then it is no shape file at all.
void RequireOffsetTable(const FileImage& ShapeFile, const std::string& FileName);

// Loads a palette file into a colour table; throws DataError when it cannot be loaded.
PalettePtr LoadPaletteOrFail(const std::string& FileName);

// The palette of a command: the file of its --palette option when given (`PaletteOption`),
// otherwise Snow.Pal in the folder of the shape file (found with the same letter-case rule).
PalettePtr LoadPaletteFor(const std::string& ShapeName, const std::string* PaletteOption);

// Throws UsageError when `Name`, the value of output option `Option`, is empty, or is "-"
// (standard output) and `NoStandardOutput` says why it may not be ("with --all").
void CheckOutputName(const std::string& Name, std::string_view Option,
                     const char* NoStandardOutput = nullptr);

// Writes `Bytes` to the file `Name`, or to standard output when `Name` is "-". Throws
// EFCreateError or DataError when writing fails.
void WriteOutput(const std::string& Name, std::span<const std::uint8_t> Bytes);
