#pragma once
// Which windows are removal warnings, and what a command line asks for.
#include <string>
#include <string_view>
#include <vector>

#include "dismisser/core/window_system.h"

namespace trevik {

// The warning titles: English, Traditional and Simplified Chinese. ASCII
// letters compare without regard to case; everything else as written.
bool IsWarningTitle(std::string_view title);

// A viewable modal dialog with a warning title.
bool IsWarningBox(const TopLevelWindow& window);

enum class CompanionCommand { Run, Quit };

// `arguments` exclude the program's name. "/q" (its first two characters,
// without regard to case, so "/Q" and "/quit" count) as the only argument,
// or as the second of exactly two, asks to quit.
CompanionCommand ParseCompanionCommand(const std::vector<std::string>& arguments);

// One look at the top-level windows: presses the default button of every
// warning box. Returns how many were pressed.
int DismissWarnings(WindowSystem& windows);

}  // namespace trevik
