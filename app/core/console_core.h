#pragma once
// The production console without its window: the commands on the port
// records and rows, the identification of the ports and the device-change
// rescan, and the batch commands, each one a BatchRun from its first pass
// to its last result. The window renders the rows and forwards commands,
// ticks and device changes, all on one thread.
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/core/batch_run.h"
#include "app/core/console_links.h"
#include "app/core/console_ui.h"
#include "app/core/device_checks.h"
#include "app/core/port_identifier.h"
#include "app/core/port_rows.h"
#include "app/core/rescan_requests.h"
#include "app/core/row_view.h"
#include "app/core/run_control.h"
#include "app/core/serial_numbers.h"

namespace trevik {

class ConsoleCore {
 public:
  ConsoleCore(ConsoleUi& ui, ConsoleLinks links);
  // Stops and joins running workers before the records are freed.
  ~ConsoleCore();
  ConsoleCore(const ConsoleCore&) = delete;
  ConsoleCore& operator=(const ConsoleCore&) = delete;

  // Creation: rows by the view settings, the library bound, one record pair
  // per row and the first identification.
  void InitialUpdate();

  // A device-change notification, from any thread: true when the caller
  // must queue a call of OnDeviceChange to the window's thread (none is
  // queued); otherwise the queued call handles this notification too.
  bool NoteDeviceChange() { return rescanRequests_.Note(); }
  // Device change: one rescan of the ports for every notification noted
  // since the last call (a call without a noted one stands for one), when
  // no batch is being prepared, runs or waits for its results, no port is
  // being identified and no command's question or settings sheet is open;
  // otherwise one rescan afterwards stands for every notification held back.
  void OnDeviceChange();
  void OnEnumeratePorts();
  void OnRefresh();
  void OnEject();

  // The batch commands.
  void OnStart() { RunBatch(BatchCommand::Start); }
  void OnRestore() { RunBatch(BatchCommand::Restore); }
  void OnErase() { RunBatch(BatchCommand::Erase); }
  void OnLedTest() { RunBatch(BatchCommand::LedTest); }
  void OnQuickTest() { RunBatch(BatchCommand::QuickTest); }
  void OnScanBlock() { RunBatch(BatchCommand::ScanBlock); }
  void RunBatch(BatchCommand command);
  void OnStopRunning();
  void OnSetting();

  // One tick of the progress timer.
  void OnProgressTimer();

  // View options.
  void SetMaxDevices(uint8_t code);
  void SetColumnShown(int column, bool shown);
  // Refills column 1 after a text-size change (a refresh while idle).
  void OnTextSize();

  // Shutdown: ends the identifications under way, sets the stop flag and
  // waits for every identification and worker, at most the stop wait in
  // all; then frees both lists and unbinds the library. A thread still in a
  // command after the wait is left running with its record, which it frees
  // when it ends, and the library stays bound (g_workersLeftAtShutdown and
  // g_identificationsLeftAtShutdown count them).
  void Shutdown();
  void SetWorkerStopWait(uint32_t milliseconds) { workerStopWaitMs_ = milliseconds; }

  // The row display of one disk outside a job (also runs its checks).
  void ShowDeviceRow(DeviceRecord& record) { rows_.ShowDeviceRow(record); }

  int RowCount() const { return rows_.Count(); }
  const RowView& Row(int row) const { return rows_.Row(row); }
  const ColumnLayout& Columns() const { return rows_.Columns(); }
  // "Log.txt" goes to this folder; the current folder by default.
  void SetLogFolder(std::string folder) { logFolder_ = std::move(folder); }
  // Whether the last "Start" batch's "Log.txt" could not be written (the
  // operator was told why).
  bool LogFailed() const { return logFailed_; }
  // True when a device change waits for the batch or an identification to
  // end.
  bool RescanPending() const { return pendingNotifications_ != 0; }
  // True while ports are being identified (creation, a rescan, Refresh,
  // Enumerate Ports or a batch command's first pass). Commands that touch
  // the records meanwhile wait for its end and then run in the order given;
  // a batch command that is being prepared or already waits is not kept a
  // second time. "Stop Running" acts at once and drops them.
  bool Identifying() const { return round_ != nullptr; }
  // Window thread: applies the identifications finished so far (the
  // threads ask for it through ConsoleUi::Post).
  void CollectIdentified();
  // True while a batch command is preparing (identifying, checking,
  // asking) or its workers have not all reported.
  bool Busy() const { return (batch_ && batch_->Preparing()) || RefusedAsRunning(); }

