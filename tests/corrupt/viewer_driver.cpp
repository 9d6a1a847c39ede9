// Drives the viewer window without a user, in the current directory, as the program entry starts
// it: every message box is answered with its default button and every save dialog with a name
// given on the command line. What it saw goes to standard output, one "key=value" line at a time,
// for the robustness tests (damaged files, leaks, soak, saving under faults) to check.
//
//   viewer_driver [--steps] [--ticks N] [--interval MS] [--rss-every N] [--save-all NAME]
//                 [--next] [--timeout SECONDS]
//
// The stages run in this order once the window is shown: --steps (Next through every frame,
// then Previous through every frame), --ticks (auto play for N ticks with the timer's interval
// set to MS, 1 by default), --save-all (the "Save all" button, NAME typed into its dialog),
// --next (one more Next), then the window is closed.
//
// Lines: "box=TITLE|TEXT|ICON|BUTTONS" for each box answered (ICON "stop" for the error icon),
// "shown=LABEL" after each step, "rss=TICKS KIB" every --rss-every ticks, "loop=ended" at the end.
#include <unistd.h>

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <functional>
#include <string>

#include "platform/qt/controls.h"
#include "tests/gui/gui_support.h"
#include "viewer/Main.h"

namespace {

struct Options {
  bool Steps = false;
  long Ticks = 0;
  int Interval = 1;
  long RssEvery = 0;
  QString SaveAll;
  bool Next = false;
  int Timeout = 600;
};

void Report(const char* Key, const QString& Value) {
  std::printf("%s=%s\n", Key, qPrintable(Value));
  std::fflush(stdout);
}

[[noreturn]] void Usage(const char* Problem) {
  std::fprintf(stderr, "viewer_driver: %s\n", Problem);
  std::exit(2);
}

Options ParseOptions(const QStringList& Args) {
  Options options;
  for (qsizetype i = 1; i < Args.size(); ++i) {
    const QString& arg = Args[i];
    const auto value = [&]() -> QString {
      if (i + 1 >= Args.size()) Usage("an option needs a value");
      return Args[++i];
    };
    const auto number = [&]() -> long {
      bool ok = false;
      const long n = value().toLong(&ok);
      if (!ok || n < 0) Usage("a value is not a number of 0 or more");
      return n;
    };
    if (arg == "--steps") {
      options.Steps = true;
    } else if (arg == "--ticks") {
      options.Ticks = number();
    } else if (arg == "--interval") {
      options.Interval = static_cast<int>(number());
    } else if (arg == "--rss-every") {
      options.RssEvery = number();
    } else if (arg == "--save-all") {
      options.SaveAll = value();
    } else if (arg == "--next") {
      options.Next = true;
    } else if (arg == "--timeout") {
      options.Timeout = static_cast<int>(number());
    } else {
      Usage("unknown option");
    }
  }
  return options;
}

void ReportShown() {
  Report("shown", QString::fromStdString(Form1->Label2->Caption()));
}

// Resident memory of this process in KiB.
long ResidentKiB() {
  std::ifstream statm("/proc/self/statm");
  long size = 0, resident = 0;
  statm >> size >> resident;
  return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// Answers each modal box or dialog as it is shown, from the loop that shows it.
class Answerer : public QObject {
 public:
  QString FileName;  // typed into the next save dialog; empty: the dialog is cancelled

 protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override {
    if (Event->type() != QEvent::Show) return false;
    if (auto* box = qobject_cast<QMessageBox*>(Watched)) {
      QTimer::singleShot(0, box, [box] {
        const BoxSeen seen = AnswerBox(box);
        const QString icon = seen.Icon == QMessageBox::Critical ? "stop" : "other icon";
        Report("box", QStringList{seen.Title, seen.Text, icon, seen.Buttons.join(',')}.join('|'));
      });
    } else if (auto* dialog = qobject_cast<QFileDialog*>(Watched)) {
      QTimer::singleShot(0, dialog, [this, dialog] {
        Report("dialog", dialog->windowTitle());
        if (FileName.isEmpty()) {
          dialog->reject();
        } else {
          TypeFileName(dialog, FileName);
        }
      });
    }
    return false;
  }
};

// The stages of a run, each started from the loop once the one before has finished.
class Scenario {
 public:
  explicit Scenario(const Options& Given) : options_(Given) {}

  void Start() {
    if (options_.Steps) stages_.push_back([this] { Steps(); });
    if (options_.Ticks > 0) stages_.push_back([this] { AutoPlay(); });
    if (!options_.SaveAll.isEmpty()) stages_.push_back([this] { SaveAll(); });
    if (options_.Next) stages_.push_back([this] { Next(); });
    stages_.push_back([] { Form1->Close(); });
    Continue();
  }

 private:
  void Continue() {
    if (stages_.empty()) return;
    auto stage = std::move(stages_.front());
    stages_.pop_front();
    QTimer::singleShot(0, QtWidgetOf(Form1), std::move(stage));
  }

  void Steps() {
    const int count = GetFrameCount(ShapeFile);
    for (int i = 0; i < count; ++i) {
      QtWidgetOf(Form1->Button2)->click();
      ReportShown();
    }
    for (int i = 0; i < count; ++i) {
      QtWidgetOf(Form1->Button1)->click();
      ReportShown();
    }
    Continue();
  }

  void AutoPlay() {
    TNotifyEvent tick = Form1->Timer1->OnTimer;
    Form1->Timer1->OnTimer = [this, tick](TObject* Sender) {
      if (ticks_ >= options_.Ticks) return;  // a tick already queued when the box was unticked
      tick(Sender);
      ++ticks_;
      if (options_.RssEvery > 0 && ticks_ % options_.RssEvery == 0) {
        Report("rss", QString("%1 %2").arg(ticks_).arg(ResidentKiB()));
      }
      if (ticks_ == options_.Ticks) {
        QtWidgetOf(Form1->CheckBox1)->click();  // auto play off
        Report("ticks", QString::number(ticks_));
        ReportShown();
        Continue();
      }
    };
    QtWidgetOf(Form1->CheckBox1)->click();  // auto play on, at 100 ms
    Form1->Timer1->SetInterval(options_.Interval);
  }

  void SaveAll() {
    QtWidgetOf(Form1->S)->click();
    Report("saved", QString::fromStdString(Form1->SavePictureDialog2->FileName));
    Continue();
  }

  void Next() {
    QtWidgetOf(Form1->Button2)->click();
    ReportShown();
    Continue();
  }

  Options options_;
  std::deque<std::function<void()>> stages_;
  long ticks_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  TApplication application(argc, argv);
  const Options options = ParseOptions(QApplication::arguments());
  Application->Initialize();

  QTimer watchdog;
  QObject::connect(&watchdog, &QTimer::timeout, [] {
    std::fputs("viewer_driver: gave up waiting, the run took too long\n", stderr);
    std::fflush(stdout);
    _exit(3);
  });
  watchdog.start(options.Timeout * 1000);

  Answerer answerer;
  answerer.FileName = options.SaveAll;
  qApp->installEventFilter(&answerer);

  Application->CreateForm(Form1);  // the start-up failures end the process in here
  Report("window", QString("created, %1 frames").arg(GetFrameCount(ShapeFile)));
  ReportShown();

  Scenario scenario(options);
  QTimer::singleShot(0, QtWidgetOf(Form1), [&scenario] { scenario.Start(); });
  const int result = Application->Run();
  Report("loop", "ended");
  return result;
}
