// The partition pages' rules of every family, on plain forms and records.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "settings/model/partition_model.h"
#include "settings/model/size_display.h"
#include "tests/sheet/sheet_test_files.h"
#include "tests/support/test_support.h"

namespace trevik::settings {
namespace {

constexpr uint16_t kRest = 0xFFFF;

// The model writes into this shared record, which the tests read after each call, so the record
// must outlive every model built from it.
struct Partition : ::testing::Test {
  DeviceParamRecord record = test::PlainRecord();
  PartitionForm form;
  PartitionModel Model(ChipFamily family) { return PartitionModel(PartitionPolicyOf(family), record); }
};

// Accepts leading blanks, leading zeros and a trailing "MB", and reads an empty box as 0. A sign,
// or anything from 65535 up, gives no value, so the accepted range is 0 to 65534.
TEST(PartitionSizeText, ParsesWholeMegabytesOnly) {
  struct Case {
    const char* text;
    std::optional<uint16_t> value;
  } cases[] = {{"", 0},       {"0", 0},          {"12", 12},           {"  7", 7},         {"65534", 65534},
               {"65535", {}}, {"65536", {}},     {"999999", {}},       {"-1", {}},         {"+3", {}},
               {"10MB", 10},  {"MB", 0},         {"00042", 42}};
  for (const Case& c : cases) EXPECT_EQ(ParseSizeText(c.text), c.value) << c.text;
  EXPECT_EQ(SizeText(0), "");
  EXPECT_EQ(SizeText(kRest), "");
  EXPECT_EQ(SizeText(300), "300");
}

TEST(PartitionSizeDisplay, BytesAndMegabytes) {
  // 3145728 is 3 times 1048576, so the megabyte figure reads 3.00.
  EXPECT_EQ(SizeDisplayText(3145728), "3145728 Bytes\n (  3.00 MB)");
  test::TempFolder folder;
  EXPECT_EQ(FolderTotalText(""), "");
  EXPECT_EQ(FolderTotalText(folder.File("none")), "");
  std::ofstream(folder.File("a.bin")) << std::string(1024, 'a');
  // 1024 bytes is under a thousandth of a megabyte, so the figure rounds to 0.00. A missing folder
  // or an empty path gives an empty text.
  EXPECT_EQ(FolderTotalText(folder.path()), "1024 Bytes\n (  0.00 MB)");
  EXPECT_EQ(FileSizeText(folder.File("a.bin")), "1024 Bytes\n (  0.00 MB)");
  // A file that does not exist also gives an empty text.
  EXPECT_EQ(FileSizeText(folder.File("none.iso")), "");
}

// Storing on leaving the page: one row per family and plan.
struct StoreCase {
  const char* name;
  ChipFamily family;
  bool pub1, sec, pub2, autorun;
  const char *pub1Size, *secSize, *hiddenSize, *isoFile, *isoFolder;
  PartitionCondition condition;
  const char* message;
  char pub1Option, secOption, pub2Option, autorunOption;
  uint16_t pub1Blk, secBlk, hiddenBlk;
};

// Family differences show in the rows. QD426 raises a size of 1 or 2 to 3, while QD427 keeps 2. A
// fault resets the option characters to '0'. A missing image keeps the sizes already stored.
const StoreCase kStoreCases[] = {
    {"427 Public Area I alone", FAMILY_427, true, false, false, false, "", "", "", "", "",
     PartitionCondition::kNone, "", '1', '0', '0', '0', kRest, 0, 0},
    {"427 Public Area I and Security", FAMILY_427, true, true, false, false, "20", "", "", "", "",
     PartitionCondition::kNone, "", '1', '1', '0', '0', 20, kRest, 0},
    {"427 zero Security size", FAMILY_427, true, true, false, true, "20", "", "", "/x.iso", "/src",
     PartitionCondition::kZeroSize,
     "Security Area Partition Size: Partition size should not be zero excluding Public Area I !!!", '0', '0', '0',
     '0', 0, 0, 0},
    {"427 Public Area I 0 with a Security size", FAMILY_427, true, true, true, false, "0", "10", "", "", "",
     PartitionCondition::kNone, "", '1', '1', '1', '0', 0, 10, 0},
    {"427 Public Area I off with a Hidden Block", FAMILY_427, false, false, false, false, "", "", "8", "", "",
     PartitionCondition::kNone, "", '0', '0', '0', '0', kRest, 0, 8},
    {"427 no raise of Public Area I", FAMILY_427, true, false, true, false, "2", "", "", "", "",
     PartitionCondition::kNone, "", '1', '0', '1', '0', 2, 0, 0},
    {"427 image before size", FAMILY_427, true, true, false, true, "20", "", "", "", "/src",
     PartitionCondition::kMissingImage, "Image file is missing!!!", '1', '1', '0', '0', 20, 0, 0},
    {"426 Security raised to 3", FAMILY_426, true, true, true, false, "5", "2", "", "", "",
     PartitionCondition::kNone, "", '1', '1', '1', '0', 5, 3, 0},
    {"426 Public Area I raised to 3", FAMILY_426, true, false, true, false, "1", "", "", "", "",
     PartitionCondition::kNone, "", '1', '0', '1', '0', 3, 0, 0},
    {"426 zero Public Area I", FAMILY_426, true, true, true, false, "0", "10", "", "", "",
     PartitionCondition::kZeroSize, "Public Area I Partition Size: Partition size should not be zero!!!", '0', '0',
     '0', '0', kRest, 0, 0},
    {"421 both sizes zero", FAMILY_421, true, true, true, false, "", "0", "6", "", "", PartitionCondition::kZeroSize,
     "Public Area I Partition Size, Security Area Partition Size: Partition size should not be zero!!!", '0', '0',
     '0', '0', kRest, 0, 0},
    {"421 source folder missing", FAMILY_421, true, false, false, true, "10", "", "6", "/x.iso", "",
     PartitionCondition::kMissingImage, "Image file or source file folder is missing!!!", '1', '0', '0', '0', 10, 0, 0},
    {"421 Hidden Block last", FAMILY_421, true, false, false, true, "10", "", "6", "/x.iso", "/src",
     PartitionCondition::kNone, "", '1', '0', '0', '1', 10, 0, 6},
    {"421 Public Area I off", FAMILY_421, false, false, false, false, "", "", "", "", "",
     PartitionCondition::kNone, "", '0', '0', '0', '0', 0, 0, 0},
    {"JQM image missing", FAMILY_JQMUFD, true, false, false, true, "10", "", "", "", "/src",
     PartitionCondition::kMissingImage, "Image file or source file folder is missing!!!", '1', '0', '0', '0', 10, 0, 0},
    {"JQM zero size", FAMILY_JQMUFD, true, true, false, true, "10", "0", "", "/x.iso", "/src",
     PartitionCondition::kZeroSize, "Security Area Partition Size: Partition size should not be zero!!!", '0', '0',
     '0', '0', kRest, 0, 0},
};

TEST_F(Partition, StoreOnLeave) {
  for (const StoreCase& c : kStoreCases) {
    SCOPED_TRACE(c.name);
    // The record is reset for each row, so every row starts from the same plain record.
    record = test::PlainRecord();
    record.HiddenBlk = 77;  // the 421 page keeps it after a message
    // Clearing the form stops any field from an earlier row leaking into this one.
    form = {};
    form.pub1 = c.pub1;
    form.sec = c.sec;
    form.pub2 = c.pub2;
    form.autorun = c.autorun;
    form.pub1Size = c.pub1Size;
    form.secSize = c.secSize;
    form.hiddenSize = c.hiddenSize;
    form.isoFile = c.isoFile;
    form.isoFolder = c.isoFolder;
    PartitionModel model = Model(c.family);
    const PartitionStore store = model.StoreOnLeave(form);
    EXPECT_EQ(store.condition, c.condition);
    EXPECT_EQ(store.message, c.message);
    EXPECT_EQ(record.Pub1Option, c.pub1Option);
    EXPECT_EQ(record.SecOption, c.secOption);
    EXPECT_EQ(record.Pub2Option, c.pub2Option);
    EXPECT_EQ(record.AutorunOption, c.autorunOption);
    EXPECT_EQ(+record.Pub1Blk, c.pub1Blk);
    EXPECT_EQ(+record.SecBlk, c.secBlk);
    // On QD421, any faulted store leaves the sentinel 77 in place, and QD426 and JQM never write
    // the Hidden Block. Otherwise the row's value applies, for example 6 for "421 Hidden Block
    // last".
    const bool hiddenKept = c.family == FAMILY_421 && c.condition != PartitionCondition::kNone;
    const bool noHidden = c.family == FAMILY_426 || c.family == FAMILY_JQMUFD;
    EXPECT_EQ(+record.HiddenBlk, hiddenKept || noHidden ? 77 : c.hiddenBlk);
  }
}

TEST_F(Partition, RaisedSizeShowsThreeAndZeroEmptiesItsBox) {
  PartitionModel model = Model(FAMILY_426);
  form.pub1 = form.sec = form.pub2 = true;
  form.pub1Size = "10";
  form.secSize = "2";
  // On QD426 the Security size "2" is stored as 3, and its box is rewritten to show "3".
  model.StoreOnLeave(form);
  EXPECT_EQ(form.secSize, "3");
  form.pub1Size = "0";
  model.StoreOnLeave(form);
  EXPECT_EQ(form.pub1Size, "");
}

// With Security on, the password and the 32-character hint are copied into the record. Turning
// Security off zeroes the 4 password bytes and the first hint byte.
TEST_F(Partition, SecurityPasswordAndHintFields) {
  PartitionModel model = Model(FAMILY_427);
  form.pub1 = form.sec = true;
  form.pub1Size = "10";
  form.password = "abcd";
  form.hint = std::string(32, 'h');
  model.StoreOnLeave(form);
  EXPECT_EQ(std::memcmp(record.Password, "abcd", 4), 0);
  EXPECT_EQ(std::string(record.Hint, 32), std::string(32, 'h'));
  form.password.clear();
  form.sec = false;
  model.StoreOnLeave(form);
  EXPECT_EQ(std::string(record.Password, 4), std::string(4, '\0'));
  EXPECT_EQ(record.Hint[0], 0);

  // QD426 keeps the hint when the Security Area is off.
  PartitionModel qd426 = Model(FAMILY_426);
  // The '\0' fill leaves the hint's bytes after "kept" zeroed.
  SetFieldText(record.Hint, "kept", '\0');
  qd426.StoreOnLeave(form);
  EXPECT_EQ(FieldText(record.Hint), "kept");
}

TEST_F(Partition, RefusalChangesNothing) {
  // There are three refusals: a size above 65534, a signed size, and a 260-character folder path.
  for (const auto& [size, path] : {std::pair<std::string, std::string>{"65535", ""}, {"-1", ""}, {"5", std::string(260, 'p')}}) {
    record = test::PlainRecord();
    const DeviceParamRecord before = record;
    form = {};
    form.pub1 = form.sec = form.pub2 = true;
    form.pub1Size = size;
    form.secSize = "4";
    form.pub1Folder = path;
    PartitionModel model = Model(FAMILY_427);
    const PartitionStore store = model.StoreOnLeave(form);
    EXPECT_EQ(store.condition, PartitionCondition::kRefused);
    // The record is compared byte for byte, so a refused store must leave every field as it was.
    EXPECT_EQ(std::memcmp(&record, &before, sizeof record), 0);
    const CommandOutcome outcome = model.StoreForCommand(form, SheetCommand::Ok);
    EXPECT_FALSE(outcome.writeFile);
    EXPECT_TRUE(outcome.keepSheetOpen);
  }
  // A 259-character path passes, which puts the limit just under the 260 refused above.
  form.pub1Folder = std::string(259, 'p');
  EXPECT_EQ(Model(FAMILY_427).Refusal(form), "");
}

TEST_F(Partition, MonovolStore) {
  PartitionModel model = Model(FAMILY_427);
  form.monovol = true;
  form.sec = form.autorun = true;
  form.secSize = "2";
  form.hiddenSize = "9";
  form.isoFile = "/x.iso";
  EXPECT_EQ(model.StoreOnLeave(form).condition, PartitionCondition::kNone);
  EXPECT_EQ(record.LUN0Autorun, '1');
  EXPECT_EQ(record.Pub1Option, '0');
  EXPECT_EQ(record.SecOption, '1');
  EXPECT_EQ(record.AutorunOption, '1');
  EXPECT_EQ(+record.SecBlk, 2);  // no raise in Monovol mode
  EXPECT_EQ(+record.HiddenBlk, 9);
  EXPECT_EQ(+record.Pub1Blk, 0);

  form.hiddenSize = "";
  // A missing Hidden size is named alone in the message.
  const PartitionStore zero = model.StoreOnLeave(form);
  EXPECT_EQ(zero.message, "Hidden Block Partition Size: Size of Security Area and Hidden Block should not be zero!!!");
  form.hiddenSize = form.secSize = "";
  // With both sizes missing, the message names the Hidden Block first and then the Security Area.
  EXPECT_EQ(model.StoreOnLeave(form).message,
            "Hidden Block Partition Size, Security Area Partition Size: Size of Security Area and Hidden Block should "
            "not be zero!!!");
  // The faulted store clears LUN0Autorun and the Security size in the record.
  EXPECT_EQ(record.LUN0Autorun, '0');
  EXPECT_EQ(+record.SecBlk, 0);

  form.isoFile = "";
  form.monovol = form.sec = form.autorun = true;
  // With sizes missing and no image either, the image message is the one reported.
  EXPECT_EQ(model.StoreOnLeave(form).message, "Image file is missing!!!");
}

// The outcome table of Save as and OK.
TEST_F(Partition, CommandOutcomes) {
  // zeroFault picks the form. It is a Security size of "0" with an image set, or a Security size
  // of "5" with no image.
  struct Case {
    ChipFamily family;
    bool zeroFault;  // else the image fault
    const char* message;
    bool writes, okKeepsOpen;
    uint16_t pub1Blk, hiddenBlk;
  } cases[] = {
      {FAMILY_426, true,
       "Security Area Partition Size: Partition size should not be zero, all partitions setting will be set to "
       "default state!!!",
       false, false, kRest, 77},
      {FAMILY_421, false, "Image file or source file folder is missing!!!", false, true, 10, 77},
      {FAMILY_421, true,
       "Security Area Partition Size: Partition size should not be zero, all partitions setting will be set to "
       "default state!!!",
       false, true, kRest, 5},
      {FAMILY_427, false, "Image file is missing!!!", false, true, 10, 5},
      {FAMILY_427, true, "Security Area Partition Size: Partition size should not be zero excluding Public Area I!!!",
       true, false, kRest, 5},
      {FAMILY_JQMUFD, false, "Image file is missing!!!", false, true, 10, 77},
      {FAMILY_JQMUFD, true, "Security Area Partition Size: Partition size should not be zero!!!", true, false, kRest,
       77},
  };
  // Each family runs once for SaveAs and once for Ok. All expected values hold for both commands
  // except the QD421 Hidden Block, so okKeepsOpen is checked for SaveAs too.
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(PartitionPolicyOf(c.family).zeroMessage) + (c.zeroFault ? " zero" : " image"));
    for (SheetCommand command : {SheetCommand::SaveAs, SheetCommand::Ok}) {
      record = test::PlainRecord();
      record.HiddenBlk = 77;
      form = {};
      form.pub1 = form.sec = true;
      // QD426 uses Public Area II without Autorun, while the others use Autorun, which needs the
      // image.
      form.pub2 = c.family == FAMILY_426;
      form.autorun = !form.pub2;
      form.pub1Size = "10";
      form.secSize = c.zeroFault ? "0" : "5";
      form.hiddenSize = "5";
      form.isoFile = c.zeroFault ? "/x.iso" : "";
      form.isoFolder = "/src";
      const CommandOutcome outcome = Model(c.family).StoreForCommand(form, command);
      EXPECT_EQ(outcome.message, c.message);
      EXPECT_EQ(outcome.writeFile, c.writes);
      EXPECT_EQ(outcome.keepSheetOpen, c.okKeepsOpen);
      EXPECT_EQ(+record.Pub1Blk, c.pub1Blk);
      if (c.zeroFault) {
        EXPECT_EQ(record.Pub1Option, '0');
      }
      // QD421's Save as takes the Hidden Block after a size error; OK does not.
      const uint16_t hidden = c.family == FAMILY_421 && c.zeroFault && command == SheetCommand::Ok ? 77 : c.hiddenBlk;
      EXPECT_EQ(+record.HiddenBlk, hidden);
    }
  }
}

