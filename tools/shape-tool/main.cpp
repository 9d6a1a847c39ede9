// shape-tool: inspects, decodes and exports the frames of cursor shape files.

#include <malloc.h>

#include <cstdio>
#include <exception>
#include <new>
#include <span>
#include <string_view>

#include "tools/shape-tool/cli.h"
#include "tools/shape-tool/commands.h"

namespace {

struct Command {
  std::string_view Name;
  int (*Run)(std::span<const char* const> Args);
};

constexpr Command kCommands[] = {
    {"info", RunInfo}, {"decode", RunDecode}, {"export", RunExport},
    {"gif", RunGif},   {"pack", RunPack},     {"cursor", RunCursor},
};

int Main(std::span<const char* const> Args) {
  if (Args.empty()) throw UsageError("no command given");
  const std::string_view first = Args.front();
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
    if (command.Name == first) return command.Run(Args.subspan(1));
  }
  throw UsageError("unknown command '" + std::string(first) + "'");
}

}  // namespace

int main(int argc, char** argv) {
  // One malloc arena for all threads. The workers of pack, export and gif take turns on large
  // buffers (pictures, painted frames, their file bytes), of which the in-flight budget keeps
  // about 64 MB at once. With an arena per thread, each block freed stays in the arena of the
  // thread that held it (glibc raises its mmap threshold to the largest block freed, up to
  // 32 MiB, so such blocks are no longer unmapped), and resident memory grows to the number of
  // jobs times the largest item. In one arena the next item reuses them, whatever its thread.
  mallopt(M_ARENA_MAX, 1);
  try {
    const int status = Main(std::span<const char* const>(argv + 1, argc > 0 ? argc - 1 : 0));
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
    PrintError("out of memory");
    return kExitDataError;
  } catch (const std::exception& error) {
    PrintError(error.what());
    return kExitDataError;
  }
}
