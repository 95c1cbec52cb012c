// The partition page of every family under real clicks and keys, the CD
// image build behind its Autorun ">>" and the building popup.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <QDialog>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

#include "settings/sheet/build_windows.h"
#include "settings/sheet/partition_page.h"
#include "settings/sheet/property_sheet.h"
#include "settings/sheet/flat_tab_ctrl.h"
#include "tests/sheet/sheet_gui_support.h"
#include "tests/sheet/sheet_test_files.h"
#include "tests/support/gate.h"
#include "tests/support/test_support.h"

namespace trevik::settings {
namespace {

constexpr uint16_t kRest = 0xFFFF;

// One key event per character, any character (keyClicks takes ASCII only).
void TypeChars(QWidget* edit, const QString& text) {
  for (QChar c : text) {
    // Key_unknown with a text makes the edit insert that text, so the edit's input filtering sees
    // each character. sendEvent delivers each event at once, before the next character.
    QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(c));
    QApplication::sendEvent(edit, &press);
    QApplication::sendEvent(edit, &release);
  }
}

// Every page the tests build reads and stores into the shared record of
// test::Sheet(family).params, which is where stored values are checked. The prompter answers
// folder and file requests from its lists in order, with std::nullopt meaning a cancelled picker.
class PartitionPageTest : public ::testing::Test {
 protected:
  void SetUp() override { test::SheetApplication(); }

  // The shared record is reset to a plain one on every call, so earlier pages leave nothing
  // behind. The page is shown before InitPage and SetActive. Without a builder argument, the real
  // DiskImageBuilder does the builds.
  std::unique_ptr<CPropPartition> Page(ChipFamily family, IsoBuilder builder = DiskImageBuilder()) {
    const SheetFamily& sheet = test::Sheet(family);
    sheet.params.record = test::PlainRecord();
    sheet.params.useDefaults = false;  // Public Area I alone
    auto page = std::make_unique<CPropPartition>(sheet, prompter, std::move(builder));
    page->resize(1000, 620);
    page->show();
    page->InitPage();
    page->SetActive();
    return page;
  }
  // Uses EXPECT rather than ASSERT, because ASSERT cannot be used in a function that returns a
  // value. A missing widget marks a failure and returns null.
  template <class T>
  static T* Find(QWidget* page, const char* name) {
    T* widget = page->findChild<T*>(name);
    EXPECT_TRUE(widget) << name;
    return widget;
  }
  // Clicks 8 pixels in from the left at half height, as a user clicking the box would.
  static void Tick(QWidget* page, const char* name) {
    auto* box = Find<QCheckBox>(page, name);
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2));
  }
  // Selecting and deleting first replaces whatever the edit held. Typing one event per character
  // then passes each character through the edit's filtering.
  static void Type(QWidget* page, const char* name, const QString& text) {
    auto* edit = Find<QLineEdit>(page, name);
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Delete);
    TypeChars(edit, text);
  }

  test::FamilyGlobals globals;
  test::CapturedOutput output;
  test::TempFolder folder;
  test::ScriptedPrompter prompter;
};

// Typed plans, one per family, stored on leaving the page.
TEST_F(PartitionPageTest, EveryFamilysPageStoresWhatWasTyped) {
  // last is the area ticked after Security; only that second tick enables the Security size. The
  // block fields are the stored sizes, which can differ from the typed ones.
  struct Case {
    ChipFamily family;
    const char* last;  // the area after Security
    const char *pub1, *sec;
    uint16_t pub1Blk, secBlk;
  } cases[] = {
      {FAMILY_426, "pub2", "12", "2", 12, 3},
      {FAMILY_421, "pub2", "1", "40", 3, 40},
      {FAMILY_427, "pub2", "2", "40", 2, 40},
      {FAMILY_JQMUFD, "pub2", "30", "9", 30, 9},
  };
  for (const Case& c : cases) {
    auto page = Page(c.family);
    // With the plain record, none of these edits is enabled until areas are ticked.
    for (const char* name : {"pub1Size", "secSize", "password", "hint", "secFolder"})
      EXPECT_FALSE(Find<QLineEdit>(page.get(), name)->isEnabled()) << name;
    Tick(page.get(), "sec");
    EXPECT_FALSE(Find<QLineEdit>(page.get(), "secSize")->isEnabled());
    Tick(page.get(), c.last);
    ASSERT_TRUE(Find<QLineEdit>(page.get(), "secSize")->isEnabled());
    Type(page.get(), "pub1Size", c.pub1);
    Type(page.get(), "secSize", c.sec);
    Type(page.get(), "password", "pw12");
    Type(page.get(), "hint", "my hint");
    EXPECT_EQ(Find<QLineEdit>(page.get(), "password")->echoMode(), QLineEdit::Password);
    EXPECT_TRUE(page->KillActive());
    const DeviceParamRecord& r = test::Sheet(c.family).params.record;
    EXPECT_EQ(r.Pub1Option, '1');
    EXPECT_EQ(r.SecOption, '1');
    EXPECT_EQ(r.Pub2Option, '1');
    // Unary + turns the stored field into a plain int value for the comparison.
    EXPECT_EQ(+r.Pub1Blk, c.pub1Blk);
    EXPECT_EQ(+r.SecBlk, c.secBlk);
    EXPECT_EQ(std::string(r.Password, 4), "pw12");
    EXPECT_EQ(FieldText(r.Hint), "my hint");
    EXPECT_TRUE(output.messages.empty());
    test::Screenshot(page.get(), "partition_" + std::string(test::Sheet(c.family).marker));
  }
}