TEST_F(Partition, CommandKeepsReadOnlyOnQD421WithPublicAreaIOff) {
  record.LUN1ReadOnly = '1';
  form.pub1 = false;
  Model(FAMILY_421).StoreForCommand(form, SheetCommand::Ok);
  EXPECT_EQ(record.LUN1ReadOnly, '1');
  Model(FAMILY_421).StoreOnLeave(form);
  EXPECT_EQ(record.LUN1ReadOnly, '0');
}

TEST_F(Partition, EnablingTableAndHandlers) {
  PartitionModel model = Model(FAMILY_427);
  form.pub1 = true;
  model.OnPub1(form);
  EXPECT_TRUE(form.pub1FolderEnabled && form.secEnabled && form.pub2Enabled && form.autorunEnabled);
  EXPECT_FALSE(form.pub1SizeEnabled || form.secControlsEnabled || form.secSizeEnabled);
  form.sec = true;
  model.OnSec(form);
  EXPECT_TRUE(form.secControlsEnabled && form.pub1SizeEnabled);
  EXPECT_FALSE(form.secSizeEnabled);
  form.autorun = true;
  model.OnAutorun(form);
  EXPECT_TRUE(form.secSizeEnabled && form.autorunControlsEnabled && form.imageEnabled);
  form.pub2 = true;
  // Ticking Public Area II unticks Autorun, so the two never stay ticked together.
  model.OnPub2(form);
  EXPECT_FALSE(form.autorun);
  EXPECT_TRUE(form.pub2ControlsEnabled);
  form.lun1ReadOnly = true;
  form.secSize = "5";
  form.pub2 = false;
  // Unticking Public Area II also clears the read-only tick and disables the Security size.
  model.OnPub2(form);
  EXPECT_FALSE(form.lun1ReadOnly);
  EXPECT_FALSE(form.secSizeEnabled);
  EXPECT_EQ(form.secSize, "");  // a size box that becomes disabled is emptied
  form.pub1 = false;
  model.OnPub1(form);
  EXPECT_FALSE(form.sec || form.pub2 || form.autorun || form.secEnabled);

  // QD421: the image path only with "CDFS Only".
  PartitionModel qd421 = Model(FAMILY_421);
  form = {};
  form.pub1 = form.autorun = true;
  qd421.OnAutorun(form);
  EXPECT_TRUE(form.cdfsEnabled);
  EXPECT_FALSE(form.imageEnabled);
  EXPECT_EQ(form.maxNote, kMaxNoteHalf);
  form.cdfsOnly = true;
  // Ticking CDFS Only enables the image path and changes the note from kMaxNoteHalf to
  // kMaxNoteCdfs.
  qd421.OnCdfsOnly(form);
  EXPECT_TRUE(form.imageEnabled);
  EXPECT_EQ(form.maxNote, kMaxNoteCdfs);
}

