/*
 * Reads and keeps port device paths through the device-control library. Each library entry is
 * called only when the library is bound and that entry is present.
 */
#include "app/core/port_paths.h"

#include <cstdio>
#include <cstring>

#include "devlink/devlnk_api.h"

namespace trevik {

void RefreshLibrary() {
  if (g_devLnkBound && g_devLnk.Refresh) g_devLnk.Refresh();
}

const char* PortPath(int port) {
  return g_devLnkBound && g_devLnk.GetPortStatuses ? g_devLnk.GetPortStatuses(static_cast<uint8_t>(port)) : nullptr;
}

void StorePath(PortRecord& port, const char* path) {
  std::snprintf(port.devicePath, sizeof port.devicePath, "%s", path);
}

bool SamePath(const PortRecord& port, const char* path) {
  // Compares at most 259 characters, the most StorePath keeps, so a cut-off stored path still
  // matches the longer reported one.
  return port.devicePath[0] != '\0' && std::strncmp(port.devicePath, path, sizeof port.devicePath - 1) == 0;
}

}  // namespace trevik
