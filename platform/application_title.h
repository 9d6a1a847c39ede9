// The application object's title, the same rule for every implementation of the platform.
#pragma once

#include <string>
#include <string_view>

// The executable's file name without folder, cut at its first dot, every character after the
// first in lower case: "/usr/bin/Cursor-Player.bin" -> "Cursor-player". Folders end at '/' and,
// on Windows, at '\\' too; letters are ASCII ones.
std::string ApplicationTitle(std::string_view ExecutablePath);
