#pragma once
// The four families as the settings sheet sees them: the chooser's rows,
// the marker Load looks for and the parameter store's family behind each.
#include <span>
#include <string_view>
#include <vector>

#include "params/eep/param_families.h"
#include "settings/model/sheet_command.h"

namespace trevik::settings {

struct SheetFamily {
  int number;                   // the sheet's own numbering, 1 to 4
  std::string_view listText;    // its row in the chooser
  std::string_view marker;      // searched for by Load
  const ParamFamily& params;    // record, current path, flags, writer code
};

// In the chooser's order: QD426/424, QD421, QD427, JQM-UFD.
std::span<const SheetFamily> SheetFamilies();
const SheetFamily& SheetFamilyOf(ChipFamily family);

// The pages of the family's sheet, in tab order.
std::vector<PageKind> SheetPagesOf(const SheetFamily& family);

}  // namespace trevik::settings
