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
// Builds without libXcursor compile this file too: XcursorWriterAvailable() then says false and
// XcursorFileBytes throws.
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

// Whether this build has libXcursor, which XcursorFileBytes needs.
bool XcursorWriterAvailable();

// The size of an X cursor file of `Frames` pictures of Width x Height pixels (one size).
std::uint64_t XcursorFileSize(std::size_t Frames, int Width, int Height);

// The bytes of an X cursor file of `Frames` in order, each shown for DelayMs milliseconds.
// Throws CursorError for pictures it cannot hold (see CheckCursorPictures, with
// kMaxXcursorSide) or a file larger than kMaxXcursorFileSize, and std::runtime_error when the
// build lacks libXcursor or libXcursor fails.
std::vector<std::uint8_t> XcursorFileBytes(std::span<const CursorPicture> Frames,
                                           CursorHotspot Hotspot, int DelayMs);

// The bytes of an X cursor file of `Frames` (each at every size) in order, frame I shown for
// DelaysMs[I] milliseconds (one a frame). Throws as above.
std::vector<std::uint8_t> XcursorFileBytes(std::span<const CursorFrame> Frames,
                                           std::span<const int> DelaysMs);
