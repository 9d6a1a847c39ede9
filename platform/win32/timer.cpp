#include "platform/timer.h"

#include "platform/win32/window.h"

// The system's timer messages: at most one waits at a time, and modal boxes' message loops
// deliver them too.
class TTimer::Impl {
 public:
  UINT_PTR Ticks = 0;
};

TTimer::TTimer(TComponent* Owner) : TComponent(Owner), impl_(std::make_unique<Impl>()) {
  impl_->Ticks = AddCallback([this] {
    if (enabled_) CallHandler(OnTimer, this);
  });
  Update();
}

TTimer::~TTimer() {
  RemoveCallback(impl_->Ticks);
}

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

void TTimer::Update() {
  StopTicks(impl_->Ticks);
  if (enabled_ && interval_ > 0) StartTicks(impl_->Ticks, static_cast<unsigned>(interval_));
}
