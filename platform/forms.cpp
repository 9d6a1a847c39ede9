// The parts of the application object that every implementation shares; the rest is the
// implementation's (qt/forms.cpp, win32/forms.cpp).
#include "platform/forms.h"

#include <algorithm>

TApplication* Application = nullptr;

void TApplication::AddForm(TForm* Form) {
  forms_.push_back(Form);
  if (mainForm_ == nullptr) mainForm_ = Form;
}

void TApplication::RemoveForm(TForm* Form) {
  forms_.erase(std::remove(forms_.begin(), forms_.end(), Form), forms_.end());
  if (mainForm_ == Form) mainForm_ = nullptr;
}
