// Ends in an access violation: its test checks that a crash under Wine ends the program with a
// non-zero status rather than in Wine's debugger, which would end it with 0.
#include <cstdio>

int main(int argc, char**) {
  volatile int* nowhere = nullptr;
  if (argc > 0) *nowhere = 1;
  std::puts("not reached");
  return 0;
}
