// The program entry: the command line, the application object, the one window, the message loop.
#include "viewer/Main.h"

#include "platform/forms.h"
#include "viewer/CommandLine.h"

int main(int argc, char** argv) {
  // --help, --version and mistakes are answered before the display is opened.
  const CommandLine line = ReadCommandLine(argc, argv);
  if (line.ExitCode) return *line.ExitCode;
  TApplication application(argc, argv);
  Application->Initialize();
  if (!ChooseDataFiles(line)) return 0;
  Application->CreateForm(Form1);
  Application->Run();
  return 0;
}
