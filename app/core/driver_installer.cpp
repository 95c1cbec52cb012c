#include "app/core/driver_installer.h"

#include <filesystem>
#include <fstream>

#include "shared/platform/ascii_case.h"

namespace trevik {
namespace {

namespace fs = std::filesystem;

constexpr size_t kRecordBytes = 64;

// The entry of `folder` named `name` in any case: the exact name first.
std::optional<fs::path> EntryIgnoringCase(const fs::path& folder, const std::string& name) {
  std::error_code ec;
  if (fs::exists(folder / name, ec)) return folder / name;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
    if (EqualIgnoringCase(it->path().filename().string(), name)) return it->path();
  return std::nullopt;
}

bool MorlanDriverInstalled(const std::string& windowsFolder) {
  const std::optional<std::string> name = MorlanInfName(windowsFolder);
  if (!name || name->empty()) return false;
  if (ExistsIgnoringCase(windowsFolder, "Inf/" + *name)) return true;
  const size_t dot = name->size() >= 4 ? name->size() - 4 : std::string::npos;
  if (dot == std::string::npos || !EqualIgnoringCase(name->substr(dot), ".inf")) return false;
  return ExistsIgnoringCase(windowsFolder, "Inf/" + name->substr(0, dot) + ".pnf");
}

bool StorageDriverPresent(const std::string& windowsFolder) {
  return ExistsIgnoringCase(windowsFolder, "inf/usbstor.inf");
}

}  // namespace

bool ExistsIgnoringCase(const std::string& root, const std::string& relative) {
  if (root.empty()) return false;
  fs::path path = root;
  size_t start = 0;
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
  return fs::exists(path, ec);
}

std::optional<std::string> MorlanInfName(const std::string& windowsFolder) {
  if (windowsFolder.empty()) return std::nullopt;
  fs::path folder = windowsFolder;
  std::optional<fs::path> morlan = EntryIgnoringCase(folder, "MORLAN");
  std::optional<fs::path> record = morlan ? EntryIgnoringCase(*morlan, "morlan.ini") : std::nullopt;
  if (!record) return std::nullopt;
  std::ifstream file(*record, std::ios::binary | std::ios::in | std::ios::out);
  if (!file) return std::nullopt;  // a read-only file counts as unreadable
  std::string bytes(kRecordBytes, '\0');
  file.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  bytes.resize(static_cast<size_t>(file.gcount()));
  const size_t tag = bytes.find("INF\\");
  if (tag == std::string::npos) return std::nullopt;
  const size_t cr = bytes.find('\r', tag + 4);
  if (cr == std::string::npos) return std::nullopt;
  return bytes.substr(tag + 4, cr - tag - 4);
}

bool InstallerRunsAtStart(const std::string& windowsFolder, uint32_t osBuild) {
  if (!StorageDriverPresent(windowsFolder)) return false;
  return osBuild != kBuildWithMorlanRecord || !MorlanDriverInstalled(windowsFolder);
}

bool UninstallerRunsAtShutdown(const std::string& windowsFolder, uint32_t osBuild) {
  if (!StorageDriverPresent(windowsFolder)) return true;
  return osBuild == kBuildWithMorlanRecord && MorlanDriverInstalled(windowsFolder);
}

}  // namespace trevik
