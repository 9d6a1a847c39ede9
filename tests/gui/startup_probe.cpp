// Starts the viewer the way the program entry does, with the same command line, in the current
// directory, answering every message box with its default button. It reports on standard output
// what each box showed and which windows were visible then, so that a test can check the start-up
// failure paths, which end the process from inside the window's create handler.
#include <QApplication>
#include <QMessageBox>
#include <QScreen>
#include <QTimer>
#include <cstdio>

#include "platform/qt/control.h"
#include "tests/gui/gui_support.h"
#include "viewer/CommandLine.h"
#include "viewer/Main.h"

namespace {

void Report(const char* Key, const QString& Value) {
  std::printf("%s=%s\n", Key, qPrintable(Value));
  std::fflush(stdout);
}

void AnswerBoxes() {
  AnswerNextModal([](QWidget* modal) {
    QStringList visible;
    for (QWidget* window : QApplication::topLevelWidgets()) {
      if (window != modal && window->isVisible()) visible << window->metaObject()->className();
    }
    const QRect screen = modal->screen()->geometry();
    const QPoint offCentre = modal->frameGeometry().center() - screen.center();
    const BoxSeen seen = AnswerBox(modal);
    Report("title", seen.Title);
    Report("text", seen.Text);
    Report("icon", seen.Icon == QMessageBox::Critical ? "critical" : "other");
    Report("buttons", seen.Buttons.join(','));
    Report("default", seen.DefaultButton);
    Report("button icons", seen.ButtonsHaveIcons ? "yes" : "no");
    Report("centred", offCentre.manhattanLength() <= 2 ? "yes" : "no");
    Report("other windows", visible.join(','));
    AnswerBoxes();
  });
}

}  // namespace

int main(int argc, char** argv) {
  const CommandLine line = ReadCommandLine(argc, argv);
  if (line.ExitCode) return *line.ExitCode;
  TApplication application(argc, argv);
  Application->Initialize();
  AnswerBoxes();
  if (!ChooseDataFiles(line)) return 0;
  Application->CreateForm(Form1);
  Report("window", "created");
  // Which data the window holds: the frame count and the colour of palette index 1.
  Report("frames", QString::number(GetFrameCount(ShapeFile)));
  Report("colour 1", QString::number(Palette[1], 16));
  // Close the window as soon as the loop runs: the program then ends as it does for a user.
  QTimer::singleShot(0, QtWidgetOf(Form1), [] { Form1->Close(); });
  Application->Run();
  Report("loop", "ended");
  return 0;
}
