#include "settings/sheet/file_prompter.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QLineEdit>
#include <QMessageBox>
#include <QSplitter>
#include <QTreeView>

#include <algorithm>

#include "shared/window_fit/window_fit.h"

namespace trevik::settings {
namespace {

std::optional<std::string> Chosen(const QString& path) {
  if (path.isEmpty()) return std::nullopt;
  return path.toStdString();
}

// The toolkit's own dialog reads a typed name holding double quotes as a
// list of quoted names ("a" "b") and would save to one of them: a save
// takes such a name whole, in the folder shown, and asks before replacing
// the file it names.
class SaveNameDialog : public QFileDialog {
 public:
  using QFileDialog::QFileDialog;
  std::optional<QString> typedPath;

  void accept() override {
    const auto* edit = findChild<QLineEdit*>("fileNameEdit");
    if (acceptMode() != AcceptSave || !edit || !edit->text().contains('"')) return QFileDialog::accept();
    QString path = directory().absoluteFilePath(edit->text());
    if (QFileInfo(path).suffix().isEmpty() && !defaultSuffix().isEmpty()) path += '.' + defaultSuffix();
    if (QFileInfo::exists(path) &&
        QMessageBox::warning(this, windowTitle(),
                             QString("%1 already exists.\nDo you want to replace it?").arg(QFileInfo(path).fileName()),
                             QMessageBox::Yes | QMessageBox::No, QMessageBox::No) != QMessageBox::Yes)
      return;
    typedPath = path;
    QDialog::accept();
  }
};

// The size the dialog opens at where the screen has room for it: its
// folder list, and beside it the file list with its name, size, type and
// date columns.
constexpr QSize kDialogSize(900, 560);
constexpr int kSidebarWidth = 150;

// The toolkit's dialog opens with columns too narrow to read a size or a
// type ("764…tes"). It opens as large as the screen lets it, up to
// kDialogSize, with a narrow folder list; each time a folder's entries
// arrive, the size, type and date columns take the width of what they
// show, and the name column what is left of the view, or its names' width
// when that is less.
void OpenReadable(QFileDialog& dialog) {
  dialog.resize(kDialogSize.boundedTo(RoomOnScreen(&dialog)));
  if (auto* splitter = dialog.findChild<QSplitter*>("splitter"); splitter && splitter->count() == 2)
    splitter->setSizes({kSidebarWidth, dialog.width() - kSidebarWidth});
  auto* view = dialog.findChild<QTreeView*>("treeView");
  auto* model = dialog.findChild<QFileSystemModel*>();
  if (!view || !model) return;
  QObject::connect(model, &QFileSystemModel::directoryLoaded, view, [view] {
    QHeaderView* header = view->header();
    int others = 0;
    for (int column = 0; column < header->count(); ++column) {
      view->resizeColumnToContents(column);
      if (column > 0) others += header->sectionSize(column);
    }
    const int room = view->viewport()->width() - others;
    header->resizeSection(0, std::max(std::min(header->sectionSize(0), room), header->minimumSectionSize()));
  });
}

std::optional<std::string> RunFileDialog(QWidget* parent, const FileRequest& request, bool save) {
  SaveNameDialog dialog(parent, request.title, QString(), request.filter);
  dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
  dialog.setDefaultSuffix(request.defaultSuffix);
  OpenReadable(dialog);
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  if (dialog.typedPath) return Chosen(*dialog.typedPath);
  if (dialog.selectedFiles().isEmpty()) return std::nullopt;
  return Chosen(dialog.selectedFiles().constLast());
}

}  // namespace

std::optional<std::string> DialogFilePrompter::OpenFile(QWidget* parent, const FileRequest& request) {
  return RunFileDialog(parent, request, false);
}

std::optional<std::string> DialogFilePrompter::SaveFile(QWidget* parent, const FileRequest& request) {
  return RunFileDialog(parent, request, true);
}

std::optional<std::string> DialogFilePrompter::Folder(QWidget*, const QString& title) {
  return Chosen(QFileDialog::getExistingDirectory(nullptr, title));
}

}  // namespace trevik::settings
