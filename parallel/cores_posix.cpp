/*
 * Counts usable cores, from the affinity mask on Linux when it can be read, and at least 1, since
 * hardware_concurrency may return 0.
 */
#include <sched.h>

#include <algorithm>
#include <thread>

#include "parallel/parallel.h"

int UsableCores() {
#if defined(__linux__)
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
#endif
  return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}
