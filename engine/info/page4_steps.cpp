// The page-4 page of QD427 disks: its first write with the info block and
// the last step of the QD427 flow, which patches the hub options into it and
// rewrites the info page of both copies.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "devlink/commands/device_commands.h"
#include "devlink/device_record.h"
#include "devlink/dump_hex.h"
#include "devlink/info_block/info_placement.h"
#include "devlink/info_block/usb_info_block.h"
#include "devlink/info_block/usb_page4_info.h"
#include "devlink/stop_flag.h"
#include "engine/common/guarded_command.h"
#include "engine/common/step_buffer.h"
#include "engine/info/info_copy_writer.h"
#include "engine/info/info_step_tail.h"
#include "engine/info/info_steps.h"
#include "engine/info/page4_writer.h"
#include "engine/info/parse_hex_word.h"
#include "params/device_param_record.h"
#include "shared/platform/debug_output.h"

namespace trevik {

namespace {

// Writes the first differing byte and both pages (`sectorSize` bytes each)
// to the debugger output. Password and hint of an info page are masked: the
// dump must not carry the Security Area password in clear.
void ReportMismatch(const DeviceRecord& record, const uint8_t* read, const uint8_t* written, bool infoPage) {
  size_t at = 0;
  while (at < kPage4VerifiedBytes && read[at] == written[at]) ++at;
  if (at == kPage4VerifiedBytes) return;
  char line[128];
  std::snprintf(line, sizeof line, "Offset of Data Not Match : 0x%x, Read Data : 0x%x, Write Data : 0x%x",
                unsigned(at), unsigned(read[at]), unsigned(written[at]));
  DebugOutput(line);
  const size_t length = std::min<size_t>(record.sectorSize, kChunkBytes);
  for (const uint8_t* page : {read, written}) {
    StepBuffer shown(kChunkBytes);
    std::memcpy(shown.data(), page, length);
    if (infoPage) {
      USBInfoBlock& block = InfoBlockOf(shown.data());
      std::memset(block.password, '*', sizeof block.password);
      std::memset(block.hint, '*', sizeof block.hint);
    }
    DumpHex(shown.data(), length);
  }
}

bool Matches(const StepBuffer& a, const StepBuffer& b) {
  return std::memcmp(a.data(), b.data(), kPage4VerifiedBytes) == 0;
}

template <typename Command>
bool Send(DeviceRecord& record, Page4Sending sending, Command&& command) {
  return sending == Page4Sending::kAlways ? SendAlways(record, command) : SendUnlessStopped(record, command);
}

// Erases the block of the copy at `base`; false when a command failed.
bool EraseCopy(DeviceRecord& record, uint32_t base, bool* failed) {
  uint8_t status[16] = {};
  if (!SendAlways(record, [&] { EraseBlock(base, status, &record); })) return false;
  *failed = status[0] != 0;
  return true;
}

// Writes `page` at `address` and reads it back into `back`; false when a
// command failed.
bool WriteAndReadBack(DeviceRecord& record, uint32_t address, const StepBuffer& page, StepBuffer& back) {
  if (!SendAlways(record, [&] { WritePages(address, 1, page.data(), &record); })) return false;
  back.Fill(0);
  return SendAlways(record, [&] { ReadPages(address, 1, back.data(), 0, &record); });
}

enum class CopyResult { kDone, kFailed, kCommandFailed };

// One copy of UpdateUSBPage4Info at base page `base`.
CopyResult PatchCopy(DeviceRecord& record, const DeviceParamRecord& params, uint32_t base) {
  StepBuffer info, page4, back;
  if (!SendAlways(record, [&] { ReadPages(base, 1, info.data(), 0, &record); }) ||
      !SendAlways(record, [&] { ReadPages(base + kPage4Distance, 1, page4.data(), 0, &record); }))
    return CopyResult::kCommandFailed;
  // A copy that is not a valid block is left alone: check bytes recomputed
  // over it would make whatever it holds look valid.
  const InfoBlockCheck check = CheckInfoBlock(info.data());
  if (!check.WellFormed() || !check.sumMatches) return CopyResult::kFailed;

  PatchHubOptions(params, page4.data());
  bool eraseFailed = false;
  if (!EraseCopy(record, base, &eraseFailed)) return CopyResult::kCommandFailed;
  if (eraseFailed) return CopyResult::kFailed;

  if (!WriteAndReadBack(record, base + kPage4Distance, page4, back)) return CopyResult::kCommandFailed;
  if (!Matches(back, page4)) {
    ReportMismatch(record, back.data(), page4.data(), false);
    return EraseCopy(record, base, &eraseFailed) ? CopyResult::kFailed : CopyResult::kCommandFailed;
  }
  SetInfoCheckBytes(info.data());
  if (!WriteAndReadBack(record, base, info, back)) return CopyResult::kCommandFailed;
  if (!Matches(back, info)) {
    ReportMismatch(record, back.data(), info.data(), true);
    return EraseCopy(record, base, &eraseFailed) ? CopyResult::kFailed : CopyResult::kCommandFailed;
  }
  return CopyResult::kDone;
}

}  // namespace

void PatchHubOptions(const DeviceParamRecord& params, uint8_t* page) {
  USBPage4Info& info = Page4Of(page);
  const char hub = OptionValue(params.HubEnable);
  if (hub == '0') {
    info.hubOptions = 0x0E;
    info.hubOff = 0xFF;
  } else {
    if (hub == '1') info.hubOptions = 0x24;
    const char port = OptionValue(params.ExtPortEnable);
    if (port == '0') info.hubOptions |= 0x08;
    if (port == '2') info.hubOptions |= 0x10;
    info.hubOff = 0x00;
  }
  info.hubConstants[0] = 0x91;
  info.hubConstants[1] = 0xCC;
  info.hubConstants[2] = 0xC2;
  info.constant137 = '1';
  const char clock = OptionValue(params.ExtPortClock);
  info.portClock = clock > '0' ? static_cast<uint8_t>(0x09 + 32 * clock) : 0x09;
  if (OptionValue(params.FingerPrintEnable) != '1') info.sensor &= ~0x01;
}

int WritePage4Copies(DeviceRecord& record, Page4Sending sending) {
  record.SetPhase(PHASE_UPDATE_USB_PAGE4_INFO);
  const DeviceParamRecord& params = g_param427;
  StepBuffer page, back;
  const Page4Texts texts{FieldText(params.iManufacturer), FieldText(params.StorageiProduct),
                         FieldText(params.HubiProduct)};
  const bool noInfoBlock = record.infoCopy == kNoInfoCopy;
  BuildUSBPage4(texts, ParseHexWord(params.HubPID), noInfoBlock ? nullptr : record.page4Config, page.data());
  int failed = 0;
  for (int copy = 0; copy < kInfoCopies; ++copy) {
    if (sending == Page4Sending::kUnlessStopped && StopRequested()) return 0;
    const uint32_t at = Page4CopyPage(record, copy);
    if (!Send(record, sending, [&] { WritePages(at, 1, page.data(), &record); })) return 0;
    back.Fill(0);
    if (!Send(record, sending, [&] { ReadPages(at, 1, back.data(), 0, &record); })) return 0;
    if (Matches(back, page)) continue;
    bool ignored = false;
    if (!EraseCopy(record, InfoCopyPage(record, copy), &ignored)) return 0;
    ++failed;
  }
  if (failed == 0 || (failed == 1 && OptionValue(params.DGSupprt) == '1')) return 1;
  record.AddError(DEVERR_INFO_WRITE);
  return 0;
}

int WriteUSBPage4Info(DeviceRecord& record) {
  if (!InfoStepParams(record, DEVERR_INFO_WRITE)) return 0;
  return WritePage4Copies(record, Page4Sending::kUnlessStopped);
}

void UpdateUSBPage4Info(DeviceRecord& record) {
  record.SetPhase(PHASE_UPDATE_USB_PAGE4_INFO);
  const DeviceParamRecord* params = InfoStepParams(record, DEVERR_INFO_WRITE);
  if (!params) return;
  const bool tolerateOne = OptionValue(params->DGSupprt) == '1';
  int failed = 0;
  for (int copy = 0; copy < kInfoCopies; ++copy) {
    if (StopRequested()) return;
    const CopyResult result = PatchCopy(record, *params, InfoCopyPage(record, copy));
    if (result == CopyResult::kCommandFailed) return;
    if (result == CopyResult::kDone) continue;
    // Every failed copy counts, the page-4 mismatch too: its block is erased.
    ++failed;
    if (!tolerateOne || failed == kInfoCopies) record.AddError(DEVERR_INFO_WRITE);
  }
}

}  // namespace trevik
