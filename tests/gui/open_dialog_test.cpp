// --choose: the dialog "Open shape file", its filters (shape files in any letter case, or all
// files), a name typed into it, and Cancel.
#include <QDir>
#include <QFileDialog>
#include <QListView>
#include <QPointer>
#include <QTest>

#include "tests/gui/gui_support.h"
#include "viewer/CommandLine.h"
#include "viewer/Main.h"

namespace {

// The names the dialog's list shows, sorted.
QStringList Listed(QWidget* Dialog) {
  QStringList names;
  auto* list = Dialog->findChild<QListView*>("listView");
  // The lookup goes by the object name inside Qt's own widget dialog. If no such view or model
  // exists the result is empty, which the polling caller takes as not ready yet.
  if (list == nullptr || list->model() == nullptr) return names;
  // The model is a tree, so rows are counted under the directory on show and not from the top.
  const QModelIndex root = list->rootIndex();
  for (int row = 0; row < list->model()->rowCount(root); ++row)
    names << list->model()->index(row, 0, root).data().toString();
  names.sort();
  return names;
}

struct DialogSeen {
  QString Title;
  QStringList Filters;
  QStringList Listed;
};

// Answers the next dialog once its list shows `Until`: typing `Name`, or cancelling when empty.
void AnswerOpenDialog(const QString& Until, const QString& Name, DialogSeen* Seen) {
  // Everything is captured by value because the dialog opens after this function has returned.
  // `Seen` is a bare pointer, so its target must outlive the dialog.
  AnswerNextModal([=](QWidget* modal) {
    // The dialog fills its list in the background, so typing waits until `Until` is listed.
    PollUntil([=, modal = QPointer<QWidget>(modal)] {
      if (modal.isNull()) return true;  // closed by the watchdog
      if (!Listed(modal).contains(Until)) return false;
      auto* dialog = qobject_cast<QFileDialog*>(modal.data());
      *Seen = {modal->windowTitle(), dialog->nameFilters(), Listed(modal)};
      if (Name.isEmpty()) {
        dialog->reject();
      } else {
        TypeFileName(modal, Name);
      }
      return true;
    });
  });
}

}  // namespace

class OpenDialogTest : public QObject {
  Q_OBJECT

 private slots:
  void choosesTheShapeFile() {
    DataDir dir;
    dir.WriteShapes({PatternFrame(3, 3, 0)}, "MOUSE.SHP");
    dir.WriteShapes({PatternFrame(3, 3, 0)}, "arrow.Shp");
    dir.WritePalette("notes.txt");
    QVERIFY(QDir(dir.Path()).mkdir("units"));
    const QString home = QDir::currentPath();
    QDir::setCurrent(dir.Path());
    Watchdog watchdog;
    CommandLine line;
    line.Choose = true;

    DialogSeen seen;
    AnswerOpenDialog("arrow.Shp", "MOUSE.SHP", &seen);
    const bool chosen = ChooseDataFiles(line);
    QVERIFY(!watchdog.Expired());
    QVERIFY(chosen);
    QCOMPARE(seen.Title, QString("Open shape file"));
    QCOMPARE(seen.Filters, (QStringList{"Shape files (*.shp)", "All files (*)"}));
    // QString sorts by character code, so "M" (77) comes before "a" (97) and "u" (117). The filter
    // drops notes.txt but keeps the directory.
    QCOMPARE(seen.Listed, (QStringList{"MOUSE.SHP", "arrow.Shp", "units"}));
    QCOMPARE(QDir::cleanPath(QString::fromStdString(DataFileNames.ShapeFile)),
             dir.FilePath("MOUSE.SHP"));
    QVERIFY(DataFileNames.Named);
    // No Snow.Pal was written here: the palette's path follows from the directory of the chosen
    // file.
    QCOMPARE(QDir::cleanPath(QString::fromStdString(DataFileNames.PaletteFile)),
             dir.FilePath("Snow.Pal"));

    // Without this reset the first choice would still be there, and the check after Cancel could
    // not show that the default name is left alone.
    DataFileNames = {};
    AnswerOpenDialog("arrow.Shp", "", &seen);
    QVERIFY(!ChooseDataFiles(line));
    QVERIFY(!watchdog.Expired());
    QCOMPARE(DataFileNames.ShapeFile, std::string("Mouse.SHP"));
    QDir::setCurrent(home);
  }
};

int main(int argc, char** argv) {
  TApplication application(argc, argv);
  Application->Initialize();
  OpenDialogTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "open_dialog_test.moc"
