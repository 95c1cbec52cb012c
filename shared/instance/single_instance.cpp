/*
 * Holds one exclusive flock per process on a lock file in the runtime folder, named through
 * BuildUniqueObjectName. The socket path is built the same way, so a name's lock and socket sit
 * side by side. The lock descriptor stays open for the life of the process, and only the first
 * call tests it.
 */
#include "shared/instance/single_instance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>

#include "shared/instance/unique_name.h"

namespace trevik {
namespace {

// The open lock file; never closed, so the name stays taken until exit.
int g_instanceLock = -1;
// Set by the first call, so later calls return 0 without opening a second descriptor.
bool g_instanceTested = false;

std::string RuntimeFolder() {
  if (const char* folder = std::getenv("XDG_RUNTIME_DIR"); folder && *folder) return folder;
  return std::filesystem::temp_directory_path().string();
}

}  // namespace

std::string InstanceSocketPath(const std::string& name) {
  std::string file = name;
  for (char& c : file)
    if (c == '/') c = '_';
  // Slashes became underscores, so "a/b" names the file a_b in the folder, not a subfolder.
  return RuntimeFolder() + "/" + file;
}

std::string InstanceLockPath(const std::string& name) { return InstanceSocketPath(name) + ".lock"; }

int IsAnotherInstanceRunning(std::string_view base, unsigned options) {
  if (g_instanceTested) return 0;
  g_instanceTested = true;
  std::string path = InstanceLockPath(BuildUniqueObjectName(base, options));
  g_instanceLock = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (g_instanceLock < 0) return errno == EACCES ? 1 : 0;
  // Another process's lock makes the non-blocking flock fail with EWOULDBLOCK; any other failure
  // counts as no other copy.
  if (flock(g_instanceLock, LOCK_EX | LOCK_NB) != 0) return errno == EWOULDBLOCK ? 1 : 0;
  return 0;
}

}  // namespace trevik