TEST_F(Partition, MonovolHandlers) {
  PartitionModel model = Model(FAMILY_427);
  record.Pub1Blk = 50;
  form.pub1 = true;
  form.monovol = true;
  model.OnMonovol(form);
  EXPECT_TRUE(form.sec && form.autorun && !form.pub1 && !form.pub1Enabled && !form.pub2Enabled);
  EXPECT_EQ(+record.Pub1Blk, 0);
  EXPECT_EQ(form.maxNote, kMaxNoteMonovol);
  form.sec = false;  // the operator unticks Security: it comes back
  model.OnSec(form);
  EXPECT_TRUE(form.sec);
  form.monovol = false;
  model.OnMonovol(form);
  EXPECT_TRUE(form.pub1Enabled);
  EXPECT_FALSE(form.pub1 || form.sec || form.autorun || form.secEnabled);
  EXPECT_EQ(form.maxNote, kMaxNoteNormal);
}

TEST_F(Partition, LoadRules) {
  // Public Area II and Autorun both set: Public Area II only.
  record.Pub2Option = '1';
  record.AutorunOption = '1';
  record.SecOption = '1';
  record.Pub1Blk = 100;
  record.SecBlk = 2;
  // Load writes back to the record as well: Autorun is cleared and the Security size 2 is raised
  // to 3.
  Model(FAMILY_JQMUFD).Load(form);
  EXPECT_TRUE(form.pub2);
  EXPECT_FALSE(form.autorun);
  EXPECT_EQ(record.AutorunOption, '0');
  EXPECT_EQ(+record.SecBlk, 3);
  EXPECT_EQ(form.secSize, "3");
  EXPECT_EQ(form.pub1Size, "100");

  // An unset Public Area I size with an area after it: Public Area I alone,
  // except on QD427 while a Security or Hidden size is set.
  record.Pub1Blk = 0;
  record.SecBlk = 10;
  form = {};
  Model(FAMILY_421).Load(form);
  EXPECT_FALSE(form.sec || form.pub2);
  EXPECT_FALSE(form.pub1SizeEnabled);
  form = {};
  Model(FAMILY_427).Load(form);
  EXPECT_TRUE(form.sec && form.pub2 && form.pub1SizeEnabled);
  EXPECT_EQ(form.pub1Size, "");

  // A Security size of exactly 0 unticks the Security Area.
  record.Pub1Blk = 20;
  record.SecBlk = 0;
  form = {};
  // A Security size of 0 also disables the Security controls and the Security size box.
  Model(FAMILY_427).Load(form);
  EXPECT_FALSE(form.sec || form.secControlsEnabled || form.secSizeEnabled);
}

