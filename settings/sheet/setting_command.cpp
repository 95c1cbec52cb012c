/*
 * Opens the family chooser modally, with a file prompter that uses file dialogs, the caller's
 * title callback, and the desktop-shortcut offer to run after a Save as writes a file.
 */
#include "settings/sheet/setting_command.h"

#include "settings/sheet/file_prompter.h"
#include "settings/sheet/property_sheet.h"
#include "settings/sheet/shortcut_dialogs.h"

namespace trevik::settings {

void RunSettingChooser(QWidget* parent, std::function<void()> documentTitleChanged) {
  // Lives on this stack through the chooser's `exec`, and so outlasts every sheet that borrows it.
  DialogFilePrompter prompter;
  SheetHooks hooks{.documentTitleChanged = std::move(documentTitleChanged), .offerShortcut = OfferDesktopShortcut};
  CSelectDeviceDlg chooser(prompter, FamilyPageMaker(), std::move(hooks), parent);
  chooser.exec();
}

}  // namespace trevik::settings
