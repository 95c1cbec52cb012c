#pragma once
// The production console without its window: the port records and rows,
// enumeration and the device-change rescan, the batch commands with their
// checks and worker launch, the 1000 ms progress tick with the result of
// every disk, and "Log.txt". The window renders the rows and forwards
// commands, ticks and device changes, all on one thread.
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "app/core/console_links.h"
#include "app/core/device_checks.h"
#include "app/core/port_identifier.h"
#include "app/core/rescan_requests.h"
#include "app/core/row_view.h"
#include "app/core/run_control.h"
#include "shared/platform/clock.h"

namespace trevik {

// What the core asks of its window.
class ConsoleUi {
 public:
  virtual ~ConsoleUi() = default;
  virtual void RowChanged(int row) = 0;
  // Rows were inserted or deleted (the maximum number of devices changed).
  virtual void RowsRebuilt() = 0;
  // Starts (true) or kills (false) the 1000 ms progress timer.
  virtual void SetProgressTimer(bool running) = 0;
  // OK / Cancel question; true on OK.
  virtual bool Confirm(std::string_view question) = 0;
  // The restore-mode dialog; true on OK (it leaves its choice in
  // g_restoreMode).
  virtual bool RunRestoreMode() = 0;
  // The device-family chooser of "Setting".
  virtual void RunSetting() {}
  // Ports began (true) or ended (false) being identified; commands given
  // meanwhile wait for the end.
  virtual void IdentifyingChanged(bool identifying) { (void)identifying; }
  // The device-control library was bound and no port is identified yet:
  // from here on every device-change notification reaches the core.
  virtual void LibraryBound() {}
  // True when the window runs an event loop: the ports are then identified
  // on threads of their own and each result comes back through Post, so a
  // disk that never becomes ready holds no key, paint or timer. Without one
  // (the headless runs) identification runs on the caller's thread.
  virtual bool RunsEventLoop() const { return false; }
  // Runs `task` on the window's thread soon; called from any thread.
  virtual void Post(std::function<void()> task) { (void)task; }
  // Runs `task` on the window's thread once `milliseconds` have passed,
  // the window answering meanwhile; without an event loop it waits here.
  virtual void PostAfter(uint32_t milliseconds, std::function<void()> task) {
    SleepMs(milliseconds);
    task();
  }
};

enum class BatchCommand { Start, Restore, Erase, LedTest, QuickTest, ScanBlock };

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
  void ShowDeviceRow(DeviceRecord& record);

  int RowCount() const { return static_cast<int>(rows_.size()); }
  const RowView& Row(int row) const { return rows_[row]; }
  const ColumnLayout& Columns() const { return columns_; }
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
  bool Busy() const { return preparing_.has_value() || RefusedAsRunning(); }

