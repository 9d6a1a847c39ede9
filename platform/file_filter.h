// The file dialogs' Filter strings (platform/dialogs.h), read the same way by every
// implementation: "Description|Pattern[;Pattern...]|Description|...".
#pragma once

#include <string>
#include <vector>

struct FileFilterEntry {
  std::string Description;
  std::string Patterns;  // "*.bmp" or "*.png;*.PNG"
  // The extension a name typed without one gets while this entry is chosen: `DefaultExt` for
  // the first entry, EXT for a later one of the single pattern "*.EXT", otherwise none.
  std::string Suffix;
};

// The entries of `Filter`; a description without its pattern is left out.
std::vector<FileFilterEntry> ReadFileFilter(const std::string& Filter,
                                            const std::string& DefaultExt = {});
