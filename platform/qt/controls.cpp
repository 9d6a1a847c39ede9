/*
 * Makes the Qt widgets for the button, check box, label and bevel and links them to their
 * controls. A constructor creates the widget under the owner's widget and hands it to SetImpl;
 * setters and getters then reach it through QtWidgetOf, so they work only after that. User input
 * comes back the other way, from a Qt signal through CallHandler to OnClick.
 */
#include "platform/qt/controls.h"

#include <QKeyEvent>
#include <QPainter>

namespace {

// Arrow keys would move the focus to the next or previous control; a form's short cuts for them
// come first, and otherwise they do nothing.
bool IsArrowKey(const QKeyEvent* Event) {
  switch (Event->key()) {
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down:
      return true;
    default:
      return false;
  }
}

class ButtonWidget : public QPushButton {
 public:
  ButtonWidget(TButton* Button, QWidget* Parent) : QPushButton(Parent) {
    setAutoDefault(false);
    // OnClick is read at each click, so a handler set after construction counts. The lambda keeps
    // a bare pointer: the button must outlive the widget's last click.
    connect(this, &QPushButton::clicked, this, [Button] { CallHandler(Button->OnClick, Button); });
  }

 protected:
  // Return and Enter press a focused button, as Space does.
  void keyPressEvent(QKeyEvent* Event) override {
    // Keypad Enter arrives with KeypadModifier set, which is masked out; with Ctrl or Shift held,
    // the key goes on to QPushButton.
    if ((Event->key() == Qt::Key_Return || Event->key() == Qt::Key_Enter) &&
        (Event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
      click();
    } else if (IsArrowKey(Event)) {
      Event->ignore();
    } else {
      QPushButton::keyPressEvent(Event);
    }
  }
};

class CheckBoxWidget : public QCheckBox {
 public:
  CheckBoxWidget(TCheckBox* CheckBox, QWidget* Parent) : QCheckBox(Parent) {
    // Qt emits toggled for a change made through SetChecked as well, so that runs OnClick too;
    // setting the state it already has runs nothing.
    connect(this, &QCheckBox::toggled, this,
            [CheckBox] { CallHandler(CheckBox->OnClick, CheckBox); });
  }

 protected:
  void keyPressEvent(QKeyEvent* Event) override {
    if (IsArrowKey(Event)) {
      Event->ignore();
    } else {
      QCheckBox::keyPressEvent(Event);
    }
  }
};

class BevelWidget : public QWidget {
 public:
  using QWidget::QWidget;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    // With a height of 10, the dark line is at y = 8 and the light one at y = 9, the last row.
    const int bottom = height() - 1;
    painter.setPen(palette().color(QPalette::Dark));
    painter.drawLine(0, bottom - 1, width() - 1, bottom - 1);
    painter.setPen(palette().color(QPalette::Light));
    painter.drawLine(0, bottom, width() - 1, bottom);
  }
};

}  // namespace

QPushButton* QtWidgetOf(const TButton* Button) {
  // The inner cast picks the TControl overload; without it this function would call itself without
  // end. The outer cast holds because the TButton constructor made a ButtonWidget.
  return static_cast<QPushButton*>(QtWidgetOf(static_cast<const TControl*>(Button)));
}

QCheckBox* QtWidgetOf(const TCheckBox* CheckBox) {
  return static_cast<QCheckBox*>(QtWidgetOf(static_cast<const TControl*>(CheckBox)));
}

QLabel* QtWidgetOf(const TLabel* Label) {
  return static_cast<QLabel*>(QtWidgetOf(static_cast<const TControl*>(Label)));
}

TButton::TButton(TComponent* Owner) : TControl(Owner) {
  SetImpl(std::make_unique<Impl>(new ButtonWidget(this, ParentWidgetOf(Owner))));
}

void TButton::SetCaption(const std::string& Caption) {
  QtWidgetOf(this)->setText(QString::fromStdString(Caption));
}

TCheckBox::TCheckBox(TComponent* Owner) : TControl(Owner) {
  SetImpl(std::make_unique<Impl>(new CheckBoxWidget(this, ParentWidgetOf(Owner))));
}

void TCheckBox::SetCaption(const std::string& Caption) {
  QtWidgetOf(this)->setText(QString::fromStdString(Caption));
}

bool TCheckBox::Checked() const {
  return QtWidgetOf(this)->isChecked();
}

void TCheckBox::SetChecked(bool Checked) {
  QtWidgetOf(this)->setChecked(Checked);
}

TLabel::TLabel(TComponent* Owner) : TControl(Owner) {
  auto* label = new QLabel(ParentWidgetOf(Owner));
  label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  // Left to detect the format, Qt would show a caption with tags as rich text.
  label->setTextFormat(Qt::PlainText);
  label->setWordWrap(false);
  SetImpl(std::make_unique<Impl>(label));
}

void TLabel::SetCaption(const std::string& Caption) {
  QtWidgetOf(this)->setText(QString::fromStdString(Caption));
}

std::string TLabel::Caption() const {
  return QtWidgetOf(this)->text().toStdString();
}

void TLabel::SetFont(const std::string& Name, int PixelHeight) {
  QFont font(QString::fromStdString(Name));
  font.setPixelSize(PixelHeight);
  QtWidgetOf(this)->setFont(font);
}

TBevel::TBevel(TComponent* Owner) : TControl(Owner) {
  SetImpl(std::make_unique<Impl>(new BevelWidget(ParentWidgetOf(Owner))));
}
