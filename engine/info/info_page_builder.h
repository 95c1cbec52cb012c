#pragma once
// Builds the info page each writer sends, from the family's parameter record
// and what the scans left in the disk's record. Nothing here touches the
// device: what a builder needs from the disk comes in InfoBuildInputs.
#include <cstdint>
#include <optional>

#include "devlink/device_record.h"
#include "diskfmt/format/area_plan.h"
#include "params/device_param_record.h"

namespace trevik {

struct InfoBuildInputs {
  // Bank-2 register that chooses the flash timing with half-size zones:
  // 0xD1 on QD421 controllers, 0xCA on JQM-UFD controllers.
  uint8_t timingRegister = 0;
  // Seeds the random serial number of mode 3 (the time).
  uint32_t randomSeed = 0;
  // The usable blocks the area bounds are checked against in place of the
  // total the scans left in the record: the Start pre-check plans before
  // the scans, with its own count.
  std::optional<uint32_t> usableTotal;
};

inline uint32_t PlanTotal(const InfoBuildInputs& inputs, uint32_t total) { return inputs.usableTotal.value_or(total); }

inline constexpr uint16_t kQD421TimingRegister = 0xD1;
inline constexpr uint16_t kJQMUFDTimingRegister = 0xCA;
inline constexpr uint8_t kTimingRegisterBank = 2;

// Whether the update builder of the record's family reads the timing
// register (QD421 and JQM-UFD controllers with half-size zones).
bool UpdateReadsTimingRegister(const DeviceRecord& record);

// The initial block written after the bad-block scan has erased blocks 0
// and 1, for the record's family. `page` is a zero-filled page buffer.
void BuildInitialInfoPage(const DeviceRecord& record, const DeviceParamRecord& params, uint8_t* page);

// The final block of UpdateUSBInfo (QD426 and QD421 controllers), of
// UpdateUSBInfo427 and of UpdateUSBInfoJQMUFD. `page` is zero-filled (0xFF
// for QD427). Mode 3 replaces record.serialNumber. False when the partition
// plan does not fit the usable blocks or the geometry overflows the zone
// tables: the page must then not be written.
bool BuildUpdateInfoPage(DeviceRecord& record, const DeviceParamRecord& params, const InfoBuildInputs& inputs,
                         uint8_t* page);
bool BuildUpdateInfoPage427(DeviceRecord& record, const DeviceParamRecord& params, const InfoBuildInputs& inputs,
                            uint8_t* page);
bool BuildUpdateInfoPageJQMUFD(DeviceRecord& record, const DeviceParamRecord& params,
                               const InfoBuildInputs& inputs, uint8_t* page);

// The same blocks without their serial number and check bytes.
bool BuildUpdateInfoFields(const DeviceRecord& record, const DeviceParamRecord& params,
                           const InfoBuildInputs& inputs, uint8_t* page);
bool BuildUpdateInfoFields427(const DeviceRecord& record, const DeviceParamRecord& params,
                              const InfoBuildInputs& inputs, uint8_t* page);
bool BuildUpdateInfoFieldsJQMUFD(const DeviceRecord& record, const DeviceParamRecord& params,
                                 const InfoBuildInputs& inputs, uint8_t* page);

// What the update step of the record's flow will keep in the info block for
// the record's partition plan: the plan values (bytes 38-41, 266-267) and
// the Security Area's password (42-45) and hint (130-161). Nothing when the
// step would refuse the plan, or the record has no family.
struct PlannedInfoBlock {
  InfoPlanValues values;
  uint8_t password[4] = {};
  uint8_t hint[32] = {};
};
// `usableTotal`: the usable blocks to check the bounds against (see
// InfoBuildInputs).
std::optional<PlannedInfoBlock> PlanInfoBlock(const DeviceRecord& record, const DeviceParamRecord& params,
                                              std::optional<uint32_t> usableTotal = std::nullopt);

// Bytes 270-271 (flash timing) with half-size zones, from the flash flags,
// the flash type and the timing register value w (0 and 0xFF count as 1);
// JQM-UFD controllers differ for flash types 0x2x and 0x5x. HynixOption then
// adjusts byte 271.
void ChooseFlashTiming(const DeviceRecord& record, uint8_t timingRegister, char hynixOption, uint8_t timing[2]);

// Bytes 62 and 256 of QD421 controllers on multi-plane flash (types
// 0x70-0x7F), from the scan results and the PSC and performance options.
void ChoosePlaneTableMode(const DeviceRecord& record, const DeviceParamRecord& params, uint8_t* tableMode,
                          uint8_t* voltage);

}  // namespace trevik
