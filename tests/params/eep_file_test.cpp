/*
 * Checks the EEP parameter file, a CRLF text of "Key:value" rows under a family's header word,
 * against DeviceParamRecord. Golden files fix a byte-exact round trip through ReadEepFile and
 * WriteEepFile. FormatEepText and ParseEepText are checked directly for their value rules.
 * ReadEepFile's rejections, its filling of missing rows from BuiltInParameters and its 4096-byte
 * read limit are checked through captured messages. WriteEepFile is checked for program-folder
 * naming, permissions, links, retries, temporary files and injected write failures, and each test
 * that sets a hook or override clears it before it ends.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <vector>

#include "params/eep/builtin_parameters.h"
#include "params/eep/eep_file.h"
#include "params/eep/param_families.h"
#include "shared/platform/atomic_file.h"
#include "shared/platform/clock.h"
#include "shared/platform/program_folder.h"
#include "tests/params/param_test_files.h"
#include "tests/support/test_support.h"

namespace trevik {
namespace {

using test::CapturedOutput;
using test::ParamsDataFile;
using test::ReadWholeFile;
using test::TempFolder;
using test::WriteWholeFile;

// memset zeroes every byte, padding included, so whole records can be compared with memcmp.
DeviceParamRecord ZeroRecord() {
  DeviceParamRecord record;
  std::memset(&record, 0, sizeof record);
  return record;
}

struct Golden {
  const char* file;
  int code;
};
// The code beside each golden file picks the header word and the rows that WriteEepFile writes.
const Golden kGoldens[] = {
    {"golden_qd426.eep", EEP_CODE_426},
    {"golden_qd421.eep", EEP_CODE_421},
    {"golden_qd427.eep", EEP_CODE_427},
    {"golden_jqmufd.eep", EEP_CODE_JQMUFD},
};

// Read, write and compare bytes, then read the written file, compare records and write once more.
// A formatting that does not read back the same fails either step. Complete files must raise no
// message.
TEST(EepFile, GoldenFilesRoundTripByteExact) {
  CapturedOutput out;
  TempFolder folder;
  for (const Golden& g : kGoldens) {
    SCOPED_TRACE(g.file);
    const std::string golden = ReadWholeFile(ParamsDataFile(g.file));
    ASSERT_FALSE(golden.empty());
    DeviceParamRecord first = ZeroRecord();
    ASSERT_EQ(ReadEepFile(ParamsDataFile(g.file), first), 1);

    std::string path = folder.File(g.file);
    ASSERT_TRUE(WriteEepFile(path, first, g.code));
    EXPECT_EQ(ReadWholeFile(path), golden);

    DeviceParamRecord second = ZeroRecord();
    ASSERT_EQ(ReadEepFile(path, second), 1);
    EXPECT_EQ(std::memcmp(&first, &second, sizeof first), 0);
    ASSERT_TRUE(WriteEepFile(path, second, g.code));
    EXPECT_EQ(ReadWholeFile(path), golden);
  }
  EXPECT_TRUE(out.messages.empty());
}

TEST(EepFile, GoldenValuesLandInTheirFields) {
  CapturedOutput out;
  DeviceParamRecord r = ZeroRecord();
  ASSERT_EQ(ReadEepFile(ParamsDataFile("golden_qd421.eep"), r), 1);
  EXPECT_EQ(std::string(r.VendorName, 8), "VENDOR8X");
  EXPECT_EQ(std::string(r.Revision, 4), "2.1 ");
  EXPECT_EQ(r.SNInterval, 99);
  EXPECT_EQ(int32_t{r.Tolerance}, 12345);
  EXPECT_EQ(uint16_t{r.HiddenBlk}, 16);
  EXPECT_EQ(FieldText(r.Pub1Folder), "D:\\src:pub1");
  EXPECT_EQ(FieldText(r.Hint), "the hint: has a colon");
  EXPECT_EQ(r.serialLetterA, 'C');
  EXPECT_EQ(r.serialLetterB, 'H');

  // Read into the same record: only the JQM-UFD family's rows change.
  ASSERT_EQ(ReadEepFile(ParamsDataFile("golden_jqmufd.eep"), r), 1);
  // The file's values come back as msDelay 10 and usDelay 255.
  EXPECT_EQ(r.msDelay, 0x0a);
  EXPECT_EQ(r.usDelay, 0xff);
  EXPECT_EQ(int32_t{r.Tolerance}, -1);
  EXPECT_EQ(r.serialLetterA, 0);
  EXPECT_EQ(r.serialLetterB, 0);
  // Not a JQM-UFD row: left as the QD421 file set it.
  EXPECT_EQ(uint16_t{r.HiddenBlk}, 16);
}

TEST(EepFile, WriterValueRules) {
  DeviceParamRecord r = ZeroRecord();
  // Every byte is set to 0xCC, so the expectations below show what the writer prints for values it
  // does not take as they are.
  std::memset(&r, 0xCC, sizeof r);
  SetFieldText(r.ISOFolder, "C:\\tree", '\0');
  const std::string text = FormatEepText(r, EEP_CODE_421);
  // The header word and a line of 28 '=' come first, then the rows, each ended by CRLF.
  EXPECT_TRUE(text.starts_with("QD421EEP\r\n============================\r\nVID:\r\n"));
  EXPECT_NE(text.find("\r\nDiskType:0\r\n"), std::string::npos);
  EXPECT_NE(text.find("\r\nPub1Blk:0\r\n"), std::string::npos);
  EXPECT_NE(text.find("\r\nHiddenBlk:0\r\n"), std::string::npos);
  // ISOFolder was set to "C:\tree", yet its row is expected empty.
  EXPECT_NE(text.find("\r\nISOFolder:\r\nISOFile:\r\n"), std::string::npos);
  EXPECT_NE(text.find("\r\nPassword:\r\nHint:\r\n"), std::string::npos);

  r = ZeroRecord();
  r.Pub1Blk = 0xFFFF;
  SetFieldText(r.VendorName, "AB", ' ');
  r.msDelay = 5;
  std::string jqm = FormatEepText(r, EEP_CODE_JQMUFD);
  EXPECT_NE(jqm.find("\r\nVendorName:AB\r\n"), std::string::npos);
  // 0xFFFF is written in decimal as 65535. The blank-padded "AB      " is written as "AB".
  EXPECT_NE(jqm.find("\r\nPub1Blk:65535\r\n"), std::string::npos);
  EXPECT_TRUE(jqm.ends_with("Hint:\r\nmsDelay:5\r\nusDelay:0\r\n"));

  // A CR or LF inside a text cannot start a line of its own.
  SetFieldText(r.Hint, "a\r\nPassword:1", '\0');
  // The text is cut at its first line break, so "Password:1" cannot become a row of its own.
  EXPECT_NE(FormatEepText(r, EEP_CODE_426).find("\r\nHint:a\r\n"), std::string::npos);

  // The fullest record of every family still makes a file the reader takes.
  std::memset(&r, '9', sizeof r);
  // With every byte '9', numbers and texts take their widest form. Each family must still fit
  // within kMaxParamFileBytes.
  for (const Golden& g : kGoldens) EXPECT_LE(FormatEepText(r, g.code).size(), kMaxParamFileBytes);

  // A code of no family: the common rows without a header line.
  std::string common = FormatEepText(r, 3);
  // Code 3 matches no family.
  EXPECT_TRUE(common.starts_with("============================\r\nVID:"));
  EXPECT_EQ(common.find("HiddenBlk"), std::string::npos);
}

TEST(EepFile, ReaderCases) {
  struct Case {
    const char* name;
    const char* text;
    std::function<void(const DeviceParamRecord&)> check;
  };
  const std::string longPath(300, 'p');
  const Case cases[] = {
      {"absent keys leave fields unchanged", "VID:1234\r\n",
       [](const DeviceParamRecord& r) {
         EXPECT_EQ(std::string(r.VID, 4), "1234");
         EXPECT_EQ(std::string(r.VendorName, 8), "LONGVNDR");
         EXPECT_EQ(r.VoltageCtrl, '2');
       }},
      {"short values over long ones",
       "VendorName:AB\r\nStartSerial:12\r\nSNMask:#\r\nPub1Folder:C:\\x\r\nPassword:1\r\nHint:h\r\n"
       "iManufacturer:M\r\n",
       [](const DeviceParamRecord& r) {
         // VendorName is blank-padded. StartSerial, SNMask, Pub1Folder, Password and iManufacturer
         // are zero-filled after a short value, which wipes the old 'H' bytes.
         EXPECT_EQ(std::string(r.VendorName, 8), "AB      ");
         EXPECT_EQ(std::string(r.StartSerial, 14), std::string("12") + std::string(12, '\0'));
         EXPECT_EQ(std::string(r.SNMask, 14), std::string("#") + std::string(13, '\0'));
         EXPECT_EQ(std::string(r.Pub1Folder, 260), std::string("C:\\x") + std::string(256, '\0'));
         EXPECT_EQ(std::string(r.Password, 4), std::string("1") + std::string(3, '\0'));
         EXPECT_EQ(FieldText(r.Hint), "h");
         EXPECT_EQ(std::string(r.iManufacturer, 31), std::string("M") + std::string(30, '\0'));
       }},
      {"empty values clear", "Pub1Folder:\r\nPassword:\r\nHint:\r\nDiskType:\r\n",
       [](const DeviceParamRecord& r) {
         EXPECT_EQ(std::string(r.Pub1Folder, 260), std::string(260, '\0'));
         EXPECT_EQ(std::string(r.Password, 4), std::string(4, '\0'));
         EXPECT_EQ(r.DiskType, '\0');
       }},
      {"LF-only lines", "VID:ABCD\nPID:0001\nDiskType:1\nHint:lf\n",
       [](const DeviceParamRecord& r) {
         EXPECT_EQ(std::string(r.PID, 4), "0001");
         EXPECT_EQ(r.DiskType, '1');
         EXPECT_EQ(FieldText(r.Hint), "lf");
       }},
      {"a colon inside a value shifts nothing",
       "VolumeID:A:B\r\nDiskType:1\r\nPub1Folder:C:\\a:b\r\nSecFolder:D:\\s\r\nHint:x:y\r\nPassword:12\r\n",
       [](const DeviceParamRecord& r) {
         // A value is everything after the first colon, so "VolumeID:A:B" gives "A:B".
         EXPECT_EQ(FieldText(r.VolumeID), "A:B");
         EXPECT_EQ(r.DiskType, '1');
         EXPECT_EQ(FieldText(r.Pub1Folder), "C:\\a:b");
         EXPECT_EQ(FieldText(r.SecFolder), "D:\\s");
         EXPECT_EQ(FieldText(r.Hint), "x:y");
         EXPECT_EQ(FieldText(r.Password), "12");
       }},
      {"lines in another order match by key", "Cycle:2\r\nSNInterval:7\r\nVID:9999\r\n",
       [](const DeviceParamRecord& r) {
         EXPECT_EQ(r.SNInterval, 7);
         EXPECT_EQ(r.Cycle, '2');
         EXPECT_EQ(std::string(r.VID, 4), "9999");
       }},
      {"one-digit values", "RW:5\r\nSNInterval:7\r\nCycle:2\r\nmsDelay:5\r\nusDelay:a\r\nTolerance:3\r\n",
       [](const DeviceParamRecord& r) {
         EXPECT_EQ(int32_t{r.RW}, 5);
         EXPECT_EQ(r.SNInterval, 7);
         EXPECT_EQ(r.msDelay, 5);
         // usDelay's single hex digit 'a' reads as 10.
         EXPECT_EQ(r.usDelay, 10);
         EXPECT_EQ(int32_t{r.Tolerance}, 3);
       }},
      {"8-digit numbers into 16-bit fields", "Pub1Blk:12345678\r\nSecBlk:00000100\r\nHiddenBlk:655369999\r\n",
       [](const DeviceParamRecord& r) {
         // An 8-digit value too large for 16 bits clamps to 0xFFFF, while the leading zeros of
         // "00000100" still give 100.
         EXPECT_EQ(uint16_t{r.Pub1Blk}, 0xFFFF);
         EXPECT_EQ(uint16_t{r.SecBlk}, 100);
         EXPECT_EQ(uint16_t{r.HiddenBlk}, 0xFFFF);
       }},
      {"numbers keep to their read width", "RW:1000\r\nSNInterval:300\r\nPowerConsumption:51099\r\nPub1Blk:x12\r\n",
       [](const DeviceParamRecord& r) {
         // "1000" reads only its first three digits, giving 100. "300" clamps to 255 in the byte
         // field. "51099" reads four digits, giving 5109. A leading 'x' gives 0.
         EXPECT_EQ(int32_t{r.RW}, 100);
         EXPECT_EQ(r.SNInterval, 255);
         EXPECT_EQ(int32_t{r.PowerConsumption}, 5109);
         EXPECT_EQ(uint16_t{r.Pub1Blk}, 0);
       }},
      {"Pub1Blk 65535 reads as 0xFFFF", "Pub1Blk:65535\r\n",
       [](const DeviceParamRecord& r) { EXPECT_EQ(uint16_t{r.Pub1Blk}, 0xFFFF); }},
      {"StartSerial stops at a non-hex character", "DisSN:2\r\nStartSerial:00000000000A1Z9\r\n",
       [](const DeviceParamRecord& r) {
         // The hex run stops before 'Z'. The rest of the 14-byte field is zero from there on, so
         // "1Z9" leaves "1" and a zero.
         EXPECT_EQ(std::string(r.StartSerial, 14), std::string("00000000000A1") + '\0');
         EXPECT_EQ(r.serialLetterA, 'A');
         EXPECT_EQ(r.serialLetterB, 'F');
       }},
      {"over-long values are cut at the field width",
       "VendorName:ABCDEFGHIJKL\r\nVID:123456\r\nHubiProduct:0123456789012345678901234567890123\r\n",
       [](const DeviceParamRecord& r) {
         EXPECT_EQ(std::string(r.VendorName, 8), "ABCDEFGH");
         EXPECT_EQ(std::string(r.VID, 4), "1234");
         EXPECT_EQ(std::string(r.HubiProduct, 31), "0123456789012345678901234567890");
         // HubPID follows HubiProduct and keeps its 'H' fill, so the cut at 31 bytes writes
         // nothing past the field.
         EXPECT_EQ(r.HubPID[0], 'H');  // the next field is untouched
       }},
      {"a short fixed-width value is blank-padded", "VID:12\r\n",
       [](const DeviceParamRecord& r) { EXPECT_EQ(std::string(r.VID, 4), "12  "); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DeviceParamRecord r = ZeroRecord();
    // Each case starts from 'H' bytes with VendorName "LONGVNDR" and VoltageCtrl '2', so a field
    // the text leaves alone still shows its old value.
    std::memset(&r, 'H', sizeof r);
    SetFieldText(r.VendorName, "LONGVNDR", ' ');
    r.VoltageCtrl = '2';
    EXPECT_GT(ParseEepText(c.text, r), 0);
    c.check(r);
  }

  DeviceParamRecord r = ZeroRecord();
  ParseEepText("Pub1Folder:" + longPath + "\r\n", r);
  // 300 characters fill all 260 bytes with no terminator. FieldText then stops at the field width,
  // giving 260, and Pub2Folder stays untouched.
  EXPECT_EQ(std::string(r.Pub1Folder, 260), std::string(260, 'p'));
  EXPECT_EQ(r.Pub2Folder[0], '\0');
  EXPECT_EQ(FieldText(r.Pub1Folder).size(), 260u);
}

TEST(EepFile, RejectedFilesLeaveTheRecordAndSayWhy) {
  CapturedOutput out;
  TempFolder folder;
  const std::string golden = ReadWholeFile(ParamsDataFile("golden_qd427.eep"));
  struct Case {
    const char* name;
    std::string content;  // empty: no file at all
    bool makeFolder;
    const char* message;
  };
  const Case cases[] = {
      {"missing", "", false,
       "Can't find any EEP file, all parameters of devices will be set to default !!! ({path}: no such file)"},
      {"a folder", "", true, "Read EEP file error!!!"},
      {"no keys", "QD427EEP\r\n============================\r\n", false, "holds no parameters"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = folder.File(c.name);
    if (c.makeFolder) std::filesystem::create_directory(path);
    if (!c.content.empty()) WriteWholeFile(path, c.content);
    DeviceParamRecord r = ZeroRecord();
    // The 'K' fill is compared afterwards to prove that a rejected file changes no byte.
    std::memset(&r, 'K', sizeof r);
    DeviceParamRecord before = r;
    out.messages.clear();
    EXPECT_EQ(ReadEepFile(path, r), 0);
    EXPECT_EQ(std::memcmp(&r, &before, sizeof r), 0);
    ASSERT_EQ(out.messages.size(), 1u);
    std::string message = c.message;
    // 6 is the length of the "{path}" placeholder.
    if (const size_t at = message.find("{path}"); at != std::string::npos) message.replace(at, 6, path);
    EXPECT_NE(out.messages[0].find(message), std::string::npos) << out.messages[0];
  }
  // A link to nothing is no missing file: it is named with where it leads.
  {
    const std::string link = folder.File("dangling.eep");
    std::filesystem::create_symlink(folder.File("gone.eep"), link);
    DeviceParamRecord r = ZeroRecord();
    out.messages.clear();
    EXPECT_EQ(ReadEepFile(link, r), 0);
    EXPECT_EQ(out.messages, std::vector<std::string>{"Read EEP file error!!! (" + link + ": a symbolic link to " +
                                                     folder.File("gone.eep") + ", which does not exist)"});
  }
  // A file that lacks some of its family's rows is read: the rows it has are
  // taken, the others take the family's built-in defaults, fields of no row
  // of the family stay, and the missing rows are named.
  WriteWholeFile(folder.File("short.eep"), "QD427EEP\r\n============================\r\nVID:1234\r\n"
                                           "PID:5678\r\nVendorName:Maker\r\n");
  {
    DeviceParamRecord r = ZeroRecord();
    std::memset(&r, 'K', sizeof r);
    out.messages.clear();
    EXPECT_EQ(ReadEepFile(folder.File("short.eep"), r), 1);
    EXPECT_EQ(std::string(r.VID, 4), "1234");
    EXPECT_EQ(std::string(r.PID, 4), "5678");
    EXPECT_EQ(std::string(r.VendorName, 8), "Maker   ");
    // ProductName, HubPID and the other absent rows take QD427's built-in defaults, while
    // HynixOption is no QD427 row and keeps its 'K'.
    EXPECT_EQ(std::string(r.ProductName, 16), "USB2FlashStorage");
    EXPECT_EQ(std::string(r.HubPID, 4), "0427");
    EXPECT_EQ(r.FingerPrintEnable, '0');
    EXPECT_EQ(std::string(r.StartSerial, 14), std::string(14, '\0'));
    EXPECT_EQ(r.serialLetterA, 0);  // DisSN '0' numbers the disks
    EXPECT_EQ(r.HynixOption, 'K');  // no row of QD427
    const DeviceParamRecord& builtIn = BuiltInParameters(FAMILY_427);
    for (EepKey key : ParamFamilyOf(FAMILY_427)->rows) {
      if (key == EepKey::VID || key == EepKey::PID || key == EepKey::VendorName) continue;
      const EepFieldSpec& field = EepField(key);
      // Each absent QD427 row's bytes, found by the field's offset and width, must equal the
      // built-in record's.
      EXPECT_EQ(std::memcmp(reinterpret_cast<const char*>(&r) + field.offset,
                            reinterpret_cast<const char*>(&builtIn) + field.offset, field.width),
                0)
          << field.key;
    }
    ASSERT_EQ(out.messages.size(), 1u);
    const std::string& message = out.messages[0];
    EXPECT_NE(message.find(folder.File("short.eep")), std::string::npos) << message;
    for (const char* row : {"ProductName", "Revision", "StartSerial", "HubPID"})
      EXPECT_NE(message.find(row), std::string::npos) << row << " in " << message;
    // The message names only the absent rows, so VendorName must not appear.
    EXPECT_EQ(message.find("VendorName"), std::string::npos) << message;
  }
  // A file without a header word is read leniently, key by key.
  WriteWholeFile(folder.File("bare.eep"), "VID:4321\r\n");
  DeviceParamRecord r = ZeroRecord();
  // Without the header word the file is still read, key by key.
  EXPECT_EQ(ReadEepFile(folder.File("bare.eep"), r), 1);
  EXPECT_EQ(std::string(r.VID, 4), "4321");
}

// A file longer than 4096 bytes is read by its first 4096; a last line
// those bytes cut short is not taken, so its field keeps what it held.
TEST(EepFile, OnlyTheFirst4096BytesOfALongerFileAreRead) {
  CapturedOutput out;
  TempFolder folder;
  const std::string golden = ReadWholeFile(ParamsDataFile("golden_qd427.eep"));
  const std::string path = folder.File("long.eep");
  // The golden file lies wholly inside the first 4096 bytes, so the trailing spaces cost no row
  // and raise no message.
  WriteWholeFile(path, golden + std::string(5000, ' '));
  DeviceParamRecord expected = ZeroRecord();
  ASSERT_GT(ParseEepText(golden, expected), 0);
  DeviceParamRecord r = ZeroRecord();
  EXPECT_EQ(ReadEepFile(path, r), 1);
  EXPECT_EQ(std::memcmp(&r, &expected, sizeof r), 0);
  EXPECT_TRUE(out.messages.empty()) << out.messages[0];

  // The byte 4096 cuts the Hub PID line, the file's last, after "AB": the
  // line is left out (the row is then missing and named), never read as "AB".
  const size_t hubPid = golden.find("HubPID:");
  ASSERT_NE(hubPid, std::string::npos);
  const std::string cut = std::string(golden, 0, hubPid) + std::string(4096 - hubPid - 11, ' ') + "\r\n" +
                          "HubPID:ABCD\r\n";
  // The padding starts "HubPID:" at hubPid + (4096 − hubPid − 11) + 2 = 4087, so its nine
  // characters "HubPID:AB" end exactly at byte 4096.
  ASSERT_EQ(cut.find("HubPID:AB") + 9, 4096u);
  WriteWholeFile(path, cut);
  r = ZeroRecord();
  EXPECT_EQ(ReadEepFile(path, r), 1);
  EXPECT_NE(std::string(r.HubPID, 2), "AB");
  EXPECT_EQ(std::string(r.VID, 4), std::string(expected.VID, 4));
  // The operator learns why the row is missing: the file goes on past what
  // is read of it.
  EXPECT_EQ(out.messages, std::vector<std::string>{
                              "EEP file " + path + " has no line for HubPID: these parameters take the built-in "
                              "defaults of QD427 !!! The file is longer than the 4096 bytes that are read of it: "
                              "rows past them are not read."});

  // Every row past the limit: none is read, and the message says why.
  WriteWholeFile(path, std::string(4100, '\n') + golden);
  r = ZeroRecord();
  out.messages.clear();
  EXPECT_EQ(ReadEepFile(path, r), 0);
  EXPECT_EQ(out.messages, std::vector<std::string>{"EEP file " + path + " holds no parameters, it is not read !!! "
                                                   "The file is longer than the 4096 bytes that are read of it: "
                                                   "rows past them are not read."});

  // A file of exactly 4096 bytes is read whole: a row it lacks is not blamed
  // on the limit.
  const std::string whole = std::string(golden, 0, hubPid) + std::string(4096 - hubPid, ' ');
  // The file is exactly 4096 bytes, so nothing lies past the limit and the message leaves out the
  // sentence about length.
  ASSERT_EQ(whole.size(), 4096u);
  WriteWholeFile(path, whole);
  r = ZeroRecord();
  out.messages.clear();
  EXPECT_EQ(ReadEepFile(path, r), 1);
  EXPECT_EQ(out.messages, std::vector<std::string>{"EEP file " + path + " has no line for HubPID: these parameters "
                                                   "take the built-in defaults of QD427 !!!"});
}

TEST(EepFile, BareAndDotNamesLieInTheProgramFolder) {
  CapturedOutput out;
  TempFolder folder;
  OverrideProgramFolder(folder.path());
  DeviceParamRecord r = ZeroRecord();
  SetFieldText(r.VID, "7777", ' ');
  std::string bare = "bare.eep";
  ASSERT_TRUE(WriteEepFile(bare, r, EEP_CODE_426));
  // A bare name is written in the program folder, and the caller's string becomes the full path.
  EXPECT_EQ(bare, folder.File("bare.eep"));
  EXPECT_TRUE(std::filesystem::exists(folder.File("bare.eep")));

  DeviceParamRecord back = ZeroRecord();
  // Reading resolves both ".\bare.eep" and "bare.eep" to the same program-folder file.
  EXPECT_EQ(ReadEepFile(".\\bare.eep", back), 1);
  EXPECT_EQ(std::string(back.VID, 4), "7777");
  back = ZeroRecord();
  EXPECT_EQ(ReadEepFile("bare.eep", back), 1);
  EXPECT_EQ(std::string(back.VID, 4), "7777");

  // A ".\" name is written in the program folder but stays as it was given
  // (it is what the titles show).
  std::string dotted = ".\\dotted.eep";
  ASSERT_TRUE(WriteEepFile(dotted, r, EEP_CODE_426));
  EXPECT_EQ(dotted, ".\\dotted.eep");
  EXPECT_TRUE(std::filesystem::exists(folder.File("dotted.eep")));
  // The empty override restores the default folder for later tests.
  OverrideProgramFolder("");
}

TEST(EepFile, WriteKeepsPermissionsAndFailsWithoutLosingTheOldFile) {
  CapturedOutput out;
  TempFolder folder;
  std::string path = folder.File("ro.eep");
  WriteWholeFile(path, "old");
  ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
  DeviceParamRecord r = ZeroRecord();
  ASSERT_TRUE(WriteEepFile(path, r, EEP_CODE_427));
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  // Writing over a 0444 file succeeds and keeps its mode bits.
  EXPECT_EQ(st.st_mode & 07777, 0444u);
  EXPECT_TRUE(ReadWholeFile(path).starts_with("QD427EEP\r\n"));

  // A link keeps pointing at the file it named, which gets the new text.
  const std::string link = folder.File("link.eep");
  std::filesystem::create_symlink(path, link);
  std::string viaLink = link;
  ASSERT_TRUE(WriteEepFile(viaLink, r, EEP_CODE_421));
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  EXPECT_TRUE(ReadWholeFile(path).starts_with("QD421EEP\r\n"));

  // A folder that does not exist: 32 attempts 10 ms apart, then the messages.
  std::string missing = folder.File("no/such/folder.eep");
  uint64_t start = NowMs();
  EXPECT_FALSE(WriteEepFile(missing, r, EEP_CODE_427));
  // 32 attempts leave 31 pauses of 10 ms between them: 310 ms.
  EXPECT_EQ(NowMs() - start, 31u * 10u);
  ASSERT_EQ(out.messages.size(), 1u);
  EXPECT_EQ(out.messages[0], "Invalid_Handle_Value !!! (" + missing + ": No such file or directory)");
  // 2 is the value of ENOENT.
  EXPECT_EQ(out.debug, "Last Error Code : 2");

  // The secret stays in the file and nowhere else.
  SetFieldText(r.Password, "S3CR", '\0');
  std::string again = path;
  ASSERT_TRUE(WriteEepFile(again, r, EEP_CODE_427));
  EXPECT_NE(ReadWholeFile(path).find("\r\nPassword:S3CR\r\n"), std::string::npos);
  // The password must appear in the file but in no debug text or message.
  EXPECT_EQ(out.debug.find("S3CR"), std::string::npos);
  for (const std::string& m : out.messages) EXPECT_EQ(m.find("S3CR"), std::string::npos);
}

TEST(EepFileDeathTest, CrashBeforeRenameLeavesTheOldFileWhole) {
  // The "fast" style forks the child at the EXPECT_EXIT point.
  GTEST_FLAG_SET(death_test_style, "fast");
  TempFolder folder;
  std::string path = folder.File("kept.eep");
  const std::string golden = ReadWholeFile(ParamsDataFile("golden_qd426.eep"));
  WriteWholeFile(path, golden);
  // Within the child, the hook exits with 7 just before the rename, so the parent sees a write
  // stopped midway.
  EXPECT_EXIT(
      {
        SetBeforeRenameHookForTesting([] { ::_exit(7); });
        DeviceParamRecord r = ZeroRecord();
        std::string target = path;
        WriteEepFile(target, r, EEP_CODE_426);
        ::_exit(0);
      },
      ::testing::ExitedWithCode(7), "");
  EXPECT_EQ(ReadWholeFile(path), golden);
  // The crash left only the complete temporary file beside it.
  const auto others = [&] {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder.path()))
      if (entry.path().filename() != "kept.eep") names.push_back(entry.path().filename().string());
    return names;
  };
  EXPECT_EQ(others().size(), 1u);
  // The next write of the file removes it; a temporary file of a process
  // that still runs, and other names, stay.
  const std::string running = "kept.eep.tmp-" + std::to_string(::getppid()) + "-5";
  WriteWholeFile(folder.File(running), "x");
  WriteWholeFile(folder.File("kept.eep.tmp-notes"), "x");
  DeviceParamRecord r = ZeroRecord();
  std::string target = path;
  ASSERT_TRUE(WriteEepFile(target, r, EEP_CODE_426));
  std::vector<std::string> left = others();
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{running, "kept.eep.tmp-notes"}));
}

// Process numbers repeat (every new container starts from the same ones):
// a temporary file that bears this process's number but that it is not
// writing was left by an earlier process, and goes at the next write.
TEST(EepFile, ATemporaryOfAnEarlierProcessOfTheSameNumberIsRemoved) {
  TempFolder folder;
  const std::string path = folder.File("kept.eep");
  // This process's own number with a sequence it is not writing counts as left over and is
  // removed.
  const std::string left = folder.File("kept.eep.tmp-" + std::to_string(::getpid()) + "-999999");
  WriteWholeFile(left, "torn");
  DeviceParamRecord r = ZeroRecord();
  std::string target = path;
  ASSERT_TRUE(WriteEepFile(target, r, EEP_CODE_426));
  EXPECT_FALSE(std::filesystem::exists(left));
}

// A write that fails part-way or takes no byte at all: the operator is told
// which, the old file stays whole and no temporary file is left behind.
TEST(EepFile, FailedWritesNameTheirFailureAndKeepTheOldFile) {
  struct Case {
    const char* name;
    std::vector<long> results;  // what the write calls return, in turn
    const char* message;
  } cases[] = {
      {"the first write fails", {-1}, "Write EEP file fail !!!"},
      {"a write fails after some bytes", {10, -1}, "Write EEP file fail !!!"},
      {"some bytes, then none", {10, 0}, "Write EEP file fail !!!"},
      {"no byte written", {0}, "Zero Bytes written !!!"},
  };
  TempFolder folder;
  const std::string path = folder.File("kept.eep");
  const std::string golden = ReadWholeFile(ParamsDataFile("golden_qd427.eep"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteWholeFile(path, golden);
    size_t call = 0;
    SetWriteCallForTesting([&](int, const void*, size_t) {
      // The index stops at the last result, so {10, -1} returns 10 and then -1 on every later
      // call, and -1 also sets errno to EIO.
      const long result = c.results[std::min(call++, c.results.size() - 1)];
      if (result < 0) errno = EIO;
      return result;
    });
    CapturedOutput out;
    DeviceParamRecord r = ZeroRecord();
    std::string target = path;
    EXPECT_FALSE(WriteEepFile(target, r, EEP_CODE_427));
    SetWriteCallForTesting({});
    ASSERT_EQ(out.messages.size(), 1u);
    EXPECT_TRUE(out.messages[0].starts_with(c.message)) << out.messages[0];
    EXPECT_EQ(ReadWholeFile(path), golden);
    // After each failure only kept.eep stays in the folder: no temporary is left.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()), {}), 1);
  }
}

}  // namespace
}  // namespace trevik
