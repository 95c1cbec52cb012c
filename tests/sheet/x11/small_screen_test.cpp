// The four families' sheets on an 800 x 600 screen of the test's own, framed
// by a window manager: each opens with its frame inside the screen, its
// buttons on the screen and clickable, and every control of its pages
// reachable by scrolling.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QTest>
#include <QTreeView>
#include <QWindow>

#include <algorithm>
#include <cstdlib>
#include <initializer_list>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "settings/sheet/file_prompter.h"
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

  // The family's sheet over a plain record, framed on the screen and the
  // active window; null when it did not get there.
  std::unique_ptr<CQZTabDemoPropSheet> OpenFramed(const SheetFamily& family) {
    family.params.record = test::PlainRecord();
    family.params.useDefaults = false;
    family.params.path = folder.File("current.eep");
    auto sheet = std::make_unique<CQZTabDemoPropSheet>(family, prompter, FamilyPageMaker(), SheetHooks{});
    sheet->show();
    if (!Framed(sheet.get())) {
      ADD_FAILURE() << "not framed: " << FrameText(sheet.get());
      return nullptr;
    }
    sheet->activateWindow();
    if (!QTest::qWaitForWindowActive(sheet.get())) {
      ADD_FAILURE() << "the sheet did not become the active window";
      return nullptr;
    }
    return sheet;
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
    std::unique_ptr<CQZTabDemoPropSheet> opened = OpenFramed(family);
    ASSERT_TRUE(opened);
    CQZTabDemoPropSheet& sheet = *opened;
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

// The labels left of `control` on its row in its group, as the operator
// reads them before it.
std::vector<QLabel*> RowLabels(QWidget* control) {
  std::vector<QLabel*> labels;
  const QRect own = GlobalRect(control);
  for (QLabel* label : control->parentWidget()->findChildren<QLabel*>(Qt::FindDirectChildrenOnly)) {
    const QRect place = GlobalRect(label);
    if (label->isVisible() && place.top() <= own.bottom() && place.bottom() >= own.top() && place.right() < own.left())
      labels.push_back(label);
  }
  return labels;
}

// The start of `control` (where a check box's text begins) and the labels
// of its row lie in the page's view, and so does the title of its group
// when the view is tall enough for the title and the control together.
void ExpectInViewWithItsLabels(QScrollArea* scroller, QWidget* control) {
  const QRect view = GlobalRect(scroller->viewport());
  const QRect place = GlobalRect(control);
  const QRect start(place.topLeft(), QSize(std::min(place.width(), 40), place.height()));
  EXPECT_TRUE(view.contains(start)) << control->objectName().toStdString() << " starts out of view";
  if (auto* group = qobject_cast<QGroupBox*>(control->parentWidget()); group && !group->title().isEmpty()) {
    const QRect frame = GlobalRect(group);
    const QRect title(frame.topLeft(), QSize(std::min(frame.width(), 40), group->fontMetrics().height()));
    if (place.bottom() - frame.top() < view.height()) {
      EXPECT_TRUE(view.contains(title)) << control->objectName().toStdString() << ": the title of its group \""
                                        << group->title().toStdString() << "\" out of view";
    }
  }
  for (QLabel* label : RowLabels(control))
    EXPECT_TRUE(view.contains(GlobalRect(label)))
        << control->objectName().toStdString() << ": its label \"" << label->text().toStdString() << "\" out of view";
}

struct ZeroSizeCase {
  ChipFamily family;
  const char* button;  // "ok" or "saveAs": the sheet stays open after both
};

// A size typed as 0 and refused by OK or Save as: the operator is put in
// the named box, and the box comes into view with its label, from wherever
// the page was scrolled to.
TEST_F(SmallScreenTest, AZeroSizePutsTheOperatorInTheNamedBoxInView) {
  const ZeroSizeCase cases[] = {{FAMILY_421, "ok"}, {FAMILY_421, "saveAs"}, {FAMILY_426, "saveAs"}};
  for (const ZeroSizeCase& c : cases) {
    const std::string marker(test::Sheet(c.family).marker);
    SCOPED_TRACE(marker + " " + c.button);
    std::unique_ptr<CQZTabDemoPropSheet> opened = OpenFramed(test::Sheet(c.family));
    ASSERT_TRUE(opened);
    CQZTabDemoPropSheet& sheet = *opened;
    QTest::mouseClick(sheet.TabBar(), Qt::LeftButton, {}, sheet.TabBar()->tabRect(2).center());
    ASSERT_EQ(sheet.ActivePageIndex(), 2);
    auto* scroller = sheet.findChild<QScrollArea*>("pageScroller");
    QWidget* page = sheet.Page(2);
    for (const char* name : {"pub1", "sec", "pub2"}) {
      auto* box = page->findChild<QAbstractButton*>(name);
      ASSERT_TRUE(box);
      scroller->ensureWidgetVisible(box);
      if (!box->isChecked()) QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2));
      ASSERT_TRUE(box->isChecked()) << name;
    }
    const auto type = [scroller, page](const char* name, const char* text) {
      auto* edit = page->findChild<QLineEdit*>(name);
      EXPECT_TRUE(edit && edit->isEnabled()) << name;
      if (!edit) return edit;
      scroller->ensureWidgetVisible(edit);
      QTest::mouseClick(edit, Qt::LeftButton);
      QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
      QTest::keyClicks(edit, text);
      return edit;
    };
    type("pub1Size", "10");
    QLineEdit* size = type("secSize", "0");
    ASSERT_TRUE(size);
    // The page scrolled as far from the box as it goes.
    scroller->verticalScrollBar()->setValue(scroller->verticalScrollBar()->minimum());
    scroller->horizontalScrollBar()->setValue(scroller->horizontalScrollBar()->maximum());
    prompter.files = {folder.File("saved.eep")};
    output.messages.clear();
    QTest::mouseClick(sheet.findChild<QPushButton*>(c.button), Qt::LeftButton);
    ASSERT_EQ(output.messages.size(), 1u);
    EXPECT_NE(output.messages[0].find("Security Area Partition Size"), std::string::npos) << output.messages[0];
    EXPECT_TRUE(sheet.isVisible());
    EXPECT_EQ(QApplication::focusWidget(), size);
    QTest::qWait(20);
    ExpectInViewWithItsLabels(scroller, size);
    EXPECT_FALSE(RowLabels(size).empty());
    Screenshot(marker + "_zero_size_" + c.button);
    sheet.OnCancel();
  }
}

