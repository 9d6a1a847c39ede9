// A theme file: the pointers of a whole cursor theme, in TOML.
//
//   [theme]
//   name = "Snowy"              the folder's and the scheme's name (ThemeNameProblem)
//   comment = "Snow cursors"    optional
//   inherits = "Adwaita"        optional: the X theme that fills the pointers this one lacks
//   palette = "Snow.Pal"        optional: every pointer's palette, else Snow.Pal beside its shape
//   scales = [1, 2, 3]          whole-pixel scales 1 ... kMaxThemeScale, each once; default [1]
//   delay_ms = 100              each frame's time, whole ms 1 ... kMaxThemeDelayMs; default 100
//
//   [cursors.default]           one table a pointer, by its name (kPointerNames)
//   shape = "Mouse.SHP"         required
//   palette = "Hand.Pal"        optional: overrides [theme] palette
//   hotspot = [3, 3]            canvas pixels at scale 1; default [0, 0]
//   delay_ms = [100, 100, 400]  one number, or one a frame; default [theme] delay_ms
//
// Paths are kept as written: the reader of the file resolves them against its folder. What
// needs the shape file (the hotspot on its canvas, one delay a frame) is checked once it is
// loaded, with the line kept here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "cursor/cursor_writer.h"

inline constexpr int kMaxThemeScale = 8;
inline constexpr int kMaxThemeDelayMs = 60000;
inline constexpr int kDefaultThemeDelayMs = 100;

// The longest theme file read, in bytes.
inline constexpr std::size_t kMaxThemeFileSize = std::size_t{1} << 20;

// A theme file refused: the line it names (1 for the file as a whole) and why.
class ThemeFileError : public std::runtime_error {
 public:
  ThemeFileError(int Line, const std::string& Reason)
      : std::runtime_error(std::to_string(Line) + ": " + Reason), line_(Line) {}
  int Line() const { return line_; }

 private:
  int line_;
};

// One pointer of a theme file, with the line of each value for later refusals.
struct ThemeFilePointer {
  std::string Name;  // one of kPointerNames
  int Line = 0;      // of its table
  std::string Shape;
  int ShapeLine = 0;
  std::optional<std::string> Palette;  // its own, else the theme's
  int PaletteLine = 0;
  CursorHotspot Hotspot;
  int HotspotLine = 0;
  std::vector<int> DelaysMs;  // one for every frame, or one a frame
  bool DelayPerFrame = false;
  int DelayLine = 0;
};

struct ThemeFile {
  std::string Name;
  std::string Comment;
  std::string Inherits;  // "" for none
  std::optional<std::string> Palette;
  int PaletteLine = 0;
  std::vector<int> Scales;
  std::vector<ThemeFilePointer> Pointers;  // in the order of kPointerNames
};

// Why `Name` cannot name a theme, or "" when it can: 1 to 64 letters, digits, spaces, '-', '_'
// and '.', not starting or ending with a space or a dot, and no name Windows keeps for a device
// (CON, PRN, AUX, NUL, COM1-COM9, LPT1-LPT9, in any letter case).
std::string ThemeNameProblem(std::string_view Name);

// Why `Scale` cannot be one of a theme's scales after `Earlier`, or "" when it can: a whole
// number 1 ... kMaxThemeScale, each once.
std::string ThemeScaleProblem(std::int64_t Scale, std::span<const int> Earlier);

// The theme of a file's text. Throws ThemeFileError for text that is no TOML, a key or pointer
// it does not know, a value of the wrong kind or out of range, a bad name, a missing shape.
ThemeFile ParseThemeFile(std::string_view Text);
