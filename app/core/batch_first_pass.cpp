// The first pass of a batch: every disk identified again, checked in list
// order as the command asks.
#include <algorithm>
#include <cstring>
#include <set>
#include <sstream>

#include "app/core/batch_run.h"
#include "devlink/device_record.h"
#include "devlink/info_block/info_placement.h"
#include "params/eep/param_families.h"
#include "params/file/param_path.h"
#include "shared/platform/message_sink.h"

namespace trevik {
namespace {

// Start refuses a disk with any of these bits: the device checks, a failed
// command, the status pre-check and the Start pre-check.
constexpr uint32_t kStartRefusedBits = 0x6200033F;

bool CommandCheckFails(BatchCommand command, const DeviceRecord& r) {
  const bool unusable = r.writeProtect == 0x80 || r.capacity == 0;
  switch (command) {
    case BatchCommand::Start: return (r.Errors() & kStartRefusedBits) || unusable;
    case BatchCommand::LedTest: return r.Errors() != 0 || unusable;
    // The quick test runs every step whatever failed before: it would judge
    // a disk that was not read whole on what it did not read.
    case BatchCommand::QuickTest: return (r.Errors() & (DEVERR_PRECHECK | DEVERR_COMMAND)) || unusable;
    default: return r.capacity == 0;
  }
}

bool RestoreAsksMode(const DeviceRecord& r) {
  return r.flashType == 0x000E || IsPlaneFlashType(r.flashType);
}

// A family whose parameter file was not read holds no operator's choice:
// Start then produces no disk of any family.
std::string UnreadParametersMessage(const ParamFamily& family) {
  const std::string path = family.path.empty() ? "no parameter file is named" : ResolveParamPath(family.path);
  return "Parameters of " + std::string(FamilyName(family)) + " were not read (" + path +
         "): load or save them in Setting before Start !!!";
}

}  // namespace

std::string WithLines(std::string message, const std::vector<std::string>& lines) {
  for (const std::string& line : lines) message += "\n" + line;
  return message;
}

void BatchRun::Identified(size_t row, std::unique_ptr<DeviceRecord> record, PortFindings findings) {
  identified_[row] = {std::move(record), std::move(findings)};
}

bool BatchRun::FirstPass(bool& restoreAsks, bool tell) {
  bool anyFailed = false;
  std::set<const ParamFamily*> unread;
  std::vector<std::string> sourceProblems;
  std::vector<std::string> unanswered;
  for (size_t i = 0; i < g_deviceList.size(); ++i) {
    if (!identified_[i].record) continue;  // no disk before the pass
    const DeviceRecord& before = *g_deviceList[i];
    char serial[sizeof before.serialNumber];
    std::memcpy(serial, before.serialNumber, sizeof serial);
    const uint8_t modeA = before.serialModeA, modeB = before.serialModeB;
    rows_.TakeIdentified(i, std::move(identified_[i].record));
    DeviceRecord& record = *g_deviceList[i];
    // The Start pre-check ran on the port's thread.
    const PortFindings& findings = identified_[i].findings;
    record.AddError(findings.preCheckErrors);
    // What it measured goes to the family's record here, on the window's
    // thread, before any worker reads it.
    if (DeviceParamRecord* params = ParamRecordForChip(record.chipCode)) StoreMeasuredSizes(findings.sizes, *params);
    // One line per entry at fault; disks of one family name the same ones.
    std::istringstream lines(findings.preCheckLines);
    for (std::string problem; std::getline(lines, problem);) {
      const bool known = std::find(sourceProblems.begin(), sourceProblems.end(), problem) != sourceProblems.end();
      if (!problem.empty() && !known) sourceProblems.push_back(problem);
    }
    rows_.ShowDeviceRow(record);
    // The disk was there before the pass and does not answer now: its row
    // shows the failure the batch leaves it out for, not an empty port.
    if (!UsableDisk(record) && (record.Errors() & DEVERR_COMMAND)) rows_.ShowFailedCommand(record, record.Errors());
    std::memcpy(record.serialNumber, serial, sizeof serial);
    record.serialModeA = modeA;
    record.serialModeB = modeB;
    // A disk whose INQUIRY fails now, whether it failed at its plug too or
    // was ready then: the batch runs without it and names it. One that
    // answers now but is of no family: no batch takes it.
    if (!UsableDisk(record)) {
      if (record.Errors() & DEVERR_COMMAND) leftOut_.push_back(rows_.DidNotAnswer(i));
      continue;
    }
    ++g_startedCount;
    const ParamFamily* family = FamilyOfDisk(record);
    if (command_ == BatchCommand::Start && family && family->useDefaults) {
      rows_.ShowUnreadParameters(record);
      unread.insert(family);
      g_startedCount = 0;
      anyFailed = true;
      continue;
    }
    if (CommandCheckFails(command_, record)) {
      g_startedCount = 0;
      // A disk that stopped answering is named: its row alone may look like
      // a port left empty a moment later.
      if (record.Errors() & DEVERR_COMMAND) unanswered.push_back(rows_.DidNotAnswer(i));
      if (command_ == BatchCommand::Start) {
        anyFailed = true;
        continue;
      }
      if (tell && command_ != BatchCommand::LedTest) ShowMessage(WithLines("Device Checking Error!!!", unanswered));
      return false;
    }
    if (RestoreAsksMode(record)) restoreAsks = true;
  }
  if (anyFailed) {
    g_startedCount = 0;
    g_finishedCount = 0;
    if (!tell) return false;
    for (const ParamFamily& family : ParamFamilies())
      if (unread.count(&family)) ShowMessage(UnreadParametersMessage(family));
    // The operator is told every source entry that made a disk fail.
    sourceProblems.insert(sourceProblems.end(), unanswered.begin(), unanswered.end());
    sourceProblems.insert(sourceProblems.end(), leftOut_.begin(), leftOut_.end());
    ShowMessage(WithLines("Device Checking Error, Please Check Device Setting!!!", sourceProblems));
    return false;
  }
  return true;
}

}  // namespace trevik
