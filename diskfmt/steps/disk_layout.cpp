#include "diskfmt/steps/disk_layout.h"

#include "devlink/device_record.h"
#include "diskfmt/format/data_capacity.h"

namespace trevik {

namespace {

CapacityRule CapacityRuleOf(uint8_t chipCode) {
  switch (RecordFamilyOf(chipCode)) {
    case FAMILY_427: return CapacityRule::kQd427;
    case FAMILY_JQMUFD: return CapacityRule::kJqmUfd;
    default: return CapacityRule::kQd426And421;
  }
}

}  // namespace

uint64_t LayoutSectors(const DeviceRecord& record) {
  int64_t sectors = DataCapacitySectors(CapacityRuleOf(record.chipCode), record);
  return sectors > 0 ? static_cast<uint64_t>(sectors) : record.capacity;
}

}  // namespace trevik
