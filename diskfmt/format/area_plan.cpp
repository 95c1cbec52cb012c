#include "diskfmt/format/area_plan.h"

#include "devlink/device_record.h"

namespace trevik {
namespace {

// A bound equal to this is treated as having no value, never as a block number.
constexpr uint16_t kNoBound = 0xFFFF;
// Pub1Blk and SecBlk are given in MB, and 2048 sectors of 512 bytes make one MB.
constexpr int64_t kSectorsPerMb = 2048;

DiskKind KindOf(char diskType) { return diskType == '1' ? DiskKind::kFixed : DiskKind::kRemovable; }

// What comes first on a disk: the size of Public Area I (nothing when there
// is none) and whether the Security Area is visited.
struct FirstArea {
  bool refused = false;
  std::optional<int64_t> sectors;
  bool visitSecurity = true;
};

// Example with stride 64: b1 = 100 and b2 = 0 give 6400 sectors, and b1 = 100 with b2 = 40 gives
// 2560. b1 = 0xFFFF with b2 = 0 takes the whole capacity, while any other b2 takes Pub1Blk MB. The
// disk is refused when b1 is 0, when b1 lies past the capacity, or when a real b2 lies above b1.
FirstArea FirstFromBounds(const DeviceRecord& r, const FamilyFormatOptions& o,
                          const FormatPolicy& p, int64_t capacity) {
  const int64_t b1 = r.partitionBound1, b2 = r.partitionBound2, stride = r.blockStride;
  FirstArea f;
  if (b1 == kNoBound) {
    f.sectors = b2 == 0 ? capacity : int64_t{o.pub1Blk} * kSectorsPerMb;
  } else if (b1 == 0 || b1 * stride > capacity || (b2 > b1 && b2 != kNoBound)) {
    f.refused = true;
    return f;
  } else {
    f.sectors = (b2 == 0 ? b1 : b2) * stride;
  }
  // Every branch that reaches here has set sectors. For example, bound3 = 10 with stride 64
  // removes 640 sectors.
  if (p.reduceByHiddenBound) *f.sectors -= int64_t{r.partitionBound3} * stride;
  return f;
}

FirstArea FirstFromInfoBlock(const DeviceRecord& r, const FamilyFormatOptions& o,
                             int64_t capacity, const InfoPlanValues& v) {
  FirstArea f;
  if (o.lun0Autorun != '0') return f;
  if (v.i2 == 0) {
    f.visitSecurity = o.secBlk != 0;
  } else if (v.i2 == kNoBound) {
    if (v.i1 != v.i3)
      f.sectors = capacity - int64_t{v.i3} * r.blockStride;
    else
      f.visitSecurity = false;
  } else if (v.i2 != v.i3) {
    f.sectors = int64_t{o.pub1Blk} * kSectorsPerMb;
  } else {
    f.visitSecurity = v.i1 != v.i2;
  }
  return f;
}

// The Security Area, nothing when it is not formatted; refused when its bounds are unusable.
std::optional<PlannedArea> SecurityArea(const DeviceRecord& r, const FormatPolicy& p,
                                        int64_t capacity, bool* refused) {
  const int64_t b1 = r.partitionBound1, b2 = r.partitionBound2, stride = r.blockStride;
  // Starts at LBA 0 with no boot record, and its volume serial is one more than the first
  // volume's.
  PlannedArea a{AreaKind::kSecurity, 0, 0, std::nullopt, 1};
  if (b2 == 0 && p.securityAtZeroWithoutBound2) {
    if (b1 == 0 || b1 == kNoBound) return std::nullopt;
    a.sectors = b1 * stride;
    return a;
  }
  if (b1 == 0 || b2 == 0) return std::nullopt;
  a.base = b2 * stride;
  if (b1 <= b2) {
    *refused = true;
    return std::nullopt;
  }
  a.sectors = b1 == kNoBound ? capacity - a.base : (b1 - b2) * stride;
  return a;
}

bool Inside(const PlannedArea& a, int64_t capacity) {
  return a.base >= 0 && a.sectors > 0 && a.base + a.sectors <= capacity;
}

// Half-open ranges, so an area that ends exactly where the next begins does not overlap it.
bool Overlap(const PlannedArea& a, const PlannedArea& b) {
  return a.base < b.base + b.sectors && b.base < a.base + a.sectors;
}

// Keeps the areas before the first one that leaves the capacity or overlaps
// another (an area longer than its room is not written at all).
void KeepSoundAreas(AreaPlan& plan, int64_t capacity) {
  // Each area is compared with every other, later ones included. If areas 0 and 1 overlap, the
  // check fails at i = 0 and the list ends up empty.
  for (size_t i = 0; i < plan.areas.size(); ++i) {
    bool sound = Inside(plan.areas[i], capacity);
    for (size_t j = 0; sound && j < plan.areas.size(); ++j)
      sound = j == i || !Overlap(plan.areas[i], plan.areas[j]);
    if (!sound) {
      plan.areas.resize(i);
      plan.refused = true;
      return;
    }
  }
}

// Lists the areas the options ask for, stopping at an unusable bound.
void PlanAreas(const DeviceRecord& r, const FamilyFormatOptions& o, const FormatPolicy& p,
               int64_t capacity, const std::optional<InfoPlanValues>& info, AreaPlan& plan) {
  const int64_t b1 = r.partitionBound1, stride = r.blockStride;
  // Public Area II and the Autorun half start at b1 * stride, so they are planned only when b1 is
  // a real bound.
  const bool b1IsBase = b1 != 0 && b1 != kNoBound;

  // The info-block rule is used only when the policy asks for it and values were read; otherwise
  // the record bounds decide.
  FirstArea first = p.firstVolume == FirstVolumeRule::kInfoBlock && info
                        ? FirstFromInfoBlock(r, o, capacity, *info)
                        : FirstFromBounds(r, o, p, capacity);
  if (first.refused) {
    plan.refused = true;
    return;
  }
  if (first.sectors)
    plan.areas.push_back({AreaKind::kPublic1, 0, *first.sectors, KindOf(o.diskType), 0});

  uint32_t serialIncrement = 0;
  if (o.secOption == '1' && first.visitSecurity) {
    bool refused = false;
    std::optional<PlannedArea> security = SecurityArea(r, p, capacity, &refused);
    if (refused) {
      plan.refused = true;
      return;
    }
    if (security) {
      serialIncrement = 1;
      plan.areas.push_back(*security);
    }
  }

  const bool autorunArea = o.autorunOption == '1';
  // Public Area II runs from b1 * stride to the end of the capacity, with a fixed-disk boot record
  // only when DiskType is '1'.
  if (o.pub2Option == '1' && !(p.pub2ExcludesAutorun && autorunArea) && b1IsBase) {
    PlannedArea a{AreaKind::kPublic2, b1 * stride, capacity - b1 * stride, std::nullopt,
                  serialIncrement + 1};
    if (o.diskType == '1') a.mbr = DiskKind::kFixed;
    plan.areas.push_back(a);
  } else if (p.autorunHalf && o.cdfsOnly != '1' && o.pub2Option != '1' && autorunArea &&
             b1IsBase) {
    // Example: capacity 100000 and b1 * stride = 20000 give half = 40000 at base 60000. An odd
    // remainder sector stays unused.
    const int64_t half = (capacity - b1 * stride) / 2;
    plan.areas.push_back(
        {AreaKind::kAutorunHalf, b1 * stride + half, half, DiskKind::kFixed, serialIncrement});
  }
}

}  // namespace

// refused can be set by the bounds in PlanAreas or by the fit check in KeepSoundAreas. The areas
// listed before it are still returned.
AreaPlan PlanFormatAreas(const DeviceRecord& r, const FamilyFormatOptions& o,
                         const FormatPolicy& p, int64_t capacity,
                         const std::optional<InfoPlanValues>& info) {
  AreaPlan plan;
  PlanAreas(r, o, p, capacity, info, plan);
  KeepSoundAreas(plan, capacity);
  return plan;
}

}  // namespace trevik
