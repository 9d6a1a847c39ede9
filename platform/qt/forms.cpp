#include "platform/forms.h"

#include <unistd.h>

#include <QApplication>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QFontDatabase>
#include <QIcon>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QSettings>
#include <QShortcut>
#include <QUrl>
#include <algorithm>
#include <array>
#include <cstdio>
#include <utility>

#include "platform/application_title.h"
#include "platform/qt/control.h"

namespace {

// Debian's fonts-wine ships "MS Sans Serif" in a place fontconfig does not search.
constexpr const char* kDesignFontFile = "/usr/share/wine/fonts/ms_sans_serif.ttf";
constexpr const char* kDesignFontFamily = "MS Sans Serif";
constexpr int kDesignFontPixels = 11;
constexpr const char* kMainIconResource = ":/MainIcon.xpm";

// While the application object is made, Qt ends the process from a fatal message when it cannot
// open the display (an abort, exit code 134). This handler ends it with our own line and exit
// code 1 instead. Other messages of that time are held back and passed on once the display is
// open, so that the failure shows as that one line.
QtMessageHandler qtHandler = nullptr;
QString programName;
std::vector<std::pair<QtMsgType, QString>> heldMessages;

void NoDisplayHandler(QtMsgType Type, const QMessageLogContext&, const QString& Message) {
  if (Type == QtFatalMsg) {
    std::fprintf(stderr, "%s: cannot open the display\n", qPrintable(programName));
    std::fflush(stderr);
    _exit(1);
  }
  heldMessages.emplace_back(Type, Message);
}

int& WatchForNoDisplay(int& argc, char** argv) {
  programName = argc > 0 ? QFileInfo(QString::fromLocal8Bit(argv[0])).fileName() : "program";
  qtHandler = qInstallMessageHandler(NoDisplayHandler);
  return argc;
}

void DisplayOpened() {
  qInstallMessageHandler(qtHandler);
  for (const auto& [type, message] : heldMessages) {
    if (qtHandler != nullptr) {
      qtHandler(type, QMessageLogContext(), message);
    } else {
      std::fprintf(stderr, "%s\n", qPrintable(message));
    }
  }
  heldMessages.clear();
}

void ShowFailure(const std::exception& Failure) {
  if (Application != nullptr) Application->ShowException(Failure);
}

std::vector<std::string> LocalFiles(const QMimeData* Data) {
  std::vector<std::string> files;
  if (Data == nullptr) return files;
  for (const QUrl& url : Data->urls()) {
    if (url.isLocalFile()) files.push_back(url.toLocalFile().toStdString());
  }
  return files;
}

// Qt's options, taken by the application object: whether each takes a value.
struct QtOption {
  std::string_view Name;
  bool TakesValue;
};
constexpr std::array<QtOption, 23> kQtOptions = {{
    {"platform", true},      {"platformpluginpath", true},
    {"platformtheme", true}, {"plugin", true},
    {"qmljsdebugger", true}, {"qwindowgeometry", true},
    {"geometry", true},      {"qwindowtitle", true},
    {"title", true},         {"qwindowicon", true},
    {"icon", true},          {"display", true},
    {"name", true},          {"style", true},
    {"stylesheet", true},    {"session", true},
    {"reverse", false},      {"widgetcount", false},
    {"nograb", false},       {"dograb", false},
    {"sync", false},         {"visual", true},
    {"testability", false},
}};

}  // namespace

TToolkitOption ToolkitOption(std::string_view Argument) {
  Argument.remove_prefix(Argument.starts_with("--") ? 2 : 1);
  const std::size_t equals = Argument.find('=');
  const bool hasValue = equals != std::string_view::npos;
  const std::string_view name = Argument.substr(0, equals);
  for (const QtOption& option : kQtOptions) {
    if (option.Name == name && (option.TakesValue || !hasValue)) {
      return option.TakesValue && !hasValue ? TToolkitOption::ValueFollows : TToolkitOption::Whole;
    }
  }
  return TToolkitOption::None;
}

const char* ToolkitOptionsUsage() {
  return "\nQt's own options (-platform NAME, -style NAME, ...) are accepted as well.\n";
}

// ---------------------------------------------------------------------------------------------

class TApplication::Impl {
 public:
  Impl(int& argc, char** argv) : App(WatchForNoDisplay(argc, argv), argv) { DisplayOpened(); }

  QApplication App;
  QIcon Icon;  // the program's main icon: the resource kMainIconResource when it carries one
  // The family the forms use for "MS Sans Serif": that font when it could be loaded, otherwise
  // the default sans font.
  QString DesignFontFamily;
};

