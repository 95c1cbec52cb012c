/*
 * Checks CheckDevice against a table of cases, each starting from a disk that passes with every
 * option off and changing one record field or setting. Each case compares the code text, whether
 * any code was given, and only the error bits the check adds. Separate tests cover the chip code
 * 0x21 with a conflicting pair of settings, a chip code that matches no family, and how
 * FlashSizeKb treats planes.
 */
#include "app/core/device_checks.h"

#include <gtest/gtest.h>

#include <memory>

#include "devlink/device_record.h"
#include "tests/support/test_support.h"

namespace trevik {
namespace {

// A QD421 disk of 128 MB (8192 blocks of 32 sectors), one chip, high speed,
// single channel, that passes with every option off.
std::unique_ptr<DeviceRecord> Disk421() {
  auto r = std::make_unique<DeviceRecord>();
  r->chipCode = 0x12;
  r->flashType = 0x24;
  r->blockStride = 32;
  r->totalBlocks = 8192;
  r->chipCount = 1;
  r->highSpeed = 1;
  // A nonzero capacity keeps code 0x14 off; the "zero capacity has no bit" case sets it to 0 to
  // get that code.
  r->capacity = 250000;
  return r;
}

// Every family's eight option characters are set to '0', so no option check is on until a case
// turns one on.
AllFamilyCheckSettings Off() {
  AllFamilyCheckSettings all;
  for (auto& f : all) f = {'0', '0', '0', '0', '0', '0', '0', '0'};
  return all;
}

// The expected code text is "Code:" followed by each code and a space; bits holds only the error
// bits the check must add.
struct Case {
  const char* name;
  void (*setUp)(DeviceRecord&, AllFamilyCheckSettings&);
  const char* code;
  uint32_t bits;
};

// The FAT32 cases mark the limit: 4096 blocks × 32 sectors is 64 MB and gives 0x10, while 4160
// blocks pass. A chip count of 5 gives 0x11 twice but sets its bit once.
const Case kCases[] = {
    {"passes", [](DeviceRecord&, AllFamilyCheckSettings&) {}, "Code:", 0},
    {"FAT32 on 64 MB", [](DeviceRecord& r, AllFamilyCheckSettings& s) { r.totalBlocks = 4096; s[CHECK_421].fileSystem = '1'; },
     "Code:0x10 ", DEVERR_CAPACITY},
    {"FAT32 just above 64 MB",
     [](DeviceRecord& r, AllFamilyCheckSettings& s) { r.totalBlocks = 4096 + 64; s[CHECK_421].fileSystem = '1'; },
     "Code:", 0},
    {"chip count", [](DeviceRecord&, AllFamilyCheckSettings& s) { s[CHECK_421].chip = '2'; }, "Code:0x11 ",
     DEVERR_CHIP_COUNT},
    {"type 0x75 matches no count, planes 0",
     [](DeviceRecord& r, AllFamilyCheckSettings& s) { r.flashType = 0x75; r.planes = 0; s[CHECK_421].chip = '1'; },
     "Code:0x11 ", DEVERR_CHIP_COUNT},
    {"more than 4 chips twice", [](DeviceRecord& r, AllFamilyCheckSettings& s) { r.chipCount = 5; s[CHECK_421].chip = '1'; },
     "Code:0x11 0x11 ", DEVERR_CHIP_COUNT},
    {"size check", [](DeviceRecord&, AllFamilyCheckSettings& s) { s[CHECK_421].sizeCheck = '2'; }, "Code:0x12 ",
     DEVERR_CAPACITY},
    {"size check matches 128 MB", [](DeviceRecord&, AllFamilyCheckSettings& s) { s[CHECK_421].sizeCheck = '3'; },
     "Code:", 0},
    {"unset option bytes check nothing",
     [](DeviceRecord&, AllFamilyCheckSettings& s) { s[CHECK_421].sizeCheck = char(0xCC); s[CHECK_421].chip = 0; },
     "Code:", 0},
    {"earlier bits", [](DeviceRecord& r, AllFamilyCheckSettings&) {
       // Errors already on the record show up as codes in this order but count as no new bits,
       // because the test masks out the bits that were set before the check.
       r.AddError(DEVERR_COMMAND | DEVERR_PRECHECK | DEVERR_PLAN_TOO_LARGE | DEVERR_SOURCE_TOO_LARGE |
                  DEVERR_SOURCE_UNREADABLE);
     },
     "Code:0x28 0x41 0xa2 0xa4 0x92 ", 0},
    {"controller check of another family", [](DeviceRecord&, AllFamilyCheckSettings& s) { s[CHECK_426].controllerCheck = '1'; },
     "Code:0x42 ", DEVERR_FAMILY_FILTER},
    {"own controller check on", [](DeviceRecord&, AllFamilyCheckSettings& s) {
       // With the family's own controller check also on, the other family's check no longer gives
       // code 0x42.
       s[CHECK_426].controllerCheck = '1';
       s[CHECK_421].controllerCheck = '1';
     },
     "Code:", 0},
    {"write protect has no bit", [](DeviceRecord& r, AllFamilyCheckSettings&) { r.writeProtect = 0x80; }, "Code:0x13 ", 0},
    {"zero capacity has no bit", [](DeviceRecord& r, AllFamilyCheckSettings&) { r.capacity = 0; }, "Code:0x14 ", 0},
    {"usb mode", [](DeviceRecord& r, AllFamilyCheckSettings& s) { r.highSpeed = 0; s[CHECK_421].usbMode = '1'; },
     "Code:0x52 ", DEVERR_USB_MODE},
    {"single channel wanted, dual flash", [](DeviceRecord& r, AllFamilyCheckSettings& s) { r.blockStride = 128; s[CHECK_421].opMode = '1'; },
     "Code:0x51 ", DEVERR_CHANNEL_MODE},
    {"dual wanted at stride 64 with bit 4", [](DeviceRecord& r, AllFamilyCheckSettings& s) {
       // Dual mode ('2') at stride 64 with flag 0x10 still gives code 0x51.
       r.blockStride = 64;
       r.totalBlocks = 4096;
       r.flashFlags = 0x10;
       s[CHECK_421].opMode = '2';
     },
     "Code:0x51 ", DEVERR_CHANNEL_MODE},
};

TEST(DeviceChecks, Table) {
  for (const Case& c : kCases) {
    auto r = Disk421();
    auto settings = Off();
    c.setUp(*r, settings);
    // Bits taken before the check, so that the bits from the setUp function are left out of the
    // comparison.
    uint32_t before = r->Errors();
    DeviceCheckResult result = CheckDevice(*r, settings);
    EXPECT_EQ(result.codeText, c.code) << c.name;
    // hasCode must be true exactly when something follows "Code:".
    EXPECT_EQ(result.hasCode, std::string(c.code) != "Code:") << c.name;
    EXPECT_EQ(r->Errors() & ~before, c.bits) << c.name;
  }
}

// The same disk with chip code 0x21, checked under CHECK_427 settings that ask for a fixed disk
// while every disk is read-only.
TEST(DeviceChecks, Qd427FixedDiskWithAllReadOnlyShowsMessage) {
  test::CapturedOutput output;
  auto r = Disk421();
  r->chipCode = 0x21;
  auto settings = Off();
  settings[CHECK_427].diskType = '1';
  settings[CHECK_427].allDiskReadOnly = '1';
  EXPECT_EQ(CheckDevice(*r, settings).codeText, "Code:0x14 ");
  EXPECT_EQ(r->Errors(), DEVERR_DISK_TYPE);
  ASSERT_EQ(output.messages.size(), 1u);
  EXPECT_EQ(output.messages[0], "Disk type can't be fixed if all disk is write protected");
}

// With a chip code of no family, neither the zero capacity nor another family's controller check
// gives a code or a bit.
TEST(DeviceChecks, DiskOfNoFamilyGetsNoCheck) {
  auto r = Disk421();
  r->chipCode = 0x45;
  r->capacity = 0;
  auto settings = Off();
  settings[CHECK_426].controllerCheck = '1';
  DeviceCheckResult result = CheckDevice(*r, settings);
  EXPECT_FALSE(result.hasCode);
  EXPECT_EQ(r->Errors(), 0u);
}

// 16384 blocks of 16 KB are 262144 KB. Two planes halve this to 131072 KB, but not for chip code
// 0x81.
TEST(DeviceChecks, MultiPlaneFlashSizeDividesByPlanes) {
  auto r = Disk421();
  r->flashType = 0x72;
  r->planes = 2;
  r->totalBlocks = 16384;
  EXPECT_EQ(FlashSizeKb(*r), 131072u);
  r->chipCode = 0x81;  // QD426 counts every block
  EXPECT_EQ(FlashSizeKb(*r), 262144u);
}

}  // namespace
}  // namespace trevik
