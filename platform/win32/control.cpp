#include "platform/win32/window.h"

TControl::TControl(TComponent* Owner) : TComponent(Owner) {}

TControl::~TControl() {
  // The owned controls' windows first, while the window they sit in still exists.
  DestroyComponents();
}

void TControl::SetImpl(std::unique_ptr<Impl> Made) {
  impl_ = std::move(Made);
}

void TControl::SetBounds(int Left, int Top, int Width, int Height) {
  MoveWindow(WindowOf(this), Left, Top, Width, Height, TRUE);
}

void TControl::SetEnabled(bool Enabled) {
  EnableWindow(WindowOf(this), Enabled);
}
