// The commands of shape-tool. Each takes the arguments after its name and returns the exit
// status; wrong arguments raise UsageError, unusable input files DataError (cli.h).
#pragma once

#include <span>

int RunInfo(std::span<const char* const> Args);
int RunDecode(std::span<const char* const> Args);
int RunExport(std::span<const char* const> Args);
int RunGif(std::span<const char* const> Args);
int RunPack(std::span<const char* const> Args);
int RunCursor(std::span<const char* const> Args);
