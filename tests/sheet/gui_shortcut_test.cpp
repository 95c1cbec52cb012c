// The desktop-shortcut offer after a Save as, answered by keys and clicks.
#include <gtest/gtest.h>

#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <filesystem>

#include "settings/model/sheet_commands.h"
#include "settings/sheet/shortcut_dialogs.h"
#include "tests/sheet/sheet_gui_support.h"
#include "tests/sheet/sheet_test_files.h"
#include "tests/support/test_support.h"

namespace trevik::settings {
namespace {

// Takes the first QDialogButtonBox child and its Ok button, so it yields null if that box has no
// Ok button.
QPushButton* Ok(QDialog* dialog) {
  return dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok);
}

class ShortcutTest : public ::testing::Test {
 protected:
  // Runs before each test body builds its dialogs.
  void SetUp() override { test::SheetApplication(); }
  test::CapturedOutput output;
  // The launchers are written into this temporary folder, and the tests read or count its files.
  test::TempFolder desktop;
};

// The offer is answered with OK, which opens the link dialog. That dialog refuses an empty name
// and then takes a name and a description. Both handlers are armed before exec, since each dialog
// runs modally.
TEST_F(ShortcutTest, NameAndDescriptionMakeTheLauncher) {
  g_savedEepPath = "/data/line 1.eep";
  CCreateShortcutDlg offer(QString::fromStdString(desktop.path()));
  bool emptyKeptOpen = false;
  test::WhenModal<CShortcutLinkDlg>([&](CShortcutLinkDlg* link) {
    QTest::mouseClick(Ok(link), Qt::LeftButton);  // no name: stays open
    emptyKeptOpen = link->isVisible();
    QTest::keyClicks(link->findChild<QLineEdit*>("name"), "Line 1");
    QTest::keyClicks(link->findChild<QLineEdit*>("description"), "first line");
    test::Screenshot(link, "shortcut_link");
    QTest::mouseClick(Ok(link), Qt::LeftButton);
  });
  test::WhenModal<CCreateShortcutDlg>([](CCreateShortcutDlg* dialog) {
    test::Screenshot(dialog, "shortcut_offer");
    QTest::mouseClick(Ok(dialog), Qt::LeftButton);
  });
  offer.exec();
  EXPECT_TRUE(emptyKeptOpen);
  const std::string text = test::ReadText(desktop.File("Line 1.desktop"));
  EXPECT_NE(text.find("Comment=first line\n"), std::string::npos);
  // The saved path, which contains a blank, ends up in double quotes at the end of a line.
  EXPECT_NE(text.find("\"/data/line 1.eep\"\n"), std::string::npos);
  EXPECT_TRUE(output.messages.empty());
}

// "../up" is refused with one message and the link dialog stays open. Rejecting it afterwards
// leaves the desktop folder empty.
TEST_F(ShortcutTest, RefusedNameAndCancelCreateNothing) {
  CCreateShortcutDlg offer(QString::fromStdString(desktop.path()));
  test::WhenModal<CShortcutLinkDlg>([&](CShortcutLinkDlg* link) {
    QTest::keyClicks(link->findChild<QLineEdit*>("name"), "../up");
    QTest::mouseClick(Ok(link), Qt::LeftButton);
    EXPECT_TRUE(link->isVisible());
    link->reject();
  });
  test::WhenModal<CCreateShortcutDlg>([](CCreateShortcutDlg* dialog) { QTest::mouseClick(Ok(dialog), Qt::LeftButton); });
  offer.exec();
  EXPECT_EQ(output.messages.size(), 1u);
  EXPECT_TRUE(std::filesystem::is_empty(desktop.path()));
}

}  // namespace
}  // namespace trevik::settings
