/*
 * Builds the texts of a refused Start: PlanRows joins the "key = value" rows that decide a disk's
 * plan, and picks which rows appear by family and chip code. WithPlanRows wraps a reason around
 * those rows, and SourceText and TooLargeText phrase a source's size and the room it overran.
 * OptionRow and SizeRow format single rows.
 */
#include "params/precheck/plan_rows.h"

#include "params/precheck/partition_plan.h"

namespace trevik {
namespace {

std::string OptionRow(const char* key, char option) { return std::string(key) + " = " + OptionValue(option); }

}  // namespace

std::string SizeRow(const char* key, uint16_t megabytes) {
  const std::string row = std::string(key) + " = " + std::to_string(megabytes);
  // kNoBound (65535) means the area runs to the end of the disk, so it gets no unit; 10 reads
  // "Pub1Blk = 10 MB".
  return megabytes == kNoBound ? row + " (the rest of the disk)" : row + " MB";
}

std::string PlanRows(const DeviceParamRecord& p, ChipFamily family, uint8_t chipCode) {
  std::string rows = OptionRow("Pub1Option", p.Pub1Option) + ", " + SizeRow("Pub1Blk", p.Pub1Blk) + ", " +
                     OptionRow("SecOption", p.SecOption) + ", " + SizeRow("SecBlk", p.SecBlk) + ", " +
                     OptionRow("Pub2Option", p.Pub2Option);
  // HiddenBlk appears for QD427, and for QD421 only with a chip code HasHiddenArea accepts.
  if (family == FAMILY_427 || (family == FAMILY_421 && HasHiddenArea(chipCode)))
    rows += ", " + SizeRow("HiddenBlk", p.HiddenBlk);
  if (family == FAMILY_427 && OptionValue(p.LUN0Autorun) != '0') rows += ", " + OptionRow("LUN0Autorun", p.LUN0Autorun);
  // The autorun rows appear only when AutorunOption reads '1' and never for QD426; CDFSOnly is
  // added for QD421 alone.
  if (family != FAMILY_426 && OptionValue(p.AutorunOption) == '1') {
    rows += ", " + OptionRow("AutorunOption", p.AutorunOption);
    if (family == FAMILY_421) rows += ", " + OptionRow("CDFSOnly", p.CDFSOnly);
  }
  return rows;
}

std::string WithPlanRows(const std::string& why, const DeviceParamRecord& params, uint8_t chipCode) {
  return why + " (" + PlanRows(params, RecordFamilyOf(chipCode), chipCode) + ")";
}

std::string SourceText(const std::string& path, const char* key, uint64_t bytes) {
  return path + " (" + key + "): " + std::to_string(bytes) + " bytes";
}

std::string TooLargeText(const std::string& source, const std::string& area, uint64_t room) {
  return source + ", more than the " + std::to_string(room) + " bytes " + area + " holds";
}

}  // namespace trevik
