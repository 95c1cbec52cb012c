// Every way a family's sheet ends (OK, Save as, CANCEL, the close box),
// plainly and after each kind of refusal (a page leave, an OK, a Save as
// refused on the partition page), by mouse and keys: afterwards the file
// read back shows, control by control on fresh pages, what the pages
// showed last, or it is unchanged when the sheet said nothing was written.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QWindow>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "params/eep/builtin_parameters.h"
#include "params/eep/eep_file.h"
#include "settings/sheet/flat_tab_ctrl.h"
#include "settings/sheet/property_sheet.h"
#include "tests/sheet/sheet_gui_support.h"
#include "tests/sheet/sheet_test_files.h"
#include "tests/support/test_support.h"

namespace trevik::settings {
namespace {

enum class Before { kNothing, kRefusedLeave, kRefusedOk, kRefusedSaveAs };
enum class End { kOk, kSaveAs, kCancel, kClose };

// The plans typed on the partition page.
enum class Plan {
  kValid,        // Public Area I, Security Area and Public Area II with their sizes
  kZeroSize,     // the same with the Security Area size left empty
  kNoImage,      // Public Area I and the Autorun Area without an image
  kUnholdable,   // a Public Area I size no field holds
};

const char* Name(Before before) {
  switch (before) {
    case Before::kNothing: return "plain";
    case Before::kRefusedLeave: return "after a refused page leave";
    case Before::kRefusedOk: return "after a refused OK";
    case Before::kRefusedSaveAs: return "after a refused Save as";
  }
  return "";
}

const char* Name(End end) {
  switch (end) {
    case End::kOk: return "OK";
    case End::kSaveAs: return "Save as";
    case End::kCancel: return "CANCEL";
    case End::kClose: return "close box";
  }
  return "";
}

// The plan each refusal is met with: the zero size refuses the leave on
// every page; OK and Save as are refused by what each family refuses them
// for (a zero size lets the QD427 and JQM-UFD sheets write the reset plan,
// and the QD426 sheet's OK close).
Plan PlanFor(ChipFamily family, Before before) {
  switch (before) {
    case Before::kNothing: return Plan::kValid;
    case Before::kRefusedLeave: return Plan::kZeroSize;
    case Before::kRefusedOk:
      if (family == FAMILY_426) return Plan::kUnholdable;
      return family == FAMILY_421 ? Plan::kZeroSize : Plan::kNoImage;
    case Before::kRefusedSaveAs:
      return family == FAMILY_426 || family == FAMILY_421 ? Plan::kZeroSize : Plan::kNoImage;
  }
  return Plan::kValid;
}

// Every named box, edit and list of every page as it shows: "page/name" to
// its state.
using Shown = std::map<std::string, std::string>;

Shown ShownBy(CQZTabDemoPropSheet& sheet) {
  Shown shown;
  for (int i = 0; i < sheet.PageCount(); ++i) {
    const std::string page = std::to_string(i) + "/";
    for (QWidget* w : sheet.Page(i)->findChildren<QWidget*>()) {
      const std::string name = w->objectName().toStdString();
      if (name.empty()) continue;
      if (auto* box = qobject_cast<QCheckBox*>(w)) shown[page + name] = box->isChecked() ? "checked" : "unchecked";
      else if (auto* edit = qobject_cast<QLineEdit*>(w)) shown[page + name] = "\"" + edit->text().toStdString() + "\"";
      else if (auto* list = qobject_cast<QComboBox*>(w)) shown[page + name] = list->currentText().toStdString();
    }
  }
  return shown;
}

std::string Differences(const Shown& last, const Shown& fresh) {
  std::string text;
  for (const auto& [name, state] : last) {
    const auto other = fresh.find(name);
    const std::string read = other == fresh.end() ? "(none)" : other->second;
    if (read != state) text += "\n  " + name + ": the pages showed " + state + ", the file shows " + read;
  }
  return text;
}

class SheetEndsTest : public ::testing::Test {
 protected:
  void SetUp() override { test::SheetApplication(); }

