// The viewer's keys: one row a key. The window binds every row; the web page binds the rows
// whose commands it has. A new key is one more row.
#pragma once

#include <span>
#include <string_view>

enum class ViewerCommand {
  Next,
  Previous,
  First,
  Last,
  SaveFrame,
  SaveAll,
  Reload,  // reads both data files again
  Close,
};

struct KeyBinding {
  std::string_view Key;  // modifiers first, then the key: "Ctrl+Shift+S", "PgDown", "F5"
  ViewerCommand Command;
};

inline constexpr KeyBinding kViewerKeys[] = {
    {"Right", ViewerCommand::Next},       {"PgDown", ViewerCommand::Next},
    {"Left", ViewerCommand::Previous},    {"PgUp", ViewerCommand::Previous},
    {"Home", ViewerCommand::First},       {"End", ViewerCommand::Last},
    {"Ctrl+S", ViewerCommand::SaveFrame}, {"Ctrl+Shift+S", ViewerCommand::SaveAll},
    {"F5", ViewerCommand::Reload},        {"Ctrl+Q", ViewerCommand::Close},
    {"Ctrl+W", ViewerCommand::Close},
};
