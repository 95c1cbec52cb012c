// What an operator sees of the sheet and its small windows: texts shown
// whole and on one line, edits wide enough for what they take, and
// controls that stay where they are when a check box changes the page.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QFontDatabase>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QTest>

#include <map>

#include "settings/model/iso_build_job.h"
#include "settings/model/partition_policy.h"
#include "settings/sheet/build_windows.h"
#include "settings/sheet/flat_tab_ctrl.h"
#include "settings/sheet/property_sheet.h"
#include "tests/sheet/sheet_gui_support.h"
#include "tests/sheet/sheet_test_files.h"
#include "tests/support/test_support.h"

namespace trevik::settings {
namespace {

// The width of `chars` of the widest letter, with the edit's frame and the
// room it keeps around its text.
int WidthFor(const QLineEdit* edit, int chars) {
  const int frame = edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, edit);
  return edit->fontMetrics().horizontalAdvance(QString(chars, 'W')) + 2 * frame + 4;
}

// The label shows its whole text on one line (and, unless it keeps room
// for more, is one line high).
void ExpectOneLine(const QLabel* label, bool roomForMore = false) {
  ASSERT_TRUE(label);
  SCOPED_TRACE(label->text().toStdString());
  EXPECT_FALSE(label->wordWrap());
  EXPECT_FALSE(label->text().contains('\n'));
  EXPECT_GE(label->contentsRect().width(), label->fontMetrics().horizontalAdvance(label->text()));
  if (!roomForMore) {
    EXPECT_LT(label->height(), 2 * label->fontMetrics().lineSpacing());
  }
}

class LayoutTest : public ::testing::Test {
 protected:
  void SetUp() override { test::SheetApplication(); }

  // The family's real sheet, shown as the chooser shows it.
  std::unique_ptr<CQZTabDemoPropSheet> Open(ChipFamily family) {
    const SheetFamily& sheet = test::Sheet(family);
    sheet.params.record = test::PlainRecord();
    sheet.params.record.HubEnable = '1';
    sheet.params.useDefaults = false;
    sheet.params.path = folder.File("current.eep");
    auto opened = std::make_unique<CQZTabDemoPropSheet>(sheet, prompter, FamilyPageMaker(), SheetHooks{});
    opened->show();
    return opened;
  }
  static void ClickTab(CQZTabDemoPropSheet& sheet, int index) {
    QTest::mouseClick(sheet.TabBar(), Qt::LeftButton, {}, sheet.TabBar()->tabRect(index).center());
  }
  static void Tick(QWidget* page, const char* name) {
    auto* box = page->findChild<QCheckBox*>(name);
    ASSERT_TRUE(box) << name;
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2));
  }
  // Where every visible control of the sheet is, in the sheet's frame.
  static std::map<QString, QRect> Places(QWidget* sheet) {
    std::map<QString, QRect> places;
    int unnamed = 0;
    for (QWidget* w : sheet->findChildren<QWidget*>()) {
      if (!w->isVisible()) continue;
      const QString name = w->objectName().isEmpty()
                               ? QString("%1#%2").arg(w->metaObject()->className()).arg(unnamed++)
                               : w->objectName();
      places[name] = QRect(w->mapTo(sheet, QPoint(0, 0)), w->size());
    }
    return places;
  }

  test::FamilyGlobals globals;
  test::CapturedOutput output;
  test::TempFolder folder;
  test::ScriptedPrompter prompter;
};

// The USB strings of the storage and the hub take 31 characters: their
// edits show 31 of the widest letter.
TEST_F(LayoutTest, TheThirtyOneCharacterStringsOfQd427FitTheirEdits) {
  auto sheet = Open(FAMILY_427);
  const struct {
    int page;
    const char* field;
  } edits[] = {{0, "iManufacturer"}, {0, "StorageiProduct"}, {3, "HubiProduct"}};
  for (const auto& e : edits) {
    ClickTab(*sheet, e.page);
    auto* edit = sheet->Page(e.page)->findChild<QLineEdit*>(e.field);
    ASSERT_TRUE(edit) << e.field;
    EXPECT_EQ(edit->maxLength(), 31) << e.field;
    EXPECT_GE(edit->width(), WidthFor(edit, 31)) << e.field;
    test::Screenshot(sheet.get(), std::string("layout_QD427_page") + std::to_string(e.page));
  }
}

