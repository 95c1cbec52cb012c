/*
 * A Composite Devices page without controls. Each step does nothing, leaving the page is always
 * allowed, and a command returns a default-constructed outcome.
 */
#include "settings/sheet/settings_page.h"

namespace trevik::settings {
namespace {

class HubPage : public SettingsPage {
 public:
  HubPage(const SheetFamily& family, QWidget* parent) : SettingsPage(parent), family_(family) {}
  PageKind Kind() const override { return PageKind::CompositeDevices; }
  QString Title() const override { return QStringLiteral("Composite Devices"); }
  // There is nothing to load, show or read back.
  void InitPage() override {}
  void SetActive() override {}
  bool KillActive() override { return true; }
  CommandOutcome StoreForCommand(SheetCommand) override { return {}; }
  void ShowRecord() override {}

 private:
  const SheetFamily& family_;
};

}  // namespace

std::unique_ptr<SettingsPage> MakeHubPage(const SheetFamily& family, QWidget* parent) {
  return std::make_unique<HubPage>(family, parent);
}

}  // namespace trevik::settings
