// Per family: every key of the family's parameter file belongs to exactly
// one page; a record loaded into the pages and stored back unedited is
// unchanged (but for the mask's counter digits and the serial letters); and
// what the pages stored survives the parameter file, row by row.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "params/eep/eep_file.h"
#include "params/eep/param_families.h"
#include "tests/settings_pages/page_test_support.h"
#include "tests/support/test_support.h"

namespace trevik::settings {
namespace {

using K = EepKey;
using test::SetBytes;

// The keys the partition pages edit; every other key of a family's file is
// on one of the pages built here.
const std::set<K> kPartitionKeys = {
    K::Pub1Option, K::SecOption,  K::Pub2Option, K::AutorunOption, K::LUN1ReadOnly, K::CDFSOnly,
    K::LUN0Autorun, K::AllDiskReadOnly, K::Pub1Blk, K::SecBlk, K::HiddenBlk, K::Pub1Folder,
    K::SecFolder, K::Pub2Folder, K::ISOFolder, K::ISOFile, K::Password, K::Hint, K::UpdateSig};

std::vector<PageKind> PagesOf(ChipFamily family) {
  std::vector<PageKind> pages = {PageKind::VendorData, PageKind::TestSetting};
  if (family == FAMILY_427) pages.push_back(PageKind::CompositeDevices);
  return pages;
}

// A valid value of every field the pages edit, none of them a default.
DeviceParamRecord FullRecord() {
  DeviceParamRecord r = test::ZeroRecord();
  auto set = [&r](K key, std::string_view bytes) { SetBytes(r, key, bytes); };
  set(K::VID, "1a2B");
  set(K::PID, "00F0");
  set(K::VendorName, "Vend    ");
  set(K::ProductName, "Product Name 16c");
  set(K::Revision, "1.2 ");
  set(K::VolumeID, "LABEL      ");
  set(K::DiskType, "1");
  set(K::FileSystem, "1");
  set(K::IdleMode, "0");
  set(K::BlinkInterval, "2");
  set(K::DGSupprt, "1");
  set(K::Auto, "1");
  set(K::iManufacturer, std::string("Maker") + std::string(26, '\0'));
  set(K::StorageiProduct, std::string(31, 'S'));
  set(K::DiskErase, "1");
  set(K::InitialErase, "1");
  set(K::SizeCheck, "9");
  set(K::Chip, "4");
  set(K::OPMode, "2");
  set(K::USBMode, "1");
  r.RW = 55;
  set(K::DummyW, "1");
  set(K::DisSN, "4");
  set(K::StartSerial, "00000000ABCDEF");
  set(K::SNMask, "AB##########CD");
  r.SNInterval = 7;
  r.Tolerance = 25;
  set(K::ControllerCheck, "1");
  r.PowerConsumption = 200;
  set(K::VoltageCtrl, "2");
  set(K::PWRManagement, "1");
  set(K::Cycle, "4");
  set(K::HynixOption, "3");
  set(K::ReneasePerformance, "2");
  set(K::PSCOption, "1");
  set(K::WriteDisturb, "1");
  set(K::Density, "3");
  r.msDelay = 0x1F;
  r.usDelay = 0x0A;
  set(K::HubEnable, "1");
  set(K::HubiProduct, std::string("Hub") + std::string(28, '\0'));
  set(K::HubPID, "0ABC");
  set(K::ExtPortEnable, "2");
  set(K::ExtPortClock, "5");
  set(K::FingerPrintEnable, "1");
  SetSerialLetters(r, r.DisSN);
  return r;
}

// Every page of the family shown once and left again, as an operator
// visiting each tab without typing (a number outside its range is stored
// clamped, and the page tells so).
void VisitEveryPage(ChipFamily family, DeviceParamRecord& record) {
  bool defaults = false;
  for (PageKind page : PagesOf(family)) {
    auto model = test::MakeModel(page, family, record, defaults);
    model->Init();
    model->SetActive();
    model->KillActive();
  }
}

class FamilyPagesTest : public ::testing::TestWithParam<ChipFamily> {
 protected:
  const ParamFamily& Family() const { return *ParamFamilyOf(GetParam()); }
  trevik::test::CapturedOutput output_;
};

TEST_P(FamilyPagesTest, EveryKeyOfTheFileIsOnExactlyOnePage) {
  std::multiset<K> onPages;
  DeviceParamRecord record = test::ZeroRecord();
  bool defaults = false;
  for (PageKind page : PagesOf(GetParam())) {
    auto model = test::MakeModel(page, GetParam(), record, defaults);
    for (const PageControl& control : model->Controls()) onPages.insert(control.field);
  }
  std::multiset<K> expected;
  for (K key : Family().rows)
    if (!kPartitionKeys.count(key)) expected.insert(key);
  EXPECT_EQ(onPages, expected);
}

TEST_P(FamilyPagesTest, AnUneditedRecordIsStoredBackUnchanged) {
  DeviceParamRecord record = FullRecord();
  const DeviceParamRecord before = record;
  VisitEveryPage(GetParam(), record);
  EXPECT_EQ(std::memcmp(&record, &before, sizeof record), 0);
  EXPECT_TRUE(output_.messages.empty());
}

TEST_P(FamilyPagesTest, WhatThePagesStoredIsReadBackFromTheFileRowByRow) {
  DeviceParamRecord record = FullRecord();
  SetBytes(record, K::SNMask, std::string("AB##") + std::string(10, '\0'));
  record.RW = 150;
  record.PowerConsumption = 30;
  VisitEveryPage(GetParam(), record);
  EXPECT_EQ(output_.messages, std::vector<std::string>{"Read / Write %: Please enter an integer between 0 and 100."});
  EXPECT_EQ(int32_t{record.RW}, 100);
  EXPECT_EQ(int32_t{record.PowerConsumption}, 80);
  EXPECT_EQ(std::string(record.SNMask, 14), "AB############");

  trevik::test::TempFolder folder;
  std::string path = folder.File("pages.eep");
  ASSERT_TRUE(WriteEepFile(path, record, Family().fileCode));
  DeviceParamRecord read = test::ZeroRecord();
  ASSERT_EQ(ReadEepFile(path, read), 1);
  for (K key : Family().rows) {
    if (kPartitionKeys.count(key)) continue;
    EXPECT_EQ(test::Bytes(read, key), test::Bytes(record, key)) << EepField(key).key;
  }
  EXPECT_EQ(read.serialLetterB, record.serialLetterB);
}

INSTANTIATE_TEST_SUITE_P(Families, FamilyPagesTest, ::testing::ValuesIn(test::kFamilies));

}  // namespace
}  // namespace trevik::settings
