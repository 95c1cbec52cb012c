/*
 * Gives the program folder: the override, set under a mutex, when it is not empty, else the
 * executable's folder.
 */
#include "shared/platform/program_folder.h"

#include <filesystem>
#include <mutex>

namespace trevik {
namespace {

std::mutex g_mutex;
std::string g_override;

}  // namespace

std::string ProgramFolder() {
  {
    std::lock_guard lock(g_mutex);
    if (!g_override.empty()) return g_override;
  }
  return ExecutableFolder();
}

std::string ExecutableFolder() {
  std::error_code ec;
  std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  // When /proc/self/exe cannot be read, the current folder "." stands in.
  if (ec) return ".";
  return exe.parent_path().string();
}

void OverrideProgramFolder(const std::string& folder) {
  std::lock_guard lock(g_mutex);
  g_override = folder;
}

}  // namespace trevik
