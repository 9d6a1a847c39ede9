/*
 * Derives the title by narrowing a view of the path, and copies only the part that remains.
 */
#include "platform/application_title.h"

std::string ApplicationTitle(std::string_view ExecutablePath) {
#if defined(_WIN32)
  constexpr std::string_view kSeparators = "/\\";
#else
  constexpr std::string_view kSeparators = "/";
#endif
  const std::size_t slash = ExecutablePath.find_last_of(kSeparators);
  std::string_view name =
      slash == std::string_view::npos ? ExecutablePath : ExecutablePath.substr(slash + 1);
  // Without a dot, find returns npos and the whole name stays; a name that starts with a dot gives
  // an empty title.
  name = name.substr(0, name.find('.'));
  std::string title(name);
  for (std::size_t i = 1; i < title.size(); ++i) {
    if (title[i] >= 'A' && title[i] <= 'Z') title[i] = static_cast<char>(title[i] - 'A' + 'a');
  }
  return title;
}
