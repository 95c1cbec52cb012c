/*
 * Gives the sheet a page maker that builds one page per page kind for a family; only the partition
 * page gets the file prompter.
 */
#include "settings/sheet/property_sheet.h"

namespace trevik::settings {

PageMaker FamilyPageMaker() {
  return [](PageKind kind, const SheetFamily& family, FilePrompter& prompter,
            QWidget* parent) -> std::unique_ptr<SettingsPage> {
    switch (kind) {
      case PageKind::VendorData:
        return MakeVendorPage(family, parent);
      case PageKind::TestSetting:
        return MakeTestPage(family, parent);
      case PageKind::PartitionSetting:
        return MakePartitionPage(family, prompter, parent);
      case PageKind::CompositeDevices:
        return MakeHubPage(family, parent);
    }
    // Reached only for a kind outside the four cases above, and then no page is made.
    return nullptr;
  };
}

}  // namespace trevik::settings
