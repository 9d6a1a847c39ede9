// The Qt objects behind the platform's surface: how the Qt sources reach the widget of a control,
// and how tests of the Qt build drive and look at it. Nothing above the platform includes this.
#pragma once

#include <QCheckBox>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QWidget>

#include "platform/control.h"

class TButton;
class TCheckBox;
class TLabel;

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
QPushButton* QtWidgetOf(const TButton* Button);
QCheckBox* QtWidgetOf(const TCheckBox* CheckBox);
QLabel* QtWidgetOf(const TLabel* Label);

// The widget that a control owned by `Owner` sits in: the owner's, when the owner is a control.
QWidget* ParentWidgetOf(const TComponent* Owner);
