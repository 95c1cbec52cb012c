#pragma once
#include <QApplication>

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

}  // namespace trevik::test
