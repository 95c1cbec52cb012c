// The desktop launcher of a saved parameter file whose name holds
// characters that the Desktop Entry format escapes: checked by
// desktop-file-validate, and launched by gio, whose Exec parser must hand
// the program the saved file's path byte for byte.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <thread>

#include "settings/model/desktop_shortcut.h"
#include "tests/sheet/sheet_test_files.h"
#include "tests/support/test_support.h"

namespace trevik::settings {
namespace {

struct ToolRun {
  int status = -1;
  std::string output;
};

ToolRun RunTool(const std::string& command) {
  ToolRun run;
  FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
  if (!pipe) return run;
  char buffer[512];
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) run.output.append(buffer, n);
  run.status = ::pclose(pipe);
  return run;
}

int ExecLines(const std::string& text) {
  int lines = 0;
  for (size_t at = 0; (at = text.find("\nExec=", at)) != std::string::npos; ++at) ++lines;
  return lines;
}

struct LauncherCase {
  const char* name;
  std::string savedFile;
};

void PrintTo(const LauncherCase& c, std::ostream* os) { *os << c.name; }

class LauncherTest : public ::testing::TestWithParam<LauncherCase> {
 protected:
  test::CapturedOutput output;
  test::TempFolder folder;
};

TEST_P(LauncherTest, ValidatesAndHandsTheProgramTheSavedFile) {
  // The program: a script in a folder with a blank that writes its first
  // argument beside itself (renamed into place once written whole).
  const std::string programFolder = folder.File("t rev");
  std::filesystem::create_directory(programFolder);
  const std::string program = programFolder + "/trevik";
  test::WriteText(program, "#!/bin/sh\nprintf '%s' \"$1\" > \"$0.tmp\" && mv \"$0.tmp\" \"$0.arg\"\n");
  ASSERT_EQ(::chmod(program.c_str(), 0755), 0);
  const std::string desktop = folder.File("Desktop");

  ASSERT_TRUE(CreateDesktopShortcut(desktop, "Line 1", "first line\nsecond\tline", program, GetParam().savedFile));
  const std::string launcher = desktop + "/Line 1.desktop";
  EXPECT_EQ(ExecLines(test::ReadText(launcher)), 1);
  const ToolRun validated = RunTool("desktop-file-validate '" + launcher + "'");
  EXPECT_EQ(validated.status, 0) << validated.output;
  EXPECT_EQ(validated.output, "");

  const ToolRun launched = RunTool("env -u DISPLAY -u DBUS_SESSION_BUS_ADDRESS gio launch '" + launcher + "'");
  ASSERT_EQ(launched.status, 0) << launched.output;
  const std::string recorded = program + ".arg";
  for (int i = 0; i < 200 && !std::filesystem::exists(recorded); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  EXPECT_EQ(test::ReadText(recorded), GetParam().savedFile);
  EXPECT_TRUE(output.messages.empty());
}

INSTANTIATE_TEST_SUITE_P(
    SavedFileNames, LauncherTest,
    ::testing::Values(LauncherCase{"PlantedExecLine", "/data/line 1\nExec=/bin/sh -c 'touch planted'\n.eep"},
                      LauncherCase{"TabAndCarriageReturn", "/data/a\tb\rc.eep"},
                      LauncherCase{"ShellAndFieldCodeCharacters", "/data/$HOME `id` \"q\" 'q' back\\slash 100%f ;&|<>~*?#().eep"},
                      LauncherCase{"NonAscii", "/data/Pr\xc3\xbc" "fung.eep"}),
    [](const ::testing::TestParamInfo<LauncherCase>& info) { return std::string(info.param.name); });

// A control character that no escape expresses, in the saved file's path
// or the description, and any control character in the name (it is the
// launcher's file name too) make no launcher.
TEST(DesktopLauncher, ControlCharactersNoEscapeExpressesAreRefused) {
  test::CapturedOutput output;
  test::TempFolder desktop;
  EXPECT_FALSE(CreateDesktopShortcut(desktop.path(), "Line 1", "", "/p/trevik", "/data/a\x01" "b.eep"));
  EXPECT_FALSE(CreateDesktopShortcut(desktop.path(), "Line 1", "bell\x07", "/p/trevik", "/data/b.eep"));
  EXPECT_FALSE(CreateDesktopShortcut(desktop.path(), "Line\n1", "", "/p/trevik", "/data/b.eep"));
  EXPECT_NE(ShortcutNameRefusal("Tab\tname"), "");
  EXPECT_NE(ShortcutNameRefusal("Del\x7f"), "");
  EXPECT_EQ(output.messages.size(), 3u);
  EXPECT_TRUE(std::filesystem::is_empty(desktop.path()));
}

// A refusal names the box and the character that it cannot take.
TEST(DesktopLauncher, ARefusalNamesTheBoxAndTheCharacter) {
  const struct {
    const char* name;
    const char* description;
    const char* savedFile;
    const char* message;
  } cases[] = {
      {"a/b", "", "/data/b.eep",
       "Name: the shortcut name holds '/', which the name of a file on the desktop cannot hold, please choose another."},
      {"Tab\tname", "", "/data/b.eep",
       "Name: the shortcut name holds a tab, which the name of a file on the desktop cannot hold, please choose another."},
      {"Del\x7f", "", "/data/b.eep",
       "Name: the shortcut name holds U+007F, which the name of a file on the desktop cannot hold, please choose another."},
      {"..", "", "/data/b.eep", "Name: the shortcut name may not be \".\" or \"..\", please choose another."},
      {"Line 1", "bell\x07", "/data/b.eep",
       "Description: holds U+0007, which a desktop launcher cannot hold; the shortcut is not made."},
      {"Line 1", "", "/data/a\x01" "b.eep",
       "The saved file's path: holds U+0001, which a desktop launcher cannot hold; the shortcut is not made."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    test::CapturedOutput output;
    test::TempFolder desktop;
    EXPECT_FALSE(CreateDesktopShortcut(desktop.path(), c.name, c.description, "/p/trevik", c.savedFile));
    EXPECT_EQ(output.messages, std::vector<std::string>{c.message});
    EXPECT_TRUE(std::filesystem::is_empty(desktop.path()));
  }
}

}  // namespace
}  // namespace trevik::settings
