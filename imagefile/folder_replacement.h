// Replacing a whole folder so that a failure never leaves it half written: the new folder is made
// complete beside the target (".NAME.XXXXXX" in the same parent), its files flushed to disk,
// and only then does it take the target's name in one step, the old folder (or link) going
// aside and then being removed.
//
// - No target yet: the new folder is renamed to it, never over something that appeared since
//   (renameat2 with RENAME_NOREPLACE; on Windows MoveFileExW without replacing).
// - A folder, or a symbolic link in its place: replaced only when `MayReplace` says so (the
//   caller's check of what it finds there, through the link). On Linux the two are exchanged in
//   one step (renameat2 with RENAME_EXCHANGE) and the old one, now at the new one's name, is
//   removed; a link is replaced itself and what it leads to is never touched. Where the file
//   system has no exchange, and on Windows, which has none for folders, the old one is first
//   renamed aside and the new one then renamed in: for a moment there is no folder of that name.
// - Anything else (a file, a device): refused.
//
// Nothing is written through a link: the new folder is made empty, and everything in it is
// created new. A crash leaves the old folder or the new one, and at worst a stray ".NAME.XXXXXX"
// beside it. Failures throw FolderError with the text the user sees.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

class FolderError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Why the folder (or link to one) at `Path` may not be replaced, or "" when it may.
using FolderCheck = std::function<std::string(const std::string& Path)>;

class FolderReplacement {
 public:
  // Makes `Parent` where it is missing, checks what stands at Parent/Name and makes the new
  // folder beside it. Throws FolderError.
  FolderReplacement(const std::string& Parent, const std::string& Name,
                    const FolderCheck& MayReplace);
  FolderReplacement(const FolderReplacement&) = delete;
  FolderReplacement& operator=(const FolderReplacement&) = delete;
  // Removes the new folder unless it was put in place.
  ~FolderReplacement();

  // Parent/Name, as the user is shown it.
  const std::string& Target() const { return target_; }

  // In the new folder, by a path relative to it with '/' between names: a folder, a file of
  // `Bytes` (flushed to disk), a symbolic link leading to `LeadsTo` as written. Each is new.
  // Throws FolderError.
  void MakeFolder(const std::string& Relative);
  void WriteFile(const std::string& Relative, std::span<const std::uint8_t> Bytes);
  void MakeLink(const std::string& Relative, const std::string& LeadsTo);

 private:
  friend void ReplaceFoldersTogether(std::span<FolderReplacement* const> Folders);
  enum class Old { None, Exchanged, Aside };

  void PutInPlace();
  void TakeBack() noexcept;

  std::string parent_;
  std::string name_;
  std::string target_;
  std::string new_;                   // the new folder, until it is put in place
  std::vector<std::string> folders_;  // the new folder and those made in it, to flush
  bool replaces_ = false;             // something stands at the target
  Old old_ = Old::None;
  std::string oldAt_;  // where the old one went, once put in place
  bool placed_ = false;
};

// Puts every folder in place: all of them, or, when one fails, none (those already placed are
// put back) and that one's error is thrown. Then the old folders are removed.
void ReplaceFoldersTogether(std::span<FolderReplacement* const> Folders);

// The first `Limit` bytes at most of the file at `Path` (links followed), or "" when it cannot be
// read: for the checks of a FolderCheck.
std::string ReadSmallFile(const std::string& Path, std::size_t Limit);