  static void ClickTab(CQZTabDemoPropSheet& sheet, int index) {
    QTest::mouseClick(sheet.TabBar(), Qt::LeftButton, {}, sheet.TabBar()->tabRect(index).center());
  }
  static void Click(QWidget* sheet, const char* name) {
    auto* button = sheet->findChild<QPushButton*>(name);
    ASSERT_TRUE(button) << name;
    QTest::mouseClick(button, Qt::LeftButton);
  }
  static void Type(QWidget* page, const char* name, const char* keys) {
    auto* edit = page->findChild<QLineEdit*>(name);
    ASSERT_TRUE(edit && edit->isEnabled()) << name;
    QTest::mouseClick(edit, Qt::LeftButton);
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(edit, Qt::Key_Delete);
    QTest::keyClicks(edit, keys);
  }
  static void Check(QWidget* page, const char* name) {
    auto* box = page->findChild<QCheckBox*>(name);
    ASSERT_TRUE(box && box->isEnabled()) << name;
    if (!box->isChecked()) QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2));
    ASSERT_TRUE(box->isChecked()) << name;
  }

  static void TypePlan(QWidget* page, Plan plan) {
    switch (plan) {
      case Plan::kValid:
      case Plan::kZeroSize:
        Check(page, "sec");
        Check(page, "pub2");
        Type(page, "pub1Size", "10");
        Type(page, "password", "ab12");
        Type(page, "hint", "my hint");
        if (plan == Plan::kValid) Type(page, "secSize", "5");
        return;
      case Plan::kNoImage:
        Check(page, "autorun");
        Type(page, "pub1Size", "10");
        return;
      case Plan::kUnholdable:
        Check(page, "pub2");
        Type(page, "pub1Size", "70000");
        return;
    }
  }

  // What the fresh sheet of the family shows over the file at `path`.
  Shown ShownByFile(const SheetFamily& family, const std::string& path) {
    family.params.record = test::PlainRecord();
    EXPECT_TRUE(ReadEepFile(path, family.params.record));
    family.params.useDefaults = false;
    family.params.path = path;
    CQZTabDemoPropSheet fresh(family, prompter, FamilyPageMaker(), SheetHooks{});
    fresh.show();
    for (int i = fresh.PageCount() - 1; i >= 0; --i) ClickTab(fresh, i);
    Shown shown = ShownBy(fresh);
    fresh.OnCancel();
    return shown;
  }

  bool SaidNothingWasWritten(bool sheetOpen) const {
    for (const std::string& message : output.messages) {
      if (message.find("written to ") != std::string::npos) return false;
      if (message.find("no file was written") != std::string::npos) return true;
    }
    // A box by which the sheet refused the command and stayed open.
    return sheetOpen && !output.messages.empty();
  }

  // The family's built-in parameters with Public Area I alone.
  static DeviceParamRecord BaseRecord(ChipFamily chip) {
    DeviceParamRecord record = BuiltInParameters(chip);
    const DeviceParamRecord plain = test::PlainRecord();
    record.Pub1Option = plain.Pub1Option;
    record.SecOption = plain.SecOption;
    record.Pub2Option = plain.Pub2Option;
    record.AutorunOption = plain.AutorunOption;
    record.Pub1Blk = plain.Pub1Blk;
    record.SecBlk = record.HiddenBlk = 0;
    return record;
  }

