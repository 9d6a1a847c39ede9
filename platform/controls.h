// The standard controls: button, check box, label and bevel.
#pragma once

#include <string>

#include "platform/control.h"

class TButton : public TControl {
 public:
  explicit TButton(TComponent* Owner);
  void SetCaption(const std::string& Caption);

  // Runs on a click, and on Space, Return or Enter while the button has the focus.
  TNotifyEvent OnClick;
};

// OnClick runs whenever the checked state changes, by the user or by SetChecked.
class TCheckBox : public TControl {
 public:
  explicit TCheckBox(TComponent* Owner);
  void SetCaption(const std::string& Caption);
  bool Checked() const;
  void SetChecked(bool Checked);

  TNotifyEvent OnClick;
};

// Text on one line from the top left; a disabled label is drawn greyed.
class TLabel : public TControl {
 public:
  explicit TLabel(TComponent* Owner);
  void SetCaption(const std::string& Caption);
  std::string Caption() const;
  // The font of the text: a family name and a height in pixels (the family's nearest match
  // where the system lacks it).
  void SetFont(const std::string& Name, int PixelHeight);
};

// A single etched line along the bottom edge of its area.
class TBevel : public TControl {
 public:
  explicit TBevel(TComponent* Owner);
};
