// A watch over files on disk: OnChange runs once a burst of changes to any of them has been
// quiet for 100 ms: written in place, replaced by a rename, created or removed. A name that is a
// symbolic link is watched on the file it reaches now; pointing the link elsewhere is a change.
// Changes to other files of their folders are ignored.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/component.h"

class TFileWatch : public TComponent {
 public:
  explicit TFileWatch(TComponent* Owner);
  ~TFileWatch() override;

  // Watches these files (and their folders, which a rename replaces them in) from now on. For new
  // names, what they hold now is the state later changes are measured against; for the names
  // already watched, the state seen when OnChange last ran stays it, so that a change made while
  // OnChange was reading the files still counts.
  void SetFiles(const std::vector<std::string>& FileNames);
  // Runs OnChange again in 100 ms, as after a change: for a change that could not be taken yet.
  void CheckAgain();

  TNotifyEvent OnChange;

  class Impl;  // the toolkit's side, defined by the implementation

 private:
  std::unique_ptr<Impl> impl_;
};
