// The initial block of every family and the final block of QD426 and QD421
// controllers, with the flash-timing and multi-plane table-mode choices.
#include <algorithm>
#include <cstring>

#include "devlink/commands/byte_order.h"
#include "devlink/commands/command_replies.h"
#include "devlink/device_record.h"
#include "devlink/info_block/usb_info_block.h"
#include "engine/common/flash_rules.h"
#include "engine/info/info_page_builder.h"
#include "engine/info/info_page_fields.h"

namespace trevik {

namespace {

constexpr uint8_t kInitialOptions[6] = {0x20, 0x85, 0x01, 0x20, 0x8E, 0x00};
constexpr uint8_t kHalfZoneOptions[6] = {0x20, 0x85, 0x01, 0x00, 0x8F, 0x08};
constexpr uint8_t kQD426Options[6] = {0x80, 0x88, 0x01, 0x00, 0x8E, 0x00};
constexpr uint8_t kInitialCurrent = 0x31;
constexpr uint8_t kInitialVoltage = 0x44;
// Counts from 1001 to 1015 take neither the zone-table branch nor the plain branch in the update
// builder. The word is then not stored there and the total stays 0.
constexpr uint16_t kMaxUsableBlocks = 1000;
constexpr uint16_t kMaxUsableWithTables = 1016;
constexpr uint16_t kTablesAbove = 1015;

// flashType 0x35 gives 3.
uint8_t HighNibble(const DeviceRecord& r) { return (r.flashType >> 4) & 0x0F; }
// Only set when UpdateSig is above zero, for half-size zones or multi-plane flash.
void Lock(USBInfoBlock& block) {
  block.updateLock[0] = 0x55;
  block.updateLock[1] = 0xAA;
}
void PutTiming(uint8_t timing[2], uint8_t a, uint8_t b) {
  timing[0] = a;
  timing[1] = b;
}

}  // namespace

// This matches the branches where the QD421 and JQM-UFD update builders call ChooseFlashTiming:
// half-size zones with at most 1000 usable blocks.
bool UpdateReadsTimingRegister(const DeviceRecord& record) {
  if (!(record.flashFlags & FLASH_HALF_SIZE_ZONES) || record.usableBlocksPerZone > kMaxUsableBlocks) return false;
  const ChipFamily family = FlowFamilyOf(record.chipCode);
  return family == FAMILY_JQMUFD || family == FAMILY_421;
}

void BuildInitialInfoPage(const DeviceRecord& record, const DeviceParamRecord& params, uint8_t* page) {
  StartInfoPage(page);
  USBInfoBlock& block = InfoBlockOf(page);
  const ChipFamily family = FlowFamilyOf(record.chipCode);
  const bool qd426Or421 = family == FAMILY_426 || family == FAMILY_421;
  if (qd426Or421) {
    // QD426 and QD421 take the parameter's cycle, or the automatic one, with 0x88 as the last
    // value passed. Other families choose from the page size and flash type.
    block.cycleCode = CycleCode(params.Cycle, AutomaticCycle426Or421(record), 0x88);
  } else {
    const uint8_t high = HighNibble(record);
    // For example, a 2048-byte page with flashType 0x35 is slow (high nibble 3) and gets 0x88,
    // while flashType 0x25 gets 0x44.
    const bool slow = record.pageSize == 512 || record.pageSize == 1024 || high == 3 || high == 4;
    block.cycleCode = slow ? 0x88 : 0x44;
  }
  PutControllerOptions(page, kInitialOptions);
  // Chip codes 0x14 to 0x19 of these two families replace option byte 3 after the common options
  // have been put.
  if (qd426Or421 && record.chipCode >= 0x14 && record.chipCode <= 0x19) block.controllerOptions[3] = 0x60;
  block.maxCurrent = kInitialCurrent;
  block.voltage = kInitialVoltage;
  // The block offers the logical blocks the flash reports for a zone, what a
  // disk without a block is identified with, so that a disk pulled before
  // its final block is identified and produced by the next Start as a fresh
  // one on every flash (the template's 1000 is twice what a zone of 512
  // blocks holds, and multi-plane flash reads only the word's low byte).
  // Above 1000 the block's own read-back would reject it.
  StoreLE16(block.usableBlocksPerZone, std::min(record.logicalBlocksPerZone, kMaxUsableBlocks));
  // QD427 keeps its timing bytes untouched here.
  if ((record.flashFlags & FLASH_HALF_SIZE_ZONES) && family != FAMILY_427) PutTiming(block.flashTiming, 0xFF, 0xFF);
  SetInfoCheckBytes(page);
}

void ChooseFlashTiming(const DeviceRecord& record, uint8_t timingRegister, char hynixOption, uint8_t timing[2]) {
  const uint8_t flags = record.flashFlags;
  const bool bit4 = flags & 0x10, bit5 = flags & 0x20;
  const bool jqm = FlowFamilyOf(record.chipCode) == FAMILY_JQMUFD;
  // A register value of 0 or 0xFF counts as 1, so an unread register chooses the w == 1 timing.
  const unsigned w = (timingRegister == 0 || timingRegister == 0xFF) ? 1 : timingRegister;
  if (flags & FLASH_LARGE_PAGE) {
    if (bit4) {
      switch (HighNibble(record)) {
        case 0x1: bit5 ? PutTiming(timing, 1, 2) : PutTiming(timing, 2, 11); break;
        case 0x2:
          // For example, a non-JQM chip 0x16 without bit 5: flashType 0x21 has low nibble 1 ≤ 5
          // and gives (1, 6), while 0x28 gives (2, 5). A chip below 0x15 always gives (1, 6).
          if (jqm ? bit5 : (record.chipCode < 0x15 || bit5 || (record.flashType & 0x0F) <= 5))
            PutTiming(timing, 1, 6);
          else
            PutTiming(timing, 2, 5);
          break;
        case 0x5: (!jqm || bit5) ? PutTiming(timing, 1, 2) : PutTiming(timing, 2, 3); break;
        default: PutTiming(timing, 0xFF, 0xFF); break;
      }
    } else {
      // For example, register 0xD1 gives w 0xD1 and so 0xFF, 0xFF; register 2 gives (2, 15).
      w == 1 ? PutTiming(timing, 1, 6) : w == 2 ? PutTiming(timing, 2, 15) : PutTiming(timing, 0xFF, 0xFF);
    }
  } else if (flags & FLASH_SMALL_PAGE) {
    (bit4 && !bit5) ? PutTiming(timing, 4, 3) : PutTiming(timing, 1, 2);
  }
  // Flash that is neither large-page nor small-page keeps its incoming bytes, and then only the
  // Hynix change applies. For example, option '3' on (2, 15) turns 0x0F into 0x1B.
  switch (OptionValue(hynixOption)) {
    case '1': timing[1] |= 0x10; break;
    case '2': timing[1] &= ~0x04; break;
    case '3': timing[1] = (timing[1] & ~0x04) | 0x10; break;
    default: break;
  }
}

void ChoosePlaneTableMode(const DeviceRecord& record, const DeviceParamRecord& params, uint8_t* tableMode,
                          uint8_t* voltage) {
  const bool s = record.secondSignatureOnly != 0;
  const uint32_t w = record.worstPlaneBadCount;
  const bool psc = OptionValue(params.PSCOption) == '1';
  const uint8_t type = record.flashType & 0xFF;
  constexpr uint8_t kHighVoltage = 0x66;
  // Chip codes up to 0x1A always take mode 0xFD and ignore both scan counts and the performance
  // option. Only their voltage depends on the type, PSC and s.
  if (record.chipCode <= 0x1A) {
    *tableMode = 0xFD;
    if ((type == 0x74 && psc) || (type == 0x76 && s)) *voltage = kHighVoltage;
    return;
  }
  // Types not listed keep the caller's mode (0 in the update builder) and voltage.
  switch (type) {
    case 0x72:
    case 0x73: *tableMode = s ? 0xED : 0xFD; break;
    case 0x74:
      if (psc) {
        *tableMode = s ? 0xED : 0xFD;
        if (s) *voltage = kHighVoltage;
      } else {
        *tableMode = s ? (w < 200 ? 0xCD : 0xED) : 0xFD;
      }
      break;
    case 0x75: *tableMode = 0; break;
    case 0x76:
      *tableMode = s ? (w < 440 ? 0xED : 0xFD) : 0xFD;
      if (s) *voltage = kHighVoltage;
      break;
    default: break;
  }
  // The performance option overrides the choice above.
  const char rp = OptionValue(params.ReneasePerformance);
  // Option '2' resets the mode to 0xFD but leaves any high voltage set above.
  if (rp == '2' && ((type >= 0x72 && type <= 0x74) || type == 0x76)) *tableMode = 0xFD;
  // Option '1' chooses as if only the second signature had been found. For example, type 0x74
  // without PSC, s clear and w 150 gives 0xFD above but 0xCD here.
  if (rp != '1') return;
  switch (type) {
    case 0x72:
    case 0x73: *tableMode = 0xED; break;
    case 0x74:
      if (psc) {
        *tableMode = 0xED;
        *voltage = kHighVoltage;
      } else {
        *tableMode = w < 200 ? 0xCD : 0xED;
      }
      break;
    case 0x76:
      *voltage = kHighVoltage;
      *tableMode = w < 440 ? 0xED : 0xFD;
      break;
    default: break;
  }
}

bool BuildUpdateInfoFields(const DeviceRecord& record, const DeviceParamRecord& params,
                           const InfoBuildInputs& inputs, uint8_t* page) {
  StartInfoPage(page);
  USBInfoBlock& block = InfoBlockOf(page);
  const uint8_t chip = record.chipCode;
  // The family here comes from RecordFamilyOf, while UpdateReadsTimingRegister uses FlowFamilyOf.
  const bool qd426 = RecordFamilyOf(chip) == FAMILY_426;
  const bool plane = IsPlaneFlashType(record.flashType);
  const bool half = record.flashFlags & FLASH_HALF_SIZE_ZONES;
  const bool updateSig = OptionAboveZero(params.UpdateSig);

  block.cycleCode = CycleCode(params.Cycle, AutomaticCycle426Or421(record), 0x88);
  // Half-size zones take their own options only on non-multi-plane, non-QD426 flash; multi-plane
  // flash falls to the initial options.
  if (half && !plane && !qd426) {
    PutControllerOptions(page, kHalfZoneOptions);
    if (updateSig) Lock(block);
  } else if (qd426) {
    PutControllerOptions(page, kQD426Options);
  } else {
    PutControllerOptions(page, kInitialOptions);
    if (plane && updateSig) Lock(block);
  }
  block.maxCurrent = CurrentByte(params.PowerConsumption);
  StoreLE16(block.areaBound1, 0);
  StoreLE16(block.areaBound2, 0);

  const uint16_t v = record.usableBlocksPerZone;
  // Computed in 32 bits before any multiplication by the usable count.
  const uint32_t cz = uint32_t{record.chipCount} * record.zonesPerChip;
  uint32_t total = 0;
  // QD426 and chip 0x10 clamp the count, so 1016 becomes 1000 with total chips × zones × 1000, and
  // they take no zone tables or 421 voltage.
  if (qd426 || chip == 0x10) {
    const uint16_t usable = std::min(v, kMaxUsableBlocks);
    StoreLE16(block.usableBlocksPerZone, usable);
    block.tableMode = IsDensityE(record) ? 0x40 : 0x00;
    total = cz * usable;
  } else {
    block.tableMode = 0;
    PutVoltageAndPower421(params, page);
    if (v > kTablesAbove) {
      StoreLE16(block.usableBlocksPerZone, std::min(v, kMaxUsableWithTables));
      block.tableMode = kTableModeZoneTables;
      // PutZoneTables fills total; a false return means the geometry overflows the tables and the
      // page must not be written.
      if (!PutZoneTables(record, false, page, &total)) return false;
    } else if (v <= kMaxUsableBlocks) {
      if (!plane) {
        StoreLE16(block.usableBlocksPerZone, v);
      } else {
        StoreLE16(block.planeConstant, 0x0100);
        block.planeFlag = 0x40;
        ChoosePlaneTableMode(record, params, &block.tableMode, &block.voltage);
        // On multi-plane flash the word holds v's low byte and the reserve count in its high byte.
        block.usableBlocksPerZone[0] = static_cast<uint8_t>(v);
        block.usableBlocksPerZone[1] = record.reserveCount;
        StoreLE16(block.l2pParamA, record.l2pParamA);
        StoreLE16(block.l2pParamB, record.l2pParamB);
      }
      if (half) {
        ChooseFlashTiming(record, inputs.timingRegister, params.HynixOption, block.flashTiming);
        // This replaces any mode ChoosePlaneTableMode chose, so multi-plane flash with half-size
        // zones ends with the zone-table mode.
        block.tableMode = kTableModeZoneTables;
        if (!PutZoneTables(record, true, page, &total)) return false;
      } else {
        total = cz * v;
      }
    }
    // The write-disturb bit is ORed onto whichever mode was chosen.
    if (OptionValue(params.WriteDisturb) == '1') block.tableMode |= 0x02;
  }

  PutIdentity(params, page);
  // A false return here discards the page, with all earlier fields already filled.
  if (!PutAreaBounds(params, record.partitionBound1, record.partitionBound2, PlanTotal(inputs, total), page))
    return false;
  if (RecordFamilyOf(chip) == FAMILY_421) {
    // The third bound is stored only for chips with a hidden area; PutReadOnlyAndAutorun421 is
    // still run for every QD421.
    if (HasHiddenArea(chip)) StoreLE16(block.areaBound3, record.partitionBound3);
    PutReadOnlyAndAutorun421(params, record.partitionBound1, page);
  }
  return true;
}

}  // namespace trevik
