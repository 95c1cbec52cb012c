#include "dismisser/core/warning_rules.h"

#include <array>

#include "shared/platform/ascii_case.h"

namespace trevik {
namespace {

constexpr std::array<std::string_view, 3> kWarningTitles = {
    "Unsafe Removal of Device",
    "不安全的移除裝置",
    "不安全的设备删除",
};

}  // namespace

bool IsWarningTitle(std::string_view title) {
  for (std::string_view warning : kWarningTitles)
    if (EqualIgnoringCase(title, warning)) return true;
  return false;
}

bool IsWarningBox(const TopLevelWindow& window) {
  return window.viewable && window.dialog && window.modal && IsWarningTitle(window.title);
}

CompanionCommand ParseCompanionCommand(const std::vector<std::string>& arguments) {
  const std::string* word = nullptr;
  if (arguments.size() == 1) word = &arguments[0];
  if (arguments.size() == 2) word = &arguments[1];
  if (word && word->size() >= 2 && EqualIgnoringCase(std::string_view(*word).substr(0, 2), "/q"))
    return CompanionCommand::Quit;
  return CompanionCommand::Run;
}

int DismissWarnings(WindowSystem& windows) {
  int pressed = 0;
  for (const TopLevelWindow& window : windows.TopLevelWindows()) {
    if (!IsWarningBox(window)) continue;
    windows.PressDefaultButton(window.id);
    ++pressed;
  }
  return pressed;
}

}  // namespace trevik
