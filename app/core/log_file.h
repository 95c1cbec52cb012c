#pragma once
// "Log.txt": the report of a "Start" batch, one section per port.
#include <string>
#include <vector>

namespace trevik {

struct DeviceRecord;

// One port's entry: its record and whether its worker ended on the stop flag
// without an error, which the log reports as the row does ("Not Complete").
struct LogPort {
  const DeviceRecord* record = nullptr;
  bool notComplete = false;
};

// The report's text, CR LF line ends, at most 64 KB (sections that do not
// fit are left out whole).
std::string BuildLogText(const std::vector<LogPort>& ports, const std::string& startTime,
                         const std::string& endTime);

// Appends one port's section.
void FormatLogPort(const LogPort& port, std::string& report);

// Replaces "Log.txt" in `folder` with the report: written to a temporary
// file, which then takes the old file's place (a read-only old file is
// replaced too). 1 when written, 0 otherwise; a failure is shown to the
// operator with the file's path and the reason.
int WriteLogFile(const std::string& folder, const std::vector<LogPort>& ports, const std::string& startTime,
                 const std::string& endTime);

// The local time as the log's start and end lines show it.
std::string LocalTimeText();

}  // namespace trevik
