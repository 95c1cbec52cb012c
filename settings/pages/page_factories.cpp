// The factories of the vendor data, test setting and composite devices
// pages: each is the one page window over its family's model.
#include "settings/model/hub_page_model.h"
#include "settings/model/test_page_model.h"
#include "settings/model/vendor_page_model.h"
#include "settings/pages/model_page.h"

namespace trevik::settings {

std::unique_ptr<SettingsPage> MakeVendorPage(const SheetFamily& family, QWidget* parent) {
  const ParamFamily& p = family.params;
  return std::make_unique<ModelPage>(MakeVendorModel(p.chipFamily, p.record, p.useDefaults), parent);
}

std::unique_ptr<SettingsPage> MakeTestPage(const SheetFamily& family, QWidget* parent) {
  const ParamFamily& p = family.params;
  return std::make_unique<ModelPage>(MakeTestModel(p.chipFamily, p.record, p.useDefaults), parent);
}

std::unique_ptr<SettingsPage> MakeHubPage(const SheetFamily& family, QWidget* parent) {
  const ParamFamily& p = family.params;
  return std::make_unique<ModelPage>(MakeHubModel(p.record, p.useDefaults), parent);
}

}  // namespace trevik::settings
