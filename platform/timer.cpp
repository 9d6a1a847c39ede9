// The timer's settings, the same for every implementation; its constructor, destructor and
// Update are the implementation's (qt/timer.cpp, win32/timer.cpp).
#include "platform/timer.h"

void TTimer::SetEnabled(bool Enabled) {
  if (enabled_ == Enabled) return;
  enabled_ = Enabled;
  Update();
}

void TTimer::SetInterval(int Milliseconds) {
  if (interval_ == Milliseconds) return;
  interval_ = Milliseconds;
  Update();
}
