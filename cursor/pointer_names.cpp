/*
 * Linear lookups in the header's constant tables. XcursorLinks and RolePointer both go through
 * FirstGiven, so the order of a table's candidates decides, not the order of the caller's list.
 */
#include "cursor/pointer_names.h"

#include <algorithm>

namespace {

bool Given(std::span<const std::string> Pointers, std::string_view Name) {
  return std::find(Pointers.begin(), Pointers.end(), Name) != Pointers.end();
}

// The first of `Candidates` that `Pointers` holds, or "".
template <std::size_t N>
std::string_view FirstGiven(const std::array<std::string_view, N>& Candidates,
                            std::span<const std::string> Pointers) {
  for (const std::string_view candidate : Candidates) {
    // Unfilled slots of the array are empty views, skipped so that an empty string in Pointers
    // cannot match. The result views the table's text, so it outlives Pointers.
    if (!candidate.empty() && Given(Pointers, candidate)) return candidate;
  }
  return {};
}

}  // namespace

bool IsPointerName(std::string_view Name) {
  return std::find(std::begin(kPointerNames), std::end(kPointerNames), Name) !=
         std::end(kPointerNames);
}

std::vector<std::pair<std::string_view, std::string_view>> XcursorLinks(
    std::span<const std::string> Given) {
  std::vector<std::pair<std::string_view, std::string_view>> links;
  for (const XcursorAlias& alias : kXcursorAliases) {
    // With just "ns-resize" given, "top_side" falls back from "n-resize" to it.
    if (const std::string_view pointer = FirstGiven(alias.Pointers, Given); !pointer.empty())
      links.emplace_back(alias.Name, pointer);
  }
  return links;
}

std::string_view RolePointer(const WindowsRole& Role, std::span<const std::string> Given) {
  return FirstGiven(Role.Pointers, Given);
}
