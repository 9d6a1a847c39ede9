/*
 * Builds the push button, check box, label and etched line on native Windows controls. Each
 * constructor makes the window through an Impl object and hands that to SetImpl; later calls reach
 * the window with WindowOf. Clicks come back the other way: the form's window procedure passes the
 * notification code of WM_COMMAND to Command, which runs OnClick. Text is UTF-8 outside and UTF-16
 * in the window, converted at each crossing.
 */
#include "platform/controls.h"

#include <windows.h>
// After windows.h, which they need.
#include <commctrl.h>

#include "platform/win32/window.h"
#include "platform/windows_text.h"

namespace {

void SetText(HWND Window, const std::string& Text) {
  SetWindowTextW(Window, WideFromUtf8(Text).c_str());
}

class ButtonImpl : public TControl::Impl {
 public:
  ButtonImpl(TButton* Button, const TComponent* Owner)
      : Impl(MakeControlWindow(Button, Owner, WC_BUTTONW, BS_PUSHBUTTON | WS_TABSTOP)),
        button_(Button) {}
  void Command(WORD Code) override {
    if (Code == BN_CLICKED) CallHandler(button_->OnClick, button_);
  }

 private:
  // Not owned; handed to OnClick as the sender.
  TButton* button_;
};

class CheckBoxImpl : public TControl::Impl {
 public:
  CheckBoxImpl(TCheckBox* CheckBox, const TComponent* Owner)
      : Impl(MakeControlWindow(CheckBox, Owner, WC_BUTTONW, BS_AUTOCHECKBOX | WS_TABSTOP)),
        checkBox_(CheckBox) {}
  // An automatic check box has changed its state when it reports a click.
  void Command(WORD Code) override {
    if (Code == BN_CLICKED) CallHandler(checkBox_->OnClick, checkBox_);
  }

 private:
  TCheckBox* checkBox_;
};

class LabelImpl : public TControl::Impl {
 public:
  // SS_NOPREFIX shows an ampersand as it is, so "Save & exit" does not turn into an underlined
  // letter.
  LabelImpl(TLabel* Label, const TComponent* Owner)
      : Impl(MakeControlWindow(Label, Owner, WC_STATICW, SS_LEFT | SS_NOPREFIX)) {}
  ~LabelImpl() override {
    if (font_ != nullptr) {
      // The window may already be gone, destroyed with its parent. If it is still there it must
      // let go of the font before the font is deleted.
      if (IsWindow(Window)) SendMessageW(Window, WM_SETFONT, 0, FALSE);
      DeleteObject(font_);
    }
  }
  void SetFont(HFONT Font) {
    // The window takes the new font first, so that it never holds a deleted one.
    SendMessageW(Window, WM_SETFONT, reinterpret_cast<WPARAM>(Font), TRUE);
    if (font_ != nullptr) DeleteObject(font_);
    font_ = Font;
  }

 private:
  HFONT font_ = nullptr;  // its own font, when it has one
};

// A single etched line along the bottom edge: the system's dark edge colour above its light one.
LRESULT CALLBACK BevelProc(HWND Window, UINT Message, WPARAM WParam, LPARAM LParam) {
  if (Message == WM_PAINT) {
    PAINTSTRUCT paint;
    // BeginPaint also marks the area as painted; without it Windows would keep sending WM_PAINT.
    const HDC dc = BeginPaint(Window, &paint);
    RECT area;
    GetClientRect(Window, &area);
    DrawEdge(dc, &area, EDGE_ETCHED, BF_BOTTOM);
    EndPaint(Window, &paint);
    return 0;
  }
  return DefWindowProcW(Window, Message, WParam, LParam);
}

constexpr const wchar_t* kBevelClass = L"QcpBevel";

HWND MakeBevelWindow(TBevel* Bevel, const TComponent* Owner) {
  // The class has to be registered before a window of it can be made.
  RegisterWindowClass(kBevelClass, BevelProc);
  return MakeControlWindow(Bevel, Owner, kBevelClass, 0);
}

}  // namespace

TButton::TButton(TComponent* Owner) : TControl(Owner) {
  SetImpl(std::make_unique<ButtonImpl>(this, Owner));
}

void TButton::SetCaption(const std::string& Caption) {
  SetText(WindowOf(this), Caption);
}

TCheckBox::TCheckBox(TComponent* Owner) : TControl(Owner) {
  SetImpl(std::make_unique<CheckBoxImpl>(this, Owner));
}

void TCheckBox::SetCaption(const std::string& Caption) {
  SetText(WindowOf(this), Caption);
}

bool TCheckBox::Checked() const {
  return SendMessageW(WindowOf(this), BM_GETCHECK, 0, 0) == BST_CHECKED;
}

void TCheckBox::SetChecked(bool Checked) {
  // Setting the state it already has does not run OnClick.
  if (Checked == this->Checked()) return;
  SendMessageW(WindowOf(this), BM_SETCHECK, Checked ? BST_CHECKED : BST_UNCHECKED, 0);
  // BM_SETCHECK sends no BN_CLICKED, so the handler is called here, after the new state is in
  // place.
  CallHandler(OnClick, this);
}

TLabel::TLabel(TComponent* Owner) : TControl(Owner) {
  SetImpl(std::make_unique<LabelImpl>(this, Owner));
}

void TLabel::SetCaption(const std::string& Caption) {
  SetText(WindowOf(this), Caption);
}

std::string TLabel::Caption() const {
  const HWND window = WindowOf(this);
  // One more than the length, for the terminating null: "Open" gets 5 characters of room, and the
  // resize to the 4 copied drops the null again.
  std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(window)) + 1, L'\0');
  text.resize(static_cast<std::size_t>(GetWindowTextW(window, text.data(), int(text.size()))));
  return Utf8FromWide(text);
}

void TLabel::SetFont(const std::string& Name, int PixelHeight) {
  // The cast holds because the constructor installs a LabelImpl, which takes over the font and
  // deletes it.
  static_cast<LabelImpl*>(GetImpl())->SetFont(MakeFont(Name, PixelHeight));
}

TBevel::TBevel(TComponent* Owner) : TControl(Owner) {
  SetImpl(std::make_unique<Impl>(MakeBevelWindow(this, Owner)));
}
