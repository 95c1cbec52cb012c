// The start of a batch once its disks are identified again, the second
// pass that starts one worker per disk, and the workers' end.
#include "app/core/batch_run.h"

#include "app/core/disk_verdict.h"
#include "app/core/log_file.h"
#include "app/core/serial_numbers.h"
#include "devlink/commands/device_commands.h"
#include "devlink/device_record.h"
#include "engine/bodies/worker_launch.h"
#include "shared/platform/message_sink.h"

namespace trevik {
namespace {

// A batch that runs without the disks that do not answer names them.
constexpr const char* kLeftOutDisks = "The batch runs without the disks that did not answer !!!";

// The status a finished disk's indicator is told; none while it runs.
std::optional<uint8_t> ResultStatusOf(const DeviceRecord& record) {
  const uint8_t state = record.GetRunState();
  if (state != RUN_DONE && state != RUN_STOPPED) return std::nullopt;
  if (record.Errors()) return STATUS_FAILED;
  return state == RUN_STOPPED ? STATUS_NOT_COMPLETE : STATUS_READY_OR_PASSED;
}

}  // namespace

BatchRun::BatchRun(BatchCommand command, ConsoleUi& ui, PortRows& rows, const ConsoleLinks& links)
    : command_(command),
      ui_(ui),
      rows_(rows),
      links_(links),
      identified_(g_deviceList.size()),
      workers_(rows.Count()),
      workerSlots_(rows.Count()),
      notComplete_(rows.Count(), false) {}

BatchRun::~BatchRun() {
  for (size_t row = 0; row < workers_.size(); ++row) JoinWorker(row);
}

bool BatchRun::Launch() {
  bool restoreAsks = false;
  // "Stop Running" while the disks were identified: their rows are shown,
  // nothing starts and no check of the stopped batch is told.
  const bool stopped = StopRequested();
  bool go = FirstPass(restoreAsks, !stopped) && !stopped;
  if (go && command_ == BatchCommand::Restore && restoreAsks) go = ui_.RunRestoreMode();
  if (go && command_ == BatchCommand::Start && Body()) go = ReserveSerialNumbers();
  if (!go) {
    g_startedCount = 0;
  } else {
    SecondPass();
    if (!leftOut_.empty()) ShowMessage(WithLines(kLeftOutDisks, leftOut_));
  }
  preparing_ = false;
  return running_;
}

ConsoleBody BatchRun::Body() const {
  const WorkerBodies& b = links_.bodies;
  switch (command_) {
    case BatchCommand::Start: return b.start;
    case BatchCommand::LedTest: return b.ledTest;
    case BatchCommand::QuickTest: return b.quickTest;
    case BatchCommand::ScanBlock: return b.scanBlock;
    case BatchCommand::Restore: return b.restore;
    case BatchCommand::Erase: return b.erase;
  }
  return {};
}

int BatchRun::SecondPass() {
  // Everything the workers share is settled before the first one starts:
  // the serial numbers, which the families' files already keep.
  std::vector<std::pair<size_t, ConsoleBody>> toStart;
  for (size_t i = 0; i < g_deviceList.size(); ++i) {
    DeviceRecord& record = *g_deviceList[i];
    if (!UsableDisk(record)) continue;
    ConsoleBody body = Body();
    if (!body) continue;
    if (command_ == BatchCommand::Start) AssignNextSerialNumber(record);
    rows_.At(i).status = command_ == BatchCommand::LedTest ? "LED Testing" : "Start";
    rows_.Changed(static_cast<int>(i));
    toStart.emplace_back(i, std::move(body));
  }
  if (toStart.empty()) {
    g_startedCount = 0;
    return 0;
  }
  for (auto& [row, body] : toStart) {
    DeviceRecord* record = g_deviceList[row].get();
    auto slot = std::make_shared<WorkerSlot>();
    workerSlots_[row] = slot;
    workers_[row] = LaunchWorker(
        [body = std::move(body), slot, send = links_.sendStatus](DeviceRecord& r) {
          // The disk's status indicator is told from here, never from the
          // window's thread: the job's start, then its result, which a
          // failure of that last command leaves as it is.
          const bool tells = TakesStatusCommand(r) && send;
          if (tells) send(STATUS_JOB_STARTS, 0, r);
          body(r);
          if (const std::optional<uint8_t> result = ResultStatusOf(r); tells && result) {
            const uint32_t errors = r.Errors();
            send(STATUS_SHOW, *result, r);
            r.errorFlags = errors;
          }
          std::unique_ptr<DeviceRecord> orphan;
          std::lock_guard lock(slot->mutex);
          slot->ended = true;
          orphan = std::move(slot->orphan);
        },
        *record);
  }
  g_startedCount = static_cast<int>(toStart.size());
  running_ = true;

  if (command_ == BatchCommand::Start) g_runMarker = kStartRunMarker;
  g_busy = 1;
  g_running = 1;
  // Erase and Restore show every disk's bad-block totals and ask for the
  // disks to be removed, however fast the disks finish.
  if (command_ == BatchCommand::Erase || command_ == BatchCommand::Restore) g_lastStepMarker = kRemoveDevicesMarker;
  if (command_ == BatchCommand::Start || command_ == BatchCommand::ScanBlock) g_startTimeText = LocalTimeText();
  ui_.SetProgressTimer(false);
  ui_.SetProgressTimer(true);
  return g_startedCount;
}

bool BatchRun::WorkerEnded(size_t row) const {
  if (row >= workerSlots_.size() || !workerSlots_[row]) return true;
  std::lock_guard lock(workerSlots_[row]->mutex);
  return workerSlots_[row]->ended;
}

void BatchRun::JoinWorker(size_t row) {
  if (row < workers_.size() && workers_[row].joinable()) workers_[row].join();
}

bool BatchRun::AnyWorker() const {
  for (const std::thread& worker : workers_)
    if (worker.joinable()) return true;
  return false;
}

bool BatchRun::EndWorkersWithinStopWait(std::chrono::steady_clock::time_point deadline) {
  auto ended = [](WorkerSlot& slot) {
    std::lock_guard lock(slot.mutex);
    return slot.ended;
  };
  bool allEnded = true;
  for (size_t row = 0; row < workers_.size(); ++row) {
    if (!workers_[row].joinable()) continue;
    WorkerSlot& slot = *workerSlots_[row];
    while (!ended(slot) && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    bool handedOver = false;
    {
      std::lock_guard lock(slot.mutex);
      // Not ended: the record goes with its worker, which frees it at its
      // end; the lists must not free it under it.
      handedOver = !slot.ended;
      if (handedOver && row < g_deviceList.size()) slot.orphan = std::move(g_deviceList[row]);
    }
    if (!handedOver) {
      workers_[row].join();
      continue;
    }
    workers_[row].detach();
    ++g_workersLeftAtShutdown;
    allEnded = false;
  }
  return allEnded;
}

}  // namespace trevik
