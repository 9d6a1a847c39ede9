// The timer: enabled with an interval of 1000 ms when created. Switching it on, or changing the
// interval while it runs, starts a fresh period. Ticks reach OnTimer as posted events, at most one
// waiting at a time, so they go on while a handler waits in a modal box; a tick still waiting
// when the timer is switched off is dropped.
#pragma once

#include <memory>

#include "platform/component.h"

class TTimer : public TComponent {
 public:
  explicit TTimer(TComponent* Owner);
  ~TTimer() override;

  bool Enabled() const { return enabled_; }
  void SetEnabled(bool Enabled);
  int Interval() const { return interval_; }
  void SetInterval(int Milliseconds);

  TNotifyEvent OnTimer;

  class Impl;  // the toolkit's side, defined by the implementation

 private:
  // Restarts or stops the toolkit's timer after a change of setting.
  void Update();

  std::unique_ptr<Impl> impl_;
  bool enabled_ = true;
  int interval_ = 1000;
};
