#pragma once
// What a disk's row shows outside a job, judged from its record: one rule
// for the window, which draws the row, and for the thread of the port,
// which tells the disk's status indicator the same verdict.
#include <cstdint>
#include <optional>

#include "app/core/device_checks.h"

namespace trevik {

struct DeviceRecord;

enum class DiskVerdict {
  NoDisk,         // no disk of a family: nothing shown, nothing told
  FailedCommand,  // identification ended at a failed command: its codes
  Ready,          // passed the checks: "Ready"
  CheckError,     // failed a check: its code text
  Unchanged,      // a run's result stays as the row shows it
};

struct DiskJudgement {
  DiskVerdict verdict = DiskVerdict::NoDisk;
  DeviceCheckResult checks;
};

// Judges a disk whose record holds `record`'s error word and whose last
// identification set `identifyErrors`; runs the device checks (adding their
// bits to the record) unless that identification ended at a failed command.
// Only the window tells the operator what a check shows (`tellOperator`).
DiskJudgement JudgeDisk(DeviceRecord& record, uint32_t identifyErrors, const AllFamilyCheckSettings& settings,
                        bool tellOperator);

// The status-indicator value of a verdict; none for a row that tells nothing.
std::optional<uint8_t> StatusValueOf(DiskVerdict verdict);

// No INQUIRY answer: the disk is there, but of no family (a disk of no
// family that answered it has no info copy to look for).
bool InquiryFailed(const DeviceRecord& record);

// Whether a disk takes the status-indicator command at all: a QD426 disk and
// a port without a disk never get it.
bool TakesStatusCommand(const DeviceRecord& record);

}  // namespace trevik
