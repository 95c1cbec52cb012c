// Shows every page of every family's sheet in turn and saves a picture of
// each into the folder given as the argument, named family-index.png. The
// pages show their built-in defaults, as after a start without files.
#include <QApplication>
#include <QDir>

#include <cstdio>
#include <cstring>

#include "settings/sheet/file_prompter.h"
#include "settings/sheet/flat_tab_ctrl.h"
#include "settings/sheet/property_sheet.h"

int main(int argc, char** argv) {
  using namespace trevik;
  using namespace trevik::settings;
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
    return 2;
  }
  QApplication app(argc, argv);
  QDir().mkpath(argv[1]);
  DialogFilePrompter prompter;
  for (const SheetFamily& family : SheetFamilies()) {
    std::memset(&family.params.record, 0, sizeof family.params.record);
    family.params.useDefaults = true;
    family.params.path = "/work/eep/" + std::string(family.params.defaultName);
    CQZTabDemoPropSheet sheet(family, prompter, FamilyPageMaker(), SheetHooks{});
    sheet.show();
    for (int tab = 0; tab < sheet.PageCount(); ++tab) {
      sheet.TabBar()->setCurrentIndex(tab);
      app.processEvents();
      QString name = QString("%1/%2-%3.png").arg(argv[1]).arg(family.number).arg(tab);
      if (!sheet.grab().save(name)) return 1;
    }
  }
  return 0;
}