// Tab through every page of every family: each control that takes the
// focus shows its start and its row's labels, a wide check box included.
TEST_F(SmallScreenTest, TabShowsEachControlWithItsLabels) {
  for (const SheetFamily& family : SheetFamilies()) {
    SCOPED_TRACE(std::string(family.marker));
    std::unique_ptr<CQZTabDemoPropSheet> opened = OpenFramed(family);
    ASSERT_TRUE(opened);
    CQZTabDemoPropSheet& sheet = *opened;
    auto* scroller = sheet.findChild<QScrollArea*>("pageScroller");
    int visited = 0;
    for (int t = 0; t < sheet.TabBar()->count(); ++t) {
      QTest::mouseClick(sheet.TabBar(), Qt::LeftButton, {}, sheet.TabBar()->tabRect(t).center());
      ASSERT_EQ(sheet.ActivePageIndex(), t);
      QWidget* page = sheet.Page(t);
      const int controls = static_cast<int>(page->findChildren<QWidget*>().size());
      for (int i = 0; i < controls + 8; ++i) {
        QWidget* focus = QApplication::focusWidget();
        ASSERT_TRUE(focus);
        QTest::keyClick(focus, Qt::Key_Tab);
        QWidget* now = QApplication::focusWidget();
        if (!now || !page->isAncestorOf(now)) continue;
        ++visited;
        ExpectInViewWithItsLabels(scroller, now);
        if (now->objectName() == "allReadOnly") Screenshot(std::string(family.marker) + "_tab_all_read_only");
        if (now->objectName() == "Tolerance") Screenshot(std::string(family.marker) + "_tab_tolerance");
      }
    }
    EXPECT_GT(visited, 20);
    sheet.OnCancel();
  }
}

// The file list of `dialog` over `files`: each file's name, size and type
// lie in the view, none cut short.
void ExpectNameSizeAndTypeWhole(QFileDialog* dialog, const std::string& files,
                                std::initializer_list<const char*> names) {
  dialog->setDirectory(QString::fromStdString(files));
  auto* view = dialog->findChild<QTreeView*>("treeView");
  ASSERT_TRUE(view);
  const auto row = [view](const char* name) {
    const QAbstractItemModel* model = view->model();
    for (int r = 0; r < model->rowCount(view->rootIndex()); ++r)
      if (model->index(r, 0, view->rootIndex()).data().toString() == name) return r;
    return -1;
  };
  ASSERT_TRUE(QTest::qWaitFor([&] { return std::ranges::all_of(names, [&](const char* n) { return row(n) >= 0; }); },
                              10000));
  ASSERT_TRUE(Framed(dialog)) << FrameText(dialog);
  QTest::qWait(100);  // the columns take their widths once the folder is read
  const int margin = 2 * (view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1);
  for (const char* name : names)
    for (int column = 0; column < 3; ++column) {
      const QModelIndex index = view->model()->index(row(name), column, view->rootIndex());
      const QString text = index.data().toString();
      const QRect place = view->visualRect(index);
      const int icon = column == 0 ? view->iconSize().width() + margin : 0;
      EXPECT_TRUE(view->viewport()->rect().contains(place)) << name << " column " << column << " out of view";
      EXPECT_LE(view->fontMetrics().horizontalAdvance(text) + margin + icon, place.width())
          << name << " column " << column << ": \"" << text.toStdString() << "\" cut short";
    }
}

// Load and Save as open the toolkit's file dialog at a size where a file's
// name, size and type read whole, with the dialog on the screen.
TEST_F(SmallScreenTest, TheFileDialogsShowNameSizeAndTypeWhole) {
  const std::string files = folder.File("files");
  std::filesystem::create_directories(files);
  test::WriteText(files + "/QD421EEP.eep", std::string(764, 'x'));
  test::WriteText(files + "/saved plan.eep", "plain text\n");
  for (const char* button : {"load", "saveAs"}) {
    SCOPED_TRACE(button);
    const SheetFamily& family = test::Sheet(FAMILY_421);
    family.params.record = test::PlainRecord();
    family.params.useDefaults = false;
    family.params.path = folder.File("current.eep");
    DialogFilePrompter dialogs;
    CQZTabDemoPropSheet sheet(family, dialogs, FamilyPageMaker(), SheetHooks{});
    sheet.show();
    ASSERT_TRUE(Framed(&sheet)) << FrameText(&sheet);
    bool looked = false;
    test::WhenModal<QFileDialog>([&](QFileDialog* dialog) {
      looked = true;
      ExpectNameSizeAndTypeWhole(dialog, files, {"QD421EEP.eep", "saved plan.eep"});
      Screenshot(std::string("file_dialog_") + button);
      QTest::keyClick(dialog, Qt::Key_Escape);
    });
    QTest::mouseClick(sheet.findChild<QPushButton*>(button), Qt::LeftButton);
    EXPECT_TRUE(looked);
    sheet.OnCancel();
  }
}

}  // namespace
}  // namespace trevik::settings
