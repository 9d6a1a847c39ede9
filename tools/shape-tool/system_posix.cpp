#include <algorithm>

#include "tools/shape-tool/system.h"

std::vector<std::string> StartProcess(int argc, char** argv) {
  // The C library's malloc arenas as they come, one for each thread: in one arena for all, the
  // workers of pack, export and gif queue on its lock, and on many small items spend more time
  // there than at work. What each thread's arena keeps of the items it ran (glibc raises its
  // mmap threshold to the largest block freed, up to 32 MiB) stays within about the in-flight
  // budget: RunInOrder starts a thread only while the budget has room for another item beside
  // those in flight, so items of half the budget or more run one after another on one thread.
  return std::vector<std::string>(argv + std::min(argc, 1), argv + argc);
}
