// Loading the shape file and the palette for a command, with messages for the user.
#pragma once

#include <string>

#include "shape/shape_file.h"

// Loads a shape file of at least 2 bytes (so that it has a frame count). Throws DataError
// ("cannot read shape file "x": No such file or directory") otherwise.
FileImagePtr LoadShapeFileOrFail(const std::string& FileName);

// Throws DataError unless the shape file holds at least one frame.
void RequireFrames(const FileImage& ShapeFile, const std::string& FileName);

// Loads a palette file into a colour table; throws DataError when it cannot be loaded.
PalettePtr LoadPaletteOrFail(const std::string& FileName);
