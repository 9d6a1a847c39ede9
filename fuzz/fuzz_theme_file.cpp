// The theme file reader on arbitrary text. It stays inside the input (ASan); it either refuses
// with a line of the text (1 at least, no more than the text has) or gives a theme that keeps
// every rule it checks: a good name, scales 1-8 in increasing order each once, known pointers
// each once in the table's order, each with a shape, delays 1-60000 (one, or a list of one a
// frame), a hotspot of two numbers that are not negative.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "cursor/pointer_names.h"
#include "cursor/theme_file.h"

namespace {

[[noreturn]] void Fail(const char* What) {
  std::fprintf(stderr, "fuzz_theme_file: %s\n", What);
  std::abort();
}

void Check(const ThemeFile& Theme) {
  if (!ThemeNameProblem(Theme.Name).empty()) Fail("a bad name was read");
  if (!Theme.Inherits.empty() && !ThemeNameProblem(Theme.Inherits).empty())
    Fail("a bad inherited name was read");
  if (Theme.Scales.empty() || !std::is_sorted(Theme.Scales.begin(), Theme.Scales.end()) ||
      std::adjacent_find(Theme.Scales.begin(), Theme.Scales.end()) != Theme.Scales.end() ||
      Theme.Scales.front() < 1 || Theme.Scales.back() > kMaxThemeScale)
    Fail("scales out of the rule");
  if (Theme.Pointers.empty()) Fail("a theme of no pointer");
  const std::string_view* last = std::begin(kPointerNames) - 1;
  for (const ThemeFilePointer& pointer : Theme.Pointers) {
    const std::string_view* at =
        std::find(std::begin(kPointerNames), std::end(kPointerNames), pointer.Name);
    if (at == std::end(kPointerNames) || at <= last) Fail("pointers out of the table's order");
    last = at;
    if (pointer.Shape.empty()) Fail("a pointer without a shape");
    if (pointer.Hotspot.X < 0 || pointer.Hotspot.Y < 0) Fail("a negative hotspot");
    if (pointer.DelaysMs.empty() || (!pointer.DelayPerFrame && pointer.DelaysMs.size() != 1))
      Fail("delays of the wrong count");
    for (const int ms : pointer.DelaysMs) {
      if (ms < 1 || ms > kMaxThemeDelayMs) Fail("a delay out of range");
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  const std::string_view text(reinterpret_cast<const char*>(Data), Size);
  const long lines = 1 + std::count(text.begin(), text.end(), '\n');
  try {
    Check(ParseThemeFile(text));
  } catch (const ThemeFileError& error) {
    if (error.Line() < 1 || error.Line() > lines) Fail("a refusal names a line the text has not");
  }
  return 0;
}
