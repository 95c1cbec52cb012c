#pragma once
// Window-test helpers: a prompter that answers from a script, a hook that
// acts on the next modal dialog, and an offscreen application with a
// profile of its own.
#include <QApplication>
#include <QTimer>

#include <deque>
#include <functional>
#include <optional>
#include <string>

#include "settings/sheet/file_prompter.h"

namespace trevik::test {

// The application of the window tests; its profile lives in a temporary
// folder.
QApplication& SheetApplication();

class ScriptedPrompter : public settings::FilePrompter {
 public:
  // nullopt answers as a cancelled dialog.
  std::deque<std::optional<std::string>> files, folders;
  int asked = 0;
  std::optional<std::string> OpenFile(QWidget*, const settings::FileRequest&) override { return Next(files); }
  std::optional<std::string> SaveFile(QWidget*, const settings::FileRequest&) override { return Next(files); }
  std::optional<std::string> Folder(QWidget*, const QString&) override { return Next(folders); }

 private:
  std::optional<std::string> Next(std::deque<std::optional<std::string>>& answers) {
    ++asked;
    if (answers.empty()) return std::nullopt;
    auto answer = answers.front();
    answers.pop_front();
    return answer;
  }
};

// Runs `act` on the next modal dialog of type T as soon as it is shown.
template <class T>
void WhenModal(std::function<void(T*)> act) {
  auto* timer = new QTimer;
  QObject::connect(timer, &QTimer::timeout, [timer, act] {
    if (auto* dialog = qobject_cast<T*>(QApplication::activeModalWidget())) {
      timer->stop();
      timer->deleteLater();
      act(dialog);
    }
  });
  timer->start(5);
}

// Saves a grab of `widget` when TREVIK_SCREENSHOTS names a folder.
void Screenshot(QWidget* widget, const std::string& name);

}  // namespace trevik::test
