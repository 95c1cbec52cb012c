// The four families' sheets on an 800 x 600 screen of the test's own, framed
// by a window manager: each opens with its frame inside the screen, its
// buttons on the screen and clickable, and every control of its pages
// reachable by scrolling.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QTest>
#include <QWindow>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "settings/sheet/flat_tab_ctrl.h"
#include "settings/sheet/property_sheet.h"
#include "tests/sheet/sheet_gui_support.h"
#include "tests/sheet/sheet_test_files.h"
#include "tests/support/test_support.h"

// After Qt's headers: Xlib's macros (None, Bool, Status) would break them.
#include "tests/dismisser/x_desktop.h"

namespace trevik::settings {
namespace {

// The X server lives as long as the process: the application, made once,
// stays connected to it.
const test::XServer& SmallScreen() {
  static const test::XServer* server = [] {
    auto* started = new test::XServer({.windowManager = test::WindowManager::Openbox, .screen = "800x600x24"});
    if (started->ok()) {
      ::setenv("DISPLAY", started->display().c_str(), 1);
      ::setenv("QT_QPA_PLATFORM", "xcb", 1);
    }
    return started;
  }();
  return *server;
}

QRect GlobalRect(const QWidget* widget) { return QRect(widget->mapToGlobal(QPoint(0, 0)), widget->size()); }

// The window manager's frame as the window system tells it now (a
// widget's own copy follows only its moves).
QRect FrameOf(QWidget* window) { return window->windowHandle()->frameGeometry(); }

std::string FrameText(QWidget* window) {
  const QRect f = FrameOf(window);
  return std::to_string(f.x()) + "," + std::to_string(f.y()) + " " + std::to_string(f.width()) + "x" +
         std::to_string(f.height());
}

// True once the window manager has put the window into its frame, the
// window has settled where it fits, and the X server shows it there.
bool Framed(QWidget* window) {
  return QTest::qWaitForWindowExposed(window) && QTest::qWaitFor([window] {
    const QRect frame = FrameOf(window);
    const QWidget* under = QApplication::widgetAt(window->mapToGlobal(window->rect().center()));
    return frame != window->geometry() && window->screen()->availableGeometry().contains(frame) && under &&
           under->window() == window;
  }, 10000);
}

// The whole screen, for a person to look at, when TREVIK_SCREENSHOTS names
// a folder.
void Screenshot(std::string_view name) {
  const char* shots = std::getenv("TREVIK_SCREENSHOTS");
  if (!shots) return;
  QTest::qWait(50);  // painted
  const std::string command = "import -window root -display " + SmallScreen().display() + " " + shots +
                              "/small_screen_" + std::string(name) + ".png";
  EXPECT_EQ(std::system(command.c_str()), 0);
}

// The sheet's frame, with its title bar and close box, lies in the screen;
// the four buttons lie in it too, each the widget under its own centre.
void ExpectOnTheScreen(QWidget* sheet, std::string_view marker) {
  ASSERT_TRUE(Framed(sheet)) << FrameText(sheet);
  const QRect screen = sheet->screen()->availableGeometry();
  EXPECT_GT(sheet->geometry().top(), FrameOf(sheet).top());
  for (const char* name : {"saveAs", "load", "ok", "cancel"}) {
    auto* button = sheet->findChild<QPushButton*>(name);
    ASSERT_TRUE(button && button->isVisible()) << name;
    const QRect place = GlobalRect(button);
    EXPECT_TRUE(screen.contains(place)) << name;
    EXPECT_EQ(QApplication::widgetAt(place.center()), button) << name;
  }
  Screenshot(marker);
}

class SmallScreenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(SmallScreen().ok()) << SmallScreen().error();
    test::SheetApplication();
  }

  test::FamilyGlobals globals;
  test::CapturedOutput output;
  test::TempFolder folder;
  test::ScriptedPrompter prompter;
};

