// The vendor data page: the built-in defaults of each family and when the
// page shows the record instead.
#include <gtest/gtest.h>

#include "tests/settings_pages/page_test_support.h"
#include "tests/support/test_support.h"

namespace trevik::settings {
namespace {

using K = EepKey;

// A family, its sheet title, and the built-in PID, vendor name and manufacturer string the first
// activation must show.
struct DefaultsCase {
  ChipFamily family;
  std::string_view title;
  std::string_view pid;
  std::string_view vendor;
  std::string_view manufacturer;  // empty: the page has no string descriptors
};

std::string Name(const DefaultsCase& c) { return ::trevik::test::CaseName({::trevik::test::FamilyWord(c.family)}); }
void PrintTo(const DefaultsCase& c, std::ostream* out) { *out << Name(c); }

class VendorDefaultsTest : public ::testing::TestWithParam<DefaultsCase> {};

// Title is read before Init, so the title does not depend on Init. The record is zeroed, so any
// non-empty text shown must come from the defaults.
TEST_P(VendorDefaultsTest, TheFirstActivationShowsTheDefaultsThatLeavingStores) {
  const DefaultsCase& c = GetParam();
  DeviceParamRecord record = test::ZeroRecord();
  bool defaults = true;
  auto page = MakeVendorModel(c.family, record, defaults);
  EXPECT_EQ(page->Title(), c.title);
  page->Init();
  page->SetActive();
  EXPECT_EQ(page->Value(K::VID).text, "0B3E");
  EXPECT_EQ(page->Value(K::PID).text, c.pid);
  EXPECT_EQ(page->Value(K::VendorName).text, c.vendor);
  EXPECT_EQ(page->Value(K::ProductName).text, "USB2FlashStorage");
  EXPECT_EQ(page->Value(K::Revision).text, "0.00");
  EXPECT_EQ(page->Value(K::VolumeID).text, "");
  EXPECT_EQ(page->Value(K::DiskType).index, 0);
  EXPECT_EQ(page->Value(K::FileSystem).index, 0);
  EXPECT_EQ(page->Value(K::IdleMode).index, 1);
  EXPECT_EQ(page->Value(K::BlinkInterval).index, 3);
  EXPECT_FALSE(page->Value(K::DGSupprt).checked);
  EXPECT_FALSE(page->Value(K::Auto).checked);
  EXPECT_EQ(page->Has(K::iManufacturer), !c.manufacturer.empty());
  if (!c.manufacturer.empty()) {
    EXPECT_EQ(page->Value(K::iManufacturer).text, c.manufacturer);
    EXPECT_EQ(page->Value(K::StorageiProduct).text, "USB Mass Storage Device");
  }
  // The first byte of VID stays zero even though the page shows "0B3E".
  EXPECT_EQ(record.VID[0], '\0') << "the record stays untouched until the page is left";

  page->KillActive();
  // List and check values are stored as digit characters: index 1 is stored as '1', index 3 as
  // '3', and an unchecked box as '0'.
  EXPECT_EQ(std::string(record.PID, 4), c.pid);
  EXPECT_EQ(FieldText(record.VendorName), c.vendor);
  EXPECT_EQ(record.IdleMode, '1');
  EXPECT_EQ(record.BlinkInterval, '3');
  EXPECT_EQ(record.DGSupprt, '0');

  // Later activations show the record, which now holds what was stored.
  record.VendorName[0] = 'X';
  // The second activation reads the record, so the changed first letter shows. The defaults are
  // shown on the first activation only.
  page->SetActive();
  EXPECT_EQ(page->Value(K::VendorName).text[0], 'X');
}

// FAMILY_427 alone has its own title and vendor name and the manufacturer string descriptors.
// FAMILY_421 and FAMILY_JQMUFD share PID "0531" and "Vtq-531a".
INSTANTIATE_TEST_SUITE_P(Families, VendorDefaultsTest,
                         ::testing::Values(DefaultsCase{FAMILY_426, "Vendor Data", "0530", "Vtq-530a", ""},
                                           DefaultsCase{FAMILY_421, "Vendor Data", "0531", "Vtq-531a", ""},
                                           DefaultsCase{FAMILY_427, "Storage Vendor Data", "0531", "Qd427",
                                                        "Korvan Technology"},
                                           DefaultsCase{FAMILY_JQMUFD, "Vendor Data", "0531", "Vtq-531a", ""}),
                         ::trevik::test::CaseNamed{});

// Init alone already fills the edits from the record. Each SetActive and each ShowRecord reads the
// record again, replacing anything typed.
TEST(VendorPage, WithoutTheDefaultsFlagEveryActivationShowsTheRecord) {
  DeviceParamRecord record = test::ZeroRecord();
  // The field is padded with spaces, and the page shows the text without that padding.
  SetFieldText(record.VendorName, "First", ' ');
  bool defaults = false;
  auto page = MakeVendorModel(FAMILY_421, record, defaults);
  page->Init();
  EXPECT_EQ(page->Value(K::VendorName).text, "First");
  SetFieldText(record.VendorName, "Second", ' ');
  page->SetActive();
  EXPECT_EQ(page->Value(K::VendorName).text, "Second");
  SetFieldText(record.VendorName, "Third", ' ');
  page->Value(K::VendorName).text = "typed";
  page->ShowRecord();
  EXPECT_EQ(page->Value(K::VendorName).text, "Third");
}

// The same zeroed record serves every family, since no page here is activated. The key is printed
// with a failure to name the control.
TEST(VendorPage, OnlyTheDowngradeSwitchIsUnlockedByTheGesture) {
  DeviceParamRecord record = test::ZeroRecord();
  bool defaults = false;
  for (ChipFamily family : test::kFamilies) {
    auto page = MakeVendorModel(family, record, defaults);
    for (const PageControl& control : page->Controls())
      EXPECT_EQ(page->IsUnlockable(control.field), control.field == K::DGSupprt) << EepField(control.field).key;
  }
}

// "abc" is stored in the four-byte VID field as "0abc", left-padded with '0'. A command on this
// page gives no message and always lets the file be written.
TEST(VendorPage, CommandsStoreThePageAndGoOn) {
  DeviceParamRecord record = test::ZeroRecord();
  bool defaults = false;
  auto page = MakeVendorModel(FAMILY_426, record, defaults);
  page->Init();
  page->SetActive();
  page->Value(K::VID).text = "abc";
  CommandOutcome outcome = page->StoreForCommand(SheetCommand::SaveAs);
  EXPECT_TRUE(outcome.writeFile);
  EXPECT_TRUE(outcome.message.empty());
  EXPECT_EQ(std::string(record.VID, 4), "0abc");
}

}  // namespace
}  // namespace trevik::settings
