// What a running batch shows: each disk's phase at every tick, its result
// once its worker has reported, and at the end "Log.txt" of a Start.
#include <unistd.h>

#include <utility>

#include "app/core/batch_run.h"
#include "app/core/log_file.h"
#include "app/core/record_texts.h"
#include "devlink/commands/device_commands.h"
#include "devlink/device_record.h"
#include "params/device_param_record.h"
#include "shared/platform/message_sink.h"

namespace trevik {
namespace {

constexpr const char* kPlanNotTaken = "Device Setting Error, these disks cannot hold what the settings give them !!!";

std::string CurrentFolder() {
  char folder[4096];
  return getcwd(folder, sizeof folder) ? folder : "";
}

}  // namespace

bool BatchRun::Tick() {
  for (size_t i = 0; i < g_deviceList.size() && i < static_cast<size_t>(rows_.Count()); ++i) {
    DeviceRecord& record = *g_deviceList[i];
    if (!UsableDisk(record)) continue;
    const uint8_t state = record.GetRunState();
    if (state == RUN_DONE || state == RUN_STOPPED) {
      // Its worker still tells the disk its result.
      if (!WorkerEnded(i)) continue;
      JoinWorker(i);
      ShowDeviceResult(static_cast<int>(i), record);
      record.SetRunState(RUN_REPORTED);
      ++g_finishedCount;
    } else if (state == RUN_BUSY && workers_[i].joinable()) {
      RowView& row = rows_.At(i);
      row.image = IMAGE_RUNNING + g_animFrame;
      const DeviceProgress progress = record.ReadProgress();
      std::string text = PhaseText(progress.phase, progress.percent);
      if (!text.empty()) row.status = text;
      rows_.Changed(static_cast<int>(i));
    }
  }
  g_animFrame = (g_animFrame + 1) % 4;
  return g_finishedCount == g_startedCount;
}

void BatchRun::End(const std::string& logFolder, bool& logFailed) {
  running_ = false;
  ui_.SetProgressTimer(false);
  g_busy = 0;
  g_running = 0;
  g_stopFlag = 0;
  if (g_runMarker == kStartRunMarker) {
    std::vector<LogPort> ports;
    for (size_t i = 0; i < g_deviceList.size(); ++i)
      ports.push_back({g_deviceList[i].get(), i < notComplete_.size() && notComplete_[i]});
    logFailed = !WriteLogFile(logFolder.empty() ? CurrentFolder() : logFolder, ports, g_startTimeText, LocalTimeText());
  }
  g_runMarker = 0;
  // A step that could not give a disk its plan names what did not fit.
  if (!planRefusals_.empty()) ShowMessage(WithLines(kPlanNotTaken, std::exchange(planRefusals_, {})));
  // The disks are asked out a second after the last result, the window
  // answering meanwhile.
  if (g_lastStepMarker == kRemoveDevicesMarker)
    ui_.PostAfter(1000, [] { ShowMessage("Please Remove All Devices!!!"); });
}

void BatchRun::ShowDeviceResult(int rowIndex, DeviceRecord& record) {
  RowView& row = rows_.At(rowIndex);
  const uint32_t errors = record.Errors();
  if (record.GetRunState() == RUN_STOPPED) {
    row.image = IMAGE_ERROR;
    notComplete_[rowIndex] = errors == 0;
    if (errors) {
      // A disk that failed shows its codes, stopped or not: the step it
      // stood at says nothing of how it ended.
      row.color = kErrorColor;
      row.status = FormatErrorCodes(record);
    } else {
      row.status = "Not Complete";
      rows_.Result(rowIndex) = ShownResult{row.status, row.image, row.color, STATUS_NOT_COMPLETE};
    }
    rows_.Changed(rowIndex);
    return;
  }
  const DeviceParamRecord* params = ParamRecordForChip(record.chipCode);
  if (params && params->Auto == '1') rows_.WriteInfoColumns(record, row, true);
  const std::string perChip = PerChipBadBlockText(record);
  const bool showBadBlocks = g_lastStepMarker == kRemoveDevicesMarker;
  const std::string total = std::to_string(record.totalBadBlocks);
  if (errors) {
    // A row that shows an error is red, as it stays at its next redisplay.
    row.color = kErrorColor;
    row.image = IMAGE_ERROR;
    const std::string codes = FormatErrorCodes(record);
    row.status = showBadBlocks ? total + perChip + " " + codes : codes;
    if (const std::string refusal = record.PlanRefusal(); !refusal.empty())
      planRefusals_.push_back(PortRowText(rowIndex) + " " + codes + ": " + refusal);
  } else {
    row.image = IMAGE_PASSED;
    row.status = showBadBlocks ? total + perChip : "OK";
    rows_.Result(rowIndex) = ShownResult{row.status, row.image, row.color, STATUS_READY_OR_PASSED};
  }
  rows_.Changed(rowIndex);
}

}  // namespace trevik
