// The final blocks of QD427 and JQM-UFD controllers.
#include <algorithm>

#include "devlink/commands/byte_order.h"
#include "devlink/commands/command_replies.h"
#include "devlink/info_block/usb_info_block.h"
#include "engine/common/flash_rules.h"
#include "engine/info/info_page_builder.h"
#include "engine/info/info_page_fields.h"

namespace trevik {

namespace {

// A bound of 0xFFFF stands for the rest of the disk. StartPlanBounds427 presets all three bounds
// to it, so a bound the later code does not rewrite stays 0xFFFF.
constexpr uint16_t kRest = 0xFFFF;
constexpr uint16_t kMaxUsableBlocks = 1000;
constexpr uint16_t kTablesAbove = 1015;
constexpr uint16_t kMaxUsableWithTables = 1016;

// QD427: Security Area off or without a bound. Bytes 40-41 follow the
// third bound, or the first when there is none.
void PutSecondBoundWithoutSecurity(uint16_t b1, uint16_t b2, uint16_t b3, USBInfoBlock& block) {
  // For example, b1 200 with b2 0 gives 200 when b3 is 200 and 0xFFFF when b3 is 300. With b3 0 it
  // gives 0, or 0xFFFF when b1 is itself 0xFFFF. A b2 of 0xFFFF keeps the preset value.
  if (b2 == 0) {
    if (b3 != 0)
      StoreLE16(block.areaBound2, b3 == b1 ? b1 : kRest);
    else
      StoreLE16(block.areaBound2, b1 == kRest ? kRest : 0);
  } else if (b2 != kRest) {
    StoreLE16(block.areaBound2, b2);
  }
}

// Bytes 30-31, the zone tables and the usable total of a QD427 block; false
// when the geometry overflows the zone tables.
bool PutUsableBlocks427(const DeviceRecord& record, uint8_t* page, uint32_t* total) {
  USBInfoBlock& block = InfoBlockOf(page);
  const uint16_t v = record.usableBlocksPerZone;
  *total = 0;
  // Counts from 1001 to 1015 store no word and leave the total at 0 for the bound check.
  if (v > kTablesAbove) {
    StoreLE16(block.usableBlocksPerZone, std::min(v, kMaxUsableWithTables));
    block.tableMode = kTableModeZoneTables;
    return PutZoneTables(record, false, page, total);
  }
  if (v <= kMaxUsableBlocks) {
    StoreLE16(block.usableBlocksPerZone, v);
    *total = uint32_t{record.chipCount} * record.zonesPerChip * v;
  }
  return true;
}

// Bytes 38-41 and 266-267 of a QD427 block from the record's partition plan;
// false when the plan does not fit the usable blocks.
bool PutPlanBounds427(const DeviceRecord& record, const DeviceParamRecord& params, uint32_t total, uint8_t* page) {
  USBInfoBlock& block = InfoBlockOf(page);
  const uint16_t b1 = record.partitionBound1, b2 = record.partitionBound2, b3 = record.partitionBound3;
  // PutAreaBounds writes first; the lines below then override areaBound1, areaBound2 and
  // areaBound3 for QD427.
  if (!PutAreaBounds(params, b1, b2, total, page)) return false;
  const bool pub1 = OptionAboveZero(params.Pub1Option) && b1 != 0;
  // Autorun on LUN0 without public area 1 stores b1 as the first bound.
  if (!pub1 && OptionValue(params.LUN0Autorun) == '1') StoreLE16(block.areaBound1, b1);
  if (!(OptionAboveZero(params.SecOption) && b2 != 0)) PutSecondBoundWithoutSecurity(b1, b2, b3, block);
  StoreLE16(block.areaBound3, b3);
  return true;
}

void StartPlanBounds427(uint8_t* page) {
  USBInfoBlock& block = InfoBlockOf(page);
  StoreLE16(block.areaBound1, kRest);
  StoreLE16(block.areaBound2, kRest);
  StoreLE16(block.areaBound3, kRest);
}

}  // namespace

bool BuildUpdateInfoFields427(const DeviceRecord& record, const DeviceParamRecord& params,
                              const InfoBuildInputs& inputs, uint8_t* page) {
  StartInfoPage(page);
  USBInfoBlock& block = InfoBlockOf(page);
  const bool automatic512 = !IsDensityE(record) && record.pageSize == 512;
  // The automatic cycle is 0x44 only for 512-byte pages without density E; the last value passed
  // is 0xFF here, not 0x88.
  block.cycleCode = CycleCode(params.Cycle, automatic512 ? 0x44 : 0x00, 0xFF);
  const uint8_t options[6] = {0x20, 0x85, 0x01, uint8_t(record.chipCode >= 0x21 ? 0x60 : 0x20), 0x8E, 0x00};
  PutControllerOptions(page, options);
  block.maxCurrent = CurrentByte(params.PowerConsumption);
  // This must come before PutPlanBounds427, which relies on untouched bounds reading 0xFFFF.
  StartPlanBounds427(page);

  block.tableMode = 0;
  switch (OptionValue(params.VoltageCtrl)) {
    case '1': block.voltage = 0xD4; break;
    case '2': block.voltage = 0xE6; break;
    default: block.voltage = 0xB2; break;
  }
  block.powerManagement = OptionValue(params.PWRManagement) == '1' ? 0x07 : 0x00;
  block.reserved258[0] = block.reserved258[1] = 0;
  uint32_t total = 0;
  if (!PutUsableBlocks427(record, page, &total)) return false;

  PutIdentity(params, page);
  if (!PutPlanBounds427(record, params, PlanTotal(inputs, total), page)) return false;
  const uint16_t b1 = record.partitionBound1;

  const bool pub2 = OptionAboveZero(params.Pub2Option);
  // A first bound of 0 or 0xFFFF leaves readOnlyFlags as StartInfoPage left it.
  if (b1 != 0 && b1 != kRest) block.readOnlyFlags = pub2 && OptionAboveZero(params.LUN1ReadOnly) ? 1 : 0;
  // With autorun off, read-only survives only with public area 2. With autorun on and Pub2Option
  // not '1', read-only is cleared and the mode is 3 with LUN0 autorun, otherwise 1.
  if (!OptionAboveZero(params.AutorunOption)) {
    block.autorunMode = 0;
    if (!pub2) block.readOnlyFlags = 0;
  } else if (OptionValue(params.Pub2Option) != '1') {
    block.autorunMode = OptionValue(params.LUN0Autorun) == '1' ? 3 : 1;
    block.readOnlyFlags = 0;
  }
  // ORed in last, so the whole-disk read-only bit survives the clearing above.
  if (OptionValue(params.AllDiskReadOnly) == '1') block.readOnlyFlags |= 0x02;
  return true;
}

bool BuildUpdateInfoFieldsJQMUFD(const DeviceRecord& record, const DeviceParamRecord& params,
                                 const InfoBuildInputs& inputs, uint8_t* page) {
  StartInfoPage(page);
  USBInfoBlock& block = InfoBlockOf(page);
  const uint8_t high = (record.flashType >> 4) & 0x0F;
  // High nibble 3 or 4 gives the automatic cycle 0x88, others 0x44.
  block.cycleCode = CycleCode(params.Cycle, (high == 3 || high == 4) ? 0x88 : 0x44, 0x88);
  constexpr uint8_t kOptions[6] = {0x20, 0x85, 0x01, 0x20, 0x8E, 0x00};
  PutControllerOptions(page, kOptions);
  block.maxCurrent = CurrentByte(params.PowerConsumption);
  block.msDelay = params.msDelay;
  block.usDelay = params.usDelay;
  StoreLE16(block.areaBound1, 0);
  StoreLE16(block.areaBound2, 0);

  block.tableMode = 0;
  PutVoltageAndPower421(params, page);
  const uint16_t v = record.usableBlocksPerZone;
  uint32_t total = 0;
  // JQM-UFD has no zone-table branch for large counts. Above 1000 no word is stored and the total
  // stays 0 for the bound check.
  if (v <= kMaxUsableBlocks) {
    StoreLE16(block.usableBlocksPerZone, v);
    if (record.flashFlags & FLASH_HALF_SIZE_ZONES) {
      ChooseFlashTiming(record, inputs.timingRegister, params.HynixOption, block.flashTiming);
      block.tableMode = kTableModeZoneTables;
      // Zone tables are only used with half-size zones, where PutZoneTables computes the total.
      if (!PutZoneTables(record, true, page, &total)) return false;
    } else {
      total = uint32_t{record.chipCount} * record.zonesPerChip * v;
    }
  }

  PutIdentity(params, page);
  if (!PutAreaBounds(params, record.partitionBound1, record.partitionBound2, PlanTotal(inputs, total), page))
    return false;
  // Read-only and autorun follow the QD421 rules for every JQM-UFD controller.
  PutReadOnlyAndAutorun421(params, record.partitionBound1, page);
  return true;
}

}  // namespace trevik
