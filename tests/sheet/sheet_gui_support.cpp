#include "tests/sheet/sheet_gui_support.h"

#include <QDir>
#include <QWidget>

#include <cstdlib>

#include "tests/support/test_support.h"

namespace trevik::test {

QApplication& SheetApplication() {
  // The profile folder is removed when the process ends; the application
  // is never destroyed, since Qt's own globals are gone by then.
  static TempFolder profile;
  static int argc = 1;
  static char name[] = "sheet_gui_tests";
  static char* argv[] = {name, nullptr};
  static QApplication* app = [] {
    ::setenv("XDG_CONFIG_HOME", profile.path().c_str(), 1);
    auto* a = new QApplication(argc, argv);
    QApplication::setOrganizationName("Local AppWizard-Generated Applications");
    QApplication::setApplicationName("Trevik");
    return a;
  }();
  return *app;
}

void Screenshot(QWidget* widget, const std::string& name) {
  const char* folder = std::getenv("TREVIK_SCREENSHOTS");
  if (!folder) return;
  QDir().mkpath(folder);
  widget->grab().save(QString::fromStdString(std::string(folder) + "/" + name + ".png"));
}

}  // namespace trevik::test
