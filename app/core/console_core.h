#pragma once
// The production console without its window: the port records and rows,
// enumeration and the device-change rescan, the batch commands with their
// checks and worker launch, the 1000 ms progress tick with the result of
// every disk, and "Log.txt". The window renders the rows and forwards
// commands, ticks and device changes, all on one thread.
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "app/core/console_links.h"
#include "app/core/device_checks.h"
#include "app/core/rescan_requests.h"
#include "app/core/row_view.h"
#include "app/core/run_control.h"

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
  // no batch is being prepared, runs or waits for its results; otherwise
  // rescans once after the batch.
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

  // Shutdown: sets the stop flag, joins every worker, then frees both lists
  // and unbinds the library.
  void Shutdown();

  // The row display of one disk outside a job (also runs its checks).
  void ShowDeviceRow(DeviceRecord& record);

  int RowCount() const { return static_cast<int>(rows_.size()); }
  const RowView& Row(int row) const { return rows_[row]; }
  const ColumnLayout& Columns() const { return columns_; }
  // "Log.txt" goes to this folder; the current folder by default.
  void SetLogFolder(std::string folder) { logFolder_ = std::move(folder); }
  // True when a device change waits for the batch to end.
  bool RescanPending() const { return rescanPending_; }
  // True while a batch command is preparing (identifying, checking,
  // asking) or its workers have not all reported.
  bool Busy() const { return preparing_ || RefusedAsRunning(); }

 private:
  void MakeRows(int count);
  void MakeRecords();
  void AppendRecords();
  void WalkRecords(const std::function<void()>& walk);
  void ClearRecordLists();
  void IdentifyPorts();
  void HandleDeviceChange(uint32_t notifications);
  void Rescan(uint32_t notifications);
  void JoinWorker(size_t row);
  void JoinAllWorkers();
  bool FirstPass(BatchCommand command, bool& restoreAsks);
  // Start: the row of a disk whose family's parameters were not read.
  void ShowUnreadParameters(DeviceRecord& record);
  // Start: whether every family has serial numbers left for its disks of
  // this batch; tells the operator when not.
  bool SerialNumbersLast();
  int SecondPass(BatchCommand command);
  void ShowDeviceResult(int row, DeviceRecord& record);
  void EndBatch();
  void WriteLog();
  // The status indicator's STATUS_SHOW with one of its values.
  void SendStatus(DeviceRecord& record, uint8_t value);
  void WriteInfoColumns(DeviceRecord& record, RowView& row, bool identityOnly);
  void Changed(int row) { ui_.RowChanged(row); }
  ConsoleBody BodyFor(BatchCommand command) const;

  ConsoleUi& ui_;
  ConsoleLinks links_;
  std::vector<RowView> rows_;
  std::vector<std::thread> workers_;  // one slot per row
  std::vector<bool> notComplete_;     // stopped without an error, for the log
  ColumnLayout columns_;
  std::string logFolder_;
  RescanRequests rescanRequests_;
  bool preparing_ = false;
  bool rescanPending_ = false;
  bool batchActive_ = false;  // workers were started and not all reported
  bool walking_ = false;      // a walk over the records is in progress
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
