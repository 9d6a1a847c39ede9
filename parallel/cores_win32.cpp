#include <windows.h>

#include <algorithm>
#include <bit>
#include <thread>

#include "parallel/parallel.h"

int UsableCores() {
  // The cores of the process's affinity mask; a process on more than one processor group
  // (over 64 cores) counts the cores of all of them.
  DWORD_PTR process = 0, system = 0;
  if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system) && process != 0) {
    USHORT groups = 0;
    if (!GetProcessGroupAffinity(GetCurrentProcess(), &groups, nullptr) && groups > 1) {
      return std::max<int>(1, static_cast<int>(GetActiveProcessorCount(ALL_PROCESSOR_GROUPS)));
    }
    return std::max(1, std::popcount(static_cast<unsigned long long>(process)));
  }
  return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}
