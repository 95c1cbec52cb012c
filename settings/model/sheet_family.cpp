/*
 * Builds the settings sheet's four family rows once, in the chooser's order, each bound by
 * reference to the parameter store's family. It answers lookups by chip family and gives the page
 * list of a family's sheet.
 */
#include "settings/model/sheet_family.h"

#include <array>

namespace trevik::settings {
namespace {

const ParamFamily& Params(ChipFamily family) { return *ParamFamilyOf(family); }

const std::array<SheetFamily, 4>& Table() {
  // A function-local static, built on the first call; later calls return the same rows.
  static const std::array<SheetFamily, 4> table{{
      {1, "QD426/424", "QD426EEP", Params(FAMILY_426)},
      {2, "QD421", "QD421EEP", Params(FAMILY_421)},
      {3, "QD427", "QD427EEP", Params(FAMILY_427)},
      {4, "JQM-UFD", "JQMUFDEEP", Params(FAMILY_JQMUFD)},
  }};
  return table;
}

}  // namespace

std::span<const SheetFamily> SheetFamilies() { return Table(); }

const SheetFamily& SheetFamilyOf(ChipFamily family) {
  for (const SheetFamily& f : Table())
    if (f.params.chipFamily == family) return f;
  // An unknown family falls back to the QD426/424 row.
  return Table()[0];
}

std::vector<PageKind> SheetPagesOf(const SheetFamily& family) {
  std::vector<PageKind> pages{PageKind::VendorData, PageKind::TestSetting, PageKind::PartitionSetting};
  // Only QD427 gets the fourth page, so its Composite Devices tab sits at index 3, matching
  // PageKind's value.
  if (family.params.chipFamily == FAMILY_427) pages.push_back(PageKind::CompositeDevices);
  return pages;
}

}  // namespace trevik::settings
