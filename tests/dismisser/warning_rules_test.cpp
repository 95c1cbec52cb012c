#include "dismisser/core/warning_rules.h"

#include <gtest/gtest.h>

namespace trevik {
namespace {

struct TitleCase {
  const char* title;
  bool warning;
};

TEST(WarningTitle, AsciiLettersFoldOthersCompareAsWritten) {
  const TitleCase cases[] = {
      {"Unsafe Removal of Device", true},
      {"unsafe removal of device", true},
      {"UNSAFE REMOVAL OF DEVICE", true},
      {"不安全的移除裝置", true},
      {"不安全的设备删除", true},
      {"Unsafe Removal of Device ", false},
      {"Unsafe Removal of Devic", false},
      {"Unsafe Removal", false},
      {"不安全的移除装置", false},  // a simplified character in the traditional title
      {"", false},
  };
  for (const TitleCase& c : cases) EXPECT_EQ(IsWarningTitle(c.title), c.warning) << c.title;
}

TEST(WarningBox, NeedsAViewableModalDialog) {
  const TopLevelWindow box{1, "Unsafe Removal of Device", true, true, true};
  EXPECT_TRUE(IsWarningBox(box));
  TopLevelWindow hidden = box, modeless = box, plain = box, other = box;
  hidden.viewable = false;
  modeless.modal = false;
  plain.dialog = false;
  other.title = "Copying";
  for (const TopLevelWindow& window : {hidden, modeless, plain, other}) EXPECT_FALSE(IsWarningBox(window));
}

struct CommandCase {
  std::vector<std::string> arguments;
  CompanionCommand command;
};

TEST(CompanionCommandLine, QuitIsSlashQAloneOrSecondOfTwo) {
  const CommandCase cases[] = {
      {{}, CompanionCommand::Run},
      {{"/q"}, CompanionCommand::Quit},
      {{"/Q"}, CompanionCommand::Quit},
      {{"/quit"}, CompanionCommand::Quit},
      {{"/x"}, CompanionCommand::Run},
      {{"/"}, CompanionCommand::Run},
      {{"q"}, CompanionCommand::Run},
      {{"-q"}, CompanionCommand::Run},
      {{"first", "/q"}, CompanionCommand::Quit},
      {{"/q", "second"}, CompanionCommand::Run},
      {{"a", "b", "/q"}, CompanionCommand::Run},
  };
  for (const CommandCase& c : cases)
    EXPECT_EQ(ParseCompanionCommand(c.arguments), c.command) << ::testing::PrintToString(c.arguments);
}

class ListedWindows : public WindowSystem {
 public:
  std::vector<TopLevelWindow> windows;
  std::vector<uint64_t> pressed;
  std::vector<TopLevelWindow> TopLevelWindows() override { return windows; }
  void PressDefaultButton(uint64_t id) override { pressed.push_back(id); }
};

TEST(DismissWarnings, PressesEveryWarningBoxOnce) {
  ListedWindows desktop;
  desktop.windows = {
      {1, "Unsafe Removal of Device", true, true, true},
      {2, "Unsafe Removal of Device", true, true, false},
      {3, "Editor", true, false, false},
      {4, "不安全的设备删除", true, true, true},
  };
  EXPECT_EQ(DismissWarnings(desktop), 2);
  EXPECT_EQ(desktop.pressed, (std::vector<uint64_t>{1, 4}));
}

}  // namespace
}  // namespace trevik
