// The viewer's command line: cursor-player [--choose] [PATH [PALETTE]], --help, --version.
// It is read before the display is opened, so that --help, --version and mistakes are answered
// without one. The toolkit's own options (platform/forms.h: ToolkitOption) are left for it.
#pragma once

#include <optional>
#include <string>

struct CommandLine {
  // Set when the program ends at once: 0 after --help or --version, 2 after a mistake.
  std::optional<int> ExitCode;
  bool Choose = false;      // ask for the shape file in a dialog unless Path is given
  std::string Path;         // a shape file or a folder; empty: the current folder
  std::string PaletteFile;  // empty: "Snow.Pal" beside the shape file
};

// Reads the arguments; prints the usage or the version on standard output, or one line about a
// mistake on standard error.
CommandLine ReadCommandLine(int argc, const char* const* argv);

// Sets DataFileNames from the command line. With --choose and no PATH, first asks for the shape
// file in the dialog "Open shape file"; false when the user cancels it.
bool ChooseDataFiles(const CommandLine& Line);
