// The toolkit's save dialog behind Save as, driven by keys offscreen: a
// typed name is the file written, double quotes and all, and a file that
// is there is replaced only after the operator said yes.
#include <gtest/gtest.h>

#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

#include <filesystem>
#include <string>
#include <vector>

#include "settings/sheet/file_prompter.h"
#include "settings/sheet/property_sheet.h"
#include "tests/sheet/sheet_gui_support.h"
#include "tests/sheet/sheet_test_files.h"
#include "tests/support/test_support.h"

namespace trevik::settings {
namespace {

class SaveDialogTest : public ::testing::Test {
 protected:
  void SetUp() override { test::SheetApplication(); }

  // Types `name` into the next save dialog, in `folder`, and presses Return.
  void TypeIntoNextDialog(const std::string& name) {
    test::WhenModal<QFileDialog>([this, name](QFileDialog* dialog) {
      dialog->setDirectory(QString::fromStdString(folder.path()));
      auto* edit = dialog->findChild<QLineEdit*>("fileNameEdit");
      ASSERT_TRUE(edit);
      QTest::keyClicks(edit, QString::fromStdString(name));
      QTest::keyClick(edit, Qt::Key_Return);
      if (dialog->isVisible()) dialog->reject();  // refused: the case fails on what it returned
    });
  }

  // QD426's sheet family with a plain record read from "current.eep" in
  // `folder`.
  const SheetFamily& QD426WithItsFile() {
    const SheetFamily& family = test::Sheet(FAMILY_426);
    family.params.record = test::PlainRecord();
    family.params.useDefaults = false;
    family.params.path = folder.File("current.eep");
    return family;
  }

  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder.path()))
      names.push_back(entry.path().filename().string());
    return names;
  }

  test::FamilyGlobals globals;
  test::CapturedOutput output;
  test::TempFolder folder;
};

TEST_F(SaveDialogTest, ATypedNameIsTheFileChosenQuotesAndAll) {
  const struct {
    const char* typed;
    const char* chosen;
  } cases[] = {{"we ird \"q\" name.eep", "we ird \"q\" name.eep"},
               {"\"q\"", "\"q\".eep"},
               {"a \"b\" \"c\".eep", "a \"b\" \"c\".eep"},
               {"plain", "plain.eep"}};
  DialogFilePrompter prompter;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    TypeIntoNextDialog(c.typed);
    EXPECT_EQ(prompter.SaveFile(nullptr, kEepFileRequest), folder.File(c.chosen));
  }
}

// A quoted name of a file that is there: the dialog asks before replacing
// it, and No keeps the dialog open.
TEST_F(SaveDialogTest, AQuotedNameOfAFileThereAsksFirst) {
  test::WriteText(folder.File("we ird \"q\" name.eep"), "old");
  DialogFilePrompter prompter;
  for (const bool replace : {false, true}) {
    SCOPED_TRACE(replace);
    bool asked = false;
    test::WhenModal<QFileDialog>([&](QFileDialog* dialog) {
      dialog->setDirectory(QString::fromStdString(folder.path()));
      test::WhenModal<QMessageBox>([&](QMessageBox* box) {
        asked = true;
        box->button(replace ? QMessageBox::Yes : QMessageBox::No)->click();
      });
      auto* edit = dialog->findChild<QLineEdit*>("fileNameEdit");
      QTest::keyClicks(edit, "we ird \"q\" name.eep");
      QTest::keyClick(edit, Qt::Key_Return);
      const bool open = dialog->isVisible();
      EXPECT_EQ(open, !replace);
      if (open) dialog->reject();
    });
    const std::optional<std::string> chosen = prompter.SaveFile(nullptr, kEepFileRequest);
    EXPECT_TRUE(asked);
    if (replace) EXPECT_EQ(chosen, folder.File("we ird \"q\" name.eep"));
    else EXPECT_EQ(chosen, std::nullopt);
  }
}

// Save as onto a quoted name of a file that is there asks first, naming
// the file: No keeps the dialog open and the file as it was, Yes replaces
// the file with the sheet's parameters.
TEST_F(SaveDialogTest, SaveAsOntoAFileThereAsksAndNoKeepsIt) {
  const std::string name = "we ird \"q\" name.eep";
  test::WriteText(folder.File(name), "old");
  const SheetFamily& family = QD426WithItsFile();
  DialogFilePrompter prompter;
  CQZTabDemoPropSheet sheet(family, prompter, FamilyPageMaker(), {});
  sheet.show();
  // Outside the loop: the box's watch outlives a case that shows no box.
  bool asked = false, stayedOpen = false;
  QString question;
  for (const bool replace : {false, true}) {
    SCOPED_TRACE(replace);
    asked = stayedOpen = false;
    question.clear();
    test::WhenModal<QFileDialog>([&, replace](QFileDialog* dialog) {
      dialog->setDirectory(QString::fromStdString(folder.path()));
      test::WhenModal<QMessageBox>([&, replace](QMessageBox* box) {
        asked = true;
        question = box->text();
        box->button(replace ? QMessageBox::Yes : QMessageBox::No)->click();
      });
      auto* edit = dialog->findChild<QLineEdit*>("fileNameEdit");
      ASSERT_TRUE(edit);
      QTest::keyClicks(edit, QString::fromStdString(name));
      QTest::keyClick(edit, Qt::Key_Return);
      stayedOpen = dialog->isVisible();
      if (stayedOpen) dialog->reject();
    });
    QTest::mouseClick(sheet.findChild<QPushButton*>("saveAs"), Qt::LeftButton);
    EXPECT_TRUE(asked);
    EXPECT_EQ(question.toStdString(), name + " already exists.\nDo you want to replace it?");
    EXPECT_EQ(stayedOpen, !replace);
    const std::string text = test::ReadText(folder.File(name));
    if (replace) EXPECT_NE(text.find("QD426EEP"), std::string::npos) << text;
    else EXPECT_EQ(text, "old");
    EXPECT_EQ(Names(), std::vector<std::string>{name});
  }
  sheet.OnCancel();
}

// Save as through the real dialog writes the file named, and no other.
TEST_F(SaveDialogTest, SaveAsWritesTheFileTypedWithQuotes) {
  const SheetFamily& family = QD426WithItsFile();
  DialogFilePrompter prompter;
  CQZTabDemoPropSheet sheet(family, prompter, FamilyPageMaker(), {});
  sheet.show();
  TypeIntoNextDialog("we ird \"q\" name.eep");
  QTest::mouseClick(sheet.findChild<QPushButton*>("saveAs"), Qt::LeftButton);
  EXPECT_EQ(Names(), std::vector<std::string>{"we ird \"q\" name.eep"});
  EXPECT_NE(test::ReadText(folder.File("we ird \"q\" name.eep")).find("QD426EEP"), std::string::npos);
  sheet.OnCancel();
}

}  // namespace
}  // namespace trevik::settings
