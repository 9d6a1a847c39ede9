// The base of what shows on screen: the form and the controls on it. A control whose owner is a
// control (the form) sits in the owner's client area; one without such an owner stands alone,
// hidden. The arrow keys never move the focus between controls.
#pragma once

#include <memory>

#include "platform/component.h"

class TControl : public TComponent {
 public:
  ~TControl() override;

  // Left, top, width and height in the parent's client coordinates.
  void SetBounds(int Left, int Top, int Width, int Height);
  // A disabled control takes no input and is drawn greyed.
  void SetEnabled(bool Enabled);

  // The toolkit's object behind the control, defined by the implementation.
  class Impl;
  Impl* GetImpl() const { return impl_.get(); }

 protected:
  explicit TControl(TComponent* Owner);
  // Called once by the derived class's constructor: the control keeps `Made` and frees it after
  // the components it owns.
  void SetImpl(std::unique_ptr<Impl> Made);

 private:
  std::unique_ptr<Impl> impl_;
};
