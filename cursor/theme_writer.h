// A whole cursor theme written to disk in the two forms desktops install:
//
// DIR/NAME/, an X cursor theme:
//   index.theme   [Icon Theme] with Name, Comment (when given), Inherits (when given) and the
//                 marker line X-Made-By=shape-tool
//   cursors/      one X cursor file a pointer, named by its pointer name, holding every scale as
//                 its own nominal size (scale x the canvas's larger side; frames enlarged by whole
//                 pixels, the hotspot x scale, each frame's delay); and each X name of the
//                 pointer (kXcursorAliases) as a relative link to that file ("left_ptr" ->
//                 "default")
//
// DIR/NAME-windows/, a Windows cursor scheme:
//   POINTER.ani   for a pointer of several frames (a "rate" chunk where their delays differ, in
//                 whole jiffies of 1/60 s), POINTER.cur for one; every frame holding each scale
//                 whose picture is at most 256 x 256 pixels
//   install.inf   its first line the marker "; X-Made-By=shape-tool": copies the files to
//                 %SystemRoot%\Cursors\NAME, registers the scheme under
//                 HKCU\Control Panel\Cursors\Schemes (the 17 roles of kWindowsRoles, in their
//                 order, empty where the theme has none) and makes it the current one (the role
//                 values under HKCU\Control Panel\Cursors, its default value the scheme's name)
//
// Each folder is made complete beside the old one and then put in its place (FolderReplacement);
// an existing folder of that name is replaced only when its marker says shape-tool made it
// (also the Comment "... made with shape-tool" of earlier versions).
#pragma once

#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cursor/cursor_writer.h"

// A pointer ready to write: its frames on the canvas at scale 1, the hotspot there, each
// frame's delay.
struct ThemePointer {
  std::string Name;  // one of kPointerNames
  std::vector<CursorPicture> Frames;
  CursorHotspot Hotspot;
  std::vector<int> DelaysMs;  // one a frame
};

struct ThemeHeader {
  std::string Name;
  std::string Comment;            // "" for none
  std::string Inherits;           // "" for none
  std::vector<int> Scales = {1};  // in increasing order, each once
};

enum class ThemeForms { Both, X, Windows };

inline constexpr std::string_view kThemeMarker = "X-Made-By=shape-tool";
inline constexpr std::string_view kWindowsSchemeSuffix = "-windows";

// Told to the user as the work goes on: a scale left out of the Windows files, delays that
// jiffies change.
using ThemeNotice = std::function<void(const std::string& Message)>;

// The text of DIR/NAME/index.theme.
std::string XcursorThemeIndex(const ThemeHeader& Header);

// Writes the forms of `Forms` into DIR, both complete before either is put in place. Throws
// FolderError (a folder that cannot be made or replaced, or is not shape-tool's) and
// CursorError (pictures a format cannot hold: for an X cursor file, before any picture is
// enlarged), leaving DIR as it was.
void WriteTheme(const std::string& Dir, const ThemeHeader& Header,
                std::span<const ThemePointer> Pointers, ThemeForms Forms,
                const ThemeNotice& Notice);