TEST_F(Partition, MonovolLoad) {
  record.LUN0Autorun = '1';
  record.Pub1Option = '1';
  record.Pub1Blk = 40;
  record.SecBlk = 30;
  record.HiddenBlk = 8;
  // A set LUN0Autorun loads in Monovol mode. It clears Pub1Option and Pub1Blk and sets
  // AutorunOption in the record.
  Model(FAMILY_427).Load(form);
  EXPECT_TRUE(form.monovol && form.sec && form.autorun);
  EXPECT_EQ(record.Pub1Option, '0');
  EXPECT_EQ(record.AutorunOption, '1');
  EXPECT_EQ(+record.Pub1Blk, 0);
  EXPECT_EQ(form.hiddenSize, "8");

  record.HiddenBlk = 0;
  form = {};
  // With no Hidden size, Monovol stays ticked but Security and Autorun come off, and the Security
  // size is cleared to 0.
  Model(FAMILY_427).Load(form);
  EXPECT_TRUE(form.monovol);
  EXPECT_FALSE(form.sec || form.autorun || form.secEnabled || form.pub1Enabled);
  EXPECT_EQ(+record.SecBlk, 0);
  EXPECT_EQ(record.AutorunOption, '0');
}

TEST_F(Partition, BuiltInPresentation) {
  form.pub1 = true;
  form.sec = form.pub2 = true;
  form.pub1Size = "7";
  form.secSize = "8";
  Model(FAMILY_427).PresentDefaults(form);
  EXPECT_TRUE(form.pub1 && form.pub1Enabled);
  EXPECT_FALSE(form.sec || form.pub2 || form.secEnabled || form.pub1FolderEnabled);
  EXPECT_EQ(form.pub1Size, "");

  form.sec = form.pub2 = true;
  form.secSize = "8";
  // QD426 leaves the ticks as they are but disables them, and still empties the Security size.
  Model(FAMILY_426).PresentDefaults(form);
  EXPECT_TRUE(form.sec && form.pub2);  // nothing unchecked
  EXPECT_FALSE(form.secEnabled || form.pub2Enabled);
  EXPECT_EQ(form.secSize, "");
}

}  // namespace
}  // namespace trevik::settings