// The password and hint fields hold bytes: typed characters are printable
// ASCII, so four characters are four bytes, and bytes loaded from a file
// that are no ASCII go back unchanged.
TEST_F(PartitionPageTest, PasswordAndHintTakePrintableAsciiAndKeepLoadedBytes) {
  // The sizes are set so that leaving the page succeeds, which isolates the password and hint
  // handling.
  auto page = Page(FAMILY_JQMUFD);
  Tick(page.get(), "sec");
  Type(page.get(), "pub1Size", "10");
  // Each non-ASCII character typed is dropped, leaving "abcd" and "caf au lait".
  Type(page.get(), "password", QString::fromUtf8("\xC3\xBC\xC3\xBC" "ab\xC3\xBC" "cd"));
  Type(page.get(), "hint", QString::fromUtf8("caf\xC3\xA9 au lait"));
  EXPECT_EQ(Find<QLineEdit>(page.get(), "password")->text(), "abcd");
  EXPECT_EQ(Find<QLineEdit>(page.get(), "hint")->text(), "caf au lait");
  EXPECT_TRUE(page->KillActive());
  DeviceParamRecord& r = test::Sheet(FAMILY_JQMUFD).params.record;
  EXPECT_EQ(std::string(r.Password, 4), "abcd");
  EXPECT_EQ(FieldText(r.Hint), "caf au lait");
  EXPECT_TRUE(output.messages.empty());

  // The record gets bytes that typing could not produce. SetActive loads them, and only one ASCII
  // character is appended to the hint.
  std::memcpy(r.Password, "p\xE9\xFF" "1", 4);
  SetFieldText(r.Hint, "Caf\xE9 \xA0 \x80", '\0');
  // A copy taken before the page runs, so the stored bytes can be compared with what was loaded.
  const DeviceParamRecord loaded = r;
  page->SetActive();
  QTest::keyClicks(Find<QLineEdit>(page.get(), "hint"), "!");
  EXPECT_TRUE(page->KillActive());
  EXPECT_EQ(std::string(r.Password, 4), std::string(loaded.Password, 4));
  EXPECT_EQ(FieldText(r.Hint), FieldText(loaded.Hint) + "!");
}

// A folder named in a parameter file by bytes that are no UTF-8 (written on
// another system) is kept byte for byte while its edit is left alone.
TEST_F(PartitionPageTest, APathThatIsNoUtf8IsStoredBackUnchanged) {
  auto page = Page(FAMILY_JQMUFD);
  DeviceParamRecord& r = test::Sheet(FAMILY_JQMUFD).params.record;
  // The path ends in a byte that is not valid UTF-8 on its own. Leaving the page without touching
  // the edit stores the same bytes, while typing a new path replaces them.
  SetFieldText(r.Pub1Folder, "D:\\Daten\\M\xFCll", '\0');
  page->SetActive();
  EXPECT_TRUE(page->KillActive());
  EXPECT_EQ(FieldText(r.Pub1Folder), "D:\\Daten\\M\xFCll");
  Type(page.get(), "pub1Folder", "/data/new");
  EXPECT_TRUE(page->KillActive());
  EXPECT_EQ(FieldText(r.Pub1Folder), "/data/new");
}

// Typed characters other than digits are dropped, so "-12x" becomes "12". 65535 is refused and
// 65534 accepted, so 65534 is the largest size kept.
TEST_F(PartitionPageTest, SizeBoxesTakeDigitsOnlyAndRefuseTooLargeSizes) {
  auto page = Page(FAMILY_427);
  Tick(page.get(), "pub2");
  Type(page.get(), "pub1Size", "-12x");
  EXPECT_EQ(Find<QLineEdit>(page.get(), "pub1Size")->text(), "12");
  Type(page.get(), "pub1Size", "65535");
  const DeviceParamRecord before = test::Sheet(FAMILY_427).params.record;
  // The focus of a window that is not active is not reported, so the test waits for activation. It
  // then moves the focus away to see the refusal bring it back to the size edit with the text
  // selected.
  page->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(page.get()));
  Find<QLineEdit>(page.get(), "hiddenSize")->setFocus();
  EXPECT_FALSE(page->KillActive());  // the page keeps its tab
  const std::string refusal = "Public Area I Partition Size: " + std::string(kSizeRefusal);
  EXPECT_EQ(output.messages, std::vector<std::string>{refusal});
  EXPECT_EQ(QApplication::focusWidget(), Find<QLineEdit>(page.get(), "pub1Size"));
  EXPECT_EQ(Find<QLineEdit>(page.get(), "pub1Size")->selectedText(), "65535");
  // A command repeats the refusal without showing it again. It writes no file and leaves the
  // stored block count as it was before.
  const CommandOutcome outcome = page->StoreForCommand(SheetCommand::SaveAs);
  EXPECT_EQ(outcome.message, refusal);
  EXPECT_FALSE(outcome.writeFile);
  EXPECT_EQ(+test::Sheet(FAMILY_427).params.record.Pub1Blk, +before.Pub1Blk);
  Type(page.get(), "pub1Size", "65534");
  EXPECT_TRUE(page->KillActive());
  EXPECT_EQ(+test::Sheet(FAMILY_427).params.record.Pub1Blk, 65534);
}