TApplication::TApplication(int& argc, char** argv)
    : TComponent(nullptr), impl_(std::make_unique<Impl>(argc, argv)) {
  Application = this;
  SetFailureHandler(ShowFailure);
  // The program keeps no state between runs. Qt's file dialogs would keep their history, last
  // folder and layout in the user's settings file "QtProject.conf", and open in that folder next
  // time: user settings are pointed at a path under a file, where no folder and so no file can
  // be made.
  for (QSettings::Format format : {QSettings::NativeFormat, QSettings::IniFormat})
    QSettings::setPath(format, QSettings::UserScope, "/dev/null/no-settings");
  // The loop ends when the main form closes, not when some last window does (a message box
  // closing before the main form is shown must not end it).
  QApplication::setQuitOnLastWindowClosed(false);
  title_ = ApplicationTitle(QApplication::applicationFilePath().toStdString());
  if (QFileInfo::exists(kMainIconResource)) {
    impl_->Icon = QIcon(kMainIconResource);
    QApplication::setWindowIcon(impl_->Icon);
  }
  impl_->DesignFontFamily = QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
}

TApplication::~TApplication() {
  DestroyForms();
}

void TApplication::Initialize() {
  if (QFileInfo::exists(kDesignFontFile) &&
      QFontDatabase::addApplicationFont(kDesignFontFile) >= 0 &&
      QFontDatabase::hasFamily(kDesignFontFamily)) {
    impl_->DesignFontFamily = kDesignFontFamily;
  }
  // Debian's fonts-comic-neue is drawn in the same hand as the font the credit line asks for.
  QFont::insertSubstitution("Comic Sans MS", "Comic Neue");
}

int TApplication::Run() {
  if (mainForm_ == nullptr) return 0;
  QtWidgetOf(mainForm_)->show();
  return QApplication::exec();
}

void TApplication::ShowFailureBox(const char* Text) {
  QMessageBox box(QMessageBox::Critical, QString::fromStdString(title_),
                  QString::fromLocal8Bit(Text));
  QPushButton* ok = box.addButton("OK", QMessageBox::AcceptRole);
  box.setDefaultButton(ok);
  box.setEscapeButton(ok);
  box.exec();
}

// ---------------------------------------------------------------------------------------------

namespace {

class FormWidget : public QWidget {
 public:
  explicit FormWidget(TForm* Form)
      : QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                             Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                             Qt::WindowCloseButtonHint),
        form_(Form) {}

 protected:
  void closeEvent(QCloseEvent* Event) override {
    Event->accept();
    if (Application != nullptr && Application->MainForm() == form_) QApplication::quit();
  }

  void dragEnterEvent(QDragEnterEvent* Event) override {
    if (form_->OnDropFiles && !LocalFiles(Event->mimeData()).empty()) Event->acceptProposedAction();
  }

  void dropEvent(QDropEvent* Event) override {
    const std::vector<std::string> files = LocalFiles(Event->mimeData());
    if (!form_->OnDropFiles || files.empty()) return;
    Event->acceptProposedAction();
    CallHandler([this, &files](TObject*) { form_->OnDropFiles(files); }, form_);
  }

 private:
  TForm* form_;
};

}  // namespace

TForm::TForm(TComponent*) : TControl(nullptr) {
  SetImpl(std::make_unique<Impl>(new FormWidget(this)));
  QWidget* const window = QtWidgetOf(this);
  QPalette colors = window->palette();
  colors.setColor(QPalette::Window, colors.color(QPalette::Button));
  window->setPalette(colors);
  window->setAutoFillBackground(true);
  window->setAcceptDrops(true);  // taken only while OnDropFiles is set
  QFont designFont(Application != nullptr ? Application->impl_->DesignFontFamily : QString());
  designFont.setPixelSize(kDesignFontPixels);
  window->setFont(designFont);
  if (Application != nullptr) {
    if (!Application->impl_->Icon.isNull()) window->setWindowIcon(Application->impl_->Icon);
    Application->AddForm(this);
  }
}

TForm::~TForm() {
  if (Application != nullptr) Application->RemoveForm(this);
}

void TForm::SetCaption(const std::string& Caption) {
  QtWidgetOf(this)->setWindowTitle(QString::fromStdString(Caption));
}

void TForm::SetClientSize(int Width, int Height) {
  QtWidgetOf(this)->setFixedSize(Width, Height);
}

void TForm::SetTabOrder(std::initializer_list<TControl*> Controls) {
  QWidget* previous = nullptr;
  for (TControl* control : Controls) {
    if (previous != nullptr) QWidget::setTabOrder(previous, QtWidgetOf(control));
    previous = QtWidgetOf(control);
  }
}

void TForm::AddShortCut(const std::string& Keys, TNotifyEvent Handler) {
  QWidget* const window = QtWidgetOf(this);
  auto* shortcut = new QShortcut(QKeySequence(QString::fromStdString(Keys)), window);
  shortcut->setContext(Qt::WindowShortcut);
  QObject::connect(shortcut, &QShortcut::activated, window,
                   [this, Handler = std::move(Handler)] { CallHandler(Handler, this); });
}

void TForm::Close() {
  QtWidgetOf(this)->close();
}
