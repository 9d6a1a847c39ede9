/*
 * Turns the program's arguments into a CommandLine, and that into the names of the data files to
 * load. ReadCommandLine goes through the arguments once, from left to right, and stops at the
 * first help or version request or mistake with ExitCode set, so a caller has to look at ExitCode
 * before using the other fields. ChooseDataFiles then writes the global DataFileNames. TForm1's
 * constructor loads those files through FormCreate, so this has to happen before the window is
 * made.
 */
#include "viewer/CommandLine.h"

#include <cstdio>
#include <string_view>

#include "platform/dialogs.h"
#include "platform/forms.h"
#include "viewer/Main.h"

namespace {

constexpr const char* kUsage =
    "Usage: cursor-player [--choose] [PATH [PALETTE]]\n"
    "Shows the frames of an animated cursor: Mouse.SHP and Snow.Pal of the current folder, or\n"
    "of the folder PATH, or the shape file PATH with the palette PALETTE (by default Snow.Pal\n"
    "in the shape file's folder).\n"
    "\n"
    "  --choose   ask for the shape file in a file dialog, unless PATH is given\n"
    "  --help     show this help and exit\n"
    "  --version  show the version and exit\n";  // then the part about the toolkit's options

CommandLine Ending(int ExitCode) {
  CommandLine line;
  line.ExitCode = ExitCode;
  return line;
}

CommandLine Mistake(const std::string& Line) {
  std::fprintf(stderr, "cursor-player: %s (see cursor-player --help)\n", Line.c_str());
  return Ending(2);
}

}  // namespace

CommandLine ReadCommandLine(int argc, const char* const* argv) {
  CommandLine line;
  int positional = 0;
  // Cleared by "--": whatever follows is a path, even when it starts with a dash.
  bool options = true;
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    if (options && argument == "--") {
      options = false;
    } else if (options && (argument == "--help" || argument == "-h")) {
      std::fputs(kUsage, stdout);
      std::fputs(ToolkitOptionsUsage(), stdout);
      return Ending(0);
    } else if (options && argument == "--version") {
      std::puts("cursor-player " QCP_VERSION);
      return Ending(0);
    } else if (options && argument == "--choose") {
      // A lone "-" fails the size test of the next branch and so counts as a path.
      line.Choose = true;
    } else if (options && argument.size() > 1 && argument.starts_with('-')) {
      const TToolkitOption toolkit = ToolkitOption(argument);
      if (toolkit == TToolkitOption::None) {
        return Mistake("unknown option '" + std::string(argument) + "'");
      }
      // The increment steps over the option's value, so that it is not taken for PATH, and also
      // finds out whether there is one. It runs only when the value is an argument of its own.
      if (toolkit == TToolkitOption::ValueFollows && ++i >= argc) {
        return Mistake("option '" + std::string(argument) + "' needs a value");
      }
    } else if (positional == 0) {
      line.Path = argument;
      ++positional;
    } else if (positional == 1) {
      line.PaletteFile = argument;
      ++positional;
    } else {
      return Mistake("unexpected argument '" + std::string(argument) + "'");
    }
  }
  return line;
}

bool ChooseDataFiles(const CommandLine& Line) {
  std::string path = Line.Path;
  if (Line.Choose && path.empty()) {
    TOpenDialog dialog(nullptr);
    dialog.Title = "Open shape file";
    dialog.Filter = "Shape files (*.shp)|*.shp|All files|*";
    // On cancel DataFileNames keeps its earlier value.
    if (!dialog.Execute()) return false;
    path = dialog.FileName;
  }
  if (!path.empty()) DataFileNames = DataFilesFor(path, Line.PaletteFile);
  return true;
}