// Opened from the chooser, as the operator opens it: the frame lies in the
// screen, the four buttons show and are the widgets under their own
// centres; Save as and Load (their dialogs cancelled) leave the sheet open,
// OK closes it and writes the family's file.
TEST_F(SmallScreenTest, EveryFamilysSheetFitsTheScreenWithItsButtons) {
  ASSERT_EQ(QGuiApplication::primaryScreen()->size(), QSize(800, 600));
  for (int row = 0; row < static_cast<int>(SheetFamilies().size()); ++row) {
    const SheetFamily& family = SheetFamilies()[row];
    SCOPED_TRACE(std::string(family.marker));
    family.params.record = test::PlainRecord();
    family.params.useDefaults = false;
    family.params.path = folder.File(std::string(family.marker) + ".eep");
    std::filesystem::remove(family.params.path);
    CSelectDeviceDlg chooser(prompter, FamilyPageMaker(), {});
    chooser.show();
    auto* list = chooser.findChild<QListWidget*>("families");
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(row)).center());
    bool seen = false;
    test::WhenModal<CQZTabDemoPropSheet>([&](CQZTabDemoPropSheet* sheet) {
      seen = true;
      ExpectOnTheScreen(sheet, family.marker);
      prompter.files = {std::nullopt, std::nullopt};
      QTest::mouseClick(sheet->findChild<QPushButton*>("saveAs"), Qt::LeftButton);
      QTest::mouseClick(sheet->findChild<QPushButton*>("load"), Qt::LeftButton);
      EXPECT_EQ(prompter.asked, 2);
      EXPECT_TRUE(sheet->isVisible());
      prompter.asked = 0;
      QTest::mouseClick(sheet->findChild<QPushButton*>("ok"), Qt::LeftButton);
    });
    QTest::mouseClick(chooser.findChild<QPushButton*>("ok"), Qt::LeftButton);
    EXPECT_TRUE(seen);
    EXPECT_TRUE(std::filesystem::exists(family.params.path));
  }
}

// Every button and edit of every page can be brought into view inside the
// screen, the last page's lowest controls included.
TEST_F(SmallScreenTest, EveryControlOfEveryPageCanBeScrolledIntoView) {
  for (const SheetFamily& family : SheetFamilies()) {
    SCOPED_TRACE(std::string(family.marker));
    family.params.record = test::PlainRecord();
    family.params.useDefaults = false;
    family.params.path = folder.File("current.eep");
    CQZTabDemoPropSheet sheet(family, prompter, FamilyPageMaker(), {});
    sheet.show();
    ASSERT_TRUE(Framed(&sheet)) << FrameText(&sheet);
    auto* scroller = sheet.findChild<QScrollArea*>("pageScroller");
    ASSERT_TRUE(scroller);
    const QRect screen = sheet.screen()->availableGeometry();
    int controls = 0;
    for (int t = 0; t < sheet.TabBar()->count(); ++t) {
      QTest::mouseClick(sheet.TabBar(), Qt::LeftButton, {}, sheet.TabBar()->tabRect(t).center());
      ASSERT_EQ(sheet.ActivePageIndex(), t);
      QWidget* page = sheet.Page(t);
      for (QWidget* control : page->findChildren<QWidget*>()) {
        if (!control->isVisible() || (!qobject_cast<QAbstractButton*>(control) && !qobject_cast<QLineEdit*>(control)))
          continue;
        ++controls;
        scroller->ensureWidgetVisible(control, 0, 0);
        const QRect place = GlobalRect(control);
        const QRect view = GlobalRect(scroller->viewport());
        EXPECT_TRUE(view.contains(place.center()) && screen.contains(place.center()))
            << control->objectName().toStdString();
      }
      Screenshot(std::string(family.marker) + "_page" + std::to_string(t) + "_end");
    }
    EXPECT_GT(controls, 10);
    sheet.OnCancel();
  }
}

}  // namespace
}  // namespace trevik::settings
