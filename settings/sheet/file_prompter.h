#pragma once
// Every file and folder the settings sheet asks for goes through this
// interface, so that tests can script the answers.
#include <QString>

#include <optional>
#include <string>

class QWidget;

namespace trevik::settings {

struct FileRequest {
  QString title;
  QString filter;         // "EEP Files (*.eep)"
  QString defaultSuffix;  // "eep"
};

class FilePrompter {
 public:
  virtual ~FilePrompter() = default;
  // nullopt when the operator cancelled.
  virtual std::optional<std::string> OpenFile(QWidget* parent, const FileRequest& request) = 0;
  // Asks before replacing an existing file.
  virtual std::optional<std::string> SaveFile(QWidget* parent, const FileRequest& request) = 0;
  virtual std::optional<std::string> Folder(QWidget* parent, const QString& title) = 0;
};

// The prompter over the toolkit's file dialogs.
class DialogFilePrompter : public FilePrompter {
 public:
  std::optional<std::string> OpenFile(QWidget* parent, const FileRequest& request) override;
  std::optional<std::string> SaveFile(QWidget* parent, const FileRequest& request) override;
  std::optional<std::string> Folder(QWidget* parent, const QString& title) override;
};

inline const FileRequest kEepFileRequest{"", "EEP Files (*.eep)", "eep"};
inline const FileRequest kIsoFileRequest{"", "ISO Files (*.iso)", "iso"};

}  // namespace trevik::settings
