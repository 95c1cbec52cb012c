#include "diskfmt/format/info_plan_427.h"

#include <cstring>
#include <vector>

#include "devlink/commands/device_commands.h"
#include "devlink/device_record.h"
#include "devlink/stop_flag.h"

namespace trevik {
namespace {

constexpr uint32_t kInfoBytes = 268;  // through I3

uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

}  // namespace

bool IsValidInfoBlockCopy(const uint8_t* page, uint32_t pageBytes) {
  if (pageBytes < kInfoBytes) return false;
  uint8_t low = 0, high = 0;
  uint16_t all = 0;
  for (int i = 0; i < 128; ++i) {
    (i < 64 ? low : high) += page[i];
    all = static_cast<uint16_t>(all + page[i]);
  }
  const uint16_t stored = static_cast<uint16_t>(page[128] << 8 | page[129]);
  return low == 0 && high == 0 && all == stored && std::memcmp(page + 57, "mark", 4) == 0 &&
         std::memcmp(page + 121, "mark", 4) == 0;
}

InfoPlanValues InfoPlanValuesOf(const uint8_t* page) {
  return {Le16(page + 38), Le16(page + 40), Le16(page + 266)};
}

std::optional<InfoPlanValues> ReadInfoPlanValues427(DeviceRecord& record) {
  if (record.pageSize == 0) return std::nullopt;
  std::vector<uint8_t> page(record.pageSize);
  for (uint32_t address : {0u, uint32_t{record.blockStride}}) {
    if (StopRequested()) return std::nullopt;
    if (!ReadPages(address, 1, page.data(), 0, &record)) return std::nullopt;
    if (IsValidInfoBlockCopy(page.data(), record.pageSize)) return InfoPlanValuesOf(page.data());
  }
  return std::nullopt;
}

}  // namespace trevik