// The notes of every partition page keep one line each: no break inside a
// phrase such as "is not 0 MB".
TEST_F(LayoutTest, PartitionNotesAreShownWholeOnOneLine) {
  for (ChipFamily family : {FAMILY_426, FAMILY_421, FAMILY_427, FAMILY_JQMUFD}) {
    SCOPED_TRACE(std::string(test::Sheet(family).marker));
    auto sheet = Open(family);
    ClickTab(*sheet, 2);
    QWidget* page = sheet->Page(2);
    ExpectOneLine(page->findChild<QLabel*>("minNote"));
    if (family != FAMILY_426) {
      Tick(page, "autorun");
      ExpectOneLine(page->findChild<QLabel*>("maxNote"));
    }
    if (family == FAMILY_427) {
      auto* note = page->findChild<QLabel*>("pub1Note");
      ASSERT_TRUE(note);
      EXPECT_EQ(note->text(), "Minimum size can be zero if Hidden Block or Security Area is not 0 MB");
      ExpectOneLine(note);
    }
    test::Screenshot(sheet.get(), "layout_partition_" + std::string(test::Sheet(family).marker));
  }
}

// Monovol mode changes the notes' texts and what is enabled, never where
// anything is.
TEST_F(LayoutTest, TogglingMonovolMovesNoControl) {
  auto sheet = Open(FAMILY_427);
  ClickTab(*sheet, 2);
  QWidget* page = sheet->Page(2);
  const std::map<QString, QRect> before = Places(sheet.get());
  const QString note = page->findChild<QLabel*>("maxNote")->text();
  Tick(page, "monovol");
  ASSERT_NE(page->findChild<QLabel*>("maxNote")->text(), note);
  test::Screenshot(sheet.get(), "layout_QD427_monovol");
  EXPECT_EQ(Places(sheet.get()), before);
  ExpectOneLine(page->findChild<QLabel*>("minNote"));
  ExpectOneLine(page->findChild<QLabel*>("maxNote"));
  Tick(page, "monovol");
  EXPECT_EQ(Places(sheet.get()), before);
}

// The dialog shows its whole title beside the window manager's buttons,
// and its edit takes 32 characters of which the first 31 are kept.
TEST_F(LayoutTest, VolumeNameDialogShowsItsTitleAndTakesThirtyTwoCharacters) {
  CVolumeNameDlg dialog;
  dialog.show();
  EXPECT_EQ(dialog.windowTitle(), "Please Enter Image Volume Name");
  QFont title = QFontDatabase::systemFont(QFontDatabase::TitleFont);
  title.setBold(true);
  EXPECT_GE(dialog.width(), QFontMetrics(title).horizontalAdvance(dialog.windowTitle()) + 100);
  auto* edit = dialog.findChild<QLineEdit*>("volumeName");
  QTest::keyClicks(edit, "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789");
  EXPECT_EQ(edit->text(), "ABCDEFGHIJKLMNOPQRSTUVWXYZ012345");
  test::Screenshot(&dialog, "volume_name");
  QTest::mouseClick(dialog.findChild<QPushButton*>("build"), Qt::LeftButton);
  EXPECT_STREQ(g_volumeName, "ABCDEFGHIJKLMNOPQRSTUVWXYZ01234");
}

// The popup offers no button (its caption is its own, so no window manager
// adds any) and shows its text on one line, widening for it.
TEST_F(LayoutTest, BuildingPopupHasACaptionWithoutButtonsAndItsTextOnOneLine) {
  CProcessingWnd popup;
  ASSERT_TRUE(popup.Create(kBuildingCaption));
  popup.SetText(kBuildingText);
  const Qt::WindowFlags flags = popup.windowFlags();
  EXPECT_TRUE(flags & Qt::FramelessWindowHint);
  EXPECT_FALSE(flags & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint |
                        Qt::WindowSystemMenuHint));
  auto* caption = popup.findChild<QLabel*>("caption");
  ASSERT_TRUE(caption);
  EXPECT_EQ(caption->text(), kBuildingCaption);
  auto* text = popup.findChild<QLabel*>("text");
  ExpectOneLine(text, true);
  EXPECT_EQ(text->text(), kBuildingText);
  EXPECT_TRUE(popup.rect().contains(text->geometry()));
  EXPECT_GE(popup.width(), 250);
  EXPECT_EQ(popup.height(), 100);
  test::Screenshot(&popup, "building_popup_caption");

  // Dragged by its caption, it goes where the mouse takes it.
  const QPoint start = popup.pos();
  const QPoint grip = caption->geometry().center();
  QTest::mousePress(&popup, Qt::LeftButton, {}, grip);
  QTest::mouseMove(&popup, grip + QPoint(30, 20));
  QTest::mouseRelease(&popup, Qt::LeftButton, {}, grip + QPoint(30, 20));
  EXPECT_EQ(popup.pos(), start + QPoint(30, 20));
  popup.DestroyWindow();
}

}  // namespace
}  // namespace trevik::settings
