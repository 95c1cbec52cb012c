#include "dismisser/core/warning_rules.h"

#include <algorithm>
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

bool MayBeWarningBox(const TopLevelWindow& window) { return window.viewable && window.dialog && window.modal; }

CompanionCommand ParseCompanionCommand(const std::vector<std::string>& arguments) {
  const std::string* word = nullptr;
  if (arguments.size() == 1) word = &arguments[0];
  if (arguments.size() == 2) word = &arguments[1];
  if (word && word->size() >= 2 && EqualIgnoringCase(std::string_view(*word).substr(0, 2), "/q"))
    return CompanionCommand::Quit;
  return CompanionCommand::Run;
}

std::vector<LookReport> WarningDismisser::Look() {
  ++looks_;
  std::vector<LookReport> reports;

  // The listing's cheap facts first; a title only for a shown modal dialog.
  std::vector<uint64_t> shown;
  for (const TopLevelWindow& window : windows_.TopLevelWindows())
    if (MayBeWarningBox(window) && IsWarningTitle(windows_.Title(window.id))) shown.push_back(window.id);

  // Boxes that closed: forget them, and give the focus back to the window
  // that had it before the first press when it fell to nobody.
  for (auto it = boxes_.begin(); it != boxes_.end();) {
    if (std::find(shown.begin(), shown.end(), it->first) != shown.end()) {
      ++it;
      continue;
    }
    const Box& gone = it->second;
    if (gone.presses > 0 && gone.focusBefore != 0 && windows_.ReturnFocus(gone.focusBefore))
      reports.push_back({LookEvent::FocusReturned, gone.focusBefore, 0});
    it = boxes_.erase(it);
  }

  // Where the focus is while no box has it: where it goes back to.
  const uint64_t focus = windows_.FocusedWindow();
  if (std::find(shown.begin(), shown.end(), focus) == shown.end()) focusBeforeBoxes_ = focus;

  for (uint64_t id : shown) {
    Box& box = boxes_[id];
    if (box.leftAlone) continue;
    const bool pressedLately = box.presses > 0 && looks_ - box.lastPressLook < kLooksBetweenPresses;
    if (pressedLately) continue;
    if (box.presses >= kMostPressesPerBox) {
      box.leftAlone = true;
      reports.push_back({LookEvent::LeftAlone, id, box.presses});
      continue;
    }
    switch (windows_.PressReturn(id)) {
      case PressOutcome::Pressed:
        if (box.presses == 0) box.focusBefore = focusBeforeBoxes_;
        ++box.presses;
        box.lastPressLook = looks_;
        reports.push_back({LookEvent::Pressed, id, box.presses});
        break;
      case PressOutcome::HeldBack:
        reports.push_back({LookEvent::HeldBack, id, box.presses});
        break;
      case PressOutcome::Vanished:
        reports.push_back({LookEvent::Vanished, id, box.presses});
        break;
    }
  }
  return reports;
}

}  // namespace trevik
