#include "settings/sheet/setting_command.h"

#include "settings/sheet/file_prompter.h"
#include "settings/sheet/property_sheet.h"
#include "settings/sheet/shortcut_dialogs.h"

namespace trevik::settings {

void RunSettingChooser(QWidget* parent, std::function<void()> documentTitleChanged) {
  DialogFilePrompter prompter;
  CSelectDeviceDlg chooser(prompter, FamilyPageMaker(), {std::move(documentTitleChanged), OfferDesktopShortcut},
                           parent);
  chooser.exec();
}

}  // namespace trevik::settings
