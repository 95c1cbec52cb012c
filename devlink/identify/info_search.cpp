#include "devlink/identify/info_search.h"

#include <cstring>
#include <vector>

#include "devlink/commands/byte_order.h"
#include "devlink/commands/device_commands.h"
#include "devlink/device_record.h"
#include "devlink/info_block/info_placement.h"
#include "devlink/info_block/usb_info_block.h"
#include "devlink/info_block/usb_page4_info.h"
#include "devlink/info_block/zone_layout.h"

namespace trevik {

namespace {

constexpr uint16_t kUsableWithZoneTables = 1016;
constexpr uint16_t kUsableWithHalfZoneTables = 508;

// The identity a disk without a valid info block has, by family.
struct DefaultIds {
  uint16_t vid, pid;
};

DefaultIds DefaultIdsOf(uint8_t chipCode) {
  switch (RecordFamilyOf(chipCode)) {
    case FAMILY_427: return {0x2C59, 0x1B27};
    case FAMILY_426: return {0x0B3E, 0x0530};
    default: return {0x0B3E, 0x0531};
  }
}

// The zone tables of an accepted block with table mode 0xFE; capacity from
// their sum.
bool TakeZoneTables(const uint8_t* page, DeviceRecord* r) {
  const bool half = r->flashFlags & FLASH_HALF_SIZE_ZONES;
  std::vector<ZoneSlot> slots;
  if (!ZoneSlots(r->zonesPerChip, r->chipCount, half, &slots)) {
    r->AddError(DEVERR_INFO_CHECK);
    return false;
  }
  uint32_t sum = 0;
  for (const ZoneSlot& slot : slots) {
    uint16_t entry = LoadBE16(page + slot.offset);
    (slot.table == 0 ? r->zoneTable : r->zoneTable2)[slot.row][slot.column] = entry;
    sum += entry;
  }
  r->usableBlocksPerZone = half ? kUsableWithHalfZoneTables : kUsableWithZoneTables;
  r->capacity = r->blockStride * sum;
  return true;
}

enum class CopyVerdict { Rejected, Accepted, IdentityOnly };

// Whether a well-formed copy stands for the disk's family, and what the
// record takes from it besides the identity.
CopyVerdict Judge(const uint8_t* page, const InfoBlockCheck& check, DeviceRecord* r, bool* ok) {
  const USBInfoBlock& block = InfoBlockOf(page);
  uint16_t usable = InfoUsableBlocks(page);
  if (RecordFamilyOf(r->chipCode) == FAMILY_426) {
    r->usableBlocksPerZone = usable;
    return CopyVerdict::Accepted;
  }
  if (!check.sumMatches) return CopyVerdict::Rejected;
  if (r->chipCode == 0x10) {
    // The copy gives only the identity; the usable blocks are those of a
    // disk without a valid copy, or the disk could never be produced again.
    r->usableBlocksPerZone = r->logicalBlocksPerZone;
    return CopyVerdict::IdentityOnly;
  }
  if (block.tableMode == kTableModeZoneTables) {
    *ok = TakeZoneTables(page, r);
  } else {
    r->usableBlocksPerZone = IsPlaneFlashType(r->flashType) ? uint16_t(usable & 0xFF) : usable;
  }
  return CopyVerdict::Accepted;
}

void ApplyDefaults(DeviceRecord* r, bool lastCopyFailedItsSum) {
  DefaultIds ids = DefaultIdsOf(r->chipCode);
  r->vid = ids.vid;
  r->pid = ids.pid;
  std::memset(r->serialNumber, 0, sizeof r->serialNumber);
  r->infoCopy = kNoInfoCopy;
  // Controller 0x10 whose last copy only failed its sum keeps its usable blocks.
  if (r->chipCode == 0x10 && lastCopyFailedItsSum) return;
  r->usableBlocksPerZone = r->logicalBlocksPerZone;
  const ChipFamily family = RecordFamilyOf(r->chipCode);
  if (IsPlaneFlashType(r->flashType) && family != FAMILY_427 && family != FAMILY_426) r->sectorSize = 512;
}

}  // namespace

bool SearchInfoBlock(DeviceRecord* r, uint8_t* buffer, InfoSearchResult* result) {
  bool lastCopyFailedItsSum = false;
  for (int copy = 0; copy < kInfoCopies; ++copy) {
    const uint32_t base = InfoCopyPage(*r, copy);
    if (!ReadPages(base + kPage4Distance, 1, buffer, 0, r)) return false;
    std::memcpy(r->page4Config, buffer + kPage4ConfigOffset, kPage4ConfigSize);
    if (!ReadPages(base, 1, buffer, 0, r)) return false;

    InfoBlockCheck check = CheckInfoBlock(buffer);
    lastCopyFailedItsSum = false;
    if (!check.WellFormed()) continue;
    r->vid = InfoVid(buffer);
    r->pid = InfoPid(buffer);
    result->readOnlyFlags = InfoBlockOf(buffer).readOnlyFlags;
    if (HasSerialDescriptor(buffer)) ReadSerialCharacters(buffer, r->serialNumber);

    bool ok = true;
    CopyVerdict verdict = Judge(buffer, check, r, &ok);
    if (!ok) return false;
    if (verdict == CopyVerdict::Rejected) {
      lastCopyFailedItsSum = true;
      continue;
    }
    if (verdict == CopyVerdict::IdentityOnly) {
      r->infoCopy = kNoInfoCopy;
      return true;
    }
    r->infoCopy = uint8_t(copy);
    result->accepted = true;
    return true;
  }
  ApplyDefaults(r, lastCopyFailedItsSum);
  result->usedDefaults = true;
  return true;
}

}  // namespace trevik