  void RunRow(ChipFamily chip, Before before, End end) {
    const SheetFamily& family = test::Sheet(chip);
    const std::string current = folder.File(std::string(family.marker) + "_current.eep");
    const std::string saved = folder.File(std::string(family.marker) + "_saved.eep");
    const std::string refused = folder.File(std::string(family.marker) + "_refused.eep");
    for (const std::string& file : {saved, refused}) std::filesystem::remove(file);
    test::WriteFamilyFile(current, chip, BaseRecord(chip));
    const std::string currentBefore = test::ReadText(current);
    family.params.record = BaseRecord(chip);
    family.params.useDefaults = false;
    family.params.path = current;
    output.messages.clear();

    CQZTabDemoPropSheet sheet(family, prompter, FamilyPageMaker(), SheetHooks{});
    sheet.show();
    sheet.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&sheet));
    // Every page is shown once; the test page keeps an edit of its own.
    for (int i = sheet.PageCount() - 1; i >= 1; --i) ClickTab(sheet, i);
    ASSERT_EQ(sheet.ActivePageIndex(), 1);
    Type(sheet.Page(1), "SNInterval", "7");
    ClickTab(sheet, 2);
    ASSERT_EQ(sheet.ActivePageIndex(), 2);
    ASSERT_NO_FATAL_FAILURE(TypePlan(sheet.Page(2), PlanFor(chip, before)));

    switch (before) {
      case Before::kNothing:
        break;
      case Before::kRefusedLeave:
        ClickTab(sheet, 1);
        break;
      case Before::kRefusedOk:
        Click(&sheet, "ok");
        break;
      case Before::kRefusedSaveAs:
        prompter.files = {refused};
        Click(&sheet, "saveAs");
        break;
    }
    if (before != Before::kNothing) {
      ASSERT_FALSE(output.messages.empty()) << "nothing was refused";
      ASSERT_TRUE(sheet.isVisible()) << "the refusal ended the sheet";
      EXPECT_FALSE(std::filesystem::exists(refused));
      EXPECT_EQ(test::ReadText(current), currentBefore) << "a refusal wrote the current file";
    }

    output.messages.clear();
    switch (end) {
      case End::kOk:
        Click(&sheet, "ok");
        break;
      case End::kSaveAs:
        prompter.files = {saved};
        Click(&sheet, "saveAs");
        break;
      case End::kCancel:
        Click(&sheet, "cancel");
        break;
      case End::kClose:
        sheet.windowHandle()->close();
        break;
    }
    const bool sheetOpen = sheet.isVisible();
    if (end != End::kOk) {
      EXPECT_EQ(sheetOpen, end == End::kSaveAs);
    }
    const Shown last = ShownBy(sheet);
    const std::string target = end == End::kSaveAs ? saved : current;
    const bool nothingWritten = end == End::kCancel || end == End::kClose || SaidNothingWasWritten(sheetOpen);
    if (end == End::kSaveAs) {
      EXPECT_EQ(test::ReadText(current), currentBefore) << "Save as wrote the current file";
    }
    if (nothingWritten && target == saved) {
      EXPECT_FALSE(std::filesystem::exists(saved)) << "written, though the box said not";
    } else if (nothingWritten) {
      EXPECT_EQ(test::ReadText(current), currentBefore) << "written, though nothing was to be";
    } else {
      ASSERT_TRUE(std::filesystem::exists(target));
      EXPECT_NE(test::ReadText(target), currentBefore) << "the pages' edits were not written";
      const std::string differences = Differences(last, ShownByFile(family, target));
      EXPECT_TRUE(differences.empty()) << differences;
    }
    if (sheet.isVisible()) sheet.OnCancel();
    ++rowsRun;
  }

  test::FamilyGlobals globals;
  test::CapturedOutput output;
  test::TempFolder folder;
  test::ScriptedPrompter prompter;
  int rowsRun = 0;
};

TEST_F(SheetEndsTest, TheFileHoldsWhatThePagesShowedLastOrStaysAsItWas) {
  const ChipFamily families[] = {FAMILY_426, FAMILY_421, FAMILY_427, FAMILY_JQMUFD};
  const Before befores[] = {Before::kNothing, Before::kRefusedLeave, Before::kRefusedOk, Before::kRefusedSaveAs};
  const End ends[] = {End::kOk, End::kSaveAs, End::kCancel, End::kClose};
  int rows = 0;
  for (ChipFamily chip : families)
    for (Before before : befores)
      for (End end : ends) {
        ++rows;
        SCOPED_TRACE(std::string(test::Sheet(chip).marker) + " " + Name(end) + " " + Name(before));
        const int run = rowsRun;
        RunRow(chip, before, end);
        EXPECT_EQ(rowsRun, run + 1) << "the row did not run to its end";
      }
  EXPECT_EQ(rowsRun, rows);
}

}  // namespace
}  // namespace trevik::settings
