// Shows every page of every family's sheet in turn and saves a picture of
// each into the folder given as the argument: family-index-d.png with the
// built-in defaults (a start without files), family-index-r.png over a
// record in the custom serial mode with the hub disabled and the locked
// controls unlocked.
#include <QApplication>
#include <QDir>

#include <cstdio>
#include <cstring>

#include "settings/sheet/file_prompter.h"
#include "settings/sheet/flat_tab_ctrl.h"
#include "settings/sheet/property_sheet.h"

namespace {

using namespace trevik;
using namespace trevik::settings;

void FillRecord(DeviceParamRecord& r) {
  std::memset(&r, 0, sizeof r);
  SetFieldText(r.VID, "0B3E", ' ');
  SetFieldText(r.PID, "1234", ' ');
  SetFieldText(r.VendorName, "Maker", ' ');
  SetFieldText(r.ProductName, "Flash Disk", ' ');
  SetFieldText(r.Revision, "1.10", ' ');
  SetFieldText(r.StartSerial, "0000000000ABCD", '\0');
  SetFieldText(r.iManufacturer, "Maker Inc.", '\0');
  r.DisSN = '4';
  r.RW = 20;
  r.Tolerance = 30;
  r.SNInterval = 2;
  r.HubEnable = '0';
  r.Pub1Option = '1';
  r.Pub1Blk = 0xFFFF;
}

bool SaveSheet(const SheetFamily& family, QApplication& app, const QString& folder, bool defaults) {
  DialogFilePrompter prompter;
  CQZTabDemoPropSheet sheet(family, prompter, FamilyPageMaker(), SheetHooks{});
  sheet.show();
  for (int tab = 0; tab < sheet.PageCount(); ++tab) {
    sheet.TabBar()->setCurrentIndex(tab);
    if (!defaults)
      for (QWidget* control : sheet.Page(tab)->GestureControls()) control->setEnabled(true);
    app.processEvents();
    QString name = QString("%1/%2-%3-%4.png").arg(folder).arg(family.number).arg(tab).arg(defaults ? 'd' : 'r');
    if (!sheet.grab().save(name)) return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
    return 2;
  }
  QApplication app(argc, argv);
  QString folder = argv[1];
  QDir().mkpath(folder);
  for (const SheetFamily& family : SheetFamilies()) {
    family.params.path = "/work/eep/" + std::string(family.params.defaultName);
    for (bool defaults : {true, false}) {
      FillRecord(family.params.record);
      family.params.useDefaults = defaults;
      if (!SaveSheet(family, app, folder, defaults)) return 1;
    }
  }
  return 0;
}
