#pragma once
#include <QApplication>
#include <QSettings>
#include <string>

namespace trevik::test {

// One QApplication for every window test of the binary (offscreen). It
// lives until the process ends: destroying it after Qt's own globals are
// gone at exit would crash.
inline QApplication& Application() {
  static int argc = 1;
  static char name[] = "gui_tests";
  static char* argv[] = {name, nullptr};
  static QApplication* app = new QApplication(argc, argv);
  return *app;
}

// The profile (QSettings) of the window under test lives in `folder`, as
// an INI file, never in the user's own profile.
inline void UseProfileIn(const std::string& folder) {
  QCoreApplication::setOrganizationName("Local AppWizard-Generated Applications");
  QCoreApplication::setApplicationName("Trevik");
  QSettings::setDefaultFormat(QSettings::IniFormat);
  QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, QString::fromStdString(folder));
}

}  // namespace trevik::test
