// What the systems share of the folder replacement: the checks and the order of the steps. The
// system calls are in folder_replacement_posix.cpp and folder_replacement_win32.cpp.
#include "imagefile/folder_replacement.h"

#include <cstdio>

#include "imagefile/folder_replacement_system.h"

using namespace folder_system;

namespace {

[[noreturn]] void Throw(const std::string& Path, const std::string& Reason) {
  throw FolderError("Cannot create folder \"" + Shown(Path) + "\". " + Reason);
}

// Makes `Path` and the folders above it that are missing.
void MakeFolders(const std::string& Path) {
  // Climbs to the nearest path where something stands, then makes folders on the way back down:
  // for "a/b/c" with only "a" there, "a/b" is made before "a/b/c". Anything found ends the climb,
  // even if it is not a folder, and so does an error in looking.
  std::string error;
  if (Path.empty() || WhatStands(Path, error) != Found::Nothing || !error.empty()) return;
  const std::string::size_type slash = Path.find_last_of("/\\");
  // A slash at position 0 is the root, which is not asked for: "/x" goes straight to making "/x".
  if (slash != std::string::npos && slash > 0) MakeFolders(Path.substr(0, slash));
  // Made meanwhile by someone else is as good.
  if (const std::string failed = MakeFolder(Path);
      !failed.empty() && WhatStands(Path, error) != Found::Folder) {
    Throw(Path, failed);
  }
}

}  // namespace

// An empty `Parent` means the current folder, so "" and "out" give "./out". The target is checked
// before the new folder is made beside it; within one parent, a rename is enough to put it in
// place.
FolderReplacement::FolderReplacement(const std::string& Parent, const std::string& Name,
                                     const FolderCheck& MayReplace)
    : parent_(Parent.empty() ? "." : Parent), name_(Name), target_(parent_ + "/" + Name) {
  MakeFolders(parent_);
  std::string error;
  const Found found = WhatStands(target_, error);
  if (!error.empty()) Throw(target_, error);
  if (found == Found::Other) {
    Throw(target_, "Something other than a folder has that name; it is kept.");
  }
  replaces_ = found != Found::Nothing;
  if (replaces_) {
    if (const std::string why = MayReplace(target_); !why.empty()) Throw(target_, why);
  }
  if (const std::string failed = MakeUniqueFolder(parent_, Name, new_); !failed.empty()) {
    Throw(target_, failed);
  }
  folders_.push_back(new_);
}

FolderReplacement::~FolderReplacement() {
  // Runs also when the constructor's caller gives up before PutInPlace, or after TakeBack has
  // cleared `placed_`.
  if (!placed_ && !new_.empty()) RemoveTree(new_);
}

void FolderReplacement::MakeFolder(const std::string& Relative) {
  const std::string path = new_ + "/" + Relative;
  if (const std::string failed = folder_system::MakeFolder(path); !failed.empty()) {
    // The message names the path under the target, not the temporary one where the work is done.
    Throw(target_ + "/" + Relative, failed);
  }
  folders_.push_back(path);
}

void FolderReplacement::WriteFile(const std::string& Relative,
                                  std::span<const std::uint8_t> Bytes) {
  if (const std::string failed = WriteNewFile(new_ + "/" + Relative, Bytes); !failed.empty()) {
    Throw(target_ + "/" + Relative, failed);
  }
}

void FolderReplacement::MakeLink(const std::string& Relative, const std::string& LeadsTo) {
  if (const std::string failed = folder_system::MakeLink(new_ + "/" + Relative, LeadsTo);
      !failed.empty()) {
    Throw(target_ + "/" + Relative, failed);
  }
}

void FolderReplacement::PutInPlace() {
  // Before the renames, so that the target's name does not lead to folders still unflushed.
  for (const std::string& folder : folders_)
    Flush(folder);
  if (!replaces_) {
    if (const std::string failed = RenameNoReplace(new_, target_); !failed.empty()) {
      Throw(target_, failed);
    }
    old_ = Old::None;
  } else {
    std::string failed;
    // False with `failed` empty means that there is no exchange here; false with a reason is a
    // real failure.
    if (Exchange(new_, target_, failed)) {
      old_ = Old::Exchanged;
      oldAt_ = new_;  // the old one now has the new one's name
    } else {
      if (!failed.empty()) Throw(target_, failed);
      // No exchange: the old one goes aside first, under a name of its own.
      std::string aside;
      if (failed = MakeUniqueFolder(parent_, name_, aside); !failed.empty()) Throw(target_, failed);
      // Only the unique name is wanted: RenameNoReplace needs it free.
      RemoveTree(aside);
      if (failed = RenameNoReplace(target_, aside); !failed.empty()) Throw(target_, failed);
      if (failed = RenameNoReplace(new_, target_); !failed.empty()) {
        // The target's name is vacant at this point, so the old folder gets it back before the
        // throw.
        RenameNoReplace(aside, target_);
        Throw(target_, failed);
      }
      old_ = Old::Aside;
      oldAt_ = aside;
    }
  }
  placed_ = true;
  Flush(parent_);
}

void FolderReplacement::TakeBack() noexcept {
  if (!placed_) return;
  std::string ignored;
  switch (old_) {
    case Old::None:
      RenameNoReplace(target_, new_);
      break;
    case Old::Exchanged:
      Exchange(new_, target_, ignored);
      break;
    case Old::Aside:
      // The old folder can return only once the new one has left the target's name.
      if (RenameNoReplace(target_, new_).empty()) RenameNoReplace(oldAt_, target_);
      break;
  }
  placed_ = false;
  Flush(parent_);
}

void ReplaceFoldersTogether(std::span<FolderReplacement* const> Folders) {
  for (std::size_t i = 0; i < Folders.size(); ++i) {
    try {
      Folders[i]->PutInPlace();
    } catch (...) {
      // Latest first, without the one that threw, which never set `placed_`: a failure at i = 2
      // takes back 1, then 0.
      for (std::size_t j = i; j-- > 0;)
        Folders[j]->TakeBack();
      throw;
    }
  }
  // Old folders are deleted only now, since TakeBack needs them until the last one is in place.
  for (FolderReplacement* folder : Folders) {
    if (folder->old_ != FolderReplacement::Old::None) RemoveTree(folder->oldAt_);
  }
}

// A file that cannot be opened gives the same empty text as an empty one; a longer file is cut at
// `Limit` bytes without notice.
std::string ReadSmallFile(const std::string& Path, std::size_t Limit) {
  std::FILE* file = OpenToRead(Path);
  if (!file) return {};
  std::string text(Limit, '\0');
  text.resize(std::fread(text.data(), 1, Limit, file));
  std::fclose(file);
  return text;
}
