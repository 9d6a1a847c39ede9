// The commands of shape-tool. Each takes the arguments after its name and returns the exit
// status; wrong arguments raise UsageError, unusable input files DataError (cli.h).
#pragma once

#include <span>
#include <string>

#include "cursor/theme_writer.h"

int RunInfo(std::span<const char* const> Args);
int RunDecode(std::span<const char* const> Args);
int RunExport(std::span<const char* const> Args);
int RunGif(std::span<const char* const> Args);
int RunPack(std::span<const char* const> Args);
int RunCursor(std::span<const char* const> Args);
int RunTheme(std::span<const char* const> Args);

// Writes the forms of a theme into DIR as WriteTheme does, telling its notices on standard
// error; its failures raise DataError. Shared by theme and cursor --theme.
void WriteThemeFolders(const std::string& Dir, const ThemeHeader& Header,
                       std::span<const ThemePointer> Pointers, ThemeForms Forms);
