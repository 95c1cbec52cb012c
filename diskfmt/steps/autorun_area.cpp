#include "diskfmt/steps/autorun_area.h"

#include "devlink/device_record.h"
#include "diskfmt/format/data_capacity.h"
#include "diskfmt/steps/disk_layout.h"
#include "params/device_param_record.h"

namespace trevik {

namespace {

uint64_t AreaStart(const DeviceRecord& record) {
  return uint64_t{record.partitionBound1} * record.blockStride;
}

}  // namespace

bool HasAutorunHalf(uint8_t chipCode, const DeviceParamRecord& params) {
  return RecordFamilyOf(chipCode) == FAMILY_421 && OptionValue(params.CDFSOnly) != '1' &&
         OptionValue(params.Pub2Option) != '1' && OptionValue(params.AutorunOption) == '1';
}

std::optional<uint64_t> AutorunHalfBase(const DeviceRecord& record) {
  int64_t capacity = DataCapacitySectors(CapacityRule::kQd426And421, record);
  uint64_t start = AreaStart(record);
  if (capacity <= 0 || static_cast<uint64_t>(capacity) <= start) return std::nullopt;
  return start + (static_cast<uint64_t>(capacity) - start) / 2;
}

bool AutorunAreaBounded(const DeviceRecord& record) {
  return record.partitionBound1 != 0 && record.partitionBound1 != 0xFFFF;
}

std::optional<ImageArea> AutorunImageArea(const DeviceRecord& record, const DeviceParamRecord& params) {
  if (!AutorunAreaBounded(record)) return std::nullopt;
  ImageArea area;
  area.firstLba = AreaStart(record);
  if (HasAutorunHalf(record.chipCode, params)) {
    std::optional<uint64_t> half = AutorunHalfBase(record);
    if (!half) return std::nullopt;
    area.endLba = *half;
  } else {
    area.endLba = LayoutSectors(record);
  }
  if (area.endLba <= area.firstLba) return std::nullopt;
  return area;
}

}  // namespace trevik
