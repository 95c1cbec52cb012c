#include "app/core/console_core.h"

#include <algorithm>
#include <cstdio>

#include "app/core/disk_verdict.h"
#include "app/core/port_paths.h"
#include "devlink/device_record.h"
#include "devlink/devlnk_api.h"
#include "shared/platform/message_sink.h"

namespace trevik {
namespace {

// F8 that removed no disk says why; the rows are cleared all the same.
std::string NothingEjectedMessage(const EjectTally& tally, const std::string& hardwareId) {
  if (tally.matched > 0)
    return "Nothing Was Ejected: the system refused to eject the " + std::to_string(tally.matched) +
           " disk(s) found !!!";
  if (!tally.listOpened) return "Nothing Was Ejected: the device library offers no eject !!!";
  return "Nothing Was Ejected: no disk has the id " + hardwareId + " or an id that Morlan.inf names !!!";
}

}  // namespace

ConsoleCore::ConsoleCore(ConsoleUi& ui, ConsoleLinks links) : ui_(ui), links_(std::move(links)), rows_(ui) {}
ConsoleCore::~ConsoleCore() { Shutdown(); }

void ConsoleCore::MakeRows(int count) { rows_.Make(count); }

void ConsoleCore::ClearRecordLists() {
  g_deviceList.clear();
  g_portList.clear();
  rows_.ForgetIdentifications();
}

void ConsoleCore::MakeRecords() {
  WalkScope walk(*this);
  std::vector<size_t> toIdentify;
  for (int i = 0; i < RowCount(); ++i) {
    auto record = std::make_unique<DeviceRecord>();
    auto port = std::make_unique<PortRecord>();
    record->portIndex = port->portIndex = static_cast<uint8_t>(i);
    if (const char* path = PortPath(i); path && *path) {
      StorePath(*port, path);
      toIdentify.push_back(i);
    }
    g_deviceList.push_back(std::move(record));
    g_portList.push_back(std::move(port));
  }
  // Rows without a device get their empty texts now; the others as their
  // identification ends.
  for (size_t i = 0, next = 0; i < g_deviceList.size(); ++i) {
    if (next < toIdentify.size() && toIdentify[next] == i) ++next;
    else rows_.ShowDeviceRow(*g_deviceList[i]);
  }
  IdentifyRows(toIdentify, TellAfterIdentify(std::vector<TellPlan>(g_deviceList.size())),
               [this](size_t row, std::unique_ptr<DeviceRecord> identified, PortFindings) {
                 rows_.TakeIdentified(row, std::move(identified));
                 rows_.ShowDeviceRow(*g_deviceList[row]);
               });
}

void ConsoleCore::InitialUpdate() {
  for (int c = 0; c < OPTIONAL_COLUMNS; ++c)
    if (g_viewSettings.show[c]) rows_.Columns().Show(c);
  MakeRows(RowCountOf(g_viewSettings.maxDevicesCode));
  ui_.RowsRebuilt();
  g_devLnkBound = links_.bindLibrary ? links_.bindLibrary() : 0;
  if (!g_devLnkBound) return;
  // Notifications are heard before the first identification, so a disk
  // plugged while it runs is rescanned after it.
  ui_.LibraryBound();
  RefreshLibrary();
  MakeRecords();
}

void ConsoleCore::EndWalk() {
  if (--walks_ == 0) CatchUp();
}

bool ConsoleCore::WaitsForIdentification(std::function<void()> command, std::optional<BatchCommand> batch) {
  if (!Identifying()) return false;
  // A key pressed again because nothing seemed to happen gives the command
  // once, not a second identification and a second verdict.
  const bool preparing = batch_ && batch_->Preparing() && batch_->Command() == batch;
  const bool given = batch && (preparing || std::any_of(waiting_.begin(), waiting_.end(), [&](const auto& w) {
                                 return w.batch == batch;
                               }));
  if (!given) waiting_.push_back({batch, std::move(command)});
  return true;
}

void ConsoleCore::CatchUp() {
  if (catchingUp_) return;
  catchingUp_ = true;
  // Held-back notifications first, so the commands see the disks plugged
  // meanwhile; each of them may start an identification, which the rest
  // wait for again.
  while (walks_ == 0 && !Identifying()) {
    if (pendingNotifications_ && !Busy()) {
      const uint32_t notifications = pendingNotifications_;
      pendingNotifications_ = 0;
      HandleDeviceChange(notifications);
      continue;
    }
    if (waiting_.empty()) break;
    std::function<void()> command = std::move(waiting_.front().run);
    waiting_.pop_front();
    command();
  }
  catchingUp_ = false;
}

void ConsoleCore::OnEnumeratePorts() {
  if (!g_enumerateEnabled) return;
  if (WaitsForIdentification([this] { OnEnumeratePorts(); })) return;
  if (RefusedAsRunning()) {
    ShowMessage(kProcessIsRunning);
    return;
  }
  WalkScope walk(*this);
  g_enumerateEnabled = 0;
  ClearRunCounters();
  ClearRecordLists();
  if (!g_devLnkBound) return;
  int count = g_devLnk.Enum ? g_devLnk.Enum() : 0;
  if (count != 0 && count != RowCount())
    ShowMessage("Number of Input Devices Is Not Matched With Maximun Devices List!!!");
  OnRefresh();
  MakeRecords();
}

void ConsoleCore::OnRefresh() {
  if (WaitsForIdentification([this] { OnRefresh(); })) return;
  if (RefusedAsRunning()) {
    ShowMessage(kProcessIsRunning);
    return;
  }
  ClearRunCounters();
  if (g_deviceList.empty()) return;
  WalkScope walk(*this);
  RefreshLibrary();
  std::vector<size_t> toIdentify;
  for (size_t i = 0; i < g_deviceList.size(); ++i) {
    if (PortPath(static_cast<int>(i))) {
      toIdentify.push_back(i);
      continue;
    }
    g_deviceList[i]->Clear(static_cast<uint8_t>(i));
    rows_.IdentifyErrors(i) = 0;
    rows_.ShowDeviceRow(*g_deviceList[i]);
  }
  IdentifyRows(toIdentify, TellAfterIdentify(std::vector<TellPlan>(g_deviceList.size())),
               [this](size_t row, std::unique_ptr<DeviceRecord> identified, PortFindings) {
                 rows_.TakeIdentified(row, std::move(identified));
                 rows_.ShowDeviceRow(*g_deviceList[row]);
               });
}

void ConsoleCore::OnEject() {
  if (WaitsForIdentification([this] { OnEject(); })) return;
  if (RefusedAsRunning()) {
    ShowMessage(kProcessIsRunning);
    return;
  }
  WalkScope walk(*this);
  ClearRunCounters();
  RefreshLibrary();
  if (!g_deviceList.empty()) {
    const DeviceRecord& first = *g_deviceList.front();
    char id[64];
    if (first.vid && first.pid) std::snprintf(id, sizeof id, "USB\\Vid_%04x&Pid_%04x", first.vid, first.pid);
    else std::snprintf(id, sizeof id, "USB\\Vid_0B3E&Pid_0530");
    EjectTally tally{.listOpened = false};
    if (links_.eject) tally = links_.eject(id);
    for (size_t i = 0; i < g_deviceList.size(); ++i) {
      g_deviceList[i]->Clear(static_cast<uint8_t>(i));
      g_portList[i]->devicePath[0] = '\0';
      rows_.IdentifyErrors(i) = 0;
      rows_.ShowDeviceRow(*g_deviceList[i]);
    }
    if (tally.ejected == 0) ShowMessage(NothingEjectedMessage(tally, id));
  }
  g_stopFlag = 0;
  g_busy = 0;
  g_running = 0;
  ui_.SetProgressTimer(false);
}

void ConsoleCore::RunBatch(BatchCommand command) {
  if (WaitsForIdentification([this, command] { RunBatch(command); }, command)) return;
  if (command == BatchCommand::Restore || command == BatchCommand::Erase) {
    if (!g_specificEnabled) return;
    {
      WalkScope walk(*this);  // a device change while the question is open waits
      if (!ui_.Confirm("All information in flash will be destroyed and return to initial state, continue this step?"))
        return;
      if (command == BatchCommand::Restore) g_restoreMode = 0;
    }
    // What the question held back may identify ports now: the batch, its
    // question answered, waits for the end.
    if (WaitsForIdentification([this, command] { PrepareBatch(command); }, command)) return;
  }
  PrepareBatch(command);
}

void ConsoleCore::PrepareBatch(BatchCommand command) {
  if (batch_ || RefusedAsRunning()) {
    ShowMessage(kProcessIsRunning);
    return;
  }
  ClearRunCounters();
  if (g_deviceList.empty()) return;
  g_startedCount = 0;
  g_stopFlag = 0;

  // The first pass identifies every usable disk again, all at once, and
  // every disk whose INQUIRY failed: it is there, so the batch takes it or
  // names it. Its checks run in list order once every disk is identified.
  batch_ = std::make_unique<BatchRun>(command, ui_, rows_, links_);
  WalkScope walk(*this);
  std::vector<size_t> toIdentify;
  for (size_t i = 0; i < g_deviceList.size(); ++i)
    if (UsableDisk(*g_deviceList[i]) || InquiryFailed(*g_deviceList[i])) toIdentify.push_back(i);
  // A Start measures each source once, for all of its disks.
  auto measures = command == BatchCommand::Start ? std::make_shared<BatchMeasures>() : nullptr;
  IdentifyRows(
      toIdentify, TellAfterIdentify(std::vector<TellPlan>(g_deviceList.size()), std::move(measures)),
      [this](size_t row, std::unique_ptr<DeviceRecord> record, PortFindings findings) {
        batch_->Identified(row, std::move(record), std::move(findings));
      },
      [this] {
        if (!batch_->Launch()) batch_.reset();
      });
  // A device change held back while nothing got started is handled at the
  // end of the walk.
}

void ConsoleCore::OnStopRunning() {
  g_stopFlag = 1;
  g_busy = 0;
  g_running = 0;
  // Commands that wait for an identification are dropped; a batch being
  // prepared starts no disk.
  waiting_.clear();
}

void ConsoleCore::OnSetting() {
  // The chooser changes the parameter records that identification reads.
  if (WaitsForIdentification([this] { OnSetting(); })) return;
  if (RefusedAsRunning()) {
    ShowMessage(kProcessIsRunning);
    return;
  }
  ClearRunCounters();
  // While the sheet edits those records, a device change waits for it to
  // close.
  WalkScope walk(*this);
  ui_.RunSetting();
}

void ConsoleCore::OnProgressTimer() {
  if (g_deviceList.empty() || !batch_ || !batch_->Running()) return;
  if (batch_->Tick()) EndBatch();
}

void ConsoleCore::EndBatch() {
  // The batch is over before its end shows anything: a command given from
  // a message box of its end finds the console idle.
  const std::unique_ptr<BatchRun> ended = std::move(batch_);
  ended->End(logFolder_, logFailed_);
  CatchUp();  // a device change held back by the batch
}

void ConsoleCore::SetMaxDevices(uint8_t code) {
  if (WaitsForIdentification([this, code] { SetMaxDevices(code); })) return;
  if (RefusedAsRunning()) {
    ShowMessage(kProcessIsRunning);
    return;
  }
  WalkScope walk(*this);
  ClearRunCounters();
  if (RowCountOf(code) == RowCount() || !g_devLnkBound) return;
  bool anyPath = false;
  for (int i = 0; i < RowCount(); ++i) anyPath = anyPath || PortPath(i);
  if (anyPath)
    ShowMessage("You Must Replug All Devices Then Press Key[F3]=(Enumerate Ports) To Identify USB Port Again!!!");
  g_viewSettings.maxDevicesCode = code;
  ClearRecordLists();
  MakeRows(RowCountOf(code));
  RefreshLibrary();
  ui_.RowsRebuilt();
}

void ConsoleCore::SetColumnShown(int column, bool shown) {
  if (shown) rows_.Columns().Show(column);
  else rows_.Columns().Hide(column);
  g_viewSettings.show[column] = shown ? 1 : 0;
  // Records that workers own are not shown again (that would check them
  // and send them status commands); their new column stays empty.
  if (Busy()) {
    for (int i = 0; i < RowCount(); ++i) rows_.Changed(i);
    return;
  }
  // While disks are identified their rows are shown as each one ends; the
  // column of the others is filled from their records, with no check and no
  // status command.
  if (Identifying()) {
    for (auto& record : g_deviceList) {
      if (record->portIndex >= rows_.Count()) continue;
      if (UsableDisk(*record)) rows_.WriteInfoColumns(*record, rows_.At(record->portIndex), false);
      rows_.Changed(record->portIndex);
    }
    return;
  }
  WalkScope walk(*this);
  for (auto& record : g_deviceList) rows_.ShowDeviceRow(*record);
}

void ConsoleCore::OnTextSize() {
  if (WaitsForIdentification([this] { OnTextSize(); })) return;
  // During a batch the shown results stay; only the font changes.
  if (RefusedAsRunning()) {
    ShowMessage(kProcessIsRunning);
    return;
  }
  for (int i = 0; i < RowCount(); ++i) {
    rows_.At(i).status.clear();
    rows_.Changed(i);
  }
  OnRefresh();
}

void ConsoleCore::Shutdown() {
  // Workers notice the stop flag before their next device command, and
  // identifications the cancel flag at their next readiness try; but a disk
  // that never answers holds its thread in that command, and the window must
  // close all the same. One stop wait bounds both. Real time, not the program's
  // clock: the wait ends as soon as the threads end, and a test clock would
  // skip it.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(workerStopWaitMs_);
  if (links_.identifyCancel) links_.identifyCancel->store(true);
  // Their results are dropped; a thread left in a command keeps the flag set.
  const size_t identificationsLeft = identifier_.Close(deadline);
  if (links_.identifyCancel && !identificationsLeft) links_.identifyCancel->store(false);
  g_identificationsLeftAtShutdown += static_cast<int>(identificationsLeft);
  if (round_) {
    round_.reset();
    --walks_;
    ui_.IdentifyingChanged(false);
  }
  waiting_.clear();
  if (batch_ && batch_->AnyWorker()) g_stopFlag = 1;
  const bool allEnded = (!batch_ || batch_->EndWorkersWithinStopWait(deadline)) && identificationsLeft == 0;
  g_deviceList.clear();
  g_portList.clear();
  // A thread left in a command still calls into the library.
  if (allEnded && g_devLnkBound && links_.freeLibrary) links_.freeLibrary();
  g_devLnkBound = 0;
  batch_.reset();
}

}  // namespace trevik
