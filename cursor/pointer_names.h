// The names of pointers, in one table for every desktop: the pointers a theme gives, by their CSS
// cursor names (and four that only Windows has); the other names by which X toolkits and
// programs look a pointer up, made links in an X cursor theme; and the roles of a Windows cursor
// scheme, in the order Windows keeps them.
//
// Where each X name comes from, in the comments of kXcursorAliases:
//   core      the X core cursor font, which older programs and the toolkits' fallbacks ask for
//   toolkits  the other names GTK and Qt programs look pointers up by, Qt's bitmap hashes
//             among them
//   themes  the cursor themes of Debian (adwaita-icon-theme, breeze-cursor-theme,
//             chameleon-cursor-theme, dmz-cursor-theme, oxygencursors, xcursor-themes), which link
//             these names to one file; where they disagree, the majority of them decides, and the
//             comment names the others
// An X name may lead to the first of several pointers that the theme gives: the one toolkits
// mean by it, else the one the themes make it.
#pragma once

#include <array>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// The pointers a theme may give: the 34 CSS cursor names, then the four only Windows has.
inline constexpr std::string_view kPointerNames[] = {
    "default",    "context-menu", "help",        "pointer",       "progress",    "wait",
    "cell",       "crosshair",    "text",        "vertical-text", "alias",       "copy",
    "move",       "no-drop",      "not-allowed", "grab",          "grabbing",    "e-resize",
    "n-resize",   "ne-resize",    "nw-resize",   "s-resize",      "se-resize",   "sw-resize",
    "w-resize",   "ew-resize",    "ns-resize",   "nesw-resize",   "nwse-resize", "col-resize",
    "row-resize", "all-scroll",   "zoom-in",     "zoom-out",      "pen",         "up-arrow",
    "pin",        "person"};

bool IsPointerName(std::string_view Name);

// Another name of a pointer in an X cursor theme: a link to the file of the first of `Pointers`
// that the theme gives (the rest "").
struct XcursorAlias {
  std::string_view Name;
  std::array<std::string_view, 2> Pointers;
};