TEST_F(PartitionPageTest, FolderPickerAndLongPaths) {
  auto page = Page(FAMILY_JQMUFD);
  test::WriteText(folder.File("f.bin"), std::string(2048, 'x'));
  // Answers for three clicks in order: a cancel, the temp folder, and a 300-character path too
  // long for the field.
  prompter.folders = {std::nullopt, folder.path(), std::string(300, 'p')};
  auto* browse = Find<QPushButton>(page.get(), "pub1Browse");
  QTest::mouseClick(browse, Qt::LeftButton);  // cancelled: nothing changes
  EXPECT_EQ(Find<QLineEdit>(page.get(), "pub1Folder")->text(), "");
  QTest::mouseClick(browse, Qt::LeftButton);
  EXPECT_EQ(Find<QLineEdit>(page.get(), "pub1Folder")->text().toStdString(), folder.path());
  // The folder holds one 2048-byte file. 2048 / 1048576 is about 0.002, which shows as 0.00 MB.
  EXPECT_EQ(Find<QLabel>(page.get(), "pub1Total")->text(), "2048 Bytes\n (  0.00 MB)");
  QTest::mouseClick(browse, Qt::LeftButton);  // too long for the field
  EXPECT_EQ(output.messages, std::vector<std::string>{"Public Area I Source File Folder: " + std::string(kPathRefusal)});
  EXPECT_EQ(Find<QLineEdit>(page.get(), "pub1Folder")->text().toStdString(), folder.path());
  EXPECT_TRUE(page->KillActive());
  EXPECT_EQ(FieldText(test::Sheet(FAMILY_JQMUFD).params.record.Pub1Folder), folder.path());
}

// The page is made directly because Page() clears useDefaults. With the flag, the record's
// SecOption '1' is not shown: the box is unchecked and disabled.
TEST_F(PartitionPageTest, DefaultsFlagShowsTheBuiltInPresentation) {
  const SheetFamily& sheet = test::Sheet(FAMILY_421);
  sheet.params.record = test::PlainRecord();
  sheet.params.record.SecOption = '1';
  sheet.params.useDefaults = true;
  CPropPartition page(sheet, prompter, DiskImageBuilder());
  page.show();
  page.InitPage();
  page.SetActive();
  EXPECT_FALSE(Find<QCheckBox>(&page, "sec")->isChecked());
  EXPECT_FALSE(Find<QCheckBox>(&page, "sec")->isEnabled());
  EXPECT_FALSE(Find<QCheckBox>(&page, "cdfsOnly")->isEnabled());
  EXPECT_EQ(Find<QLabel>(&page, "maxNote")->text().toStdString(), kMaxNoteHalf);
  test::Screenshot(&page, "partition_QD421_defaults");
}

// The CD build through the page, with a builder the test controls.
class CdBuildTest : public PartitionPageTest {
 protected:
  // One source folder holding one file, and an image path in the temp folder that does not exist
  // until a build writes it.
  void SetUp() override {
    PartitionPageTest::SetUp();
    source = folder.File("source");
    std::filesystem::create_directory(source);
    test::WriteText(source + "/readme.txt", "hello");
    image = folder.File("out.iso");
  }
  // The builder returned keeps the params it was given in seen and reports ok or error. On success
  // it writes a 4096-byte image, so the page has a file size to show. It captures this, so it must
  // not outlive the fixture.
  IsoBuilder Stub(bool ok, std::string error = {}) {
    return [this, ok, error](const IsoBuildParams& params) {
      seen = params;
      IsoBuildResult result;
      result.ok = ok;
      result.error = error;
      if (ok) test::WriteText(params.imagePath, std::string(4096, 'i'));
      return result;
    };
  }
  // Runs the build; the volume-name dialog gets `volume` typed.
  void Build(CPropPartition& page, const QString& volume) {
    prompter.folders = {source};
    prompter.files = {image};
    test::WhenModal<CVolumeNameDlg>([volume](CVolumeNameDlg* dialog) {
      TypeChars(dialog->findChild<QLineEdit*>("volumeName"), volume);
      QTest::mouseClick(dialog->findChild<QPushButton*>("build"), Qt::LeftButton);
    });
    Tick(&page, "autorun");
    QTest::mouseClick(Find<QPushButton>(&page, "buildIso"), Qt::LeftButton);
  }

  std::string source, image;
  IsoBuildParams seen{};
  // Run on the window thread while the gated builder waits, in the close test below.
  std::function<void()> attempts;  // what the test does while the builder runs
};

