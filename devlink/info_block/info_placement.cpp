/*
 * Gives the page addresses of the two info-block copies from chip code, flash flags and block
 * stride; each page-4 page lies kPage4Distance past its copy.
 */
#include "devlink/info_block/info_placement.h"

#include "devlink/commands/command_replies.h"
#include "devlink/device_record.h"
#include "devlink/info_block/usb_page4_info.h"

namespace trevik {

uint32_t InfoCopyPage(const DeviceRecord& record, int copy) {
  if (copy == 0) return 0;
  bool halfBlocks = FlowFamilyOf(record.chipCode) == FAMILY_427 && (record.flashFlags & FLASH_TWO_HALF_BLOCKS);
  return halfBlocks ? record.blockStride / 2u : record.blockStride;
}

uint32_t Page4CopyPage(const DeviceRecord& record, int copy) { return InfoCopyPage(record, copy) + kPage4Distance; }

}  // namespace trevik
