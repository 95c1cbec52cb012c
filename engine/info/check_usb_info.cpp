// "CheckUSBInfo": reads the info block back at the end of a flow (and in
// Quick Test) and takes the identity it holds into the record.
#include <cstring>

#include "devlink/commands/device_commands.h"
#include "devlink/device_record.h"
#include "devlink/info_block/info_placement.h"
#include "devlink/info_block/usb_info_block.h"
#include "devlink/stop_flag.h"
#include "engine/common/guarded_command.h"
#include "engine/common/step_buffer.h"
#include "engine/info/info_copy_writer.h"
#include "engine/info/info_steps.h"
#include "params/device_param_record.h"

namespace trevik {

namespace {

constexpr uint8_t kInfoSpareTag[6] = {0x6C, 0x6C, 0xC6, 0xC6, 0xFF, 0xFF};

bool DescriptorHasNul(const uint8_t* page) {
  if (!HasSerialDescriptor(page)) return false;
  const USBInfoBlock& block = InfoBlockOf(page);
  for (int i = 0; i < kSerialLength; ++i)
    if (block.serial[2 * i] == 0) return true;
  return false;
}

enum class Read { kGood, kBad, kEnded };

// Reads copy `copy` into `page` and judges it as the disk's controller would.
Read ReadCopy(DeviceRecord& record, int copy, StepBuffer& page) {
  // A read skipped by the stop flag must not pass for a bad copy.
  const uint32_t at = InfoCopyPage(record, copy);
  page.Fill(0);
  bool read = false;
  if (!ReadUnlessStopped(record, read, [&] { ReadPages(at, 1, page.data(), 0, &record); }) || !read)
    return Read::kEnded;
  const uint8_t chip = record.chipCode;
  const InfoBlockCheck check = CheckInfoBlock(page.data());
  const bool sumChecked = chip >= 0x10 && chip <= 0x2F;
  if (DescriptorHasNul(page.data()) || !check.WellFormed() || (sumChecked && !check.sumMatches) ||
      InfoUsableBlocks(page.data()) == 0)
    return Read::kBad;
  if (HasTaggedInfoPages(chip)) {
    uint8_t spare[16] = {};
    if (!ReadUnlessStopped(record, read, [&] { ReadSpareArea(at, spare, &record); }) || !read) return Read::kEnded;
    if (std::memcmp(spare, kInfoSpareTag, sizeof kInfoSpareTag) != 0) return Read::kBad;
  }
  return Read::kGood;
}

void TakeIdentity(const uint8_t* page, DeviceRecord& record) {
  const USBInfoBlock& block = InfoBlockOf(page);
  std::memcpy(record.vendorId, block.vendorId, sizeof record.vendorId);
  std::memcpy(record.productId, block.productId, sizeof record.productId);
  std::memcpy(record.revision, block.revision, sizeof record.revision);
  ReadSerialCharacters(page, record.serialNumber);
  record.vid = InfoVid(page);
  record.pid = InfoPid(page);
}

}  // namespace

void CheckUSBInfo(DeviceRecord& record) {
  record.SetPhase(PHASE_CHECK_USB_INFO);
  if (!RequireInfoGeometry(record, DEVERR_INFO_CHECK)) return;
  StepBuffer page;
  Read read = ReadCopy(record, 0, page);
  int bad = 0;
  if (read == Read::kBad) {
    bad = 1;
    read = ReadCopy(record, 1, page);
  }
  if (read == Read::kEnded) return;
  if (read == Read::kBad) {
    record.AddError(DEVERR_INFO_CHECK);
    return;
  }
  // One bad copy: tolerated with the family's DGSupprt '1'; controllers of
  // no family need nothing.
  if (bad && ParamRecordForChip(record.chipCode) && !ToleratesOneBadCopy(record)) {
    record.AddError(DEVERR_INFO_CHECK);
    return;
  }
  TakeIdentity(page.data(), record);
}

}  // namespace trevik