TEST_F(CdBuildTest, SuccessShowsTheImageAndTheLeftPageStoresIt) {
  auto page = Page(FAMILY_427, Stub(true));
  // The name is cut to its first 31 characters. The 4096-byte image shows as 0.00 MB, since 4096 /
  // 1048576 is about 0.004.
  Build(*page, "A VOLUME NAME LONGER THAN THIRTY-ONE");
  EXPECT_STREQ(seen.sourceFolder, source.c_str());
  EXPECT_STREQ(seen.imagePath, image.c_str());
  EXPECT_STREQ(seen.volumeName, "A VOLUME NAME LONGER THAN THIRT");
  EXPECT_TRUE(output.messages.empty());
  EXPECT_EQ(Find<QLabel>(page.get(), "isoFileSize")->text(), "4096 Bytes\n (  0.00 MB)");
  EXPECT_FALSE(page->Popup().isVisible());
  Type(page.get(), "pub1Size", "10");
  EXPECT_TRUE(page->KillActive());
  // The build's folder and image reach the record only when the page is left.
  const DeviceParamRecord& r = test::Sheet(FAMILY_427).params.record;
  EXPECT_EQ(FieldText(r.ISOFolder), source);
  EXPECT_EQ(FieldText(r.ISOFile), image);
  EXPECT_EQ(r.AutorunOption, '1');
}

// The builder takes the volume name as UTF-8 (its Joliet name); a name
// whose UTF-8 is longer than 31 bytes is cut between characters.
TEST_F(CdBuildTest, ANonAsciiVolumeNameReachesTheBuilderAsUtf8) {
  auto page = Page(FAMILY_427, Stub(true));
  Build(*page, QString::fromUtf8("M\xC3\xBCll Disk"));
  // An ASCII name with one non-ASCII character passes through as its UTF-8 bytes.
  EXPECT_STREQ(seen.volumeName, "M\xC3\xBCll Disk");
  auto page2 = Page(FAMILY_427, Stub(true));
  // Each character here takes two UTF-8 bytes. Of 31 (62 bytes), 15 (30 bytes) are kept, because a
  // sixteenth would end past byte 31.
  Build(*page2, QString(31, QChar(0xE9)));
  EXPECT_EQ(std::string(seen.volumeName), QString(15, QChar(0xE9)).toStdString());
}

