#pragma once
// When the console runs the driver installer: at start-up to install the
// bulk-only driver Morlan, at shutdown with "-u" to remove it. The decisions
// look at the system's storage driver ("inf/usbstor.inf") and the Morlan
// driver's files below a Windows folder, which is a setting; an empty folder
// holds no "usbstor.inf". Names below it are matched without regard to case.
#include <cstdint>
#include <optional>
#include <string>

namespace trevik {

// The Windows build on which the Morlan driver's own files are looked at.
inline constexpr uint32_t kBuildWithMorlanRecord = 2195;

// Start-up: only when "inf/usbstor.inf" exists; on build 2195 not when the
// driver's information file (or its compiled twin) is installed.
bool InstallerRunsAtStart(const std::string& windowsFolder, uint32_t osBuild);

// Shutdown, when the operator asked for the uninstall: when
// "inf/usbstor.inf" is missing, or on build 2195 when the driver's
// information file (or its compiled twin) is installed.
bool UninstallerRunsAtShutdown(const std::string& windowsFolder, uint32_t osBuild);

// The driver's information file named in the first 64 bytes of
// "MORLAN/morlan.ini": the text after "INF\" up to the next carriage return.
// nullopt when the file is missing, read-only or unreadable (the operator
// is told of one that is no file or cannot be read), holds no "INF\" or no
// carriage return after it.
std::optional<std::string> MorlanInfName(const std::string& windowsFolder);

// True when `relative` (names separated by '/' or '\') is a file below
// `root` (not a folder, pipe or device), each name matched without regard to
// case.
bool FileExistsIgnoringCase(const std::string& root, const std::string& relative);

}  // namespace trevik
