#include <malloc.h>

#include <algorithm>

#include "tools/shape-tool/system.h"

std::vector<std::string> StartProcess(int argc, char** argv) {
  // One malloc arena for all threads. The workers of pack, export and gif take turns on large
  // buffers (pictures, painted frames, their file bytes), of which the in-flight budget keeps
  // about 64 MB at once. With an arena per thread, each block freed stays in the arena of the
  // thread that held it (glibc raises its mmap threshold to the largest block freed, up to
  // 32 MiB, so such blocks are no longer unmapped), and resident memory grows to the number of
  // jobs times the largest item. In one arena the next item reuses them, whatever its thread.
  mallopt(M_ARENA_MAX, 1);
  return std::vector<std::string>(argv + std::min(argc, 1), argv + argc);
}
