/*
 * Shows modal file and message dialogs and returns the user's choice. Each Execute builds a dialog
 * from the component's fields, runs it, and writes the path back to FileName only when it was
 * accepted, so a cancelled dialog leaves the old name. The save dialog reads the Filter string
 * twice, for the name filters and for their suffixes; the two lists are matched by position, so
 * they must keep the same order.
 */
#include "platform/dialogs.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <utility>
#include <vector>

#include "platform/file_filter.h"
#include "platform/qt/control.h"

namespace {

constexpr int kPreviewSize = 160;

// Qt's own save dialog with a picture preview at its right. It never has a read-only check box,
// so ofHideReadOnly asks for nothing here.
class PictureFileDialog : public QFileDialog {
 public:
  PictureFileDialog(QWidget* Parent, bool PathMustExist)
      : QFileDialog(Parent), pathMustExist_(PathMustExist) {
    preview_ = new QLabel(this);
    preview_->setObjectName("picturePreview");
    preview_->setFixedSize(kPreviewSize, kPreviewSize);
    preview_->setAlignment(Qt::AlignCenter);
    preview_->setFrameShape(QFrame::StyledPanel);
    // The preview takes a new last column over the full height: in a grid of 4 rows and 3 columns,
    // column 3, spanning 4 rows.
    if (auto* grid = qobject_cast<QGridLayout*>(layout())) {
      grid->addWidget(preview_, 0, grid->columnCount(), grid->rowCount(), 1);
    }
    connect(this, &QFileDialog::currentChanged, this, &PictureFileDialog::ShowPreview);
    // Typing a name updates the preview too, not just a selection in the list. A relative name is
    // taken from the folder on show; an empty one clears the preview.
    if (auto* edit = findChild<QLineEdit*>("fileNameEdit")) {
      connect(edit, &QLineEdit::textChanged, this, [this](const QString& Name) {
        ShowPreview(Name.isEmpty() ? QString() : directory().absoluteFilePath(Name));
      });
    }
  }

  // The extension for a name typed without one, for each of the name filters.
  void SetSuffixes(const QStringList& Suffixes) {
    suffixes_ = Suffixes;
    // Looks the filter up in nameFilters(), so the name filters must be set before SetSuffixes is
    // called.
    UseSuffixOf(selectedNameFilter());
  }

  void accept() override {
    // The filter may have changed since the last call, and Qt adds the default suffix when it
    // reads the typed name, so this comes before selectedFiles().
    UseSuffixOf(selectedNameFilter());
    const QStringList files = selectedFiles();
    if (pathMustExist_ && !files.isEmpty()) {
      const QFileInfo chosen(files.first());
      // A folder is let through to QFileDialog::accept(). For "/tmp/none/a.bmp" without a folder
      // "/tmp/none", the early return keeps the dialog open after the warning.
      if (!chosen.isDir() && !chosen.absoluteDir().exists()) {
        QMessageBox::warning(this, windowTitle(),
                             QString("The folder \"%1\" does not exist.")
                                 .arg(QDir::toNativeSeparators(chosen.absolutePath())));
        return;
      }
    }
    QFileDialog::accept();
  }

 private:
  void ShowPreview(const QString& Path) {
    QImageReader reader(Path, "bmp");
    const QImage picture = QFileInfo(Path).isFile() ? reader.read() : QImage();
    if (picture.isNull()) {
      preview_->clear();
      return;
    }
    const QSize room = preview_->contentsRect().size();
    // Only a picture too large in some direction is scaled; small ones keep their size. With room
    // for 150 by 150, a 300 by 100 picture is bounded to 150 by 100, which differs from its size,
    // so it is scaled to 150 by 50.
    preview_->setPixmap(QPixmap::fromImage(
        picture.size().boundedTo(room) == picture.size()
            ? picture
            : picture.scaled(room, Qt::KeepAspectRatio, Qt::FastTransformation)));
  }

  void UseSuffixOf(const QString& NameFilter) {
    // An unknown filter gives -1 and so an empty suffix, which adds no extension.
    const qsizetype at = nameFilters().indexOf(NameFilter);
    setDefaultSuffix(at >= 0 && at < suffixes_.size() ? suffixes_[at] : QString());
  }

