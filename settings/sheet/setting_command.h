#pragma once
// The console's "Setting" command: the family chooser and its sheet.
#include <functional>

class QWidget;

namespace trevik::settings {

// Runs the chooser modally; `documentTitleChanged` runs after a Load made
// another file a family's current one.
void RunSettingChooser(QWidget* parent, std::function<void()> documentTitleChanged);

}  // namespace trevik::settings
