#include "engine/plan/disk_plan.h"

#include <cstring>

#include "diskfmt/format/format_steps.h"
#include "diskfmt/steps/autorun_area.h"
#include "params/file/param_path.h"
#include "params/precheck/plan_rows.h"
#include "params/precheck/usable_blocks.h"

namespace trevik {
namespace {

constexpr uint16_t kRest = 0xFFFF;
constexpr int64_t kAnyCapacity = int64_t{1} << 48;  // sectors

bool On(char option) { return OptionValue(option) == '1'; }

const PlannedArea* AreaOf(const DiskPlan& plan, AreaKind kind) {
  for (const PlannedArea& a : plan.areas.areas)
    if (a.kind == kind) return &a;
  return nullptr;
}

bool SecurityCarried(const DeviceRecord& r, const DeviceParamRecord& p, const DiskPlan& plan) {
  const uint16_t bound = r.partitionBound2;
  if (!plan.info || bound == 0 || bound == kRest || plan.info->values.i2 != bound) return false;
  if (std::memcmp(plan.info->password, p.Password, sizeof p.Password) != 0 ||
      std::memcmp(plan.info->hint, p.Hint, sizeof p.Hint) != 0)
    return false;
  const PlannedArea* area = AreaOf(plan, AreaKind::kSecurity);
  return area && area->base == int64_t{bound} * r.blockStride;
}

// Why the areas in front of `area` leave it no place, from the rows alone.
std::string InFront(const DeviceParamRecord& p, ChipFamily family, const char* area) {
  if (family == FAMILY_427 && OptionValue(p.LUN0Autorun) != '0') return {};
  if (OptionValue(p.Pub1Option) == '0') return "Pub1Option = 0 turns Public Area I off, and no area exists without it";
  if (p.Pub1Blk == kRest) return "Pub1Blk = 65535 gives Public Area I the rest of the disk";
  if (p.Pub1Blk == 0 && (family != FAMILY_427 || p.HiddenBlk == 0))
    return std::string("with Pub1Blk = 0") + (family == FAMILY_427 ? " and HiddenBlk = 0" : "") + " " + area +
           " would start at block 0, where the info block has no bound for it";
  return {};
}

std::string SecurityReason(const DeviceParamRecord& p, ChipFamily family) {
  if (std::string why = InFront(p, family, "the Security Area"); !why.empty()) return why;
  if (p.SecBlk == 0) return "SecBlk = 0 gives the Security Area no size";
  return "the info block would not bound it with its password and hint, or it would get no volume of its own";
}

std::string Public2Reason(const DeviceParamRecord& p, ChipFamily family) {
  if (std::string why = InFront(p, family, "Public Area II"); !why.empty()) return why;
  if (family != FAMILY_426 && On(p.AutorunOption))
    return "AutorunOption = 1: a disk has Public Area II or the Autorun Area, never both";
  if (On(p.SecOption) && p.SecBlk == 0) return "SecBlk = 0 gives the Security Area in front of it no size";
  return "it would get no volume of its own";
}

// Whether the rows ask for an Autorun Area: the family has one, it is on,
// Public Area II does not take its place, and a CD image goes into it. A
// QD427 or JQM-UFD disk without an ISOFile gets no image, so no step needs
// the area (QD421 always needs its image; the source check names it).
bool AutorunAsked(const DeviceParamRecord& p, ChipFamily family) {
  if (family == FAMILY_426 || !On(p.AutorunOption) || On(p.Pub2Option)) return false;
  return family == FAMILY_421 || !SourcePath(p.ISOFile).empty();
}

bool SecurityToTheEnd(const DeviceParamRecord& p) { return On(p.SecOption) && p.SecBlk == kRest; }

std::string AutorunReason(const DeviceParamRecord& p, ChipFamily family) {
  if (std::string why = InFront(p, family, "the Autorun Area"); !why.empty()) return why;
  return "the plan gives it no first block";
}

}  // namespace

DiskPlan PlanDisk(const DeviceRecord& record, const DeviceParamRecord& params) {
  DiskPlan plan;
  const std::optional<uint64_t> usable = UsableBlocks(record, RecordFamilyOf(record.chipCode));
  plan.info = PlanInfoBlock(record, params, static_cast<uint32_t>(usable.value_or(0)));
  const FormatPolicy policy = FormatPolicyForChip(record.chipCode);
  if (policy.firstVolume == FirstVolumeRule::kInfoBlock && !plan.info) {
    plan.areas.refused = true;  // the Format step reads the bounds the info block would hold
    return plan;
  }
  std::optional<InfoPlanValues> stored;
  if (policy.firstVolume == FirstVolumeRule::kInfoBlock) stored = plan.info->values;
  // Whether the areas fit the disk is the pre-check's own count; here only
  // which areas the bounds and options give, on a disk of any size.
  plan.areas = PlanFormatAreas(record, FormatOptionsOf(params), policy, kAnyCapacity, stored);
  return plan;
}

std::string DiskPlanProblem(const DeviceRecord& record, const DeviceParamRecord& params) {
  const ChipFamily family = RecordFamilyOf(record.chipCode);
  if (family == FAMILY_NONE) return {};
  const DiskPlan plan = PlanDisk(record, params);
  std::string problem;
  if (family == FAMILY_427 && OptionValue(params.LUN0Autorun) != '0' && !On(params.SecOption))
    problem = "LUN0Autorun = 1 makes the disk a Security Area behind its hidden block, and SecOption = 0 leaves "
              "it none";
  else if (On(params.SecOption) && !SecurityCarried(record, params, plan))
    problem = "SecOption = 1 asks for a Security Area that this plan cannot give: " + SecurityReason(params, family);
  else if (On(params.Pub2Option) && !AreaOf(plan, AreaKind::kPublic2))
    problem = "Pub2Option = 1 asks for Public Area II that this plan cannot give: " + Public2Reason(params, family);
  else if (AutorunAsked(params, family) && SecurityToTheEnd(params) && !AutorunAreaBounded(record))
    problem = "SecBlk = 65535 gives the Security Area the rest of the disk, leaving no room for the Autorun Area";
  else if (AutorunAsked(params, family) && !AutorunAreaBounded(record))
    problem = "AutorunOption = 1 asks for an Autorun Area that this plan cannot give: " + AutorunReason(params, family);
  else if (!plan.info)
    problem = "the info-block step would refuse the plan: its bounds do not fit the disk's usable blocks";
  else if (plan.areas.areas.empty())
    problem = "no area of this plan gets a FAT volume";
  else if (plan.areas.refused)
    problem = "the Format step would refuse the plan: its areas overlap or end before they start";
  if (problem.empty()) return {};
  return problem + " (" + PlanRows(params, family, record.chipCode) + ")";
}

}  // namespace trevik
