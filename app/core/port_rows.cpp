#include "app/core/port_rows.h"

#include <cstdio>

#include "app/core/disk_verdict.h"
#include "app/core/record_texts.h"
#include "devlink/device_record.h"
#include "params/device_param_record.h"
#include "params/eep/param_families.h"

namespace trevik {
namespace {

constexpr uint32_t kDeviceCheckBits = 0x307;
// The row of a disk whose family's parameters were not read.
constexpr const char* kParametersNotRead = "Parameters Not Read";
// The row of a disk that replaced another until its identification ends.
constexpr const char* kBeingIdentified = "Identifying...";

FamilyCheckSettings CheckSettingsOf(const DeviceParamRecord& p) {
  return {p.SizeCheck, p.Chip, p.FileSystem, p.USBMode, p.OPMode, p.DiskType, p.AllDiskReadOnly, p.ControllerCheck};
}

}  // namespace

const ParamFamily* FamilyOfDisk(const DeviceRecord& r) { return ParamFamilyOf(RecordFamilyOf(r.chipCode)); }

std::string PortRowText(int port) {
  char text[32];
  std::snprintf(text, sizeof text, "[ Port%3d ]", port + 1);
  return text;
}

AllFamilyCheckSettings CurrentCheckSettings() {
  AllFamilyCheckSettings all;
  all[CHECK_426] = CheckSettingsOf(g_param426);
  all[CHECK_421] = CheckSettingsOf(g_param421);
  all[CHECK_427] = CheckSettingsOf(g_param427);
  all[CHECK_JQMUFD] = CheckSettingsOf(g_paramJQMUFD);
  return all;
}

void PortRows::Make(int count) {
  rows_.assign(count, RowView{});
  for (int i = 0; i < count; ++i) rows_[i].portText = PortRowText(i);
  results_.assign(count, std::nullopt);
  identifyErrors_.assign(count, 0);
}

void PortRows::TakeIdentified(size_t row, std::unique_ptr<DeviceRecord> identified) {
  identifyErrors_[row] = identified->Errors();
  g_deviceList[row] = std::move(identified);
}

void PortRows::WriteInfoColumns(DeviceRecord& r, RowView& row, bool identityOnly) {
  auto set = [&](int column, auto text) {
    if (columns_.IsShown(column)) row.columns[column] = text(r);
  };
  if (!identityOnly) {
    set(COL_OP_MODE, RowOperatingModeText);
    set(COL_FLASH_ID, RowFlashText);
    set(COL_WRITE_PROTECT, WriteProtectText);
  }
  set(COL_SERIAL_NUMBER, SerialText);
  set(COL_INQUIRY, InquiryText);
  set(COL_VID_PID, VidPidText);
  set(COL_CAPACITY, CapacityText);
}

void PortRows::ShowDeviceRow(DeviceRecord& record) {
  if (record.portIndex >= rows_.size()) return;
  const int rowIndex = record.portIndex;
  RowView& row = rows_[rowIndex];
  results_[rowIndex].reset();
  const std::string kept = (record.Errors() & ~0x7u) ? row.status : std::string();
  row.color = kNormalColor;
  row.status.clear();
  for (auto& column : row.columns) column.clear();
  if (record.Errors() & ~kDeviceCheckBits) {
    // A finished run's result survives a redisplay.
    row.color = kErrorColor;
    row.image = IMAGE_ERROR;
    row.status = kept;
  }
  if (!UsableDisk(record)) {
    row.image = IMAGE_NO_DISK;
    row.status.clear();
    // A disk whose INQUIRY failed is there all the same, and no batch takes
    // it: its row says so while the others run.
    if (InquiryFailed(record)) ShowFailedCommand(record, record.Errors());
    Changed(rowIndex);
    return;
  }
  // The row shows what the port's thread told the disk: a status command
  // that failed there is in the identification's error word.
  const DiskJudgement judged = JudgeDisk(record, identifyErrors_[rowIndex], CurrentCheckSettings(), true);
  switch (judged.verdict) {
    case DiskVerdict::FailedCommand:
      // What identification did not read is not judged: the row shows that
      // failure and no check of the rest.
      ShowFailedCommand(record, identifyErrors_[rowIndex]);
      break;
    case DiskVerdict::Ready:
      row.image = IMAGE_READY;
      row.status = "Ready";
      break;
    case DiskVerdict::CheckError:
      row.color = kErrorColor;
      row.image = IMAGE_ERROR;
      row.status = judged.checks.codeText;
      break;
    default: break;
  }
  WriteInfoColumns(record, row, false);
  Changed(rowIndex);
}

void PortRows::ShowKeptResult(size_t row, const std::optional<ShownResult>& result) {
  RowView& shown = rows_[row];
  if (!result || shown.image != IMAGE_READY) return;
  shown.status = result->status;
  shown.image = result->image;
  shown.color = result->color;
  results_[row] = result;
  Changed(static_cast<int>(row));
}

std::string PortRows::DidNotAnswer(size_t row) const {
  return PortRowText(static_cast<int>(row)) + " did not answer (pulled, or a command failed): " + rows_[row].status;
}

void PortRows::ShowNewDisk(size_t row, bool identifying) {
  RowView& shown = rows_[row];
  shown.status = identifying ? kBeingIdentified : "";
  shown.image = IMAGE_NO_DISK;
  shown.color = kNormalColor;
  for (auto& column : shown.columns) column.clear();
  results_[row].reset();
  Changed(static_cast<int>(row));
}

void PortRows::ShowFailedCommand(DeviceRecord& record, uint32_t errors) {
  RowView& row = rows_[record.portIndex];
  row.color = kErrorColor;
  row.image = IMAGE_ERROR;
  row.status = FormatErrorCodes(record, errors);
  Changed(record.portIndex);
}

void PortRows::ShowUnreadParameters(DeviceRecord& record) {
  RowView& row = rows_[record.portIndex];
  row.color = kErrorColor;
  row.image = IMAGE_ERROR;
  row.status = row.status.rfind("Code:", 0) == 0 ? row.status + kParametersNotRead : std::string(kParametersNotRead);
  Changed(record.portIndex);
}

}  // namespace trevik
