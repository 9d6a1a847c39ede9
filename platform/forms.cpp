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

void TApplication::DestroyForms() {
  // Each form removes itself from forms_ as it is destroyed.
  while (!forms_.empty()) {
    delete forms_.back();
  }
  if (Application == this) {
    Application = nullptr;
    SetFailureHandler(nullptr);
  }
}

void TApplication::ShowException(const std::exception& Failure) {
  // One box at a time: a failure while the box is open is not shown on top of it.
  if (showingException_) return;
  showingException_ = true;
  struct Closed {
    bool& Showing;
    ~Closed() { Showing = false; }
  } closed{showingException_};
  ShowFailureBox(Failure.what());
}
