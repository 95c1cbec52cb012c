// The flat up-down state, the desktop launcher and the checks before a CD
// image build.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "settings/model/desktop_shortcut.h"
#include "settings/model/flat_spin_state.h"
#include "settings/model/iso_build_job.h"
#include "tests/sheet/sheet_test_files.h"
#include "tests/support/test_support.h"

namespace trevik::settings {
namespace {

// ReadControlState takes the two bounds and a position. A first bound above the second marks the
// range reversed, while Lower and Upper still report the sorted bounds. The out-of-range position
// 20 ends at 0, so Limit reports kLower.
TEST(FlatSpinState, RangeReversalClampAndLimits) {
  CFlatSpinButtonCtrl spin;
  spin.ReadControlState(10, 0, 20);  // reversed, position outside
  EXPECT_TRUE(spin.Reversed());
  EXPECT_EQ(spin.Lower(), 0);
  EXPECT_EQ(spin.Upper(), 10);
  EXPECT_EQ(spin.Position(), 0);
  EXPECT_EQ(spin.Limit(), SpinLimit::kLower);
  EXPECT_TRUE(spin.IncreaseDisabled());  // reversed: the other half

  spin.ReadControlState(0, 10, 5);
  EXPECT_FALSE(spin.Reversed());
  // DeltaPos takes the current position and a step. A step that leaves the position where it was
  // returns false and leaves the state as it is.
  EXPECT_FALSE(spin.DeltaPos(5, 0));  // no change: refused
  EXPECT_TRUE(spin.DeltaPos(5, 1));
  EXPECT_TRUE(spin.ArrowPressed());
  EXPECT_EQ(spin.Limit(), SpinLimit::kInside);
  // 6 + 100 = 106 is clamped to 10. Reaching a bound sets Limit to kUpper and clears ArrowPressed.
  EXPECT_TRUE(spin.DeltaPos(6, 100));  // clamped to the upper bound
  EXPECT_EQ(spin.Position(), 10);
  EXPECT_EQ(spin.Limit(), SpinLimit::kUpper);
  EXPECT_FALSE(spin.ArrowPressed());
  EXPECT_TRUE(spin.IncreaseDisabled());
  // From 10, a step of 1 clamps back to 10, so nothing changes and the call is refused.
  EXPECT_FALSE(spin.DeltaPos(10, 1));

  // With equal bounds Limit is kBoth, yet neither arrow is reported disabled.
  spin.ReadControlState(3, 3, 3);
  EXPECT_EQ(spin.Limit(), SpinLimit::kBoth);
  EXPECT_FALSE(spin.IncreaseDisabled() || spin.DecreaseDisabled());
}

// An empty refusal text means the name is accepted. Slashes and names made only of "." or ".." are
// refused; "...x" shows that leading dots alone are allowed.
TEST(DesktopShortcut, NameRules) {
  EXPECT_NE(ShortcutNameRefusal(""), "");
  EXPECT_NE(ShortcutNameRefusal("a/b"), "");
  EXPECT_NE(ShortcutNameRefusal("../x"), "");
  EXPECT_NE(ShortcutNameRefusal("."), "");
  EXPECT_NE(ShortcutNameRefusal(".."), "");
  EXPECT_EQ(ShortcutNameRefusal("Line 1"), "");
  EXPECT_EQ(ShortcutNameRefusal("...x"), "");
}

TEST(DesktopShortcut, ExecArgumentEscapes) {
  EXPECT_EQ(ExecArgument("/opt/trevik/trevik"), "\"/opt/trevik/trevik\"");
  // Each argument is quoted, and '%' is doubled.
  EXPECT_EQ(ExecArgument("/a b/100%.eep"), "\"/a b/100%%.eep\"");
  // '$' and '"' escaped by a backslash, which the value escapes again.
  EXPECT_EQ(ExecArgument("x$\"y"), "\"x\\\\$\\\\\"y\"");
  // A single backslash becomes four: it is escaped once inside the quotes and again in the value.
  EXPECT_EQ(ExecArgument("c:\\d"), "\"c:\\\\\\\\d\"");
}

TEST(DesktopShortcut, WritesAndReplacesTheLauncher) {
  test::CapturedOutput output;
  test::TempFolder desktop;
  // Path= is the program's own folder, kept with its blank unquoted.
  ASSERT_TRUE(CreateDesktopShortcut(desktop.path(), "Line 1", "first line", "/opt/t rev/trevik", "/data/a b.eep"));
  const std::string path = desktop.File("Line 1.desktop");
  EXPECT_EQ(test::ReadText(path),
            "[Desktop Entry]\nType=Application\nVersion=1.0\nName=Line 1\nComment=first line\n"
            "Exec=\"/opt/t rev/trevik\" \"/data/a b.eep\"\nPath=/opt/t rev\nTerminal=false\n");
  // The launcher is left executable, mode 0755.
  struct stat info {};
  ASSERT_EQ(::stat(path.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0755u);
  // A second call with the same name rewrites the same file.
  ASSERT_TRUE(CreateDesktopShortcut(desktop.path(), "Line 1", "", "/p/trevik", "/data/b.eep"));
  EXPECT_NE(test::ReadText(path).find("Exec=\"/p/trevik\" \"/data/b.eep\""), std::string::npos);
  EXPECT_TRUE(output.messages.empty());

  EXPECT_FALSE(CreateDesktopShortcut(desktop.path(), "../escape", "", "/p/trevik", "/x.eep"));
  EXPECT_FALSE(std::filesystem::exists(desktop.path() + "/../escape.desktop"));
  test::WriteText(desktop.File("file"), "");
  EXPECT_FALSE(CreateDesktopShortcut(desktop.File("file"), "x", "", "/p/trevik", "/x.eep"));
  // Each of the two refused calls leaves exactly one message.
  EXPECT_EQ(output.messages.size(), 2u);
}

TEST(IsoBuildChecks, RefusedBeforeTheBuild) {
  test::TempFolder folder;
  const std::string source = folder.File("src");
  std::filesystem::create_directory(source);
  // An empty refusal text lets the build go ahead. Empty or missing source folders are refused.
  EXPECT_NE(IsoBuildRefusal(source, folder.File("a.iso")), "");  // empty folder
  EXPECT_NE(IsoBuildRefusal(folder.File("none"), folder.File("a.iso")), "");
  test::WriteText(source + "/f.txt", "x");
  EXPECT_EQ(IsoBuildRefusal(source, folder.File("a.iso")), "");
  EXPECT_NE(IsoBuildRefusal(source, source + "/a.iso"), "");
  // An image inside the source folder is refused even when its path goes through "..".
  EXPECT_NE(IsoBuildRefusal(source, source + "/sub/../a.iso"), "");
  // A sibling whose name only shares the "src" prefix is not counted as inside.
  EXPECT_EQ(IsoBuildRefusal(source, folder.File("src2.iso")), "");
}

TEST(IsoBuildChecks, RequestCarriesTheVolumeName) {
  std::strcpy(g_volumeName, "LABEL");
  const IsoBuildParams params = MakeIsoBuildParams("/src", "/out.iso");
  EXPECT_STREQ(params.sourceFolder, "/src");
  EXPECT_STREQ(params.imagePath, "/out.iso");
  EXPECT_STREQ(params.volumeName, "LABEL");
  // The volume name buffer holds at least 33 bytes and ends with a zero at index 32.
  EXPECT_EQ(params.volumeName[32], 0);
}

}  // namespace
}  // namespace trevik::settings