inline constexpr XcursorAlias kXcursorAliases[] = {
    // default
    {"left_ptr", {"default"}},        // core, toolkits; all themes
    {"arrow", {"default"}},           // core; themes (chameleon, xcursor-themes: right_ptr)
    {"top_left_arrow", {"default"}},  // core; themes
    {"left_arrow", {"default"}},      // programs; no theme of Debian has it
    // help
    {"question_arrow", {"help"}},                    // core, toolkits; themes
    {"whats_this", {"help"}},                        // toolkits; themes
    {"left_ptr_help", {"help"}},                     // themes
    {"5c6cd98b3f3ebcb1f9c7f1c204630408", {"help"}},  // toolkits; themes
    {"d9ce0ab605698f320427677b458ad60b", {"help"}},  // toolkits; themes
    // pointer
    {"hand2", {"pointer"}},                             // core, toolkits; themes
    {"hand1", {"pointer"}},                             // core; themes (adwaita: grab)
    {"pointing_hand", {"pointer"}},                     // toolkits; themes
    {"hand", {"pointer"}},                              // themes (adwaita, dmz)
    {"e29285e634086352946a0e7090d73106", {"pointer"}},  // toolkits; themes
    {"9d800788f1b08800ae810202380a0822", {"pointer"}},  // toolkits; themes (chameleon: all-scroll)
    // progress
    {"left_ptr_watch", {"progress"}},                    // toolkits; themes
    {"half-busy", {"progress"}},                         // toolkits; themes
    {"08e8e1c95fe2fc01f976f1e063a24ccd", {"progress"}},  // toolkits; themes
    {"3ecb610c1bf2410f44200f48c40d3599", {"progress"}},  // toolkits; themes
    {"00000000000000020006000e7e9ffc3f", {"progress"}},  // themes (breeze, oxygen)
    // wait
    {"watch", {"wait"}},  // core, toolkits; themes
    // cell
    {"plus",
     {"cell"}},  // core, toolkits; the themes disagree (breeze: cell, chameleon: all-scroll,
                 // xcursor-themes: crosshair, the others a file of its own)
    // crosshair
    {"cross", {"crosshair"}},   // core, toolkits; themes (chameleon: cell)
    {"tcross", {"crosshair"}},  // core; themes
    // text
    {"xterm", {"text"}},  // core, toolkits; themes
    {"ibeam", {"text"}},  // toolkits; themes
    // alias
    {"link", {"alias"}},                              // themes
    {"dnd-link", {"alias"}},                          // toolkits; themes
    {"3085a0e285430894940527032f8b26df", {"alias"}},  // toolkits; themes
    {"640fb0e74195791501fd1ed57b41487f", {"alias"}},  // toolkits; themes
    {"a2a266d0498c3104214a47bd64ab0fc8", {"alias"}},  // toolkits; themes
    // copy
    {"dnd-copy", {"copy"}},                          // toolkits; themes
    {"1081e37283d90000800003c07f3ef6bf", {"copy"}},  // toolkits; themes
    {"6407b0e94181790501fd1e167b474872", {"copy"}},  // toolkits; themes
    {"b66166c04f8c3109214a4fbd64a50fc8", {"copy"}},  // toolkits; themes
    // move
    {"fleur", {"move", "all-scroll"}},  // core; themes (adwaita, chameleon, oxygen: all-scroll;
                                        // dmz: grabbing)
    {"dnd-move", {"move"}},             // toolkits; themes
    {"4498f0e0c1937ffe01fd06f973665830", {"move"}},  // toolkits; themes
    {"9081237383d90e509aa00f00170e968f", {"move"}},  // toolkits; themes
    // no-drop
    {"dnd-no-drop", {"no-drop"}},  // themes (oxygen: not-allowed)
    // not-allowed
    {"crossed_circle", {"not-allowed"}},                    // toolkits; themes
    {"circle", {"not-allowed"}},                            // core; themes
    {"forbidden", {"not-allowed"}},                         // toolkits; themes (breeze: no-drop)
    {"03b6e0fcb3499374a867c041f52298f0", {"not-allowed"}},  // toolkits; themes (chameleon: no-drop)
    // grab, grabbing
    {"openhand", {"grab"}},                              // toolkits; themes
    {"closedhand", {"grabbing"}},                        // toolkits; themes
    {"fcf21c00b30f7e3f83fe0dfd12e71cff", {"grabbing"}},  // toolkits; themes
    // the sides and corners: the one-way arrow toolkits mean, else the two-way one of the
    // themes (adwaita: one-way; chameleon, oxygen: two-way)
    {"top_side", {"n-resize", "ns-resize"}},                // core, toolkits
    {"bottom_side", {"s-resize", "ns-resize"}},             // core, toolkits
    {"left_side", {"w-resize", "ew-resize"}},               // core, toolkits
    {"right_side", {"e-resize", "ew-resize"}},              // core, toolkits
    {"top_left_corner", {"nw-resize", "nwse-resize"}},      // core, toolkits
    {"bottom_right_corner", {"se-resize", "nwse-resize"}},  // core, toolkits
    {"top_right_corner", {"ne-resize", "nesw-resize"}},     // core, toolkits
    {"bottom_left_corner", {"sw-resize", "nesw-resize"}},   // core, toolkits
    // ns-resize
    {"sb_v_double_arrow", {"ns-resize"}},  // core, toolkits; themes (chameleon: row-resize)
    {"size_ver", {"ns-resize"}},           // toolkits; themes
    {"v_double_arrow", {"ns-resize"}},     // toolkits; themes
    {"double_arrow", {"ns-resize"}},       // core; themes
    {"00008160000006810000408080010102", {"ns-resize"}},  // toolkits; themes
    {"2870a09082c103050810ffdffffe0204",
     {"ns-resize"}},  // toolkits; themes (chameleon: row-resize)
    // ew-resize
    {"sb_h_double_arrow", {"ew-resize"}},  // core, toolkits; themes (chameleon: col-resize)
    {"size_hor", {"ew-resize"}},           // toolkits; themes (chameleon: sw-resize)
    {"h_double_arrow", {"ew-resize"}},     // toolkits; themes
    {"028006030e0e7ebffc7f7070c0600140", {"ew-resize"}},  // toolkits; themes
    {"14fef782d02440884392942c11205230",
     {"ew-resize"}},  // toolkits; themes (chameleon: col-resize)
    // nwse-resize, nesw-resize
    {"size_fdiag", {"nwse-resize"}},                        // toolkits; themes
    {"bd_double_arrow", {"nwse-resize"}},                   // toolkits; themes
    {"c7088f0f3e6c8088236ef8e1e3e70000", {"nwse-resize"}},  // toolkits; themes
    {"size_bdiag", {"nesw-resize"}},                        // toolkits; themes
    {"fd_double_arrow", {"nesw-resize"}},                   // toolkits; themes
    {"fcf1c3c7cd4491d801f1e1c78f100000", {"nesw-resize"}},  // toolkits; themes
    // col-resize, row-resize
    {"split_h", {"col-resize"}},  // toolkits; themes
    {"split_v", {"row-resize"}},  // toolkits; themes
    // all-scroll
    {"size_all", {"all-scroll", "move"}},  // toolkits; themes (breeze: fleur's own file)
    // the pointers only Windows names
    {"up_arrow", {"up-arrow"}},    // themes (chameleon, oxygen)
    {"center_ptr", {"up-arrow"}},  // core; themes (chameleon)
    {"pencil", {"pen"}},           // core; every theme has it, linked to none
};

// Each X name of the table that leads to one of `Given` (pointer names), with the pointer it
// leads to, in the table's order.
std::vector<std::pair<std::string_view, std::string_view>> XcursorLinks(
    std::span<const std::string> Given);

// A role of a Windows cursor scheme: the registry value's name, and the pointers that may fill
// it, the first given taken.
struct WindowsRole {
  std::string_view Value;
  std::array<std::string_view, 4> Pointers;
};

// The 17 roles in the order of a scheme's list under HKCU\Control Panel\Cursors\Schemes.
inline constexpr WindowsRole kWindowsRoles[] = {
    {"Arrow", {"default"}},
    {"Help", {"help"}},
    {"AppStarting", {"progress"}},
    {"Wait", {"wait"}},
    {"Crosshair", {"crosshair"}},
    {"IBeam", {"text"}},
    {"NWPen", {"pen"}},
    {"No", {"not-allowed", "no-drop"}},
    {"SizeNS", {"ns-resize", "n-resize", "s-resize", "row-resize"}},
    {"SizeWE", {"ew-resize", "e-resize", "w-resize", "col-resize"}},
    {"SizeNWSE", {"nwse-resize", "nw-resize", "se-resize"}},
    {"SizeNESW", {"nesw-resize", "ne-resize", "sw-resize"}},
    {"SizeAll", {"move", "all-scroll"}},
    {"UpArrow", {"up-arrow"}},
    {"Hand", {"pointer"}},
    {"Pin", {"pin"}},
    {"Person", {"person"}},
};

// The pointer of `Given` that fills `Role`, or "" for none.
std::string_view RolePointer(const WindowsRole& Role, std::span<const std::string> Given);
