#pragma once

#include <string>
#include <string_view>

// The file name of frame `FrameNumber` in a numbered series: the decimal number inserted in
// front of the last four characters of `ChosenName` ("cursor.bmp" -> "cursor12.bmp"), or at
// its very front when the name has fewer than four characters.
std::string NumberedFileName(std::string_view ChosenName, int FrameNumber);
