#include "platform/qt/control.h"

TControl::TControl(TComponent* Owner) : TComponent(Owner) {}

TControl::~TControl() {
  // The owned controls' widgets first, while the widget they sit in still exists.
  DestroyComponents();
}

void TControl::SetImpl(std::unique_ptr<Impl> Made) {
  impl_ = std::move(Made);
}

void TControl::SetBounds(int Left, int Top, int Width, int Height) {
  QtWidgetOf(this)->setGeometry(Left, Top, Width, Height);
}

void TControl::SetEnabled(bool Enabled) {
  QtWidgetOf(this)->setEnabled(Enabled);
}

QWidget* ParentWidgetOf(const TComponent* Owner) {
  const auto* control = dynamic_cast<const TControl*>(Owner);
  return control != nullptr ? QtWidgetOf(control) : nullptr;
}
