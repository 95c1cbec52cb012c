/*
 * Decides from files under a Windows folder whether the driver installer runs at start and the
 * uninstaller at shutdown. Each path component is found in any letter case. The Morlan INF name is
 * read from the first 64 bytes of MORLAN/morlan.ini. That driver counts as installed when the INF,
 * or its .pnf counterpart, exists under Inf. Both decisions first look for inf/usbstor.inf.
 */
#include "app/core/driver_installer.h"

#include <unistd.h>

#include <filesystem>

#include "shared/platform/ascii_case.h"
#include "shared/platform/input_file.h"
#include "shared/platform/message_sink.h"

namespace trevik {
namespace {

namespace fs = std::filesystem;

constexpr size_t kRecordBytes = 64;

// The entry of `folder` named `name` in any case: the exact name first.
std::optional<fs::path> EntryIgnoringCase(const fs::path& folder, const std::string& name) {
  std::error_code ec;
  // An error while iterating the folder ends the scan and gives no entry.
  if (fs::exists(folder / name, ec)) return folder / name;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
    if (EqualIgnoringCase(it->path().filename().string(), name)) return it->path();
  return std::nullopt;
}

bool MorlanDriverInstalled(const std::string& windowsFolder) {
  const std::optional<std::string> name = MorlanInfName(windowsFolder);
  if (!name || name->empty()) return false;
  if (FileExistsIgnoringCase(windowsFolder, "Inf/" + *name)) return true;
  // Example: "abc.inf" has size 7, so dot is 3, the suffix is ".inf" and the fallback looked for
  // is "abc.pnf".
  const size_t dot = name->size() >= 4 ? name->size() - 4 : std::string::npos;
  if (dot == std::string::npos || !EqualIgnoringCase(name->substr(dot), ".inf")) return false;
  return FileExistsIgnoringCase(windowsFolder, "Inf/" + name->substr(0, dot) + ".pnf");
}

bool StorageDriverPresent(const std::string& windowsFolder) {
  return FileExistsIgnoringCase(windowsFolder, "inf/usbstor.inf");
}

}  // namespace

bool FileExistsIgnoringCase(const std::string& root, const std::string& relative) {
  if (root.empty()) return false;
  fs::path path = root;
  size_t start = 0;
  // The `<=` lets the part after the last separator be processed. Empty parts from doubled or
  // trailing separators are skipped, and so is ".". With nothing left to look up, the root itself
  // must be a regular file.
  while (start <= relative.size()) {
    size_t end = relative.find_first_of("/\\", start);
    if (end == std::string::npos) end = relative.size();
    const std::string name = relative.substr(start, end - start);
    start = end + 1;
    if (name.empty() || name == ".") continue;
    std::optional<fs::path> entry = EntryIgnoringCase(path, name);
    if (!entry) return false;
    path = *entry;
  }
  std::error_code ec;
  return fs::is_regular_file(path, ec);
}

std::optional<std::string> MorlanInfName(const std::string& windowsFolder) {
  if (windowsFolder.empty()) return std::nullopt;
  fs::path folder = windowsFolder;
  std::optional<fs::path> morlan = EntryIgnoringCase(folder, "MORLAN");
  std::optional<fs::path> record = morlan ? EntryIgnoringCase(*morlan, "morlan.ini") : std::nullopt;
  if (!record) return std::nullopt;
  std::string bytes;
  // Only the first kRecordBytes are read, so the tag and the carriage return after it must both
  // lie in those bytes. A missing record fails silently; any other fault is shown.
  const InputFileStatus read = ReadInputFile(record->string(), kRecordBytes, BeyondLimit::kReadFirstBytes, bytes);
  if (!read.Ok()) {
    if (read.fault != InputFileFault::kMissing)
      ShowMessage("The Morlan driver counts as not installed (" + InputFileProblem(record->string(), read) + ")");
    return std::nullopt;
  }
  // The record is opened for writing too, so a read-only one counts as
  // unreadable.
  if (::access(record->c_str(), W_OK) != 0) return std::nullopt;
  const size_t tag = bytes.find("INF\\");
  if (tag == std::string::npos) return std::nullopt;
  const size_t cr = bytes.find('\r', tag + 4);
  if (cr == std::string::npos) return std::nullopt;
  // Example: "INF\oem12.inf\r\n" yields "oem12.inf".
  return bytes.substr(tag + 4, cr - tag - 4);
}

bool InstallerRunsAtStart(const std::string& windowsFolder, uint32_t osBuild) {
  if (!StorageDriverPresent(windowsFolder)) return false;
  // Without usbstor.inf the installer never runs. On kBuildWithMorlanRecord it runs only while the
  // Morlan driver is absent.
  return osBuild != kBuildWithMorlanRecord || !MorlanDriverInstalled(windowsFolder);
}

bool UninstallerRunsAtShutdown(const std::string& windowsFolder, uint32_t osBuild) {
  // This is not the negation of InstallerRunsAtStart. Without usbstor.inf the uninstaller always
  // runs, and on other builds it never does.
  if (!StorageDriverPresent(windowsFolder)) return true;
  return osBuild == kBuildWithMorlanRecord && MorlanDriverInstalled(windowsFolder);
}

}  // namespace trevik
