// The program entry: the application object, the one window, the message loop.
#include "viewer/Main.h"

#include "platform/forms.h"

int main(int argc, char** argv) {
  TApplication application(argc, argv);
  Application->Initialize();
  Application->CreateForm(Form1);
  Application->Run();
  return 0;
}
