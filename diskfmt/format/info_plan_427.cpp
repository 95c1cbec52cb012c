/*
 * Reads the three partition plan bounds of a QD427 disk from its info block. Each copy's page is
 * read in turn, and its length, form and checksum are checked. The first valid copy supplies the
 * bounds, and a failed read, a set stop flag or no valid copy gives nothing.
 */
#include "diskfmt/format/info_plan_427.h"

#include <vector>

#include "devlink/commands/device_commands.h"
#include "devlink/device_record.h"
#include "devlink/info_block/info_placement.h"
#include "devlink/info_block/usb_info_block.h"
#include "devlink/stop_flag.h"

namespace trevik {

bool IsValidInfoBlockCopy(const uint8_t* page, uint32_t pageBytes) {
  // The page must reach past areaBound3, the last field InfoPlanValuesOf reads, before anything in
  // the block is checked.
  if (pageBytes < offsetof(USBInfoBlock, areaBound3) + 2) return false;
  const InfoBlockCheck check = CheckInfoBlock(page);
  return check.WellFormed() && check.sumMatches;
}

InfoPlanValues InfoPlanValuesOf(const uint8_t* page) {
  const USBInfoBlock& block = InfoBlockOf(page);
  return {LoadLE16(block.areaBound1), LoadLE16(block.areaBound2), LoadLE16(block.areaBound3)};
}

std::optional<InfoPlanValues> ReadInfoPlanValues427(DeviceRecord& record) {
  if (record.pageSize == 0) return std::nullopt;
  std::vector<uint8_t> page(record.pageSize);
  for (int copy = 0; copy < kInfoCopies; ++copy) {
    if (StopRequested()) return std::nullopt;
    if (!ReadPages(InfoCopyPage(record, copy), 1, page.data(), 0, &record)) return std::nullopt;
    if (IsValidInfoBlockCopy(page.data(), record.pageSize)) return InfoPlanValuesOf(page.data());
  }
  return std::nullopt;
}

}  // namespace trevik