 private:
  void MakeRows(int count);
  // One record pair per row, each plugged port identified.
  void MakeRecords();
  void ClearRecordLists();
  // The batch command once its question, if any, was answered: the first
  // pass's identification, then BatchRun::Launch.
  void PrepareBatch(BatchCommand command);
  void HandleDeviceChange(uint32_t notifications);
  void Rescan(uint32_t notifications);
  // Steps 4.6 and 4.7 of the rescan for one row; `kept` is K, `result` the
  // result the row showed when its disk is the same.
  void FinishRescanRow(size_t row, uint32_t kept, const std::optional<ShownResult>& result = std::nullopt);
  // One identification round over `rows`: on each port's thread `after`
  // follows the identification; `each` gets every row's fresh record and
  // findings on the window's thread, `done` (when given) runs after the last
  // one.
  using AfterIdentifyFn = std::function<void(size_t row, DeviceRecord& identified, PortFindings& findings)>;
  using IdentifiedFn =
      std::function<void(size_t row, std::unique_ptr<DeviceRecord> identified, PortFindings findings)>;
  void IdentifyRows(const std::vector<size_t>& rows, AfterIdentifyFn after, IdentifiedFn each,
                    std::function<void()> done = {});
  // What a row's status indicator is told after its identification, beside
  // the verdict: a run's result the row keeps and the status of a result it
  // shows again (a rescan of the same disk).
  struct TellPlan {
    uint32_t kept = 0;
    std::optional<uint8_t> shownResult;
  };
  // The work after identification on a port's thread: the Start pre-check
  // (when `measures` are given, the batch's), then the row's verdict told to
  // the disk; `plans` by row.
  AfterIdentifyFn TellAfterIdentify(std::vector<TellPlan> plans,
                                    std::shared_ptr<BatchMeasures> measures = nullptr) const;
  // The end of a walk over the records: held-back rescans and commands.
  void EndWalk();
  void CatchUp();
  // True (and the command kept for later) while ports are being identified.
  // A batch command is kept only when it is neither being prepared nor
  // waiting already.
  bool WaitsForIdentification(std::function<void()> command, std::optional<BatchCommand> batch = std::nullopt);
  // The end of the batch: its log, and what waited for it.
  void EndBatch();

  ConsoleUi& ui_;
  ConsoleLinks links_;
  PortRows rows_;
  // The batch from its command until its last result; none while idle.
  std::unique_ptr<BatchRun> batch_;
  uint32_t workerStopWaitMs_ = 5000;
  std::string logFolder_;
  bool logFailed_ = false;
  RescanRequests rescanRequests_;
  PortIdentifier identifier_;
  struct IdentifyRound {
    size_t outstanding = 0;
    IdentifiedFn each;
    std::function<void()> done;
  };
  std::unique_ptr<IdentifyRound> round_;      // the identification under way
  struct WaitingCommand {
    std::optional<BatchCommand> batch;  // set for a batch command
    std::function<void()> run;
  };
  std::deque<WaitingCommand> waiting_;  // commands given meanwhile
  bool collecting_ = false;
  bool catchingUp_ = false;
  uint32_t pendingNotifications_ = 0;  // held back for one rescan afterwards
  // Walks over the records in progress (an identification round counts as
  // one until its end); a device change waits for the last one to end.
  int walks_ = 0;
  friend class WalkScope;
};

// A walk over the records: a device change that arrives meanwhile (a
// message box lets events through) waits for the end of the outermost one,
// and so do the commands given while ports are identified.
class WalkScope {
 public:
  explicit WalkScope(ConsoleCore& core) : core_(core) { ++core_.walks_; }
  ~WalkScope() { core_.EndWalk(); }
  WalkScope(const WalkScope&) = delete;
  WalkScope& operator=(const WalkScope&) = delete;

 private:
  ConsoleCore& core_;
};

}  // namespace trevik
