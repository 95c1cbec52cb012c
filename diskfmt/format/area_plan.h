#pragma once
// Where each FAT volume of a disk lies: the partition plan of the record
// (flash blocks) and the family's area options turned into volume bases and
// sizes in sectors, in the order the formatter writes them.
#include <cstdint>
#include <optional>
#include <vector>

#include "diskfmt/format/format_policy.h"
#include "diskfmt/format/mbr_geometry.h"

namespace trevik {

struct DeviceRecord;

// The family record's fields that decide the areas and labels.
struct FamilyFormatOptions {
  char diskType = '0';  // '1' fixed, anything else removable
  char secOption = '0';
  char pub2Option = '0';
  char autorunOption = '0';
  char cdfsOnly = '0';
  char lun0Autorun = '0';
  uint16_t pub1Blk = 0;  // MB
  uint16_t secBlk = 0;   // MB
  char volumeId[11] = {};
};

// The plan values a QD427 disk keeps in its info block (flash blocks).
struct InfoPlanValues {
  uint16_t i1 = 0, i2 = 0, i3 = 0;
};

enum class AreaKind : uint8_t { kPublic1, kSecurity, kPublic2, kAutorunHalf };

struct PlannedArea {
  AreaKind kind = AreaKind::kPublic1;
  int64_t base = 0;              // LBA of the area (its master boot record, if any)
  int64_t sectors = 0;           // room of the area
  std::optional<DiskKind> mbr;   // the area starts with a master boot record of this kind
  uint32_t serialIncrement = 0;  // added to the volume serial number
};

struct AreaPlan {
  std::vector<PlannedArea> areas;
  bool refused = false;  // the area after the last one listed cannot be formatted
};

// Areas in write order. A bound of 0 or 0xFFFF never serves as a base;
// areas must lie inside the capacity and must not overlap.
AreaPlan PlanFormatAreas(const DeviceRecord& record, const FamilyFormatOptions& options,
                         const FormatPolicy& policy, int64_t capacity,
                         const std::optional<InfoPlanValues>& info);

}  // namespace trevik
