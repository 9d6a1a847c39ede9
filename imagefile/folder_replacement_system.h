// The calls of the folder replacement that differ per system (folder_replacement.cpp holds the
// order of the steps): folder_replacement_posix.cpp and folder_replacement_win32.cpp. Paths are
// UTF-8; each call that can fail returns the words of its failure, "" when it succeeded.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <span>
#include <string>

namespace folder_system {

enum class Found { Nothing, Folder, Link, Other };

// What stands at `Path`, itself (a link is not followed).
Found WhatStands(const std::string& Path, std::string& Error);

// A new empty folder ".NAME.XXXXXX" in `Parent`, made only by this call: its path in `Made`.
std::string MakeUniqueFolder(const std::string& Parent, const std::string& Name, std::string& Made);

std::string MakeFolder(const std::string& Path);
std::string WriteNewFile(const std::string& Path, std::span<const std::uint8_t> Bytes);
std::string MakeLink(const std::string& Path, const std::string& LeadsTo);

// Flushes a folder's entries to disk, where the system lets it.
void Flush(const std::string& Folder);

// Swaps the names of `A` and `B` in one step; false (and no error) where that is not to be had.
bool Exchange(const std::string& A, const std::string& B, std::string& Error);

// Renames `From` to `To`, only when nothing stands at `To`.
std::string RenameNoReplace(const std::string& From, const std::string& To);

// Removes `Path` and everything in it, links themselves and never what they lead to.
void RemoveTree(const std::string& Path) noexcept;

// The regular file at `Path` (links followed) opened to read in binary, or null: never waits,
// whatever the name leads to.
std::FILE* OpenToRead(const std::string& Path);

// The path as the user is shown it: absolute and normalised where it can be.
std::string Shown(const std::string& Path);

}  // namespace folder_system
