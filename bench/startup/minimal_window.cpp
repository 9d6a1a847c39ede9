// The floor of the start-up benchmark: the least a Qt Widgets program does to put a window of
// the viewer's size on screen. It loads no data and has no controls.

#include <QApplication>
#include <QWidget>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QWidget window;
  window.setWindowTitle("Minimal Window");
  window.setFixedSize(466, 271);
  window.show();
  return app.exec();
}
