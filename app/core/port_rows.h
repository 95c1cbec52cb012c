#pragma once
// The rows of the device list and what each one shows outside a job: the
// row display of a disk (its checks included), the rows of a disk that
// failed a command, is being identified or belongs to a family whose
// parameters were not read, and what a finished run left in a row.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/core/console_ui.h"
#include "app/core/device_checks.h"
#include "app/core/row_view.h"
#include "app/core/run_control.h"

namespace trevik {

// A disk of a family that batch commands take.
inline bool UsableDisk(const DeviceRecord& r) { return r.chipCode >= 0x10; }

struct ParamFamily;
// The parameter family of a disk; null for a disk of none.
const ParamFamily* FamilyOfDisk(const DeviceRecord& r);

// The family settings the device checks read, from the four parameter
// records.
AllFamilyCheckSettings CurrentCheckSettings();

// What a finished run left in a row without an error bit ("OK", a
// bad-block total, "Not Complete"): kept through a rescan that finds the
// same disk ready, as the error bits keep a failed row's result.
struct ShownResult {
  std::string status;
  int image = 0;
  uint32_t color = 0;
  uint8_t statusValue = 0;  // what the disk's status indicator was told
};

class PortRows {
 public:
  explicit PortRows(ConsoleUi& ui) : ui_(ui) {}

  // `count` empty rows "[ Port%3d ]".
  void Make(int count);
  int Count() const { return static_cast<int>(rows_.size()); }
  const RowView& Row(int row) const { return rows_[row]; }
  RowView& At(size_t row) { return rows_[row]; }
  const ColumnLayout& Columns() const { return columns_; }
  ColumnLayout& Columns() { return columns_; }
  void Changed(int row) { ui_.RowChanged(row); }

  // The row display of one disk outside a job (also runs its checks).
  void ShowDeviceRow(DeviceRecord& record);
  // The row of a disk that failed a command while being identified or told
  // its state: the codes of `errors`, and no more.
  void ShowFailedCommand(DeviceRecord& record, uint32_t errors);
  // The row of a port whose disk changed, until the new disk's verdict:
  // being identified, or empty while its path is only remembered.
  void ShowNewDisk(size_t row, bool identifying);
  // Start: the row of a disk whose family's parameters were not read.
  void ShowUnreadParameters(DeviceRecord& record);
  // The same disk found ready again: its row shows again how its run ended.
  void ShowKeptResult(size_t row, const std::optional<ShownResult>& result);
  // The information columns that are shown; only the disk's identity with
  // `identityOnly`.
  void WriteInfoColumns(DeviceRecord& record, RowView& row, bool identityOnly);
  // The line naming a disk that did not answer, with what its row shows.
  std::string DidNotAnswer(size_t row) const;

  // What a finished run left in the row, until the row is shown anew.
  std::optional<ShownResult>& Result(size_t row) { return results_[row]; }
  // What the row's last identification set in its error word; a rescan
  // replaces it with what the new one sets and keeps only the rest.
  uint32_t& IdentifyErrors(size_t row) { return identifyErrors_[row]; }
  void ForgetIdentifications() { std::fill(identifyErrors_.begin(), identifyErrors_.end(), 0); }
  // Puts a fresh identification in the place of the row's record.
  void TakeIdentified(size_t row, std::unique_ptr<DeviceRecord> identified);

 private:
  ConsoleUi& ui_;
  std::vector<RowView> rows_;
  std::vector<std::optional<ShownResult>> results_;
  std::vector<uint32_t> identifyErrors_;
  ColumnLayout columns_;
};

}  // namespace trevik