  bool pathMustExist_;
  QLabel* preview_;
  QStringList suffixes_;
};

// The folder a dialog opens in.
QString StartFolder(const std::string& InitialDir, const std::string& FileName) {
  if (!InitialDir.empty()) return QString::fromStdString(InitialDir);
  if (!FileName.empty()) return QFileInfo(QString::fromStdString(FileName)).absolutePath();
  return QDir::currentPath();
}

// For each entry of a Filter string, the extension that a name typed without one gets while the
// entry is chosen.
QStringList FilterSuffixes(const std::string& Filter, const std::string& DefaultExt) {
  QStringList suffixes;
  for (const FileFilterEntry& entry : ReadFileFilter(Filter, DefaultExt))
    suffixes << QString::fromStdString(entry.Suffix);
  return suffixes;
}

// The dialog's name filters from a Filter string: "Bitmaps (*.bmp)|*.bmp" -> {"Bitmaps (*.bmp)"}.
QStringList ToNameFilters(const std::string& Filter) {
  QStringList filters;
  for (const FileFilterEntry& entry : ReadFileFilter(Filter)) {
    // Qt separates patterns by spaces: "*.bmp;*.dib" becomes "*.bmp *.dib", and the description
    // "Bitmaps" becomes "Bitmaps (*.bmp *.dib)".
    const QString patterns = QString::fromStdString(entry.Patterns).replace(';', ' ');
    const QString description = QString::fromStdString(entry.Description);
    filters << (description.endsWith("(" + patterns + ")") ? description
                                                           : description + " (" + patterns + ")");
  }
  return filters;
}

// Qt's own file dialog, never the desktop's native one, which cannot be driven and may not
// return under some desktops.
void UseOwnDialog(QFileDialog& Dialog, const std::string& Filter) {
  Dialog.setOption(QFileDialog::DontUseNativeDialog);
  const QStringList filters = ToNameFilters(Filter);
  if (!filters.isEmpty()) Dialog.setNameFilters(filters);
}

// The window a dialog opens over: its owner's, when the owner is a control.
QWidget* OwnerWindow(const TComponent* Owner) {
  QWidget* owner = ParentWidgetOf(Owner);
  return owner != nullptr ? owner->window() : nullptr;
}

}  // namespace

TSavePictureDialog::TSavePictureDialog(TComponent* Owner) : TComponent(Owner) {}

bool TSavePictureDialog::Execute() {
  PictureFileDialog dialog(OwnerWindow(Owner()), (Options & ofPathMustExist) != 0);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  // An existing file is accepted without a question, so a true result does not mean that the name
  // is free.
  dialog.setOption(QFileDialog::DontConfirmOverwrite);
  dialog.setSizeGripEnabled((Options & ofEnableSizing) != 0);
  UseOwnDialog(dialog, Filter);
  dialog.SetSuffixes(FilterSuffixes(Filter, DefaultExt));
  dialog.setDirectory(StartFolder(InitialDir, FileName));
  // Only the bare name is selected, so InitialDir wins over the folder in FileName: "/x" and
  // "/a/b.bmp" offer b.bmp in "/x".
  if (!FileName.empty()) dialog.selectFile(QFileInfo(QString::fromStdString(FileName)).fileName());
  if (dialog.exec() != QDialog::Accepted) return false;
  const QStringList chosen = dialog.selectedFiles();
  if (chosen.isEmpty()) return false;
  FileName = chosen.first().toStdString();
  return true;
}

// ---------------------------------------------------------------------------------------------

TOpenDialog::TOpenDialog(TComponent* Owner) : TComponent(Owner) {}

bool TOpenDialog::Execute() {
  QFileDialog dialog(OwnerWindow(Owner()));
  dialog.setWindowTitle(QString::fromStdString(Title));
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setFileMode(QFileDialog::ExistingFile);
  UseOwnDialog(dialog, Filter);
  // FileName only helps to choose the folder here; the file itself is not preselected.
  dialog.setDirectory(StartFolder(InitialDir, FileName));
  if (dialog.exec() != QDialog::Accepted) return false;
  const QStringList chosen = dialog.selectedFiles();
  if (chosen.isEmpty()) return false;
  FileName = chosen.first().toStdString();
  return true;
}

// ---------------------------------------------------------------------------------------------

int MessageDlg(const std::string& Msg, TMsgDlgType, std::initializer_list<TMsgDlgBtn> Buttons,
               int) {
  QMessageBox box(QMessageBox::Critical, "Error", QString::fromStdString(Msg));
  std::vector<std::pair<QPushButton*, int>> results;
  for (TMsgDlgBtn button : Buttons) {
    // Any button other than mbYes is shown as OK and answers mrOk.
    const bool yes = button == mbYes;
    QPushButton* push =
        box.addButton(yes ? "&Yes" : "OK", yes ? QMessageBox::YesRole : QMessageBox::AcceptRole);
    push->setIcon(QIcon());
    results.emplace_back(push, yes ? mrYes : mrOk);
  }
  if (!results.empty()) box.setDefaultButton(results.front().first);
  box.exec();
  // The answer is found by the pointer of the clicked button. With an empty Buttons list Qt adds
  // an OK button of its own, which matches nothing here, and the result is 0.
  for (const auto& [push, result] : results) {
    if (box.clickedButton() == push) return result;
  }
  return 0;
}
