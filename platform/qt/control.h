// The Qt side of a control: the widget behind it, for the Qt sources and for the tests and
// benchmarks of the Qt build, which drive and look at the widgets. Nothing above the platform
// includes this.
#pragma once

#include <QPointer>
#include <QWidget>

#include "platform/control.h"

// A control's widget. The control frees it with itself; a widget its parent widget freed first
// is not freed again.
class TControl::Impl {
 public:
  explicit Impl(QWidget* Made) : Widget(Made) {}
  Impl(const Impl&) = delete;
  Impl& operator=(const Impl&) = delete;
  ~Impl() { delete Widget.data(); }

  const QPointer<QWidget> Widget;
};

inline QWidget* QtWidgetOf(const TControl* Control) {
  return Control->GetImpl()->Widget.data();
}

// The widget that a control owned by `Owner` sits in: the owner's, when the owner is a control.
QWidget* ParentWidgetOf(const TComponent* Owner);
