#include <malloc.h>

#include <algorithm>

#include "tools/shape-tool/system.h"

std::vector<std::string> StartProcess(int argc, char** argv) {
  // A malloc arena for each thread, so that the workers of pack, export and gif do not queue on
  // one arena's lock: on many small items they would spend more time there than at work. Blocks
  // of 4 MiB or more (the pixels of large pictures and frames, their file bytes) are mapped on
  // their own and given back to the system when freed, and an arena keeps at most 8 MiB free at
  // its top. Without these settings glibc raises both limits to the largest block freed (up to
  // 32 MiB), each thread's arena then keeps the largest item it held, and resident memory grows
  // to the number of jobs times the largest item.
  mallopt(M_MMAP_THRESHOLD, 4 << 20);
  mallopt(M_TRIM_THRESHOLD, 8 << 20);
  return std::vector<std::string>(argv + std::min(argc, 1), argv + argc);
}
