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

// Neither an owner nor the modal mark is asked for: many programs show
// their warning boxes with neither, and a window manager that lets go of a
// closed window late deletes the mark from the window that has the closed
// one's id by then. A window of another type (a tool window, a menu) is no
// box, whatever else it names.
bool MayBeWarningBox(const TopLevelWindow& window) {
  if (!window.viewable) return false;
  return window.type == WindowType::Dialog || (window.type == WindowType::Untyped && window.transient);
}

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

  // The listing's cheap facts first; a title only for a shown dialog.
  const std::vector<TopLevelWindow> listing = windows_.TopLevelWindows();
  std::vector<Judged> shown;
  for (const TopLevelWindow& window : listing) {
    if (!MayBeWarningBox(window)) continue;
    std::string title = windows_.Title(window.id);
    if (IsWarningTitle(title)) shown.push_back({window, std::move(title)});
  }
  const auto find = [](const std::vector<TopLevelWindow>& windows, uint64_t id) -> const TopLevelWindow* {
    for (const TopLevelWindow& window : windows)
      if (window.id == id) return &window;
    return nullptr;
  };
  const auto findBox = [&](uint64_t id) -> const TopLevelWindow* {
    for (const Judged& box : shown)
      if (box.window.id == id) return &box.window;
    return nullptr;
  };

  // Who holds the focus: a box, which then owes it back, or a window the
  // focus may go back to. Nobody (the root, as when a box closed just now)
  // is never where it goes back.
  const uint64_t focus = windows_.FocusedWindow();
  if (focus != 0 && findBox(focus))
    focusOwed_ = true;
  else if (const TopLevelWindow* holder = focus != 0 ? find(listing, focus) : nullptr)
    NoteFocusHolder({holder->id, holder->appearance});

  // Boxes that closed are forgotten, and so is one whose id a new box took.
  for (auto it = boxes_.begin(); it != boxes_.end();) {
    const TopLevelWindow* window = findBox(it->first);
    if (window && window->appearance == it->second.appearance)
      ++it;
    else
      it = boxes_.erase(it);
  }

  for (const Judged& judged : shown) {
    auto [it, added] = boxes_.try_emplace(judged.window.id);
    if (added) it->second.appearance = judged.window.appearance;
    Press(judged, it->second, reports);
  }

  // The burst is over once every box left is one given up on. The focus
  // goes back when nobody holds it (it may still sit on the frame of the
  // box that closed, which the window manager lets go of later). The debt
  // is paid once a look finds the focus on a window that is no box: the
  // one it went back to, or one that someone gave it to meanwhile, where
  // it stays. A window manager that moves the focus to nobody after it
  // went back has it given back again. While a box is still shown (one
  // given up on, which may hold the focus) the debt stays; with nobody
  // left to give it to, it goes.
  const bool waiting = std::any_of(boxes_.begin(), boxes_.end(), [](const auto& box) { return !box.second.leftAlone; });
  if (focusOwed_ && !waiting) {
    if (focus != 0) {
      if (boxes_.empty()) focusOwed_ = false;
    } else if (const uint64_t owner = FocusGoesBackTo(listing); owner == 0) {
      if (boxes_.empty()) focusOwed_ = false;
    } else if (windows_.ReturnFocus(owner)) {
      reports.push_back({LookEvent::FocusReturned, owner, 0});
    }
  }
  return reports;
}

void WarningDismisser::NoteFocusHolder(const ShownWindow& holder) {
  std::erase_if(focusHolders_, [&](const ShownWindow& kept) { return kept.id == holder.id; });
  focusHolders_.push_back(holder);
  if (focusHolders_.size() > kFocusHoldersKept) focusHolders_.erase(focusHolders_.begin());
}

uint64_t WarningDismisser::FocusGoesBackTo(const std::vector<TopLevelWindow>& listing) const {
  for (auto holder = focusHolders_.rbegin(); holder != focusHolders_.rend(); ++holder) {
    if (boxes_.count(holder->id)) continue;
    for (const TopLevelWindow& window : listing)
      if (window.id == holder->id && window.viewable && window.appearance == holder->appearance) return window.id;
  }
  return 0;
}

void WarningDismisser::Press(const Judged& judged, Box& box, std::vector<LookReport>& reports) {
  const uint64_t id = judged.window.id;
  if (box.leftAlone) return;
  const bool pressedLately = box.presses > 0 && looks_ - box.lastPressLook < kLooksBetweenPresses;
  if (pressedLately) return;
  if (box.presses >= kMostPressesPerBox) {
    box.leftAlone = true;
    reports.push_back({LookEvent::LeftAlone, id, box.presses});
    return;
  }
  switch (windows_.PressReturn(judged.window, judged.title)) {
    case PressOutcome::Pressed:
      ++box.presses;
      box.lastPressLook = looks_;
      focusOwed_ = true;
      reports.push_back({LookEvent::Pressed, id, box.presses});
      break;
    case PressOutcome::HeldBack:
      reports.push_back({LookEvent::HeldBack, id, box.presses});
      break;
    case PressOutcome::ReturnTaken:
      reports.push_back({LookEvent::ReturnTaken, id, box.presses});
      break;
    case PressOutcome::Vanished:
      reports.push_back({LookEvent::Vanished, id, box.presses});
      break;
  }
}

}  // namespace trevik
