/*
 * A Vendor Data page without controls. Each step does nothing, leaving the page is always allowed,
 * and a command returns a default-constructed outcome.
 */
#include "settings/sheet/settings_page.h"

namespace trevik::settings {
namespace {

class VendorPage : public SettingsPage {
 public:
  VendorPage(const SheetFamily& family, QWidget* parent) : SettingsPage(parent), family_(family) {}
  PageKind Kind() const override { return PageKind::VendorData; }
  QString Title() const override { return QStringLiteral("Vendor Data"); }
  void InitPage() override {}
  void SetActive() override {}
  // Nothing is checked, so the sheet may always move on.
  bool KillActive() override { return true; }
  CommandOutcome StoreForCommand(SheetCommand) override { return {}; }
  void ShowRecord() override {}

 private:
  const SheetFamily& family_;
};

}  // namespace

std::unique_ptr<SettingsPage> MakeVendorPage(const SheetFamily& family, QWidget* parent) {
  return std::make_unique<VendorPage>(family, parent);
}

}  // namespace trevik::settings
