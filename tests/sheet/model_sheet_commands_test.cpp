// The sheet's Load, Save as, OK and CANCEL on the family records and on
// parameter files, without any window.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <filesystem>

#include "params/eep/builtin_parameters.h"
#include "params/eep/command_line_gate.h"
#include "params/eep/eep_file.h"
#include "settings/model/sheet_commands.h"
#include "shared/platform/program_folder.h"
#include "tests/sheet/sheet_test_files.h"
#include "tests/support/test_support.h"

namespace trevik::settings {
namespace {

using test::CapturedOutput;
using test::FamilyGlobals;
using test::TempFolder;

class SheetCommandsTest : public ::testing::Test {
 protected:
  FamilyGlobals globals;
  CapturedOutput output;
  TempFolder folder;
};

TEST_F(SheetCommandsTest, ChooserRowsAndPages) {
  const auto families = SheetFamilies();
  ASSERT_EQ(families.size(), 4u);
  const char* texts[] = {"QD426/424", "QD421", "QD427", "JQM-UFD"};
  const char* markers[] = {"QD426EEP", "QD421EEP", "QD427EEP", "JQMUFDEEP"};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(families[i].number, i + 1);
    EXPECT_EQ(families[i].listText, texts[i]);
    EXPECT_EQ(families[i].marker, markers[i]);
    EXPECT_EQ(SheetPagesOf(families[i]).size(), i == 2 ? 4u : 3u);
  }
  EXPECT_EQ(SheetPagesOf(families[2]).back(), PageKind::CompositeDevices);
}

TEST_F(SheetCommandsTest, LoadMarkerCheck) {
  const std::string big = folder.File("big.eep");
  // The marker just inside and just beyond the first 4096 bytes.
  test::WriteText(big, std::string(4096 - 8, 'x') + "QD426EEP" + "QD421EEP");
  test::WriteText(folder.File("empty.eep"), "");
  EXPECT_EQ(CheckEepFile(big, "QD426EEP"), LoadCheck::kAccepted);
  EXPECT_EQ(CheckEepFile(big, "QD421EEP"), LoadCheck::kNotMatched);
  EXPECT_EQ(CheckEepFile(folder.File("empty.eep"), "QD426EEP"), LoadCheck::kNotMatched);
  EXPECT_EQ(CheckEepFile(folder.File("missing.eep"), "QD426EEP"), LoadCheck::kUnreadable);
  EXPECT_EQ(CheckEepFile(folder.path(), "QD426EEP"), LoadCheck::kUnreadable);
  ASSERT_EQ(::mkfifo(folder.File("pipe.eep").c_str(), 0600), 0);  // refused, not waited on
  EXPECT_EQ(CheckEepFile(folder.File("pipe.eep"), "QD426EEP"), LoadCheck::kUnreadable);
}

TEST_F(SheetCommandsTest, LoadTakesAReadOnlyFileAndClearsTheDefaultsFlag) {
  const SheetFamily& family = test::Sheet(FAMILY_421);
  DeviceParamRecord saved = test::PlainRecord();
  saved.Tolerance = 7;
  std::string deep = folder.path();
  for (int i = 0; i < 5; ++i) deep += "/folder with blanks " + std::string(50, 'd');
  std::filesystem::create_directories(deep);
  const std::string path = deep + "/loaded.eep";
  ASSERT_GT(path.size(), 259u);
  test::WriteFamilyFile(path, FAMILY_421, saved);
  ::chmod(path.c_str(), 0444);
  family.params.useDefaults = true;
  family.params.record.Tolerance = 99;

  SheetCommands commands(family);
  ASSERT_TRUE(commands.Load(path));
  EXPECT_EQ(family.params.path, path);  // used whole, never cut
  EXPECT_EQ(+family.params.record.Tolerance, 7);
  EXPECT_FALSE(family.params.useDefaults);
  EXPECT_TRUE(output.messages.empty());
}

TEST_F(SheetCommandsTest, RefusedLoadChangesNothing) {
  const SheetFamily& family = test::Sheet(FAMILY_426);
  const std::string other = folder.File("other.eep");
  test::WriteFamilyFile(other, FAMILY_421, test::PlainRecord());
  family.params.path = "current.eep";
  family.params.record.Tolerance = 42;
  family.params.useDefaults = true;
  SheetCommands commands(family);
  EXPECT_FALSE(commands.Load(other));
  EXPECT_FALSE(commands.Load(folder.File("none.eep")));
  EXPECT_EQ(output.messages, (std::vector<std::string>{"Device EEP File Is Not Matched!", "Unknown Device EEP File!"}));
  EXPECT_EQ(family.params.path, "current.eep");
  EXPECT_EQ(+family.params.record.Tolerance, 42);
  EXPECT_TRUE(family.params.useDefaults);
}

// Files that end with the family's marker but hold no parameter row pass
// the marker check; the reader refuses them, and so does Load: the record,
// the current file and the defaults flag stay, and the next OK writes the
// current file, not the refused one.
// A file whose marker lies past the bytes Load looks at is refused with the
// limit named, as the readers name it; a short file without it, as before.
TEST_F(SheetCommandsTest, ALoadRefusedForAMarkerPastTheLimitNamesIt) {
  const SheetFamily& family = test::Sheet(FAMILY_421);
  const std::string big = folder.File("big.eep");
  test::WriteText(big, std::string(4096 - 8, 'x') + "QD426EEP" + "QD421EEP");
  const std::string small = folder.File("small.eep");
  test::WriteText(small, "QD426EEP\r\n");
  family.params.path = "current.eep";
  SheetCommands commands(family);
  EXPECT_FALSE(commands.Load(big));
  EXPECT_FALSE(commands.Load(small));
  EXPECT_EQ(output.messages,
            (std::vector<std::string>{"Device EEP File Is Not Matched! (" + big +
                                          ") The file is longer than the 4096 bytes that are read of it: the family "
                                          "marker \"QD421EEP\" is not looked for past them.",
                                      "Device EEP File Is Not Matched!"}));
  EXPECT_EQ(family.params.path, "current.eep");
}

// A reset plan written to the family's file named as "eeprom.ini" names it
// (".\\defq27.eep") is told with the path it has on this machine too.
TEST_F(SheetCommandsTest, AResetPlanWrittenNamesTheFileAsStoredAndOnThisMachine) {
  const SheetFamily& family = test::Sheet(FAMILY_427);
  OverrideProgramFolder(folder.path());
  family.params.record = test::PlainRecord();
  family.params.path = ".\\defq27.eep";
  SheetCommands commands(family);
  CommandOutcome outcome;
  outcome.message = "Partition size should not be zero excluding Public Area I!!!";
  outcome.planReset = true;
  EXPECT_TRUE(commands.Finish(SheetCommand::Ok, outcome).written);
  OverrideProgramFolder("");
  const std::string file = folder.File("defq27.eep");
  EXPECT_TRUE(std::filesystem::exists(file));
  EXPECT_EQ(output.messages, std::vector<std::string>{std::string(outcome.message) +
                                                      "\nThe partition plan was reset to its default state and "
                                                      "written to .\\defq27.eep (" + file + ")."});
}

TEST_F(SheetCommandsTest, ALoadTheReaderRefusesChangesNothing) {
  const SheetFamily& family = test::Sheet(FAMILY_421);
  const std::string random = std::string("\x93\x01\xfe\x7fQ\x00zz\x11", 9) + "QD421EEP";
  for (const std::string& text : {std::string("QD421EEP\r\n============================\r\n"), random}) {
    const std::string refused = folder.File("refused.eep");
    test::WriteText(refused, text);
    family.params.path = folder.File("current.eep");
    family.params.record = test::PlainRecord();
    family.params.record.RW = 42;
    family.params.useDefaults = true;
    SheetCommands commands(family);
    output.messages.clear();
    EXPECT_FALSE(commands.Load(refused));
    EXPECT_EQ(output.messages, std::vector<std::string>{"EEP file " + refused + " holds no parameters, it is not read !!!"});
    EXPECT_EQ(family.params.path, folder.File("current.eep"));
    EXPECT_EQ(+family.params.record.RW, 42);
    EXPECT_TRUE(family.params.useDefaults);

    EXPECT_TRUE(commands.Finish(SheetCommand::Ok, {}).written);
    EXPECT_EQ(test::ReadText(refused), text);
    EXPECT_EQ(test::ReadText(folder.File("current.eep")), FormatEepText(family.params.record, EEP_CODE_421));
    std::filesystem::remove(folder.File("current.eep"));
  }
}

// A family whose file was not read: Save as writes another file, CANCEL
// puts back the record and the flag that keeps Start from using it. A Save
// as onto the current file itself is what CANCEL then reads back.
TEST_F(SheetCommandsTest, CancelAfterSaveAsPutsTheDefaultsFlagBackWithTheRecord) {
  const SheetFamily& family = test::Sheet(FAMILY_421);
  for (bool ontoCurrentFile : {false, true}) {
    std::memset(&family.params.record, 0, sizeof family.params.record);
    family.params.path = folder.File("defq21.eep");
    family.params.useDefaults = true;
    SheetCommands commands(family);
    DeviceParamRecord stored = test::PlainRecord();  // what the pages store
    std::memcpy(stored.VID, "0B3E", 4);
    stored.SNInterval = 1;
    family.params.record = stored;
    const std::string target = ontoCurrentFile ? family.params.path : folder.File("copy.eep");
    ASSERT_TRUE(commands.Finish(SheetCommand::SaveAs, {}, target).written);
    output.messages.clear();
    commands.Cancel();
    if (ontoCurrentFile) {
      EXPECT_TRUE(output.messages.empty());
      EXPECT_FALSE(family.params.useDefaults);
      EXPECT_EQ(FormatEepText(family.params.record, EEP_CODE_421), FormatEepText(stored, EEP_CODE_421));
    } else {
      EXPECT_EQ(output.messages.size(), 1u);  // the reader: the current file is missing
      EXPECT_TRUE(family.params.useDefaults);
      EXPECT_EQ(FieldText(family.params.record.VID), "");
      EXPECT_EQ(+family.params.record.SNInterval, 0);
    }
    std::filesystem::remove(target);
  }
}

TEST_F(SheetCommandsTest, CancelAfterLoadRereadsTheLoadedFile) {
  const SheetFamily& family = test::Sheet(FAMILY_427);
  DeviceParamRecord onDisk = test::PlainRecord();
  onDisk.RW = 33;
  const std::string path = folder.File("loaded.eep");
  test::WriteFamilyFile(path, FAMILY_427, onDisk);
  SheetCommands commands(family);
  ASSERT_TRUE(commands.Load(path));
  family.params.record.RW = 80;  // an edit
  commands.Cancel();
  EXPECT_EQ(+family.params.record.RW, 33);
}

// A current file that lacks rows: CANCEL still drops the edits of the
// fields it has no row for (they take the family's built-in defaults, as
// at start-up).
TEST_F(SheetCommandsTest, CancelWithAFileLackingRowsDropsEveryEdit) {
  const SheetFamily& family = test::Sheet(FAMILY_421);
  DeviceParamRecord onDisk = test::PlainRecord();
  onDisk.RW = 33;
  onDisk.Tolerance = 7;
  family.params.path = folder.File("current.eep");
  test::WriteFamilyFile(family.params.path, FAMILY_421, onDisk);
  std::string text = test::ReadText(family.params.path);
  const size_t row = text.find("\r\nTolerance:");
  text.erase(row, text.find("\r\n", row + 2) - row);
  test::WriteText(family.params.path, text);
  family.params.record = onDisk;
  SheetCommands commands(family);
  family.params.record.RW = 80;  // edits
  family.params.record.Tolerance = 900;
  commands.Cancel();
  EXPECT_EQ(+family.params.record.RW, 33);
  EXPECT_EQ(+family.params.record.Tolerance, +BuiltInParameters(FAMILY_421).Tolerance);
  EXPECT_EQ(output.messages.size(), 1u);  // the reader names the missing row
}

TEST_F(SheetCommandsTest, CancelWithAnUnreadableFilePutsTheRecordBack) {
  const SheetFamily& family = test::Sheet(FAMILY_JQMUFD);
  family.params.path = folder.File("gone.eep");
  family.params.record.RW = 10;
  SheetCommands commands(family);
  family.params.record.RW = 90;
  commands.Cancel();
  EXPECT_EQ(+family.params.record.RW, 10);
  ASSERT_EQ(output.messages.size(), 1u);  // the reader's own message

  // After a Load the fallback is the loaded record.
  DeviceParamRecord onDisk = test::PlainRecord();
  onDisk.RW = 55;
  const std::string loaded = folder.File("loaded.eep");
  test::WriteFamilyFile(loaded, FAMILY_JQMUFD, onDisk);
  ASSERT_TRUE(commands.Load(loaded));
  std::filesystem::remove(loaded);
  family.params.record.RW = 1;
  commands.Cancel();
  EXPECT_EQ(+family.params.record.RW, 55);
}

TEST_F(SheetCommandsTest, SaveAsWritesTheNamedFileAndClearsTheDefaultsFlag) {
  const SheetFamily& family = test::Sheet(FAMILY_426);
  family.params.record = test::PlainRecord();
  family.params.record.RW = 64;
  family.params.path = folder.File("current.eep");
  family.params.useDefaults = true;
  SheetCommands commands(family);
  const std::string target = SaveAsPath(folder.File("saved"));
  EXPECT_EQ(target, folder.File("saved.eep"));
  EXPECT_EQ(SaveAsPath("/x/name.txt"), "/x/name.txt");
  const CommandEnd end = commands.Finish(SheetCommand::SaveAs, {}, target);
  EXPECT_TRUE(end.written);
  EXPECT_FALSE(end.closeSheet);
  EXPECT_EQ(g_savedEepPath, target);
  EXPECT_FALSE(family.params.useDefaults);
  EXPECT_FALSE(std::filesystem::exists(folder.File("current.eep")));
  DeviceParamRecord back = test::PlainRecord();
  ASSERT_EQ(ReadEepFile(target, back), 1);
  EXPECT_EQ(+back.RW, 64);
}

TEST_F(SheetCommandsTest, AFailedWriteOffersNoShortcut) {
  const SheetFamily& family = test::Sheet(FAMILY_421);
  g_savedEepPath = "before";
  SheetCommands commands(family);
  const CommandEnd end = commands.Finish(SheetCommand::SaveAs, {}, folder.File("no/such/folder/x.eep"));
  EXPECT_FALSE(end.written);
  EXPECT_EQ(g_savedEepPath, "before");
  EXPECT_FALSE(output.messages.empty());  // the writer's own message
}

// Save as and OK while another family's file came from the command line.
TEST_F(SheetCommandsTest, CommandLineGate) {
  for (const SheetFamily& family : SheetFamilies()) {
    for (const ParamFamily& f : ParamFamilies()) f.cmdLine = false;
    test::Sheet(FAMILY_421).params.cmdLine = true;
    const bool mayWrite = family.params.chipFamily == FAMILY_421;
    EXPECT_EQ(MayWriteFamilyFile(family.params), mayWrite);
    family.params.path = folder.File(std::string(family.marker) + "-ok.eep");
    SheetCommands commands(family);
    output.messages.clear();
    const CommandEnd ok = commands.Finish(SheetCommand::Ok, {});
    const CommandEnd saveAs = commands.Finish(SheetCommand::SaveAs, {}, folder.File(std::string(family.marker) + ".eep"));
    EXPECT_TRUE(ok.closeSheet);
    EXPECT_EQ(ok.written, mayWrite);
    EXPECT_EQ(saveAs.written, mayWrite);
    EXPECT_EQ(std::filesystem::exists(family.params.path), mayWrite);
    if (!mayWrite) {
      EXPECT_EQ(output.messages, (std::vector<std::string>{std::string(kGateMessage), std::string(kGateMessage)}));
    }
  }
}

// How a page's outcome ends each command.
TEST_F(SheetCommandsTest, OutcomeEndsTheCommand) {
  const SheetFamily& family = test::Sheet(FAMILY_427);
  family.params.path = folder.File("current.eep");
  SheetCommands commands(family);
  struct Case {
    CommandOutcome outcome;
    SheetCommand command;
    bool written, closes;
  } cases[] = {
      {{"", false, false}, SheetCommand::Ok, false, true},
      {{"m", false, true}, SheetCommand::Ok, false, false},
      {{"m", true, false}, SheetCommand::Ok, true, true},
      {{"m", false, true}, SheetCommand::SaveAs, false, false},
      {{"m", true, false}, SheetCommand::SaveAs, true, false},
  };
  for (const Case& c : cases) {
    std::filesystem::remove(family.params.path);
    std::filesystem::remove(folder.File("as.eep"));
    output.messages.clear();
    const CommandEnd end = commands.Finish(c.command, c.outcome, folder.File("as.eep"));
    EXPECT_EQ(end.written, c.written);
    EXPECT_EQ(end.closeSheet, c.closes);
    EXPECT_EQ(output.messages, c.outcome.message.empty() ? std::vector<std::string>{}
                                                          : std::vector<std::string>{c.outcome.message});
  }
}

}  // namespace
}  // namespace trevik::settings
