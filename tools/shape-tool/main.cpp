// shape-tool: inspects, decodes and exports the frames of cursor shape files.

#include <cstdio>
#include <exception>
#include <new>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tools/shape-tool/cli.h"
#include "tools/shape-tool/commands.h"
#include "tools/shape-tool/system.h"

namespace {

// Looks up the first argument in a table of commands, runs the match and turns its outcome into
// the exit status. Main answers help and version itself and throws on bad usage. main prepares the
// arguments, calls Main, flushes the output, and maps exceptions to messages and statuses.
struct Command {
  std::string_view Name;
  int (*Run)(std::span<const char* const> Args);
};

constexpr Command kCommands[] = {
    {"info", RunInfo}, {"decode", RunDecode}, {"export", RunExport}, {"gif", RunGif},
    {"pack", RunPack}, {"cursor", RunCursor}, {"theme", RunTheme},
};

int Main(std::span<const char* const> Args) {
  if (Args.empty()) throw UsageError("no command given");
  const std::string_view first = Args.front();
  // Arguments after a help word are ignored, unlike those after --version.
  if (first == "-h" || first == "--help" || first == "help") {
    PrintUsage();
    return kExitSuccess;
  }
  if (first == "--version") {
    if (Args.size() > 1) throw UsageError("unexpected argument '" + std::string(Args[1]) + "'");
    std::puts("shape-tool " QCP_VERSION);
    return kExitSuccess;
  }
  for (const Command& command : kCommands) {
    // The command's own name is dropped: "info a.shp" hands RunInfo just "a.shp".
    if (command.Name == first) return command.Run(Args.subspan(1));
  }
  throw UsageError("unknown command '" + std::string(first) + "'");
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args = StartProcess(argc, argv);
  // These pointers borrow the text of args, so args must stay alive and unchanged while a command
  // runs.
  std::vector<const char*> pointers;
  for (const std::string& arg : args)
    pointers.push_back(arg.c_str());
  try {
    const int status = Main(pointers);
    // What the command printed is only delivered once the buffer is flushed.
    FlushStandardOutput();
    return status;
  } catch (const UsageError& error) {
    PrintError(error.what());
    std::fputs("Try 'shape-tool --help'.\n", stderr);
    return kExitUsageError;
  } catch (const DataError& error) {
    PrintError(error.what());
    return kExitDataError;
  } catch (const std::bad_alloc&) {
    // Caught ahead of std::exception, its base class, which would otherwise take it and print
    // what() instead.
    PrintError("out of memory");
    return kExitDataError;
  } catch (const std::exception& error) {
    PrintError(error.what());
    return kExitDataError;
  }
}