// The builder runs on a thread of its own; meanwhile the window thread goes
// on handling its events, with the popup up and the sheet disabled.
TEST_F(CdBuildTest, TheWindowKeepsHandlingEventsWhileTheBuilderRuns) {
  // shown is set after Page returns, which is soon enough, since the builder first runs on the
  // click inside Build. handled is atomic because the window thread writes it and the builder
  // thread polls it.
  CPropPartition* shown = nullptr;
  std::atomic<bool> handled{false};
  bool popupUp = false, sheetDisabled = false, otherThread = false;
  const std::thread::id windowThread = std::this_thread::get_id();
  auto page = Page(FAMILY_427, [&](const IsoBuildParams& params) {
    otherThread = std::this_thread::get_id() != windowThread;
    // Queued to the application, so this runs only if the window thread goes on handling events
    // while the builder still waits. It records what the window looks like at that moment.
    QMetaObject::invokeMethod(qApp, [&] {
      popupUp = shown->Popup().isVisible();
      sheetDisabled = !shown->window()->isEnabled();
      handled = true;
    }, Qt::QueuedConnection);
    // Bounded only so that a blocked window thread fails instead of hanging.
    for (int i = 0; i < 20000 && !handled; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    test::WriteText(params.imagePath, "image");
    IsoBuildResult result;
    result.ok = true;
    return result;
  });
  shown = page.get();
  Build(*page, "V");
  EXPECT_TRUE(otherThread);
  EXPECT_TRUE(handled);
  EXPECT_TRUE(popupUp);
  EXPECT_TRUE(sheetDisabled);
  // Once the build has returned, the sheet is enabled again and the popup is gone.
  EXPECT_TRUE(page->window()->isEnabled());
  EXPECT_FALSE(page->Popup().isVisible());
  EXPECT_TRUE(output.messages.empty());
}

// While the image builds, a close of the sheet (its close box, Alt+F4) is
// refused; when the builder returns the popup goes and the sheet takes
// input again at once, even while a dialog opened meanwhile still runs.
TEST_F(CdBuildTest, TheSheetStaysWhileTheImageBuildsAndThePopupGoesWithTheBuild) {
  // The whole sheet is built with a page maker that swaps in a partition page whose builder is
  // gated. page is captured from it, so the test can reach that page inside the sheet.
  const SheetFamily& family = test::Sheet(FAMILY_427);
  family.params.record = test::PlainRecord();
  family.params.useDefaults = false;
  CPropPartition* page = nullptr;
  test::Gate built;
  // The builder first queues attempts to the window thread and then waits on the gate, up to 20
  // seconds, so attempts runs while the build is in progress.
  IsoBuilder gated = [&](const IsoBuildParams& params) {
    QMetaObject::invokeMethod(qApp, [&] { attempts(); }, Qt::QueuedConnection);
    built.Wait(std::chrono::seconds(20));
    test::WriteText(params.imagePath, "image");
    IsoBuildResult result;
    result.ok = true;
    return result;
  };
  const PageMaker pages = [&](PageKind kind, const SheetFamily& f, FilePrompter& p,
                              QWidget* parent) -> std::unique_ptr<SettingsPage> {
    if (kind != PageKind::PartitionSetting) return FamilyPageMaker()(kind, f, p, parent);
    auto made = std::make_unique<CPropPartition>(f, p, gated, parent);
    page = made.get();
    return made;
  };
  CQZTabDemoPropSheet sheet(family, prompter, pages, {});
  sheet.show();
  QTest::mouseClick(sheet.TabBar(), Qt::LeftButton, {}, sheet.TabBar()->tabRect(2).center());
  ASSERT_TRUE(page && page->isVisible());

  // An earlier image, picked before the build, shows its size until then.
  const std::string older = folder.File("older.iso");
  test::WriteText(older, std::string(2048, 'o'));
  Tick(page, "autorun");
  prompter.files = {older};
  QTest::mouseClick(Find<QPushButton>(page, "browseIso"), Qt::LeftButton);
  ASSERT_EQ(Find<QLabel>(page, "isoFileSize")->text(), "2048 Bytes\n (  0.00 MB)");
  // Build ticks autorun itself, so it is unticked here for Build's tick to turn it back on.
  Tick(page, "autorun");

  bool closedDuringBuild = true, popupGone = false, sheetEnabled = false, popupLeftOver = false;
  QString sizeDuringBuild = "unseen";
  // During the build, the size label is recorded and the window is told to close. A modal dialog
  // is then run, whose zero-time timer opens the gate, waits up to 10 seconds for the popup to go,
  // and records whether the sheet is enabled while this dialog is still open.
  attempts = [&] {
    sizeDuringBuild = Find<QLabel>(page, "isoFileSize")->text();
    sheet.windowHandle()->close();
    closedDuringBuild = !sheet.isVisible();
    QDialog later;
    QTimer::singleShot(0, &later, [&] {
      built.Open();
      popupGone = QTest::qWaitFor([&] { return !page->Popup().isVisible(); }, 10000);
      sheetEnabled = sheet.isEnabled();
      later.reject();
    });
    later.exec();
  };
  Build(*page, "V");
  EXPECT_FALSE(closedDuringBuild);
  EXPECT_EQ(sizeDuringBuild, "");  // not the earlier image's size beside the new path
  EXPECT_TRUE(popupGone);
  EXPECT_TRUE(sheetEnabled);
  // The gate was opened by the timer and not left to its 20-second limit.
  EXPECT_FALSE(built.TimedOut());
  popupLeftOver = page->Popup().isVisible();
  EXPECT_FALSE(popupLeftOver);
  // The new image holds the five bytes "image".
  EXPECT_EQ(Find<QLabel>(page, "isoFileSize")->text(), "5 Bytes\n (  0.00 MB)");
  // The window handle's close is the one refused during the build, and now it hides the sheet.
  sheet.windowHandle()->close();  // after the build the close box closes the sheet
  EXPECT_FALSE(sheet.isVisible());
}

TEST_F(CdBuildTest, FailureClearsTheDisplaysAndSaysWhyEvenWithAStaleImage) {
  // A file already lies at the image path. The failure must still empty every display instead of
  // showing this file's size.
  test::WriteText(image, "an older image");
  auto page = Page(FAMILY_421, Stub(false, "disk full"));
  Build(*page, "V");
  // The message is kBuildFailed, a line break, and then the builder's error text.
  EXPECT_EQ(output.messages, std::vector<std::string>{std::string(kBuildFailed) + "\ndisk full"});
  EXPECT_EQ(Find<QLineEdit>(page.get(), "isoFile")->text(), "");
  EXPECT_EQ(Find<QLineEdit>(page.get(), "isoFolder")->text(), "");
  EXPECT_EQ(Find<QLabel>(page.get(), "isoFileSize")->text(), "");
}

// Each click takes the next answers from the prompter. A cancelled folder shows nothing, while a
// cancelled image file, or a rejected volume-name dialog, shows kBuildCanceled.
TEST_F(CdBuildTest, CancelledDialogsAndRefusedRequests) {
  auto page = Page(FAMILY_JQMUFD, Stub(true));
  Tick(page.get(), "autorun");
  auto* build = Find<QPushButton>(page.get(), "buildIso");
  prompter.folders = {std::nullopt};
  QTest::mouseClick(build, Qt::LeftButton);
  EXPECT_TRUE(output.messages.empty());

  prompter.folders = {source};
  prompter.files = {std::nullopt};
  QTest::mouseClick(build, Qt::LeftButton);
  EXPECT_EQ(output.messages.back(), kBuildCanceled);
  EXPECT_EQ(Find<QLineEdit>(page.get(), "isoFolder")->text(), "");

  prompter.folders = {source};
  prompter.files = {source + "/inside.iso"};
  test::WhenModal<CVolumeNameDlg>([](CVolumeNameDlg* dialog) { dialog->reject(); });
  QTest::mouseClick(build, Qt::LeftButton);
  EXPECT_EQ(output.messages.back(), kBuildCanceled);

  prompter.folders = {source};
  prompter.files = {source + "/inside.iso"};
  test::WhenModal<CVolumeNameDlg>([](CVolumeNameDlg* dialog) { dialog->accept(); });
  QTest::mouseClick(build, Qt::LeftButton);
  EXPECT_EQ(output.messages.back(), "The image file must not lie inside its source file folder!!!");
  // Stub(true) would have written this file had it been called, so its absence shows that the
  // builder never ran.
  EXPECT_FALSE(std::filesystem::exists(source + "/inside.iso"));
}

// Three answers for three clicks: an existing image, a missing file and a cancel. The path text is
// set by hand before the last click to show that a cancel empties it too.
TEST_F(CdBuildTest, ImagePickerTakesAnExistingImageAndCancelEmptiesIt) {
  auto page = Page(FAMILY_427);
  Tick(page.get(), "autorun");
  test::WriteText(image, std::string(2048, 'i'));
  prompter.files = {image, folder.File("none.iso"), std::nullopt};
  auto* browse = Find<QPushButton>(page.get(), "browseIso");
  auto* path = Find<QLineEdit>(page.get(), "isoFile");
  auto* size = Find<QLabel>(page.get(), "isoFileSize");
  QTest::mouseClick(browse, Qt::LeftButton);
  EXPECT_EQ(path->text().toStdString(), image);
  EXPECT_EQ(size->text(), "2048 Bytes\n (  0.00 MB)");
  QTest::mouseClick(browse, Qt::LeftButton);  // not found: both emptied
  EXPECT_EQ(path->text(), "");
  EXPECT_EQ(size->text(), "");
  path->setText(QString::fromStdString(image));
  QTest::mouseClick(browse, Qt::LeftButton);  // cancelled: emptied
  EXPECT_EQ(path->text(), "");
}

// Uses the real builder that Page() gives by default and reads the image back with the isoinfo
// tool, which must be on the path. -d prints the volume descriptor; -J -f lists the Joliet file
// names.
TEST_F(CdBuildTest, RealBuildReadsBackWithIsoinfo) {
  auto page = Page(FAMILY_427);
  Build(*page, "TREVIKVOL");
  ASSERT_TRUE(output.messages.empty()) << output.messages.front();
  const std::string listing = folder.File("listing.txt");
  ASSERT_EQ(std::system(("isoinfo -d -i '" + image + "' > '" + listing + "'").c_str()), 0);
  EXPECT_NE(test::ReadText(listing).find("Volume id: TREVIKVOL"), std::string::npos);
  ASSERT_EQ(std::system(("isoinfo -J -f -i '" + image + "' > '" + listing + "'").c_str()), 0);
  EXPECT_NE(test::ReadText(listing).find("/readme.txt"), std::string::npos);
}

TEST_F(CdBuildTest, RealBuildIntoAMissingFolderFailsAndLeavesNoImage) {
  auto page = Page(FAMILY_JQMUFD);
  image = folder.File("no such folder/out.iso");
  Build(*page, "V");
  ASSERT_EQ(output.messages.size(), 1u);
  // rfind from position 0 matches only at the start, so this checks that the message begins with
  // kBuildFailed.
  EXPECT_EQ(output.messages[0].rfind(kBuildFailed, 0), 0u);
  EXPECT_GT(output.messages[0].size(), std::string(kBuildFailed).size());  // and why
  EXPECT_FALSE(std::filesystem::exists(folder.File("no such folder")));
  EXPECT_EQ(Find<QLineEdit>(page.get(), "isoFile")->text(), "");
}

TEST_F(PartitionPageTest, BuildingPopupRemembersItsPlace) {
  // Removing the "Settings" group first makes the popup open as if no place had ever been stored.
  QSettings settings;
  settings.remove("Settings");
  CProcessingWnd popup;
  const QRect screen = QGuiApplication::primaryScreen()->geometry();
  ASSERT_TRUE(popup.Create(kBuildingCaption));
  popup.SetText(kBuildingText);
  // With no stored place, the popup opens centred on the primary screen, within 2 pixels.
  EXPECT_LE((popup.geometry().center() - screen.center()).manhattanLength(), 2);
  EXPECT_TRUE(popup.testAttribute(Qt::WA_ShowWithoutActivating));
  EXPECT_TRUE(popup.windowFlags() & Qt::WindowStaysOnTopHint);
  test::Screenshot(&popup, "building_popup");
  popup.move(120, 140);
  // DestroyWindow stores the popup's place in Settings/X and Settings/Y, and the next Create opens
  // it there.
  popup.DestroyWindow();
  EXPECT_EQ(QSettings().value("Settings/X").toInt(), 120);
  EXPECT_EQ(QSettings().value("Settings/Y").toInt(), 140);
  popup.Create(kBuildingCaption);
  EXPECT_EQ(popup.pos(), QPoint(120, 140));
  popup.DestroyWindow();
  // A stored X beyond the screen's width is not used, and the popup is centred again.
  QSettings().setValue("Settings/X", screen.width() + 10);
  popup.Create(kBuildingCaption);
  EXPECT_LE((popup.geometry().center() - screen.center()).manhattanLength(), 2);
  popup.DestroyWindow();
}

}  // namespace
}  // namespace trevik::settings

