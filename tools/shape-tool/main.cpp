#include <cstdio>

// Placeholder: the command-line tool is being written.
int main() {
  std::puts("shape-tool");
  return 0;
}
