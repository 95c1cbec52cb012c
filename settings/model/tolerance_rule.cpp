/*
 * Raises a bad-block tolerance that is at least 1 but below the least value listed for the family
 * and sheet command up to that value. Zero, negative values, larger values and unlisted pairs are
 * returned unchanged.
 */
#include "settings/model/tolerance_rule.h"

namespace trevik::settings {
namespace {

// Values from 1 up to below `least` become `least`.
struct ToleranceRow {
  ChipFamily family;
  SheetCommand command;
  int32_t least;
};

constexpr ToleranceRow kRows[] = {
    {FAMILY_426, SheetCommand::SaveAs, 20},    {FAMILY_426, SheetCommand::Ok, 20},
    {FAMILY_421, SheetCommand::SaveAs, 20},    {FAMILY_421, SheetCommand::Ok, 3},
    {FAMILY_427, SheetCommand::SaveAs, 20},    {FAMILY_427, SheetCommand::Ok, 20},
};

}  // namespace

// The first row matching both family and command decides. For example, FAMILY_421 with Ok turns 2
// into 3, with SaveAs turns 2 into 20, and 25 stays 25.
int32_t SheetTolerance(ChipFamily family, SheetCommand command, int32_t tolerance) {
  for (const ToleranceRow& row : kRows)
    if (row.family == family && row.command == command && tolerance >= 1 && tolerance < row.least)
      return row.least;
  return tolerance;
}

}  // namespace trevik::settings
