#include "viewer/CommandLine.h"

#include <array>
#include <cstdio>
#include <string_view>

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
    "  --version  show the version and exit\n"
    "\n"
    "Qt's own options (-platform NAME, -style NAME, ...) are accepted as well.\n";

// Qt's options, taken by the application object: whether each takes a value.
struct QtOption {
  std::string_view Name;
  bool TakesValue;
};
constexpr std::array<QtOption, 23> kQtOptions = {{
    {"platform", true},      {"platformpluginpath", true},
    {"platformtheme", true}, {"plugin", true},
    {"qmljsdebugger", true}, {"qwindowgeometry", true},
    {"geometry", true},      {"qwindowtitle", true},
    {"title", true},         {"qwindowicon", true},
    {"icon", true},          {"display", true},
    {"name", true},          {"style", true},
    {"stylesheet", true},    {"session", true},
    {"reverse", false},      {"widgetcount", false},
    {"nograb", false},       {"dograb", false},
    {"sync", false},         {"visual", true},
    {"testability", false},
}};

// The Qt option `Argument` ("-style", "--style", "-style=fusion") names, or null.
const QtOption* FindQtOption(std::string_view Argument, bool* HasValue) {
  Argument.remove_prefix(Argument.starts_with("--") ? 2 : 1);
  const std::size_t equals = Argument.find('=');
  *HasValue = equals != std::string_view::npos;
  const std::string_view name = Argument.substr(0, equals);
  for (const QtOption& option : kQtOptions) {
    if (option.Name == name && (option.TakesValue || !*HasValue)) return &option;
  }
  return nullptr;
}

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
  bool options = true;
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    if (options && argument == "--") {
      options = false;
    } else if (options && (argument == "--help" || argument == "-h")) {
      std::fputs(kUsage, stdout);
      return Ending(0);
    } else if (options && argument == "--version") {
      std::puts("cursor-player " QCP_VERSION);
      return Ending(0);
    } else if (options && argument == "--choose") {
      line.Choose = true;
    } else if (options && argument.size() > 1 && argument.starts_with('-')) {
      bool hasValue = false;
      const QtOption* qt = FindQtOption(argument, &hasValue);
      if (qt == nullptr) return Mistake("unknown option '" + std::string(argument) + "'");
      if (qt->TakesValue && !hasValue && ++i >= argc) {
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
    if (!dialog.Execute()) return false;
    path = dialog.FileName;
  }
  if (!path.empty()) DataFileNames = DataFilesFor(path, Line.PaletteFile);
  return true;
}
