// X cursor files, the format X desktops load their pointers from, written with libXcursor into
// memory: one image a picture at each size of each frame, each with its hotspot and its frame's
// delay, its nominal size (by which a desktop chooses among sizes) the picture's larger side.
// Pixels are stored as libXcursor takes them, alpha premultiplied.
//
// A cursor theme is a folder NAME holding "index.theme" (its [Icon Theme] section) and
// "cursors/", one X cursor file a pointer name; the names that mean the same pointer are
// symbolic links to one file. Desktops find themes in the folders of XCURSOR_PATH (by default
// ~/.icons, /usr/share/icons and others) and take the one XCURSOR_THEME or their settings name.
//
// libXcursor is loaded on first use (dlopen of kXcursorLibrary), so a program that writes no X
// cursor file neither loads it nor the X libraries it needs. Builds without its header
// (Windows, the web page) compile this file too: XcursorWriterAvailable() then says false and
// XcursorFileBytes throws, as they do when the library cannot be loaded.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cursor/cursor_writer.h"

// libXcursor's XCURSOR_IMAGE_MAX_SIZE: the largest side of an image it reads or writes.
inline constexpr int kMaxXcursorSide = 0x7fff;

// libXcursor counts positions in a file in 32 bits.
inline constexpr std::uint64_t kMaxXcursorFileSize = 0xFFFFFFFFu;

// The library loaded, by its name in the system's search path.
inline constexpr const char* kXcursorLibrary = "libXcursor.so.1";

// Whether libXcursor, which XcursorFileBytes needs, can be used: the build has it and the
// library loads (it is loaded here, once). Otherwise `Reason`, when given, says why: "which
// this build lacks" or "libXcursor.so.1 cannot be loaded: ...".
bool XcursorWriterAvailable(std::string* Reason = nullptr);

// Why the library `SoName` cannot serve the writer (it does not load, or lacks a function the
// writer calls), in the words of XcursorWriterAvailable; empty when it can. Loads it for good.
std::string XcursorLibraryProblem(const char* SoName);

// The size of an X cursor file of `Frames` pictures of Width x Height pixels (one size).
std::uint64_t XcursorFileSize(std::size_t Frames, int Width, int Height);

// The bytes of an X cursor file of `Frames` in order, each shown for DelayMs milliseconds.
// Throws CursorError for pictures it cannot hold (see CheckCursorPictures, with
// kMaxXcursorSide) or a file larger than kMaxXcursorFileSize, and std::runtime_error when
// libXcursor cannot be used (XcursorWriterAvailable's reason) or fails.
std::vector<std::uint8_t> XcursorFileBytes(std::span<const CursorPicture> Frames,
                                           CursorHotspot Hotspot, int DelayMs);

// The bytes of an X cursor file of `Frames` (each at every size) in order, frame I shown for
// DelaysMs[I] milliseconds (one a frame). Throws as above.
std::vector<std::uint8_t> XcursorFileBytes(std::span<const CursorFrame> Frames,
                                           std::span<const int> DelaysMs);
