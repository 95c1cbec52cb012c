// "UpdateUSBInfo" of the four families: build the final block, write and
// verify both copies, let the controller take the new configuration.
#include <cstring>

#include "devlink/commands/device_commands.h"
#include "devlink/device_record.h"
#include "engine/common/flash_rules.h"
#include "engine/common/guarded_command.h"
#include "engine/common/step_buffer.h"
#include "engine/info/info_copy_writer.h"
#include "engine/info/info_page_builder.h"
#include "engine/info/info_step_tail.h"
#include "engine/info/info_steps.h"
#include "engine/info/page4_writer.h"
#include "engine/info/write_protect_wait.h"
#include "params/precheck/plan_rows.h"

namespace trevik {

namespace {

constexpr uint16_t kQD11Register = 0x22;
constexpr uint8_t kQD11ReadBank = 2, kQD11WriteBank = 3;

// Builds the page with `build`, or adds DEVERR_INFO_WRITE when the plan or
// the geometry does not fit. False when the step ends.
template <typename Build>
bool BuildPage(DeviceRecord& record, const DeviceParamRecord& params, uint16_t timingRegister, StepBuffer& page,
               Build build) {
  InfoBuildInputs inputs;
  inputs.randomSeed = SerialSeed();
  if (!ReadTimingRegister(record, timingRegister, &inputs.timingRegister)) return false;
  if (build(record, params, inputs, page.data())) return true;
  record.NotePlanRefusal(WithPlanRows(
      "the info block cannot bound the areas of this plan on the blocks the scans left the disk", params,
      record.chipCode));
  record.AddError(DEVERR_INFO_WRITE);
  return false;
}

// Controller 0x11 takes register 0x22 of bank 2 into bank 3 without bits 1-2.
void CopyQD11Register(DeviceRecord& record) {
  uint8_t reply[16] = {};
  if (!SendUnlessStopped(record, [&] { ReadRegister(kQD11Register, kQD11ReadBank, reply, &record); })) return;
  const uint8_t value = static_cast<uint8_t>(reply[0] & ~0x06);
  SendUnlessStopped(record, [&] { WriteRegister(kQD11Register, kQD11WriteBank, value, &record); });
}

}  // namespace

void UpdateUSBInfo(DeviceRecord& record) {
  record.SetPhase(PHASE_UPDATE_USB_INFO);
  const DeviceParamRecord* params = InfoStepParams(record, DEVERR_INFO_WRITE);
  if (!params) return;
  StepBuffer page;
  if (!BuildPage(record, *params, kQD421TimingRegister, page, BuildUpdateInfoPage)) return;

  const uint8_t chip = record.chipCode;
  const bool qd421 = RecordFamilyOf(chip) == FAMILY_421;
  const bool plane = IsPlaneFlashType(record.flashType);
  CopyWriteRules rules;
  rules.checkSpareMarks = qd421 && !plane;
  rules.rangeErase = qd421 && plane;
  rules.infoPageWrite = HasTaggedInfoPages(chip);
  rules.usableCheck = chip == 0x10 ? UsableCheck::kEraseBoth : qd421 ? UsableCheck::kNone : UsableCheck::kEraseCopy;
  if (!WriteInfoCopies(record, page.data(), rules, ToleratesOneBadCopy(record)).completed) return;

  if (chip == 0x11) CopyQD11Register(record);
  if (record.Errors() & DEVERR_COMMAND) return;
  ReloadFlashConfiguration(record);
}

void UpdateUSBInfo427(DeviceRecord& record) {
  record.SetPhase(PHASE_UPDATE_USB_INFO);
  const DeviceParamRecord* params = InfoStepParams(record, DEVERR_INFO_WRITE);
  if (!params) return;
  StepBuffer page;
  // The controller's own writer reads sector 0 first; the data are not used
  // (the page is filled anew), only a failed read ends the step.
  if (!SendUnlessStopped(record, [&] { VendorReadSectors(0, 1, page.data(), 0, &record); })) return;
  page.Fill(0xFF);
  if (!BuildPage(record, *params, 0, page, BuildUpdateInfoPage427)) return;

  CopyWriteRules rules;
  rules.readSpareBeforeWrite = true;
  rules.usableCheck = record.chipCode == 0x20 ? UsableCheck::kEraseBothOnCopy0 : UsableCheck::kNone;
  if (!WriteInfoCopies(record, page.data(), rules, ToleratesOneBadCopy(record)).completed) return;

  if (!WritePage4Copies(record, Page4Sending::kUnlessStopped)) return;
  if (!SendUnlessStopped(record, [&] { ReloadFlashConfig(&record); })) return;
  WaitForWriteEnabled(record);
}

void UpdateUSBInfoJQMUFD(DeviceRecord& record) {
  record.SetPhase(PHASE_UPDATE_USB_INFO);
  const DeviceParamRecord* params = InfoStepParams(record, DEVERR_INFO_WRITE);
  if (!params) return;
  StepBuffer page;
  if (!BuildPage(record, *params, kJQMUFDTimingRegister, page, BuildUpdateInfoPageJQMUFD)) return;

  CopyWriteRules rules;
  rules.readSpareBeforeWrite = true;
  rules.usableCheck = record.chipCode == 0x70 ? UsableCheck::kEraseBoth : UsableCheck::kNone;
  if (!WriteInfoCopies(record, page.data(), rules, ToleratesOneBadCopy(record)).completed) return;
  ReloadFlashConfiguration(record);
}

}  // namespace trevik
