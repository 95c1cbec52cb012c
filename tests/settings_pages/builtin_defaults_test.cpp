// The built-in defaults the pages show while a family's file could not be
// read are the family's built-in parameters: a sheet whose every page is
// shown with them and left stores exactly the file the parameter store's
// table gives, the file a family's missing rows are filled from.
#include <gtest/gtest.h>

#include "params/eep/builtin_parameters.h"
#include "params/eep/eep_file.h"
#include "params/eep/param_families.h"
#include "settings/model/partition_model.h"
#include "settings/model/partition_policy.h"
#include "tests/settings_pages/page_test_support.h"

namespace trevik::settings {
namespace {

class BuiltInDefaultsTest : public ::testing::TestWithParam<ChipFamily> {};

TEST_P(BuiltInDefaultsTest, PagesLeftWithTheirDefaultsStoreTheFamilysBuiltInParameters) {
  const ChipFamily family = GetParam();
  DeviceParamRecord record = test::ZeroRecord();
  const bool defaults = true;
  std::vector<PageKind> kinds{PageKind::VendorData, PageKind::TestSetting};
  if (family == FAMILY_427) kinds.push_back(PageKind::CompositeDevices);
  for (PageKind kind : kinds) {
    auto page = test::MakeModel(kind, family, record, defaults);
    page->Init();
    EXPECT_TRUE(page->KillActive());
  }
  PartitionModel partition(PartitionPolicyOf(family), record);
  PartitionForm form;
  partition.PresentDefaults(form);
  EXPECT_EQ(partition.StoreOnLeave(form).condition, PartitionCondition::kNone);

  const int code = ParamFamilyOf(family)->fileCode;
  EXPECT_EQ(FormatEepText(record, code), FormatEepText(BuiltInParameters(family), code));
}

INSTANTIATE_TEST_SUITE_P(Families, BuiltInDefaultsTest, ::testing::ValuesIn(test::kFamilies),
                         [](const ::testing::TestParamInfo<ChipFamily>& info) {
                           return std::string(FamilyName(*ParamFamilyOf(info.param)));
                         });

}  // namespace
}  // namespace trevik::settings
