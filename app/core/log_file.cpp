/*
 * Builds and writes the "Log.txt" report: a heading with the start and end times, then one section
 * per port made from its record's texts. BuildLogText formats each section separately so that it
 * can leave out a section that would push the report past 64 KB. WriteLogFile hands the whole text
 * to an atomic write and reports any failure through the message sink.
 */
#include "app/core/log_file.h"

#include <ctime>

#include "shared/platform/atomic_file.h"
#include "app/core/disk_verdict.h"
#include "app/core/record_texts.h"
#include "devlink/device_record.h"
#include "shared/platform/message_sink.h"

namespace trevik {
namespace {

constexpr size_t kMaxLogBytes = 65536;
const std::string kCrLf = "\r\n";

}  // namespace

void FormatLogPort(const LogPort& port, std::string& report) {
  const DeviceRecord& r = *port.record;
  report += std::string(55, '-') + kCrLf;
  const std::string index = std::to_string(r.portIndex);
  // A disk whose INQUIRY failed is there: its entry says what its row says.
  if (r.chipCode == 0 && !InquiryFailed(r)) {
    report += "Port " + index + " : no device" + kCrLf;
    return;
  }
  report += "Port " + index + " : Connect" + kCrLf;
  // An error wins over Not Complete: a port with both shows its error codes.
  if (r.Errors() != 0) report += "status : " + FormatErrorCodes(r) + kCrLf;
  else if (port.notComplete) report += "status : Not Complete" + kCrLf;
  else report += "status : OK" + kCrLf;
  report += "Capacity : " + CapacityText(r) + kCrLf;
  report += "VID/PID : " + VidPidText(r) + kCrLf;
  report += "Inquiry : " + InquiryText(r) + kCrLf;
  report += "Serial Number : " + SerialText(r) + kCrLf;
  report += "Flash ID : " + LogFlashText(r) + kCrLf;
  report += "Operating Mode : " + LogOperatingModeText(r) + kCrLf;
  report += "Total Bad Blocks : " + std::to_string(static_cast<int>(r.totalBadBlocks)) + kCrLf;
}

std::string BuildLogText(const std::vector<LogPort>& ports, const std::string& startTime,
                         const std::string& endTime) {
  std::string report = "Unit Test Result" + kCrLf + std::string(55, '=') + kCrLf;
  report += "Start Time : " + startTime + kCrLf;
  report += "End Time : " + endTime + kCrLf;
  for (const LogPort& port : ports) {
    std::string section;
    FormatLogPort(port, section);
    // The loop stops at the first section that does not fit, so any later sections are left out
    // too, even smaller ones.
    if (report.size() + section.size() > kMaxLogBytes) break;
    report += section;
  }
  return report;
}

int WriteLogFile(const std::string& folder, const std::vector<LogPort>& ports, const std::string& startTime,
                 const std::string& endTime) {
  // An empty folder would make the path "/Log.txt" at the file system root, so no file is written.
  if (folder.empty()) {
    ShowMessage("Log.txt was not written: the current folder is unknown !!!");
    return 0;
  }
  const std::string path = folder + "/Log.txt";
  const WriteFileResult result = WriteFileAtomically(path, BuildLogText(ports, startTime, endTime));
  if (result.kind == WriteFileResult::kOk) return 1;
  ShowMessage("Log.txt was not written: " + path + ": " + WriteFailureReason(result) + " !!!");
  return 0;
}

std::string LocalTimeText() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  // localtime_r fills this local tm rather than a shared static one.
  localtime_r(&now, &local);
  char text[64];
  std::strftime(text, sizeof text, "%H:%M:%S", &local);
  return text;
}

}  // namespace trevik
