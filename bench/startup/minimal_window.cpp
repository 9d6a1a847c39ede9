// The floor of the start-up benchmark: the least a Qt Widgets program does to put a window of
// the viewer's size on screen with a line of text in it. It loads no data. The one label
// matters: a window without any text never sets up fonts (fontconfig), a third of the
// start-up time, which every real window pays.

#include <QApplication>
#include <QLabel>
#include <QWidget>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QWidget window;
  window.setWindowTitle("Minimal Window");
  window.setFixedSize(466, 271);
  QLabel label("Frame: 0", &window);
  label.move(360, 24);
  window.show();
  return app.exec();
}