 private:
  void MakeRows(int count);
  // One record pair per row, each plugged port identified.
  void MakeRecords();
  void PrepareBatch(BatchCommand command);
  void ClearRecordLists();
  void HandleDeviceChange(uint32_t notifications);
  void Rescan(uint32_t notifications);
  // What a finished run left in a row without an error bit ("OK", a
  // bad-block total, "Not Complete"): kept through a rescan that finds the
  // same disk ready, as the error bits keep a failed row's result.
  struct ShownResult {
    std::string status;
    int image = 0;
    uint32_t color = 0;
    uint8_t statusValue = 0;  // what the disk's status indicator was told
  };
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
  // (`startPass`), then the row's verdict told to the disk; `plans` by row.
  AfterIdentifyFn TellAfterIdentify(std::vector<TellPlan> plans, bool startPass) const;
  // A disk of a batch's first pass, identified again with its findings.
  struct FirstPassDisk {
    std::unique_ptr<DeviceRecord> record;
    PortFindings findings;
  };
  // Puts a fresh identification in the place of the row's record.
  void TakeIdentified(size_t row, std::unique_ptr<DeviceRecord> identified);
  // The end of a walk over the records: held-back rescans and commands.
  void EndWalk();
  void CatchUp();
  // True (and the command kept for later) while ports are being identified.
  // A batch command is kept only when it is neither being prepared nor
  // waiting already.
  bool WaitsForIdentification(std::function<void()> command, std::optional<BatchCommand> batch = std::nullopt);
  // True when the row's worker has returned (or it has none).
  bool WorkerEnded(size_t row) const;
  void JoinWorker(size_t row);
  void JoinAllWorkers();
  // Stop flag set: joins the workers that end by `deadline` and leaves the
  // others running with their records. False when any is left.
  bool EndWorkersWithinStopWait(std::chrono::steady_clock::time_point deadline);
  // The checks of the first pass on the freshly identified records; the
  // operator is told of a failed one only with `tell`.
  // A disk whose INQUIRY failed at its plug and fails again is left out
  // and named in `leftOut`.
  bool FirstPass(BatchCommand command, bool& restoreAsks, std::vector<FirstPassDisk>& identified, bool tell,
                 std::vector<std::string>& leftOut);
  // The line naming a disk that did not answer, with what its row shows.
  std::string DidNotAnswer(size_t row) const;
  // The row of a disk that failed a command while being identified or told
  // its state: the codes of `errors`, and no more.
  void ShowFailedCommand(DeviceRecord& record, uint32_t errors);
  // The row of a port whose disk changed, until the new disk's verdict:
  // being identified, or empty while its path is only remembered.
  void ShowNewDisk(size_t row, bool identifying);
  // Start: the row of a disk whose family's parameters were not read.
  void ShowUnreadParameters(DeviceRecord& record);
  // Start, before any disk starts: checks that every family has serial
  // numbers left for its disks of this batch, then writes each started
  // family's file with the last number this batch gives out, so that a
  // failed write never lets a number be given twice. False, the operator
  // told why, when numbers are used up or a file cannot be written.
  bool ReserveSerialNumbers();
  int SecondPass(BatchCommand command);
  void ShowDeviceResult(int row, DeviceRecord& record);
  void EndBatch();
  void WriteLog();
  void WriteInfoColumns(DeviceRecord& record, RowView& row, bool identityOnly);
  void Changed(int row) { ui_.RowChanged(row); }
  ConsoleBody BodyFor(BatchCommand command) const;

  ConsoleUi& ui_;
  ConsoleLinks links_;
  std::vector<RowView> rows_;
  std::vector<std::thread> workers_;  // one slot per row
  // What a worker's thread and the core share: whether its body returned,
  // and the record the shutdown handed over because it had not.
  struct WorkerSlot {
    std::mutex mutex;
    bool ended = false;                    // guarded by mutex
    std::unique_ptr<DeviceRecord> orphan;  // guarded by mutex; freed by the thread
  };
  std::vector<std::shared_ptr<WorkerSlot>> workerSlots_;  // per row
  uint32_t workerStopWaitMs_ = 5000;
  std::vector<bool> notComplete_;     // stopped without an error, for the log
  std::vector<std::string> planRefusals_;  // "[ Port  1 ]: what did not fit", told at the batch's end
  std::vector<std::optional<ShownResult>> results_;  // per row, until the row is shown anew
  ColumnLayout columns_;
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
  // What each row's last identification set in its error word; a rescan
  // replaces it with what the new one sets and keeps only the rest.
  std::vector<uint32_t> identifyErrors_;
  bool collecting_ = false;
  bool catchingUp_ = false;
  std::optional<BatchCommand> preparing_;  // the batch command being prepared
  uint32_t pendingNotifications_ = 0;  // held back for one rescan afterwards
  bool batchActive_ = false;  // workers were started and not all reported
  // Walks over the records in progress (an identification round counts as
  // one until its end); a device change waits for the last one to end.
  int walks_ = 0;
  friend class WalkScope;
};

// The family settings the device checks read, from the four parameter
// records.
AllFamilyCheckSettings CurrentCheckSettings();

// The next serial number after `startSerial` (hexadecimal text, ended by a
// NUL, 0xCC or a blank) stepped by `interval` (1-99, else 1), as 14
// upper-case hexadecimal digits; nullopt when it needs more than 14 digits
// (the range is used up: numbers never repeat by wrapping).
std::optional<std::string> NextSerialNumber(const char (&startSerial)[14], uint8_t interval);

}  // namespace trevik
