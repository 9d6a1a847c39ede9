#include "platform/timer.h"

#include <QMetaObject>
#include <QTimer>

class TTimer::Impl {
 public:
  QTimer Timer;
  bool TickPending = false;
};

TTimer::TTimer(TComponent* Owner) : TComponent(Owner), impl_(std::make_unique<Impl>()) {
  QTimer& timer = impl_->Timer;
  timer.setTimerType(Qt::PreciseTimer);
  // Qt does not fire a timer again while its own timeout is being handled, and a handler that
  // opens a modal box would stop the ticks until the box closes. So the tick is handed on as a
  // posted event, at most one at a time, and the timer is free to fire in the box's own loop.
  QObject::connect(&timer, &QTimer::timeout, &timer, [this] {
    if (impl_->TickPending) return;
    impl_->TickPending = true;
    QMetaObject::invokeMethod(
        &impl_->Timer,
        [this] {
          impl_->TickPending = false;
          if (enabled_) CallHandler(OnTimer, this);
        },
        Qt::QueuedConnection);
  });
  Update();
}

TTimer::~TTimer() = default;

void TTimer::Update() {
  impl_->Timer.stop();
  if (enabled_ && interval_ > 0) impl_->Timer.start(interval_);
}
