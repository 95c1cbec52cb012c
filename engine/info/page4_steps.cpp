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

// Erases the block of the copy at `base`; false when a command failed.
bool EraseCopy(DeviceRecord& record, uint32_t base, bool* failed) {
  uint8_t status[16] = {};
  if (!SendAlways(record, [&] { EraseBlock(base, status, &record); })) return false;
  *failed = status[0] != 0;
  return true;
}

enum class CopyResult { kDone, kFailed, kCommandFailed };
enum class PageKind { kPage4, kInfoPage };

// Writes `page` at `address` and compares 256 bytes read back into `back`.
CopyResult WriteAndCompare(DeviceRecord& record, uint32_t address, const uint8_t* page, StepBuffer& back) {
  if (!SendAlways(record, [&] { WritePages(address, 1, page, &record); }) ||
      !SendAlways(record, [&] { ReadPages(address, 1, back.data(), 0, &record); }))
    return CopyResult::kCommandFailed;
  return std::memcmp(back.data(), page, kPage4VerifiedBytes) == 0 ? CopyResult::kDone : CopyResult::kFailed;
}

// As WriteAndCompare for a page of the copy at `base`; a mismatch goes to the
// debugger output and erases the copy's block: the copy failed.
CopyResult WriteVerified(DeviceRecord& record, uint32_t base, uint32_t address, const uint8_t* page, PageKind kind) {
  StepBuffer back;
  const CopyResult result = WriteAndCompare(record, address, page, back);
  if (result != CopyResult::kFailed) return result;
  ReportMismatch(record, back.data(), page, kind == PageKind::kInfoPage);
  bool ignored = false;
  return EraseCopy(record, base, &ignored) ? CopyResult::kFailed : CopyResult::kCommandFailed;
}

// The worse of two results of one copy.
CopyResult Worse(CopyResult a, CopyResult b) { return a > b ? a : b; }

// One copy of UpdateUSBPage4Info at base page `base`. A failed erase or a
// page-4 mismatch fails the copy, but its info page is still written and
// checked: the copy is never left erased while its info page can be written.
CopyResult PatchCopy(DeviceRecord& record, const DeviceParamRecord& params, uint32_t base) {
  StepBuffer info, page4;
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
  CopyResult result = eraseFailed ? CopyResult::kFailed : CopyResult::kDone;
  result = Worse(result, WriteVerified(record, base, base + kPage4Distance, page4.data(), PageKind::kPage4));
  if (result == CopyResult::kCommandFailed) return result;
  SetInfoCheckBytes(info.data());
  return Worse(result, WriteVerified(record, base, base, info.data(), PageKind::kInfoPage));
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
  StepBuffer page;
  const Page4Texts texts{FieldText(params.iManufacturer), FieldText(params.StorageiProduct),
                         FieldText(params.HubiProduct)};
  const bool noInfoBlock = record.infoCopy == kNoInfoCopy;
  BuildUSBPage4(texts, ParseHexWord(params.HubPID), noInfoBlock ? nullptr : record.page4Config, page.data());
  int failed = 0;
  for (int copy = 0; copy < kInfoCopies; ++copy) {
    // A stop is honoured before a copy begins; a begun copy is finished, so
    // no skipped read is judged and no copy is left erased by a stop.
    if (sending == Page4Sending::kUnlessStopped && StopRequested()) return 0;
    const uint32_t base = InfoCopyPage(record, copy);
    StepBuffer back;
    const CopyResult result = WriteAndCompare(record, Page4CopyPage(record, copy), page.data(), back);
    if (result == CopyResult::kCommandFailed) return 0;
    if (result == CopyResult::kDone) continue;
    // The mismatch erases the copy's block. Its info page is read first and
    // written back after the erase, so the copy keeps its info block; the
    // copy still counts as failed.
    StepBuffer info;
    bool ignored = false;
    if (!SendAlways(record, [&] { ReadPages(base, 1, info.data(), 0, &record); }) ||
        !EraseCopy(record, base, &ignored) ||
        WriteVerified(record, base, base, info.data(), PageKind::kInfoPage) == CopyResult::kCommandFailed)
      return 0;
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
    // Every failed copy counts, the page-4 mismatch too: the copy kept its
    // info page, but its page 4 went with the erase.
    ++failed;
    if (!tolerateOne || failed == kInfoCopies) record.AddError(DEVERR_INFO_WRITE);
  }
}

}  // namespace trevik
