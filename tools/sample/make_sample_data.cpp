#include <cstdio>
#include <string>

// Placeholder: the sample generator is being written.
int main(int argc, char** argv) {
  if (argc != 2) return 2;
  const char* names[] = {"/Mouse.SHP", "/Snow.Pal"};
  for (const char* n : names) {
    std::FILE* f = std::fopen((std::string(argv[1]) + n).c_str(), "wb");
    if (!f) return 1;
    std::fclose(f);
  }
  return 0;
}
