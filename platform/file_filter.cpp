/*
 * Cuts a filter string at its bars and pairs the parts into entries, choosing each suffix by the
 * entry's position and pattern.
 */
#include "platform/file_filter.h"

namespace {

std::vector<std::string> SplitAtBars(const std::string& Text) {
  std::vector<std::string> parts;
  std::size_t from = 0;
  for (;;) {
    const std::size_t bar = Text.find('|', from);
    parts.push_back(Text.substr(from, bar == std::string::npos ? std::string::npos : bar - from));
    if (bar == std::string::npos) return parts;
    from = bar + 1;
  }
}

// EXT for the single pattern "*.EXT" without wildcards in EXT; empty otherwise.
std::string SingleExtension(const std::string& Patterns) {
  // The search starts at 2 to skip the leading star: "*.png" gives "png", "*.png;*.PNG" gives
  // nothing.
  if (!Patterns.starts_with("*.") || Patterns.find_first_of(";*?[", 2) != std::string::npos)
    return {};
  return Patterns.substr(2);
}

}  // namespace

std::vector<FileFilterEntry> ReadFileFilter(const std::string& Filter,
                                            const std::string& DefaultExt) {
  const std::vector<std::string> parts = SplitAtBars(Filter);
  std::vector<FileFilterEntry> entries;
  // "A|*.a|B" splits into three parts: i = 0 makes an entry, i = 2 fails the test and B is
  // dropped.
  for (std::size_t i = 0; i + 1 < parts.size(); i += 2) {
    entries.push_back(
        {parts[i], parts[i + 1], i == 0 ? DefaultExt : SingleExtension(parts[i + 1])});
  }
  return entries;
}
