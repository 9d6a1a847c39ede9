/*
 * Ends the process without running destructors, and writes trace lines straight to the standard
 * error descriptor.
 */
#include "platform/kernel.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

void ExitProcess(unsigned ExitCode) {
  std::fflush(stdout);
  std::fflush(stderr);
  std::_Exit(static_cast<int>(ExitCode));
}

void OutputDebugStringA(const char* Text) {
  // Text still buffered in stderr goes out first, because write bypasses that buffer and would
  // overtake it.
  std::fflush(stderr);
  std::string line = Text != nullptr ? Text : "";
  line += '\n';
  std::size_t done = 0;
  while (done < line.size()) {
    const ssize_t n = write(STDERR_FILENO, line.data() + done, line.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // a trace that cannot be written is dropped
    done += static_cast<std::size_t>(n);
  }
}
