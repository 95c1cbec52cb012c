#pragma once
// One batch command from its first pass to its last result: the disks
// identified again and checked in list order, the serial numbers of a
// Start, the workers of the second pass, the tick that shows each disk's
// progress and result, and the end with "Log.txt" of a Start. Everything a
// batch knows lives here, from the preparation to the end; the run-control
// flags the window and the other commands read are set from here.
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/core/console_links.h"
#include "app/core/console_ui.h"
#include "app/core/port_identifier.h"
#include "app/core/port_rows.h"

namespace trevik {

// `message` with every line of `lines` below it.
std::string WithLines(std::string message, const std::vector<std::string>& lines);

class BatchRun {
 public:
  BatchRun(BatchCommand command, ConsoleUi& ui, PortRows& rows, const ConsoleLinks& links);
  // Joins the workers still running (the stop flag is the caller's).
  ~BatchRun();
  BatchRun(const BatchRun&) = delete;
  BatchRun& operator=(const BatchRun&) = delete;

  BatchCommand Command() const { return command_; }
  // From the batch command until its disks are started or it is refused.
  bool Preparing() const { return preparing_; }
  // Workers were started and not all their results are shown.
  bool Running() const { return running_; }

  // The first pass: a disk identified again, with what its port's thread
  // found (the Start pre-check's bits and lines).
  void Identified(size_t row, std::unique_ptr<DeviceRecord> record, PortFindings findings);
  // Once every disk of the first pass is back: checks them in list order,
  // asks the restore mode, gives out a Start's serial numbers and starts
  // the workers. True when any worker was started.
  bool Launch();

  // One tick of the progress timer: the phase of every running disk, the
  // result of every finished one. True when every started disk has shown
  // its result; End follows.
  bool Tick();
  // The end of the batch: timer and run flags, "Log.txt" of a Start into
  // `logFolder` (`logFailed` tells whether it could not be written), the
  // removal request of Erase and Restore.
  void End(const std::string& logFolder, bool& logFailed);

  // Shutdown: whether any worker thread was started and not joined.
  bool AnyWorker() const;
  // Stop flag set: joins the workers that end by `deadline` and leaves the
  // others running with their records. False when any is left.
  bool EndWorkersWithinStopWait(std::chrono::steady_clock::time_point deadline);

 private:
  // A disk of the first pass, identified again with its findings.
  struct FirstPassDisk {
    std::unique_ptr<DeviceRecord> record;
    PortFindings findings;
  };
  // What a worker's thread and the batch share: whether its body returned,
  // and the record the shutdown handed over because it had not.
  struct WorkerSlot {
    std::mutex mutex;
    bool ended = false;                    // guarded by mutex
    std::unique_ptr<DeviceRecord> orphan;  // guarded by mutex; freed by the thread
  };

  // The checks of the first pass on the freshly identified records; the
  // operator is told of a failed one only with `tell`. A disk whose INQUIRY
  // failed at its plug and fails again is left out and named.
  bool FirstPass(bool& restoreAsks, bool tell);
  // Starts the workers; their count.
  int SecondPass();
  void ShowDeviceResult(int row, DeviceRecord& record);
  // True when the row's worker has returned (or it has none).
  bool WorkerEnded(size_t row) const;
  void JoinWorker(size_t row);
  ConsoleBody Body() const;

  const BatchCommand command_;
  ConsoleUi& ui_;
  PortRows& rows_;
  const ConsoleLinks& links_;
  bool preparing_ = true;
  bool running_ = false;
  std::vector<FirstPassDisk> identified_;  // by row; empty where no disk was identified
  std::vector<std::string> leftOut_;       // the disks the batch runs without
  std::vector<std::thread> workers_;       // by row
  std::vector<std::shared_ptr<WorkerSlot>> workerSlots_;  // by row
  std::vector<bool> notComplete_;          // stopped without an error, for the log
  std::vector<std::string> planRefusals_;  // "[ Port  1 ] Code:...: what did not fit", told at the end
};

}  // namespace trevik