namespace trevik::settings {
namespace {

// A path typed longer than its field is refused whole, whatever its
// characters, never cut to the first 259 (another folder); the focus goes
// to it.
// A place stored on a larger screen, near its right or lower edge, still
// shows the whole popup, its text included, on the screen it opens on.
TEST_F(PartitionPageTest, TheBuildingPopupFitsTheScreenItOpensOn) {
  // availableGeometry leaves out the screen's reserved areas, so the whole frame, text label
  // included, must fit inside what is left.
  const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
  // One place 100 pixels from the right edge and one 20 pixels from the bottom. A popup opened at
  // either place as stored would reach past the edge.
  for (const QPoint place : {QPoint(screen.right() - 100, 10), QPoint(10, screen.bottom() - 20)}) {
    {
      QSettings settings;
      settings.setValue("Settings/X", place.x());
      settings.setValue("Settings/Y", place.y());
    }
    CProcessingWnd popup;
    ASSERT_TRUE(popup.Create(kBuildingCaption));
    popup.SetText(kBuildingText);
    EXPECT_TRUE(screen.contains(popup.frameGeometry())) << popup.frameGeometry().x() << "," << popup.frameGeometry().y();
    auto* text = popup.findChild<QLabel*>("text");
    EXPECT_GE(text->width(), text->fontMetrics().horizontalAdvance(kBuildingText));
    EXPECT_TRUE(screen.contains(text->mapToGlobal(text->rect().topRight())));
    popup.DestroyWindow();
  }
}

TEST_F(PartitionPageTest, ATypedPathTooLongForItsFieldIsRefusedNotCut) {
  // Both path edits take the same rule, each on a fresh page with a size typed so that only the
  // path can refuse leaving.
  for (const char* name : {"pub1Folder", "isoFile"}) {
    auto page = Page(FAMILY_JQMUFD);
    page->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(page.get()));
    Tick(page.get(), "autorun");
    Type(page.get(), "pub1Size", "10");
    // The path is 6 bytes longer than kMaxPathBytes. The edit still takes all of it, and leaving
    // refuses it.
    const std::string path = "/data/" + std::string(kMaxPathBytes, 'p');
    Type(page.get(), name, QString::fromStdString(path));
    EXPECT_EQ(Find<QLineEdit>(page.get(), name)->text().toStdString(), path) << name;
    const DeviceParamRecord before = test::Sheet(FAMILY_JQMUFD).params.record;
    output.messages.clear();
    Find<QLineEdit>(page.get(), "pub1Size")->setFocus();
    EXPECT_FALSE(page->KillActive()) << name;
    const std::string box = name == std::string("isoFile") ? "Image File Location" : "Public Area I Source File Folder";
    EXPECT_EQ(output.messages, std::vector<std::string>{box + ": " + std::string(kPathRefusal)}) << name;
    EXPECT_EQ(QApplication::focusWidget(), Find<QLineEdit>(page.get(), name)) << name;
    const DeviceParamRecord& r = test::Sheet(FAMILY_JQMUFD).params.record;
    // After the refusal, both stored paths equal their values from before the attempt.
    EXPECT_EQ(FieldText(r.Pub1Folder), FieldText(before.Pub1Folder)) << name;
    EXPECT_EQ(FieldText(r.ISOFile), FieldText(before.ISOFile)) << name;
  }
}

// A control character cannot reach a parameter-file line through a path:
// a paste that holds one is refused whole, as in every other edit, with a
// message naming the box and the character; a folder whose name holds one
// is refused with such a message too.
TEST_F(PartitionPageTest, PathEditsRefuseControlCharacters) {
  const struct {
    const char* pasted;
    const char* named;
  } pastes[] = {{"/data/p1\nINJECTED:1", "a line end"},
                {"/data/p1\rINJECTED:1", "a carriage return"},
                {"/data/p\t1", "a tab"},
                {"/data/p\x01" "1", "U+0001"},
                {"/data/p\x7f" "1", "U+007F"}};
  const struct {
    const char* edit;
    const char* box;
  } edits[] = {{"pub1Folder", "Public Area I Source File Folder"}, {"isoFile", "Image File Location"}};
  // Each named control character is pasted into each path edit, on a fresh page with "/data/old"
  // typed first.
  for (const auto& e : edits) {
    for (const auto& p : pastes) {
      SCOPED_TRACE(std::string(e.edit) + " " + p.pasted);
      auto page = Page(FAMILY_JQMUFD);
      page->activateWindow();
      ASSERT_TRUE(QTest::qWaitForWindowActive(page.get()));
      Tick(page.get(), "autorun");
      Type(page.get(), "pub1Size", "10");
      auto* edit = Find<QLineEdit>(page.get(), e.edit);
      ASSERT_TRUE(edit->isEnabled());
      Type(page.get(), e.edit, "/data/old");
      edit->setFocus();
      edit->selectAll();
      // The paste replaces a full selection, so a refused paste must leave "/data/old" and not an
      // empty edit.
      QGuiApplication::clipboard()->setText(QString::fromLatin1(p.pasted));
      output.messages.clear();
      QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
      EXPECT_EQ(edit->text(), "/data/old");
      // Lets pending events run before the messages are compared.
      QTest::qWait(1);
      EXPECT_EQ(output.messages,
                std::vector<std::string>{std::string(e.box) + ": Folder or image path holds a control character (" +
                                         p.named + "), please choose another!!!"});
      auto* hint = Find<QLineEdit>(page.get(), "hint");  // as the other edits do
      QTest::keyClick(hint, Qt::Key_V, Qt::ControlModifier);
      EXPECT_EQ(hint->text(), "");
    }
  }
  // A folder picker answer with a line end is refused too. The edit stays empty, and the message
  // is the one PathCharRefusal gives for that character.
  auto page = Page(FAMILY_JQMUFD);
  output.messages.clear();
  prompter.folders = {folder.File("p1\nINJECTED:1")};
  QTest::mouseClick(Find<QPushButton>(page.get(), "pub1Browse"), Qt::LeftButton);
  EXPECT_EQ(Find<QLineEdit>(page.get(), "pub1Folder")->text(), "");
  EXPECT_EQ(output.messages, std::vector<std::string>{"Public Area I Source File Folder: " +
                                                      PathCharRefusal('\n')});
}

// A path loaded with a control character (a tab, from an older file) can
// still be edited around it and goes back unchanged.
TEST_F(PartitionPageTest, ALoadedControlCharacterInAPathIsKept) {
  auto page = Page(FAMILY_JQMUFD);
  DeviceParamRecord& r = test::Sheet(FAMILY_JQMUFD).params.record;
  // The loaded path has a tab in it, and SetActive shows it.
  SetFieldText(r.Pub1Folder, "/data/a\tb", '\0');
  page->SetActive();
  auto* edit = Find<QLineEdit>(page.get(), "pub1Folder");
  edit->setFocus();
  // end(false) moves the cursor to the end without selecting, so the typed "c" is appended after
  // the loaded tab.
  edit->end(false);
  QTest::keyClicks(edit, "c");
  EXPECT_TRUE(page->KillActive());
  EXPECT_EQ(FieldText(r.Pub1Folder), "/data/a\tbc");
}

// The size beside a path tells of the path in the edit: clearing the image
// path empties it, typing a path shows that file's size; a folder's total
// is emptied by typing and taken again when the editing ends.
TEST_F(PartitionPageTest, SizeDisplaysFollowTheTypedPath) {
  auto page = Page(FAMILY_JQMUFD);
  Tick(page.get(), "autorun");
  const std::string image = folder.File("disk.iso");
  test::WriteText(image, std::string(6144, 'i'));
  prompter.files = {image};
  QTest::mouseClick(Find<QPushButton>(page.get(), "browseIso"), Qt::LeftButton);
  auto* size = Find<QLabel>(page.get(), "isoFileSize");
  // 6144 / 1048576 is about 0.006, which shows as 0.01 MB.
  ASSERT_EQ(size->text(), "6144 Bytes\n (  0.01 MB)");
  Type(page.get(), "isoFile", "");
  EXPECT_EQ(size->text(), "");
  Type(page.get(), "isoFile", QString::fromStdString(image));
  EXPECT_EQ(size->text(), "6144 Bytes\n (  0.01 MB)");
  // Removing the last character leaves a path to no file, so the size empties while typing.
  QTest::keyClick(Find<QLineEdit>(page.get(), "isoFile"), Qt::Key_Backspace);
  EXPECT_EQ(size->text(), "");

  const std::string data = folder.File("data");
  std::filesystem::create_directory(data);
  test::WriteText(data + "/f.bin", std::string(2048, 'x'));
  prompter.folders = {data};
  QTest::mouseClick(Find<QPushButton>(page.get(), "pub1Browse"), Qt::LeftButton);
  auto* total = Find<QLabel>(page.get(), "pub1Total");
  ASSERT_EQ(total->text(), "2048 Bytes\n (  0.00 MB)");
  auto* edit = Find<QLineEdit>(page.get(), "pub1Folder");
  // Deleting the folder path's last character empties the total at once. The total is taken again
  // only when Return ends the editing.
  edit->setFocus();
  QTest::keyClick(edit, Qt::Key_End);
  QTest::keyClick(edit, Qt::Key_Backspace);
  EXPECT_EQ(total->text(), "");
  QTest::keyClicks(edit, QString::fromStdString(data).right(1));
  QTest::keyClick(edit, Qt::Key_Return);
  EXPECT_EQ(total->text(), "2048 Bytes\n (  0.00 MB)");
  Type(page.get(), "pub1Folder", "");
  QTest::keyClick(edit, Qt::Key_Return);
  EXPECT_EQ(total->text(), "");
}

// Without "CDFS Only" the image path comes only from a build: its edit and
// ">>" are disabled, not merely read-only, after a click and after a load.
TEST_F(PartitionPageTest, WithoutCdfsOnlyTheImagePathIsDisabled) {
  // Ticking autorun enables the image folder, but the image path and its ">>" stay disabled until
  // "CDFS Only" is ticked.
  auto page = Page(FAMILY_421);
  auto* path = Find<QLineEdit>(page.get(), "isoFile");
  auto* browse = Find<QPushButton>(page.get(), "browseIso");
  Tick(page.get(), "autorun");
  EXPECT_TRUE(Find<QLineEdit>(page.get(), "isoFolder")->isEnabled());
  EXPECT_FALSE(path->isEnabled());
  EXPECT_FALSE(browse->isEnabled());
  Tick(page.get(), "cdfsOnly");
  EXPECT_TRUE(path->isEnabled());
  EXPECT_FALSE(path->isReadOnly());
  EXPECT_TRUE(browse->isEnabled());
  Tick(page.get(), "cdfsOnly");
  EXPECT_FALSE(path->isEnabled());
  EXPECT_FALSE(browse->isEnabled());

  // A load with autorun on and CDFS Only off must show the stored image path in a disabled edit.
  DeviceParamRecord& r = test::Sheet(FAMILY_421).params.record;
  r.AutorunOption = '1';
  r.CDFSOnly = '0';
  r.Pub1Blk = 10;
  SetFieldText(r.ISOFile, "/images/built.iso", '\0');
  page->SetActive();
  EXPECT_TRUE(Find<QCheckBox>(page.get(), "autorun")->isChecked());
  EXPECT_EQ(path->text(), "/images/built.iso");
  EXPECT_FALSE(path->isEnabled());
  EXPECT_FALSE(browse->isEnabled());
}

}  // namespace
}  // namespace trevik::settings
