#include "settings/sheet/file_prompter.h"

#include <QFileDialog>

namespace trevik::settings {
namespace {

std::optional<std::string> Chosen(const QString& path) {
  if (path.isEmpty()) return std::nullopt;
  return path.toStdString();
}

std::optional<std::string> RunFileDialog(QWidget* parent, const FileRequest& request, bool save) {
  QFileDialog dialog(parent, request.title, QString(), request.filter);
  dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
  dialog.setDefaultSuffix(request.defaultSuffix);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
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
