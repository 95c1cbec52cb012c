#include "settings/sheet/file_prompter.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>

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

std::optional<std::string> RunFileDialog(QWidget* parent, const FileRequest& request, bool save) {
  SaveNameDialog dialog(parent, request.title, QString(), request.filter);
  dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
  dialog.setDefaultSuffix(request.defaultSuffix);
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
