/*
 * A Test Setting page without controls. Each step does nothing, leaving the page is always
 * allowed, and a command returns a default-constructed outcome.
 */
#include "settings/sheet/settings_page.h"

namespace trevik::settings {
namespace {

class TestPage : public SettingsPage {
 public:
  TestPage(const SheetFamily& family, QWidget* parent) : SettingsPage(parent), family_(family) {}
  PageKind Kind() const override { return PageKind::TestSetting; }
  QString Title() const override { return QStringLiteral("Test Setting"); }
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

std::unique_ptr<SettingsPage> MakeTestPage(const SheetFamily& family, QWidget* parent) {
  return std::make_unique<TestPage>(family, parent);
}

}  // namespace trevik::settings
