// The identification of the ports, each on a thread of its own where the
// window runs an event loop, with the verdict told to each disk from its
// port's thread; and the device-change rescan built on it.
#include "app/core/console_core.h"

#include "app/core/disk_verdict.h"
#include "app/core/port_paths.h"
#include "devlink/commands/device_commands.h"
#include "devlink/device_record.h"
#include "devlink/spin_lock.h"
#include "params/eep/param_families.h"

namespace trevik {
namespace {

constexpr uint32_t kDeviceCheckBits = 0x307;

// On the thread of a port once its disk is identified: the verdict its row
// will show, told to the disk's status indicator. The verdict is judged on
// the record with what the window adds to it (`added`: a run's result the
// row keeps, the Start pre-check's bits), which it gets back as it was.
void TellVerdict(DeviceRecord& record, uint32_t added, const std::optional<uint8_t>& shownResult, bool unread,
                 const AllFamilyCheckSettings& settings, const std::function<int(uint8_t, uint8_t, DeviceRecord&)>& send) {
  if (!UsableDisk(record) || !TakesStatusCommand(record) || !send) return;
  const uint32_t identified = record.Errors();
  record.errorFlags = identified | added;
  std::optional<uint8_t> value = StatusValueOf(JudgeDisk(record, identified, settings, false).verdict);
  record.errorFlags = identified;
  if (unread) value = STATUS_CHECK_ERROR;
  // The same disk still ready: it is told the result its row shows again.
  if (value == STATUS_READY_OR_PASSED && shownResult) value = shownResult;
  if (value) send(STATUS_SHOW, *value, record);
}

}  // namespace

ConsoleCore::AfterIdentifyFn ConsoleCore::TellAfterIdentify(std::vector<TellPlan> plans,
                                                             std::shared_ptr<BatchMeasures> measures) const {
  const bool startPass = measures != nullptr;
  return [plans = std::move(plans), measures = std::move(measures), startPass, settings = CurrentCheckSettings(),
          preCheck = links_.preCheck, send = links_.sendStatus](size_t row, DeviceRecord& record,
                                                                PortFindings& findings) {
    // Plans and sources are not measured against a disk that was not read
    // whole. The window adds the bits to the record it takes.
    if (startPass && preCheck && !(record.Errors() & DEVERR_COMMAND)) {
      const uint32_t before = record.Errors();
      findings.preCheckLines = preCheck(record, *measures, findings.sizes);
      findings.preCheckErrors = record.Errors() & ~before;
      record.errorFlags = before;
    }
    const ParamFamily* family = FamilyOfDisk(record);
    const bool unread = startPass && family && family->useDefaults;
    const TellPlan& plan = plans[row];
    TellVerdict(record, plan.kept | findings.preCheckErrors, plan.shownResult, unread, settings, send);
  };
}

void ConsoleCore::IdentifyRows(const std::vector<size_t>& rows, AfterIdentifyFn after, IdentifiedFn each,
                               std::function<void()> done) {
  ++walks_;
  round_ = std::make_unique<IdentifyRound>();
  round_->outstanding = rows.size();
  round_->each = std::move(each);
  round_->done = std::move(done);
  ui_.IdentifyingChanged(true);
  // Identification and the commands after it, on the port's thread.
  auto workOf = [identify = links_.identify, cancel = links_.identifyCancel, after](size_t row) {
    return [identify, cancel, after, row](DeviceRecord& record, PortFindings& findings) {
      if (identify) identify(record);
      // A closing window tells no disk anything more.
      if (after && !(cancel && cancel->load())) after(row, record, findings);
    };
  };
  if (!ui_.RunsEventLoop()) {
    // No window to keep answering: identify here, port after port.
    IdentifyRound* round = round_.get();
    for (size_t row : rows) {
      auto identified = std::make_unique<DeviceRecord>();
      identified->Clear(g_deviceList[row]->portIndex);
      PortFindings findings;
      workOf(row)(*identified, findings);
      --round->outstanding;
      round->each(row, std::move(identified), std::move(findings));
    }
    CollectIdentified();
    return;
  }
  for (size_t row : rows)
    identifier_.Launch(row, g_deviceList[row]->portIndex, workOf(row),
                       [this] { ui_.Post([this] { CollectIdentified(); }); });
  if (rows.empty()) CollectIdentified();
}

void ConsoleCore::CollectIdentified() {
  // A message box of a row display lets the next results in: they are
  // applied by the loop that is already running, one after the other.
  if (collecting_ || !round_) return;
  collecting_ = true;
  while (round_->outstanding) {
    std::optional<PortIdentifier::Result> result = identifier_.Take();
    if (!result) break;
    --round_->outstanding;
    round_->each(result->row, std::move(result->record), std::move(result->findings));
  }
  collecting_ = false;
  if (round_->outstanding) return;
  std::function<void()> done = std::move(round_->done);
  round_.reset();
  ui_.IdentifyingChanged(false);
  if (done) done();
  EndWalk();
}

void ConsoleCore::OnDeviceChange() { HandleDeviceChange(rescanRequests_.Take()); }

void ConsoleCore::HandleDeviceChange(uint32_t notifications) {
  CSpinLockGuard guard(&g_deviceLock);
  // Records belong to their workers from the batch's preparation until
  // every result is shown; the rescan waits for the end of the batch, and
  // for the end of a walk or identification under way. It then stands for
  // every notification held back.
  if (Busy() || walks_ > 0) {
    pendingNotifications_ = notifications > UINT32_MAX - pendingNotifications_ ? UINT32_MAX
                                                                                : pendingNotifications_ + notifications;
    return;
  }
  Rescan(notifications);
}

void ConsoleCore::Rescan(uint32_t notifications) {
  WalkScope walk(*this);
  ClearRunCounters();
  RefreshLibrary();
  // Every record at once; a disk to identify gets its fresh record and its
  // row when its identification ends.
  std::vector<size_t> toIdentify;
  std::vector<uint32_t> kept(g_deviceList.size(), 0);
  std::vector<std::optional<ShownResult>> results(g_deviceList.size());
  std::vector<TellPlan> plans(g_deviceList.size());
  for (size_t i = 0; i < g_deviceList.size(); ++i) {
    DeviceRecord& record = *g_deviceList[i];
    PortRecord& port = *g_portList[i];
    // K: a run's result, not what the last identification set.
    const uint32_t own = record.Errors() & ~rows_.IdentifyErrors(i);
    kept[i] = (own & ~0x7u) ? own : 0;
    record.errorFlags = kept[i] | rows_.IdentifyErrors(i);
    record.SetPhase(PHASE_NONE, 0);
    record.runState = RUN_BUSY;
    const char* path = PortPath(record.portIndex);
    if (!path || !*path) {
      record.Clear(static_cast<uint8_t>(i));
      port.devicePath[0] = '\0';
      rows_.IdentifyErrors(i) = 0;
      FinishRescanRow(i, 0);
      continue;
    }
    // A new path is only remembered; the disk is identified when a later
    // notification reports the same path again. A rescan that stands for
    // several notifications has that later one among them; the disk is a
    // new one then, and the previous disk's result is not its own.
    const bool same = SamePath(port, path);
    const bool identify = notifications > 1 || same;
    if (identify && same) results[i] = rows_.Result(i);
    StorePath(port, path);
    if (!same) {
      // Nothing of the previous disk is shown or kept for the new one: its
      // row says it is being identified until its own verdict comes, and
      // stays empty while its path is only remembered.
      kept[i] = 0;
      record.errorFlags = rows_.IdentifyErrors(i);
      rows_.ShowNewDisk(i, identify);
    }
    if (identify) {
      toIdentify.push_back(i);
      plans[i] = {kept[i], results[i] ? std::optional<uint8_t>(results[i]->statusValue) : std::nullopt};
    }
  }
  IdentifyRows(toIdentify, TellAfterIdentify(std::move(plans)),
               [this, kept = std::move(kept), results = std::move(results)](
                   size_t row, std::unique_ptr<DeviceRecord> identified, PortFindings) {
                 CSpinLockGuard guard(&g_deviceLock);
                 rows_.TakeIdentified(row, std::move(identified));
                 FinishRescanRow(row, kept[row], results[row]);
               });
}

void ConsoleCore::FinishRescanRow(size_t row, uint32_t kept, const std::optional<ShownResult>& result) {
  DeviceRecord& record = *g_deviceList[row];
  // What the identification set stands beside a run's result: keeping
  // only the result made a disk that never became ready read "Ready".
  // A disk whose INQUIRY failed keeps that failure, which its row shows.
  if (UsableDisk(record)) record.errorFlags = kept | rows_.IdentifyErrors(row);
  else if (record.Errors() & ~kDeviceCheckBits) record.errorFlags = InquiryFailed(record) ? uint32_t{DEVERR_COMMAND} : 0u;
  rows_.ShowDeviceRow(record);
  // The same disk, still ready: the operator still sees how its run ended.
  rows_.ShowKeptResult(row, result);
}

}  // namespace trevik
